#pragma once

#include <QByteArray>
#include <functional>
#include <qcoro/qcorotask.h>

#include "app/features/lock/pam_password_check.h"
#include "desktop_qn/dt_dialog.h"

namespace qn {

class DtTextBlock;
class DtTextField;
class QnProgressBar;

// The password prompt of the lock, drawn in the kit's dialog frame and titled with
// the reason. It hands the typed password to its check; a refused password keeps it
// open with an error line, any other answer closes it with the check's status (an
// int of PamCheckStatus). Escape, Cancel and the close button dismiss it.
class LockPasswordPrompt : public DtDialog {
    Q_OBJECT
public:
    struct Options {
        QString reason;
        // Runs off the UI thread; the password is the check's to wipe.
        std::function<QCoro::Task<PamCheckResult>(QByteArray password)> check;
        // Milliseconds the next check waits first (after a run of failures); asked
        // before every check.
        std::function<int()> waitBeforeCheckMs;
        std::function<QCoro::Task<>(int ms)> wait;
    };

    LockPasswordPrompt(QWidget *context, Options options);

    DtTextField *field() const { return m_field; }
    DtTextBlock *waitLine() const { return m_waitLine; }
    QnProgressBar *checkBar() const { return m_checkBar; }
    bool isBusy() const { return m_busy; }
    bool isWaiting() const { return m_waiting; }
    // The last check refused the password.
    bool showsWrongPassword() const { return m_wrongPassword; }
    void submit();

    static PamCheckStatus statusOf(const QVariant &value) {
        return static_cast<PamCheckStatus>(value.toInt());
    }

protected:
    bool event(QEvent *event) override;

private:
    QCoro::Task<> runCheck();
    void setBusy(bool busy);
    // The texts come from the scope the prompt stands in, which may arrive (or
    // change) after it was built.
    void applyTexts();

    Options m_options;
    DtTextField *m_field;
    QnProgressBar *m_checkBar;
    DtTextBlock *m_waitLine;
    bool m_busy = false;
    bool m_waiting = false;
    bool m_wrongPassword = false;
};

} // namespace qn
