/*
 * Shows a small two-button dialog for changes that could not be saved and turns the bool each
 * button closes it with, handed back through the layer as an optional QVariant, into the
 * coroutine's result.
 */
#include "app/quit_without_saving.h"

#include "app/l10n/app_localizations.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {

DtDialog *buildQuitWithoutSavingDialog(QWidget *context) {
    const auto texts = appLocalizationsOf(context);
    const auto kit = desktopQnLocalizationsOf(context);
    DtDialogSpec spec;
    spec.title = texts ? texts->latestChangesNotSaved() : QString();
    spec.message = texts ? texts->couldntWriteThemToDisk() : QString();
    spec.size = DtDialogSize::small;
    spec.actions = {
        DtDialogAction::closing(texts ? texts->quitWithoutSaving() : QString(), true,
                                DtButtonKind::secondary),
        DtDialogAction::closing(kit->keepEditing(), false, DtButtonKind::primary, true),
    };
    auto *dialog = new DtDialog(std::move(spec), context);
    dialog->setObjectName(QStringLiteral("quit-without-saving"));
    // back() is Keep Editing only while that action stays last in spec.actions.
    dialog->setInitialFocus(dialog->actionButtons().back());
    return dialog;
}

QCoro::Task<bool> askQuitWithoutSaving(QWidget *context) {
    DtOverlayLayer *layer = openDtDialog(context, buildQuitWithoutSavingDialog(context));
    const DtLayerAnswer answer = layer->answer();
    const std::optional<QVariant> value = co_await answer;
    // No value counts as false, as does QVariant(false); a true from the first button alone gives
    // true.
    co_return value && value->toBool();
}

} // namespace qn
