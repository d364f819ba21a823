#pragma once

#include <QByteArray>
#include <functional>
#include <qcoro/qcorotask.h>

#include "app/features/lock/pam_password_check.h"
#include "desktop_qn/dt_dialog.h"

namespace qn {

class DtTextBlock;
class DtTextField;

// The password prompt of the lock, drawn in the kit's dialog frame and titled with
// the reason. It hands the typed password to its check and closes with the check's
// status (an int of PamCheckStatus); Escape, Cancel and the close button dismiss it.
class LockPasswordPrompt : public DtDialog {
    Q_OBJECT
public:
    struct Options {
        QString reason;
        // Runs off the UI thread; the password is the check's to wipe.
        std::function<QCoro::Task<PamCheckResult>(QByteArray password)> check;
        // Milliseconds the next check waits first (after a run of failures).
        int waitBeforeCheckMs = 0;
        std::function<QCoro::Task<>(int ms)> wait;
    };

    LockPasswordPrompt(QWidget *context, Options options);

    DtTextField *field() const { return m_field; }
    bool isBusy() const { return m_busy; }
    bool isWaiting() const { return m_waiting; }
    void submit();

    static PamCheckStatus statusOf(const QVariant &value) {
        return static_cast<PamCheckStatus>(value.toInt());
    }

private:
    QCoro::Task<> runCheck();
    void setBusy(bool busy);

    Options m_options;
    DtTextField *m_field;
    DtTextBlock *m_waitLine;
    bool m_busy = false;
    bool m_waiting = false;
};

} // namespace qn
