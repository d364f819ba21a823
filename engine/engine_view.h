#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "engine/engine_export.h"

namespace qn {

// The main window's content view: the application attaches its root widget here.
class QN_ENGINE_EXPORT EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(QWidget *parent = nullptr);

    // Takes ownership of root and shows it filling the view; replaces an earlier root.
    void runApp(QWidget *root);
    QWidget *root() const { return m_root; }

signals:
    void rootAttached(QWidget *root);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_root;
    // The window the view shows in, watched for its first expose.
    QPointer<QWindow> m_window;
    bool m_exposed = false;
};

} // namespace qn
