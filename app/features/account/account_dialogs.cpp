/*
 * Shows the account's questions and notices as dialogs and toasts over a window, and turns each
 * answer into a plain value for the calling flow. A prompt first checks that its window and texts
 * are there, then suspends until the dialog is answered; a dialog that ends without an answer
 * counts as a refusal. Sign-in is a widget with its own state: a press starts a coroutine, the
 * state is redrawn around it, and the result reaches the surrounding frame through a callback. A
 * process-wide count keeps sign-in to one dialog at a time.
 */
#include "app/features/account/account_dialogs.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/account/account_service.h"
#include "app/account/cloud_errors.h"
#include "app/account/sign_in_provider.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_scope.h"
#include "component_qn/theme_palette.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {

namespace {
// Raised before the sign-in dialog is built and lowered once its layer has answered. It stays
// raised while the account-switch question stands in for the hidden dialog.
int g_signInDialogs = 0;

// The style is passed as a function of the widget, so the muted colour is looked up in that
// widget's own palette when the style is asked for, not fixed here.
DtTextBlock *textBlock(const QString &text, QWidget *parent, bool muted = false) {
    auto *block = new DtTextBlock(
        text,
        [muted](const QWidget *w) {
            QnTextStyle style = bodyStyle(w).withWrapping();
            return muted ? style.withColour(themePaletteOf(w).secondaryText) : style;
        },
        parent);
    return block;
}

// No answer, an invalid value and a stored false all come out as false, so an action goes ahead
// only on an explicit yes.
bool answeredTrue(const std::optional<QVariant> &value) {
    return value && value->toBool();
}
} // namespace

// Empty when the context has no texts. An entry without a title gets a sentence of its own, rather
// than one with a gap where the title belongs.
QString unsendableEntryLine(QWidget *context, const UnsendableEntry &entry) {
    const auto app = appLocalizationsOf(context);
    if (!app)
        return {};
    return entry.title.isEmpty() ? app->untitledEntryTooLongToSync()
                                 : app->entryTooLongToSync(entry.title);
}

WindowAccountPrompts::WindowAccountPrompts(QWidget *context)
    : m_context(context) {}

// The prompts below use the app and sync texts without a null check, so each has to pass this test
// first. It also fails when the context is null.
bool WindowAccountPrompts::isShown() const {
    return m_context && appLocalizationsOf(m_context) && harbolinSyncLocalizationsOf(m_context);
}

// A missing window counts as "stay signed in": false comes back without a question.
QCoro::Task<bool> WindowAccountPrompts::confirmSignOut() {
    if (!isShown())
        co_return false;
    const auto app = appLocalizationsOf(m_context);
    const auto sync = harbolinSyncLocalizationsOf(m_context);
    const bool yes =
        co_await confirmDialog(m_context, {.title = app->signOutOnThisComputerQuestion(),
                                           .message = app->yourEntriesAndPhotos(),
                                           .confirmLabel = app->signOutOnThisComputer(),
                                           .declineLabel = sync->stay(),
                                           .destructive = false});
    co_return yes;
}

// Cancel closes with an invalid QVariant and the other two buttons with their UnsentChoice as an
// int. askUnsentChanges decodes exactly these values, so the two must change together.
DtDialog *buildUnsentChangesDialog(QWidget *context, std::int64_t count,
                                   const std::vector<UnsendableEntry> &cannotSync) {
    const auto sync = harbolinSyncLocalizationsOf(context);
    const auto desktop = desktopQnLocalizationsOf(context);
    DtDialogSpec spec;
    spec.title = sync->unsentChangesLabel();
    spec.message = sync->changesHaventBeenSent(count);
    spec.size = DtDialogSize::medium;
    // The list is added only when some entries cannot be sent; otherwise the dialog has just its
    // message and buttons.
    if (!cannotSync.empty()) {
        // Which entries can never go as they are, and why: the person can shorten them.
        auto *list = new QWidget();
        list->setObjectName(QStringLiteral("unsent-cannot-sync"));
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        for (const UnsendableEntry &entry : cannotSync)
            column->addWidget(textBlock(unsendableEntryLine(context, entry), list, true));
        spec.content = list;
    }
    spec.actions = {
        DtDialogAction::closing(desktop->cancelLabel(), QVariant()),
        DtDialogAction::closing(sync->signOutAnyway(), int(UnsentChoice::discard)),
        DtDialogAction::closing(sync->trySendingNow(), int(UnsentChoice::retry),
                                DtButtonKind::primary, true),
    };
    auto *dialog = new DtDialog(std::move(spec), context);
    dialog->setObjectName(QStringLiteral("unsent-changes-dialog"));
    return dialog;
}

// Gives nullopt when there is no window, when the dialog ends unanswered and when Cancel is
// pressed, so a caller sees one "do nothing" result for all three.
QCoro::Task<std::optional<UnsentChoice>>
WindowAccountPrompts::askUnsentChanges(std::int64_t count,
                                       std::vector<UnsendableEntry> cannotSync) {
    if (!isShown())
        co_return std::nullopt;
    DtOverlayLayer *layer =
        openDtDialog(m_context, buildUnsentChangesDialog(m_context, count, cannotSync));
    const std::optional<QVariant> value = co_await layer->answer();
    // Validity is tested, not truth: a choice numbered 0 arrives as a valid QVariant holding 0 and
    // must still count, while Cancel's QVariant() is invalid.
    if (!value || !value->isValid())
        co_return std::nullopt;
    co_return UnsentChoice(value->toInt());
}

// The second, destructive question before unsent changes are given up. The count goes into the
// message, and false means go back without losing anything.
QCoro::Task<bool> WindowAccountPrompts::confirmLosingUnsent(std::int64_t count) {
    if (!isShown())
        co_return false;
    const auto sync = harbolinSyncLocalizationsOf(m_context);
    const bool yes = co_await confirmDialog(m_context, {.title = sync->loseChanges(),
                                                        .message = sync->unsentChangesWillBe(count),
                                                        .confirmLabel = sync->signOutAndLose(),
                                                        .declineLabel = sync->goBack(),
                                                        .destructive = true});
    co_return yes;
}

// True means the person accepts losing what the previous account had not sent; previousUnsent is
// the number the message names. Without a window the answer is false, so nothing is given up
// unasked.
QCoro::Task<bool> WindowAccountPrompts::confirmAccountSwitch(std::int64_t previousUnsent) {
    if (!isShown())
        co_return false;
    const auto app = appLocalizationsOf(m_context);
    const auto sync = harbolinSyncLocalizationsOf(m_context);
    const bool yes =
        co_await confirmDialog(m_context, {.title = sync->dataFromAnotherAccount(),
                                           .message = app->changesToPreviousAccount(previousUnsent),
                                           .confirmLabel = sync->continueAndLoseThem(),
                                           .declineLabel = sync->cancelAltLabel(),
                                           .destructive = true});
    co_return yes;
}

namespace {
// Asks for a typed confirmation. The delete action has a handler only while the field matches the
// expected text, and the actions are rebuilt at each change of the text. Closing with true is the
// sole way this class says yes.
class DeleteAccountDialog final : public DtDialog {
public:
    DeleteAccountDialog(QWidget *context, DtDialogSpec spec, QString expected, DtTextField *field)
        : DtDialog(std::move(spec), context)
        , m_expected(std::move(expected))
        , m_field(field) {
        setObjectName(QStringLiteral("account-delete-dialog"));
        m_field->setOnChanged([this](const QString &) { updateActions(); });
        // Submitting from the field bypasses the delete button, so the match is tested again here;
        // a wrong text leaves the dialog open.
        m_field->setOnSubmitted([this](const QString &text) {
            if (AccountFlows::deleteConfirmationMatches(text, m_expected))
                close(true);
        });
        setInitialFocus(m_field);
        // The spec arrives without actions, so this first call is what puts the buttons in place,
        // already matched against the field's starting text.
        updateActions();
    }
    DtTextField *field() const { return m_field; }

private:
    // Replaces both actions as a pair, since whether the delete action has a handler is decided
    // anew each time. If the texts cannot be found, the previous actions stay.
    void updateActions() {
        const auto sync = harbolinSyncLocalizationsOf(this);
        if (!sync)
            return;
        const bool matches = AccountFlows::deleteConfirmationMatches(m_field->text(), m_expected);
        DtDialogAction remove{.label = sync->deleteAccountLabel(),
                              .onPressed = {},
                              .kind = DtButtonKind::primary,
                              .isDefault = false};
        // Without a match onPressed stays empty, so the button has nothing to run.
        if (matches)
            remove.onPressed = [](DtDialog &d) { d.close(true); };
        setActions({DtDialogAction::closing(sync->keepAccount(), false), remove});
    }
    QString m_expected;
    DtTextField *m_field;
};
} // namespace

// The field is created here and goes to the dialog twice: inside the content, to be shown, and as
// a pointer, to be watched. The context must have both the app and the sync texts, as they are
// used unchecked.
DtDialog *buildDeleteAccountDialog(QWidget *context, const QString &expectedText) {
    const auto app = appLocalizationsOf(context);
    const auto sync = harbolinSyncLocalizationsOf(context);
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(textBlock(app->toConfirmTypeAccount(expectedText), content));
    auto *field = new DtTextField(content);
    field->setObjectName(QStringLiteral("account-delete-email"));
    field->setHint(app->accountEmail());
    field->setSemanticLabel(app->accountEmail());
    column->addWidget(field);
    DtDialogSpec spec;
    spec.title = sync->deleteAccountQuestion();
    spec.message = app->yourHarbolinAccountAnd();
    spec.content = content;
    return new DeleteAccountDialog(context, std::move(spec), expectedText, field);
}

// Only a matching text, by button or by submitting the field, gives true. Keeping the account,
// leaving without an answer or having no window gives false.
QCoro::Task<bool> WindowAccountPrompts::askDeleteAccount(QString expectedText) {
    if (!isShown())
        co_return false;
    DtOverlayLayer *layer =
        openDtDialog(m_context, buildDeleteAccountDialog(m_context, expectedText));
    co_return answeredTrue(co_await layer->answer());
}

// The device name appears in the title only. No decline label is passed, unlike in the other
// confirmations here.
QCoro::Task<bool> WindowAccountPrompts::confirmRevokeDevice(QString deviceName) {
    if (!isShown())
        co_return false;
    const auto sync = harbolinSyncLocalizationsOf(m_context);
    const bool yes = co_await confirmDialog(m_context, {.title = sync->signOutOf(deviceName),
                                                        .message = sync->deviceStopsSyncingUntil(),
                                                        .confirmLabel = sync->signOutAltLabel(),
                                                        .declineLabel = std::nullopt,
                                                        .destructive = false});
    co_return yes;
}

// Shows a toast and returns at once, without waiting for the person. Only deviceSignedOut uses the
// argument; for the other notices it is ignored. Without a window the notice is dropped.
void WindowAccountPrompts::notify(AccountNotice notice, QString argument) {
    if (!isShown())
        return;
    const auto app = appLocalizationsOf(m_context);
    const auto sync = harbolinSyncLocalizationsOf(m_context);
    QString text;
    // Success is the starting kind, so a case sets it only when it reports an error or something
    // neutral.
    DtToastKind kind = DtToastKind::success;
    switch (notice) {
    case AccountNotice::checkFailed:
        text = app->openEntryCouldntBe();
        kind = DtToastKind::error;
        break;
    case AccountNotice::signedOut:
        text = app->youSignedOutOn();
        break;
    case AccountNotice::failed:
        text = app->thatDidNotWork();
        kind = DtToastKind::error;
        break;
    case AccountNotice::signInUndone:
        text = sync->signInUndone();
        kind = DtToastKind::info;
        break;
    case AccountNotice::accountDeleted:
        text = sync->accountDeleted();
        break;
    case AccountNotice::deviceSignedOut:
        text = app->wasSignedOut(argument);
        break;
    }
    showToast(m_context, text, kind);
}

// Creates every part once, whatever the state, and leaves it to render to choose which of them
// show. Texts missing from the parent become empty strings, so the widget can still be built.
SignInDialog::SignInDialog(Parts deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("sign-in-dialog"));
    const auto app = appLocalizationsOf(parent);
    const auto sync = harbolinSyncLocalizationsOf(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(textBlock(app ? app->withHarbolinAccountYour() : QString(), this, true));

    m_waiting = new QWidget(this);
    m_waiting->setObjectName(QStringLiteral("sign-in-waiting"));
    auto *row = new QHBoxLayout(m_waiting);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QnIcon(QnIcons::globe, 20, std::nullopt, m_waiting), 0, Qt::AlignTop);
    auto *waitingText = textBlock(app ? app->weOpenedYourBrowser() : QString(), m_waiting);
    waitingText->setRole(DtTextBlock::Role::live);
    row->addWidget(waitingText, 1);
    column->addWidget(m_waiting);

    // The one thing the dialog offers, so it is drawn as the primary action.
    m_google = new DtButton(DtButtonKind::primary, QString(), this);
    m_google->setObjectName(QStringLiteral("sign-in-google"));
    column->addWidget(m_google);
    m_appleNote = textBlock(app ? app->onThisComputerSign() : QString(), this, true);
    m_appleNote->setObjectName(QStringLiteral("sign-in-apple-note"));
    column->addWidget(m_appleNote);
    m_notConfigured =
        textBlock(sync ? sync->signingInWithIs(sync->google()) : QString(), this, true);
    m_notConfigured->setObjectName(QStringLiteral("sign-in-not-configured"));
    column->addWidget(m_notConfigured);
    m_messageText = textBlock(QString(), this);
    m_messageText->setObjectName(QStringLiteral("sign-in-message"));
    m_messageText->setRole(DtTextBlock::Role::live);
    column->addWidget(m_messageText);
    // Has to come last: render touches the widgets created above.
    render();
}

// Brings the widgets in line with m_busy, m_message and the provider, so it must be called after
// any of them changes. Idle with a provider shows the button and the Apple note; waiting on the
// browser shows the waiting row in their place; idle without a provider shows just the
// not-configured note. The message line is independent of these.
void SignInDialog::render() {
    const auto sync = harbolinSyncLocalizationsOf(parentWidget() ? parentWidget() : this);
    const bool waiting = isWaitingOnBrowser();
    const bool available = m_deps.provider.isAvailable();
    m_waiting->setVisible(waiting);
    // Without the provider the dialog says so once: no button that cannot
    // work and no invitation to use it.
    m_google->setVisible(!waiting && available);
    m_appleNote->setVisible(!waiting && available);
    m_notConfigured->setVisible(!waiting && !available);
    if (sync)
        m_google->setLabel(m_busy ? sync->signingIn() : sync->signInWithGoogle());
    // While a sign-in runs the button loses its handler and its label says so, which keeps a
    // second press from starting another one.
    if (!m_busy && available)
        m_google->setOnPressed([this] { startSignIn(); });
    else
        m_google->setOnPressed(nullptr);
    m_messageText->setVisible(m_message.has_value());
    m_messageText->setText(m_message.value_or(QString()));
}

// The busy test also covers calls that do not come through the button. The dropped task runs on by
// itself, and runSignIn reports through the widget's state and onFinished.
void SignInDialog::startSignIn() {
    if (m_busy)
        return;
    auto run = runSignIn();
}

// What closing does depends on the state. While the browser is awaited it cancels that wait and
// the dialog stays; during any other busy step it does nothing; when idle it finishes with false.
void SignInDialog::requestClose() {
    if (isWaitingOnBrowser()) {
        if (m_deps.cancelBrowserWait)
            m_deps.cancelBrowserWait();
        // The dialog is left open so that runSignIn can finish and show its outcome. Once m_busy
        // is cleared, the next request closes it.
        return;
    }
    if (!m_busy && onFinished)
        onFinished(false);
}

// Runs one attempt from press to outcome. Success ends in onFinished; every other outcome clears
// m_busy and leaves a message, so the person can try again in the same dialog.
QCoro::Task<> SignInDialog::runSignIn() {
    m_busy = true;
    m_message.reset();
    render();
    // This weak pointer lives in the coroutine frame, so it can still be asked after the dialog
    // and its members are destroyed.
    std::weak_ptr<bool> alive = m_alive;
    SignInResult result;
    // The catch blocks only record what happened. Members must not be touched until the check
    // below has shown that the dialog still exists.
    bool vaultRefused = false;
    try {
        result = co_await m_deps.signIn();
    } catch (const SecureStoreException &e) {
        logText("conta: o cofre da sessão recusou: ", QString::number(e.code));
        vaultRefused = true;
    } catch (const std::exception &e) {
        // Any other standard exception becomes an ordinary failed result, so it takes the same
        // path as a sign-in that reports failure itself.
        logError("conta: falha ao entrar: ", e);
        result = SignInResult{SignInOutcome::failed, std::nullopt, std::nullopt};
    }
    // The dialog may have been destroyed during the wait; from here on the code uses this and its
    // members.
    if (alive.expired())
        co_return;
    const auto app = appLocalizationsOf(this);
    const auto sync = harbolinSyncLocalizationsOf(this);
    if (vaultRefused) {
        // Nothing goes to a file instead: the person installs or unlocks a keyring.
        m_busy = false;
        m_message = app ? app->toKeepYouSigned() : QString();
        render();
        co_return;
    }
    if (result.outcome == SignInOutcome::ok) {
        // m_busy is still true during the question, so the dialog can neither start a second
        // sign-in nor finish by a close request. Without a callback the switch counts as agreed.
        const bool go = m_deps.confirmSwitch ? co_await m_deps.confirmSwitch() : true;
        if (alive.expired())
            co_return;
        m_busy = false;
        // Nothing follows this call but the return, because it closes the surrounding frame. A
        // refused switch arrives here as false, although the sign-in itself succeeded.
        if (onFinished)
            onFinished(go);
        co_return;
    }
    m_busy = false;
    if (sync) {
        switch (result.outcome) {
        case SignInOutcome::canceled:
            m_message = sync->signInCanceled();
            break;
        case SignInOutcome::notConfigured:
            m_message = sync->signingInWithIs(sync->google());
            break;
        case SignInOutcome::offline:
            m_message = sync->noConnection();
            break;
        // The ok outcome has already returned above; it is listed so that the switch names each
        // outcome.
        case SignInOutcome::failed:
        case SignInOutcome::ok:
            m_message = sync->couldNotSignIn();
            break;
        }
    }
    render();
}

int openSignInDialogCount() {
    return g_signInDialogs;
}

// Gives false at once when a sign-in dialog is already open or there is no context, so a double
// click cannot stack two. Otherwise it suspends until the layer answers, and true means signed in
// with any account switch accepted.
QCoro::Task<bool> openSignInDialog(QWidget *context, SignInDialog::Parts deps) {
    if (g_signInDialogs > 0 || !context)
        co_return false;
    ++g_signInDialogs;
    const auto sync = harbolinSyncLocalizationsOf(context);
    const auto app = appLocalizationsOf(context);
    const auto desktop = desktopQnLocalizationsOf(context);
    // Copied now because deps is moved into the dialog below, while the callback is still needed
    // after the dialog has closed.
    auto cancelWait = deps.cancelBrowserWait;
    // The account-switch question replaces the sign-in dialog on screen
    // rather than opening on top of it; either answer then closes it.
    auto layerHolder = std::make_shared<QPointer<DtOverlayLayer>>();
    // The wrapper is made before the layer exists, so both share a holder that is filled once the
    // layer is open. The QPointer inside turns null if the layer is destroyed, and hiding is then
    // skipped.
    if (deps.confirmSwitch)
        deps.confirmSwitch = [confirm = std::move(deps.confirmSwitch),
                              layerHolder]() -> QCoro::Task<bool> {
            // Passed as parameters so that the coroutine frame has its own copies and does not
            // depend on the lambda object staying alive.
            return [](auto confirm, auto layerHolder) -> QCoro::Task<bool> {
                if (*layerHolder)
                    (*layerHolder)->hide();
                co_return co_await confirm();
            }(confirm, layerHolder);
        };
    auto *content = new SignInDialog(std::move(deps), context);
    DtDialogSpec spec;
    spec.title = app ? app->signInToYour() : QString();
    spec.content = content;
    spec.showClose = true;
    spec.barrierDismissible = false;
    // The button does not close the frame itself: requestClose decides, and the frame closes only
    // when onFinished is called.
    spec.actions = {DtDialogAction{.label = desktop ? desktop->close() : QString(),
                                   .onPressed = [content](DtDialog &) { content->requestClose(); },
                                   .kind = DtButtonKind::secondary,
                                   .isDefault = false}};
    auto *frame = new DtDialog(std::move(spec), context);
    frame->setObjectName(QStringLiteral("sign-in-frame"));
    // The × is the Close button's: while a sign-in runs it cancels the browser wait.
    if (DtIconButton *close = frame->closeButton())
        close->setOnPressed([content] { content->requestClose(); });
    // The focus starts on what the dialog offers: the sign-in, else Close.
    frame->setInitialFocus(content->googleButton()->isVisibleTo(content)
                               ? static_cast<QWidget *>(content->googleButton())
                               : frame->actionButtons().back());
    QPointer<DtDialog> guard(frame);
    // Links the content to its frame: the result becomes the layer's answer awaited below. The
    // guard makes a late call harmless once the frame is gone.
    content->onFinished = [guard](bool ok) {
        if (guard)
            guard->close(ok);
    };
    DtOverlayLayer *layer = openDtDialog(context, frame, false);
    *layerHolder = layer;
    // Escape is the close button's: while a sign-in runs it cancels the browser wait.
    QPointer<SignInDialog> dialog(content);
    layer->setOnEscape([dialog] {
        if (dialog)
            dialog->requestClose();
        return true;
    });
    const std::optional<QVariant> value = co_await layer->answer();
    // Lowered as soon as the answer is in, before anything else, so a new sign-in dialog can open
    // from here on.
    --g_signInDialogs;
    // A dialog gone while the browser was still open leaves no sign-in waiting.
    if (!value && cancelWait)
        cancelWait();
    co_return answeredTrue(value);
}

// Finishes when the person closes the dialog and reports no answer, since there is nothing to
// choose. If any of the texts is missing it ends at once without showing anything.
QCoro::Task<> showUpdateNeededDialog(QWidget *context) {
    const auto app = appLocalizationsOf(context);
    const auto sync = harbolinSyncLocalizationsOf(context);
    const auto desktop = desktopQnLocalizationsOf(context);
    if (!app || !sync || !desktop)
        co_return;
    co_await showDtDialog(context, {.title = sync->updateQuillnest(QStringLiteral("Quillnest")),
                                    .message = app->thisVersionOfQuillnest(),
                                    .content = nullptr,
                                    .actions = {DtDialogAction::closing(
                                        desktop->okLabel(), true, DtButtonKind::primary, true)},
                                    .size = DtDialogSize::small,
                                    .showClose = true,
                                    .barrierDismissible = true});
}

// Purely informative as well: both ways of closing it mean the same, so the answer is discarded.
QCoro::Task<> showAccountInfo(QWidget *context) {
    const auto sync = harbolinSyncLocalizationsOf(context);
    const auto desktop = desktopQnLocalizationsOf(context);
    if (!sync || !desktop)
        co_return;
    co_await showDtDialog(context,
                          {.title = sync->yourHarbolinAccountTitle(),
                           .message = sync->accountKeepsJournalSame(QStringLiteral("Quillnest")),
                           .content = nullptr,
                           .actions = {DtDialogAction::closing(desktop->okLabel(), true,
                                                               DtButtonKind::primary, true)},
                           .size = DtDialogSize::small,
                           .showClose = true,
                           .barrierDismissible = true});
}

} // namespace qn
