#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QMenu;
class QWidget;
class QSystemTrayIcon;

namespace qn {

class WindowCloseController;

// While the daily reminder is on the program keeps running when its window closes, so
// that the reminder can ring, and an icon in the desktop's tray says so: its menu shows
// the window or quits, a press shows the window. With the reminder off, or on a desktop
// without a tray, closing the window quits.
class ReminderTray : public QObject {
    Q_OBJECT
public:
    struct Parts {
        WindowCloseController *closeController = nullptr;
        std::function<bool()> trayAvailable;
        std::function<QCoro::Task<>()> showWindow;
        std::function<QCoro::Task<>()> quit;
        // The menu's texts in the language in force; they are read again whenever
        // the scope of scopeContext arrives or changes.
        std::function<QString()> showText;
        std::function<QString()> quitText;
        QWidget *scopeContext = nullptr;
    };

    explicit ReminderTray(Parts parts, QObject *parent = nullptr);
    ~ReminderTray() override;

    void setReminderEnabled(bool enabled);
    bool keepsRunning() const { return m_keepsRunning; }
    QSystemTrayIcon *trayIcon() const { return m_icon.get(); }
    QMenu *menu() const { return m_menu.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTray();
    void retranslate();

    Parts m_parts;
    QPointer<QWidget> m_scopeContext;
    bool m_keepsRunning = false;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace qn
