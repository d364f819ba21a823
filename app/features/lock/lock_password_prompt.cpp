#include "app/features/lock/lock_password_prompt.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_progress_bar.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {
namespace {

DtDialogSpec promptSpec(const QString &reason) {
    DtDialogSpec spec;
    spec.title = reason;
    spec.size = DtDialogSize::small;
    spec.barrierDismissible = false;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    spec.content = content;
    return spec;
}

} // namespace

LockPasswordPrompt::LockPasswordPrompt(QWidget *context, Options options)
    : DtDialog(promptSpec(options.reason), context)
    , m_options(std::move(options)) {
    setObjectName(QStringLiteral("lock-password-prompt"));
    auto *column = static_cast<QVBoxLayout *>(content()->layout());
    m_field = new DtTextField(content());
    m_field->setObjectName(QStringLiteral("lock-password-field"));
    m_field->lineEdit()->setEchoMode(QLineEdit::Password);
    // Nothing of the password goes to an input method's memory or to the clipboard.
    m_field->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_field->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    m_field->setAutofocus(true);
    m_field->setOnSubmitted([this](const QString &) { submit(); });
    column->addWidget(m_field);
    m_checkBar = new QnProgressBar(std::nullopt, QString(), content());
    m_checkBar->setObjectName(QStringLiteral("lock-password-checking"));
    // Its room is kept while hidden, so the dialog does not jump when a check starts.
    QSizePolicy barPolicy = m_checkBar->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    m_checkBar->setSizePolicy(barPolicy);
    m_checkBar->setVisible(false);
    column->addWidget(m_checkBar);
    m_waitLine = new DtTextBlock(
        QString(),
        [](const QWidget *w) {
            return captionStyle(w).withColour(themePaletteOf(w).secondaryText).withWrapping();
        },
        content());
    m_waitLine->setObjectName(QStringLiteral("lock-password-wait"));
    m_waitLine->setRole(DtTextBlock::Role::live);
    m_waitLine->setVisible(m_options.waitBeforeCheckMs && m_options.waitBeforeCheckMs() > 0);
    column->addWidget(m_waitLine);
    setInitialFocus(m_field->editor());
    setBusy(false);
}

bool LockPasswordPrompt::event(QEvent *event) {
    // Over a context that had no texts yet (the window at start-up) the prompt
    // reads them again once a scope reaches it.
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        applyTexts();
    return DtDialog::event(event);
}

void LockPasswordPrompt::applyTexts() {
    const auto texts = appLocalizationsOf(this);
    const auto kit = desktopQnLocalizationsOf(this);
    setMessage(texts ? texts->enterThePasswordYou() : QString());
    const QString label = texts ? texts->passwordLabel() : QString();
    m_field->setSemanticLabel(label);
    m_field->setHint(m_busy && texts ? texts->checkingPassword() : label);
    m_field->setErrorText(m_wrongPassword && texts ? std::optional(texts->wrongPasswordTryAgain())
                                                   : std::nullopt);
    m_checkBar->setSemanticsLabel(texts ? texts->checkingPassword() : QString());
    m_waitLine->setText(texts ? texts->tooManyTriesWait() : QString());
    if (DtIconButton *close = closeButton())
        close->setTooltip(kit->close());
    DtDialogAction confirm{texts ? texts->confirmPasswordLabel() : QString(), nullptr,
                           DtButtonKind::primary, true};
    if (!m_busy)
        confirm.onPressed = [](DtDialog &d) { static_cast<LockPasswordPrompt &>(d).submit(); };
    setActions({DtDialogAction{kit->cancelLabel(), [](DtDialog &d) { d.dismiss(); },
                               DtButtonKind::secondary, false},
                confirm});
}

void LockPasswordPrompt::setBusy(bool busy) {
    m_busy = busy;
    // The field takes keys while the check runs, so nothing typed then is lost;
    // the hint and the bar under it show that a check is running.
    m_checkBar->setVisible(busy);
    applyTexts();
}

void LockPasswordPrompt::submit() {
    if (m_busy || m_field->text().isEmpty())
        return;
    runCheck();
}

QCoro::Task<> LockPasswordPrompt::runCheck() {
    QPointer<LockPasswordPrompt> self(this);
    // The field lets go of its text first, so the copy taken here is the only one
    // left to wipe.
    QString typed = m_field->text();
    m_field->lineEdit()->clear();
    QByteArray password = typed.toUtf8();
    typed.fill(QChar(0));
    typed.clear();
    m_wrongPassword = false;
    setBusy(true);
    const int waitMs = m_options.waitBeforeCheckMs ? m_options.waitBeforeCheckMs() : 0;
    if (waitMs > 0 && m_options.wait) {
        m_waiting = true;
        m_waitLine->setVisible(true);
        co_await m_options.wait(waitMs);
        if (!self) {
            wipeBytes(password);
            co_return;
        }
        m_waiting = false;
        m_waitLine->setVisible(false);
    }
    auto check = m_options.check;
    const PamCheckResult result = co_await check(std::move(password));
    if (!self)
        co_return;
    DtOverlayLayer *l = layer();
    if (!l || !l->isOpen())
        co_return;
    if (result.status == PamCheckStatus::rejected) {
        // Another try in the same prompt; what was typed while the check ran stays.
        m_wrongPassword = true;
        setBusy(false);
        m_waitLine->setVisible(m_options.waitBeforeCheckMs && m_options.waitBeforeCheckMs() > 0);
        co_return;
    }
    close(QVariant(static_cast<int>(result.status)));
}

} // namespace qn
