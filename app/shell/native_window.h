#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace qn {

enum class NativeWindowEvent { closeRequest, moved, resized, maximized, unmaximized };

// What the window controller needs of the platform's window library.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    virtual void setTitle(const QString &title) = 0;
    virtual void setMinimumSize(QSizeF size) = 0;
    virtual void setSize(QSizeF size) = 0;
    virtual void center() = 0;
    virtual void setBounds(QRectF frame) = 0;
    virtual void maximize() = 0;
    virtual bool isMaximized() const = 0;
    virtual QRectF bounds() const = 0;
    virtual void setTitleBarHidden() = 0;
    // Whether the system's title bar is gone after setTitleBarHidden.
    virtual bool titleBarIsHidden() const { return true; }
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual void close() = 0;
    // Work areas of every display; throws when they cannot be read.
    virtual std::vector<QRectF> displayWorkAreas() const = 0;
    // Close requests wait for the listener; true lets the window close.
    using Listener = std::function<QCoro::Task<bool>(NativeWindowEvent)>;
    virtual void setEventListener(Listener listener) = 0;
};

// The main window as a top-level Qt widget. A close request is held back while the
// listener decides, then carried out when it agrees.
class QtNativeWindow final : public QObject, public NativeWindow {
    Q_OBJECT
public:
    explicit QtNativeWindow(QWidget *window);

    void setTitle(const QString &title) override;
    void setMinimumSize(QSizeF size) override;
    void setSize(QSizeF size) override;
    void center() override;
    void setBounds(QRectF frame) override;
    void maximize() override;
    bool isMaximized() const override;
    QRectF bounds() const override;
    void setTitleBarHidden() override;
    bool titleBarIsHidden() const override { return false; }
    void show() override;
    void focus() override;
    void hide() override;
    bool isVisible() const override;
    bool isFullScreen() const override;
    void setFullScreen(bool on) override;
    void close() override;
    std::vector<QRectF> displayWorkAreas() const override;
    void setEventListener(Listener listener) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> decideClose();
    QPointer<QWidget> m_window;
    Listener m_listener;
    bool m_passNextClose = false;
    bool m_closeDeciding = false;
};

} // namespace qn
