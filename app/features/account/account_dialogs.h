#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/account/account_service.h"
#include "app/features/account/account_flows.h"

namespace qn {

class AccountService;
class DtButton;
class DtDialog;
class DtTextBlock;
class DtTextField;
class SignInProvider;

// The flows' questions as the kit's dialogs over a window, and their notices as toasts.
class WindowAccountPrompts final : public AccountPrompts {
public:
    explicit WindowAccountPrompts(QWidget *context);
    bool isShown() const override;
    QCoro::Task<bool> confirmSignOut() override;
    QCoro::Task<std::optional<UnsentChoice>>
    askUnsentChanges(std::int64_t count, std::vector<UnsendableEntry> cannotSync) override;
    QCoro::Task<bool> confirmLosingUnsent(std::int64_t count) override;
    QCoro::Task<bool> confirmAccountSwitch(std::int64_t previousUnsent) override;
    QCoro::Task<bool> askDeleteAccount(QString expectedText) override;
    QCoro::Task<bool> confirmRevokeDevice(QString deviceName) override;
    void notify(AccountNotice notice, QString argument = {}) override;

private:
    QPointer<QWidget> m_context;
};

// The line that tells why an entry cannot sync.
QString unsendableEntryLine(QWidget *context, const UnsendableEntry &entry);

// The unsent-changes dialog, built for a test or the gallery.
DtDialog *buildUnsentChangesDialog(QWidget *context, std::int64_t count,
                                   const std::vector<UnsendableEntry> &cannotSync);

// The delete-account dialog: delete is enabled once the field holds the expected text.
DtDialog *buildDeleteAccountDialog(QWidget *context, const QString &expectedText);

// The sign-in dialog: the Google sign-in with its progress and result. While it waits
// on the browser, closing it cancels that wait.
class SignInDialog : public QWidget {
    Q_OBJECT
public:
    // Runs the whole sign-in, the account-switch confirmation included.
    using Run = std::function<QCoro::Task<SignInResult>()>;
    using ConfirmSwitch = std::function<QCoro::Task<bool>()>;
    struct Parts {
        SignInProvider &provider;
        Run signIn;
        ConfirmSwitch confirmSwitch;
        bool loopback = true; // the provider waits on the browser
        std::function<void()> cancelBrowserWait;
    };
    SignInDialog(Parts deps, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    bool isWaitingOnBrowser() const { return m_busy && m_deps.loopback; }
    std::optional<QString> message() const { return m_message; }
    DtButton *googleButton() const { return m_google; }
    void startSignIn();
    void requestClose();
    // Set by the dialog frame that shows it.
    std::function<void(bool)> onFinished;

private:
    QCoro::Task<> runSignIn();
    void render();

    Parts m_deps;
    bool m_busy = false;
    bool m_closed = false;
    std::optional<QString> m_message;
    QWidget *m_waiting = nullptr;
    DtButton *m_google = nullptr;
    DtTextBlock *m_appleNote = nullptr;
    DtTextBlock *m_notConfigured = nullptr;
    DtTextBlock *m_messageText = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Shows the sign-in dialog; false at once while one is open.
QCoro::Task<bool> openSignInDialog(QWidget *context, SignInDialog::Parts deps);
int openSignInDialogCount();

// The notice that sync needs a newer version.
QCoro::Task<> showUpdateNeededDialog(QWidget *context);
// What the Harbolin account does for Quillnest, with one OK that closes it.
QCoro::Task<> showAccountInfo(QWidget *context);

} // namespace qn
