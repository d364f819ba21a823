#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace qn {

class AppLockController;
class DtButton;
class DtStyledLabel;

// What stands over the window while the journal is locked: the logo, a title, how
// to unlock here, the Unlock button and, after a failed try, an error line. It is
// an opaque page that takes every press; the journal behind it stays as it was.
class LockScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 400;
    static constexpr int kMargin = 24;
    static constexpr int kLogoSize = 72;

    explicit LockScreen(AppLockController &controller, QWidget *parent = nullptr);
    ~LockScreen() override;

    void unlockFromScreen();
    void maybePromptOnOpening();
    void focusUnlockButton();

    bool isBusy() const { return m_busy; }
    bool showsError() const { return m_showError; }
    DtButton *unlockButton() const { return m_unlock; }
    DtStyledLabel *errorLine() const { return m_error; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    bool event(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    QCoro::Task<> runUnlock();
    void applyTexts();
    void render();

    AppLockController &m_controller;
    DtStyledLabel *m_title;
    DtStyledLabel *m_platformLine;
    DtButton *m_unlock;
    QWidget *m_errorGap;
    DtStyledLabel *m_error;
    bool m_busy = false;
    bool m_showError = false;
    bool m_shownOnce = false;
    QMetaObject::Connection m_lifecycle;
};

} // namespace qn
