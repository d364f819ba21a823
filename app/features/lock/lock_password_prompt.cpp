#include "app/features/lock/lock_password_prompt.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {
namespace {

DtDialogSpec promptSpec(QWidget *context, const QString &reason) {
    const auto texts = appLocalizationsOf(context);
    DtDialogSpec spec;
    spec.title = reason;
    spec.message = texts ? texts->enterThePasswordYou() : QString();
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
    : DtDialog(promptSpec(context, options.reason), context)
    , m_options(std::move(options)) {
    setObjectName(QStringLiteral("lock-password-prompt"));
    const auto texts = appLocalizationsOf(context);
    auto *column = static_cast<QVBoxLayout *>(content()->layout());
    m_field = new DtTextField(content());
    m_field->setObjectName(QStringLiteral("lock-password-field"));
    m_field->lineEdit()->setEchoMode(QLineEdit::Password);
    // Nothing of the password goes to an input method's memory or to the clipboard.
    m_field->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_field->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    m_field->setSemanticLabel(texts ? texts->passwordLabel() : QString());
    m_field->setHint(texts ? texts->passwordLabel() : QString());
    m_field->setAutofocus(true);
    m_field->setOnSubmitted([this](const QString &) { submit(); });
    column->addWidget(m_field);
    m_waitLine = new DtTextBlock(
        texts ? texts->tooManyTriesWait() : QString(),
        [](const QWidget *w) {
            return captionStyle(w).withColour(themePaletteOf(w).secondaryText).withWrapping();
        },
        content());
    m_waitLine->setObjectName(QStringLiteral("lock-password-wait"));
    m_waitLine->setRole(DtTextBlock::Role::live);
    m_waitLine->setVisible(m_options.waitBeforeCheckMs > 0);
    column->addWidget(m_waitLine);
    setInitialFocus(m_field->editor());
    setBusy(false);
}

void LockPasswordPrompt::setBusy(bool busy) {
    m_busy = busy;
    const auto kit = desktopQnLocalizationsOf(this);
    const auto texts = appLocalizationsOf(this);
    DtDialogAction confirm{texts ? texts->confirmPasswordLabel() : QString(), nullptr,
                           DtButtonKind::primary, true};
    if (!busy)
        confirm.onPressed = [](DtDialog &d) { static_cast<LockPasswordPrompt &>(d).submit(); };
    setActions({DtDialogAction{kit->cancelLabel(), [](DtDialog &d) { d.dismiss(); },
                               DtButtonKind::secondary, false},
                confirm});
    m_field->setTextEnabled(!busy);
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
    setBusy(true);
    if (m_options.waitBeforeCheckMs > 0 && m_options.wait) {
        m_waiting = true;
        m_waitLine->setVisible(true);
        const int ms = std::exchange(m_options.waitBeforeCheckMs, 0);
        co_await m_options.wait(ms);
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
    close(QVariant(static_cast<int>(result.status)));
}

} // namespace qn
