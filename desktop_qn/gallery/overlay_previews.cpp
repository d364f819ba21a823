/*
 * Builds the overlay section of one gallery column: a row of buttons that open overlays by hand,
 * and a grid of small fake windows that show overlays already open. addOverlayPreviews creates the
 * widgets straight away but only queues the opening of dialogs, toasts, menus and popovers as
 * closures in OverlayPreviews::openers. The caller runs those closures later, once the page has
 * its final geometry, because they map positions to global coordinates and place layers inside
 * their roots. The closures hold raw pointers to the preview widgets, so they must not run after
 * the page is destroyed. The drop zone, progress bars and placeholders need no opener and are put
 * into their shown state during construction.
 */
#include "desktop_qn/gallery/overlay_previews.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_progress_bar.h"
#include "component_qn/qn_scope.h"
#include "component_qn/qn_shimmer.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_drop_zone.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_popover.h"
#include "desktop_qn/dt_progress_dialog.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/shortcut_pair.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>

namespace qn {

namespace {
// A stand-in window: the page colour and a few lines of fake content, so the
// barrier and the shadows have something to lie on.
class PreviewWindow : public QWidget {
public:
    // The fixed size keeps the page layout from stretching the fake window, and makes rect()
    // correct before any layout has run. Marking it as an overlay root keeps an overlay opened
    // from inside it within this small window rather than on the gallery's own.
    PreviewWindow(int w, int h) {
        setFixedSize(w, h);
        DtOverlayHost::markAsRoot(this);
    }

protected:
    // The palette is looked up at each paint, so the window takes the colours of the column it
    // sits in without storing them.
    void paintEvent(QPaintEvent *) override {
        const ThemePalette palette = themePaletteOf(this);
        QPainter p(this);
        p.fillRect(rect(), palette.background);
        p.setPen(palette.separator());
        // A one-pixel pen draws a rectangle's right and bottom edges one pixel beyond its size, so
        // the rect is shrunk by one to keep the border inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        paintStyledText(p, QRectF(16, 10, width() - 32, 22), QStringLiteral("A day by the sea"),
                        sectionTitleStyle(this));
        for (int y = 44; y < height() - 12; y += 18)
            p.fillRect(QRect(16, y, (width() - 32) * (y % 36 ? 3 : 2) / 3, 8), palette.surfaceAlt);
    }
};

// The style is handed over as a function of the widget, not as a fixed value, so it can be worked
// out for the place where the caption ends up.
QWidget *caption(const QString &text) {
    return new DtTextBlock(text, [](const QWidget *w) { return captionStyle(w); });
}

// Stacks a caption over the body and puts both into one grid cell. The layouts take over the
// parenting, so callers pass widgets without a parent. Rows and columns are chosen by hand at each
// call, so a new preview needs a cell that no other one uses. The left and top alignment stops a
// wide or tall neighbour from stretching the box.
void addPreview(QGridLayout *grid, int row, int col, const QString &title, QWidget *body,
                int columnSpan = 1) {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(caption(title));
    v->addWidget(body);
    grid->addWidget(box, row, col, 1, columnSpan, Qt::AlignLeft | Qt::AlignTop);
}

// Shared by the live Menu button and the static menu preview. The preview finds the Mood submenu
// by its position, index 3, and then highlights index 1 inside it, "Good". Adding or moving
// entries ahead of either one means changing those indexes too.
std::vector<DtMenuEntry> sampleMenu() {
    std::vector<DtMenuEntry> moods = {
        DtMenuItem{
            .label = QStringLiteral("Awful"), .action = [] {}, .shortcut = optionPair(Qt::Key_1)},
        DtMenuItem{
            .label = QStringLiteral("Good"), .action = [] {}, .shortcut = optionPair(Qt::Key_4)},
        DtMenuItem{
            .label = QStringLiteral("Great"), .action = [] {}, .shortcut = optionPair(Qt::Key_5)},
        DtMenuSeparator{},
        DtMenuItem{
            .label = QStringLiteral("No mood"), .action = [] {}, .shortcut = optionPair(Qt::Key_0)},
    };
    // The entries cover the different row forms: checked, unchecked, with an icon, a submenu,
    // disabled with a reason and no action, and a shortcut whose key differs between platforms.
    // The actions are empty, so choosing a row changes nothing.
    return {
        DtMenuItem{.label = QStringLiteral("Sidebar"),
                   .action = [] {},
                   .shortcut = primaryPair(Qt::Key_Backslash),
                   .checked = true},
        DtMenuItem{.label = QStringLiteral("List"), .action = [] {}, .checked = false},
        DtMenuItem{.label = QStringLiteral("Copy as text"), .action = [] {}, .icon = QnIcons::copy},
        DtSubmenu(QStringLiteral("Mood"), moods),
        DtMenuSeparator{},
        DtMenuItem{.label = QStringLiteral("Sign in…"),
                   .disabledReason = QStringLiteral("Coming in a future version")},
        DtMenuItem{.label = QStringLiteral("Delete entry…"),
                   .action = [] {},
                   .shortcut = ShortcutPair{{Qt::Key_Backspace, false, false, false, true},
                                            {Qt::Key_Delete}}},
    };
}

// Forces the hovered look without a real pointer. A null row, or one that is not a DtInteractive,
// is left alone because the cast gives null.
void forceHover(QWidget *row) {
    if (auto *r = qobject_cast<DtInteractive *>(row))
        r->setForcedStates(DtInteractionState::hovered);
}

} // namespace

namespace {
// Buttons that open the real overlays on the gallery's own window, in the
// column's palette: to try focus, keys, outside presses and resizing by hand.
QWidget *liveRow() {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // Each button passes itself to its opener, which uses it as the context for finding the window
    // and palette. The opener is copied into the press handler, since the lambda's own parameter
    // is gone by the time of a press. The object name joins a prefix and the label, for example
    // "live Confirm", so a button can be found by name.
    auto add = [&](const QString &label, std::function<void(DtButton *)> open) {
        auto *b = new DtButton(DtButtonKind::secondary, label);
        b->setObjectName(QStringLiteral("live ") + label);
        b->setOnPressed([b, open] { open(b); });
        h->addWidget(b);
        return b;
    };
    add(QStringLiteral("Confirm"), [](DtButton *b) {
        confirmDialog(b, {.title = QStringLiteral("Delete this entry?"),
                          .message = QStringLiteral("It is removed from every device."),
                          .confirmLabel = QStringLiteral("Delete"),
                          .destructive = true});
    });
    add(QStringLiteral("Rename"), [](DtButton *b) {
        showTextInputDialog(b,
                            {.title = QStringLiteral("Rename tag"),
                             .initialValue = QStringLiteral("travel"),
                             .fieldLabel = QStringLiteral("Name"),
                             .validate = [](QString text) -> QCoro::Task<std::optional<QString>> {
                                 // The validator answers with an error text, or with nullopt to
                                 // accept. Trimming first means that a name of three spaces counts
                                 // as empty and is refused.
                                 if (text.trimmed().isEmpty())
                                     co_return QStringLiteral("A name is needed.");
                                 co_return std::nullopt;
                             },
                             .maxLength = 40});
    });
    add(QStringLiteral("Toast"), [](DtButton *b) {
        // The counter is static, so the buttons of all columns share it: a press in one column
        // shows number 1 and the next press in another column shows number 2. The changing number
        // tells stacked toasts apart.
        static int n = 0;
        showToast(b, QStringLiteral("Toast number %1").arg(++n), DtToastKind::success);
    });
    add(QStringLiteral("Menu"), [](DtButton *b) {
        // The menu's corner goes two pixels under the button's lower left corner; a button 32 high
        // gives the local point (0, 34), which is then mapped to the screen.
        showDtContextMenu(b, sampleMenu(), b->mapToGlobal(QPoint(0, b->height() + 2)));
    });
    add(QStringLiteral("Popover"), [](DtButton *b) {
        // The anchor is the button's rectangle in global coordinates, taken at the moment of the
        // press, so it is right after scrolling or moving the window.
        showDtPopover(
            b, QRect(b->mapToGlobal(QPoint(0, 0)), b->size()),
            [](QWidget *) {
                auto *content = new QWidget;
                auto *v = new QVBoxLayout(content);
                v->setContentsMargins(12, 12, 12, 12);
                for (const char *label : {"Awful", "Okay", "Great"}) {
                    auto *choice = new DtButton(DtButtonKind::text, QString::fromLatin1(label));
                    // The choice passes itself so that the popover around it can be found, and
                    // hands over its label as the result.
                    choice->setOnPressed([choice] { closeDtPopover(choice, choice->label()); });
                    v->addWidget(choice);
                }
                return content;
            },
            {.semanticLabel = QStringLiteral("Mood"), .width = 240});
    });
    // The stretch takes the spare width, so the buttons keep their natural size at the left.
    h->addStretch(1);
    return row;
}
} // namespace

// Appends to the lists in previews and never clears them, so one struct can gather several
// columns. Each preview window is put into the grid before its opener is queued, which gives it an
// owner and a place on the page.
void addOverlayPreviews(QVBoxLayout *column, OverlayPreviews &previews) {
    column->addWidget(liveRow());
    auto *holder = new QWidget;
    auto *grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    column->addWidget(holder);

    // A destructive confirmation: Delete, then Cancel holding the focus; Enter never deletes.
    auto *confirm = new PreviewWindow(460, 230);
    addPreview(grid, 0, 0, QStringLiteral("Confirmation (deletes): barrier, Cancel focused"),
               confirm);
    // Builds the dialog and opens it in two steps on the preview window, where the live button
    // uses confirmDialog on the gallery's window.
    previews.openers.push_back([confirm] {
        openDtDialog(
            confirm,
            buildConfirmDialog(confirm, {.title = QStringLiteral("Delete this entry?"),
                                         .message = QStringLiteral(
                                             "It is removed from every device. Photos go with it."),
                                         .confirmLabel = QStringLiteral("Delete"),
                                         .destructive = true}));
    });

    // The text-input dialog with a validation error under its field.
    auto *input = new PreviewWindow(620, 230);
    addPreview(grid, 0, 1, QStringLiteral("Text input (medium) with its error"), input);
    previews.openers.push_back([input] {
        // The frame is kept in a variable because its field is needed after opening. The error is
        // set directly, so it shows without anyone submitting the name.
        auto *frame = new DtTextInputDialogFrame(input, {.title = QStringLiteral("Rename tag"),
                                                         .initialValue = QStringLiteral("travel"),
                                                         .fieldLabel = QStringLiteral("Name")});
        openDtDialog(input, frame);
        frame->field()->setErrorText(QStringLiteral("A tag with this name already exists."));
    });

    auto *discard = new PreviewWindow(460, 230);
    addPreview(grid, 1, 0,
               QStringLiteral("Discard changes (Keep Editing is the default, keyboard focus)"),
               discard);
    previews.openers.push_back([discard] {
        // The default button is taken as the last of the action buttons, so this relies on the
        // dialog's button order and on there being at least one. Its focus is forced, because only
        // one widget in the real window can hold the keyboard focus while many previews want to
        // show it.
        DtDialog *dialog = buildDiscardChangesDialog(discard);
        openDtDialog(discard, dialog);
        // The ring a Tab shows on the default button, outside it past a gap.
        dialog->actionButtons().back()->setForcedStates(DtInteractionState::focused);
    });

    // Progress dialogs: at 40 %, and indeterminate after Cancel was pressed.
    auto *progress = new PreviewWindow(460, 230);
    addPreview(grid, 1, 1, QStringLiteral("Progress dialog at 40 %"), progress);
    previews.openers.push_back([progress] {
        auto *model = new ProgressDialogModel(progress);
        model->setStatus(QStringLiteral("Writing photos 12 of 30"));
        // The value is a fraction, not a percentage, and agrees with the status text: 12 of 30 is
        // 0.4.
        model->setValue(0.4);
        openDtProgressDialog(progress, model, QStringLiteral("Exporting backup"), [] {});
    });
    auto *cancelling = new PreviewWindow(460, 230);
    addPreview(grid, 2, 0, QStringLiteral("Progress dialog, indeterminate, cancelling"),
               cancelling);
    previews.openers.push_back([cancelling] {
        // No value is set here, which leaves the bar indeterminate. The cancel request is set on
        // the model directly, to show the state that otherwise follows a press on Cancel.
        auto *model = new ProgressDialogModel(cancelling);
        model->setStatus(QStringLiteral("Reading the archive"));
        model->setCancelRequested(true);
        openDtProgressDialog(cancelling, model, QStringLiteral("Importing backup"), [] {});
    });

    // Toasts: three kinds, an action, a long message cut at three lines.
    auto *toasts = new PreviewWindow(460, 290);
    addPreview(grid, 3, 0, QStringLiteral("Toasts: info, success with action, error (3 lines)"),
               toasts);
    // This window gets a toast service of its own, so its toasts do not mix with those of the live
    // button. It is also listed in previews, which lets the gallery reach it later.
    auto *service = new ToastService(toasts);
    previews.toastServices.push_back(service);
    previews.openers.push_back([toasts, service] {
        // A zero duration keeps the toasts on show; with a normal one they would be gone before
        // the page could be looked at or rendered.
        const auto sticky = std::chrono::milliseconds(0);
        service->showToast(toasts, QStringLiteral("Tag renamed"), {.duration = sticky});
        service->showToast(toasts, QStringLiteral("Backup saved"),
                           {.actionLabel = QStringLiteral("Show in folder"),
                            .onAction = [] {},
                            .kind = DtToastKind::success,
                            .duration = sticky});
        service->showToast(
            toasts,
            QStringLiteral("The import failed: the archive is damaged or was made by a "
                           "newer version of Quillnest. Nothing in your journal was "
                           "changed, and you can try another archive."),
            {.kind = DtToastKind::error, .duration = sticky});
    });

    // A context menu with checks, an icon, a disabled row and an open submenu.
    auto *menu = new PreviewWindow(720, 290);
    addPreview(grid, 2, 1, QStringLiteral("Context menu: checks, icon, disabled, submenu open"),
               menu);
    previews.openers.push_back([menu] {
        // Opened without animation so that the menu is complete at once and a picture taken right
        // afterwards does not catch it half open. No layer may come back, and then there is no
        // controller to ask for rows.
        DtOverlayLayer *layer = openDtContextMenu(
            menu, sampleMenu(), menu->mapToGlobal(QPoint(24, 20)), {.animate = false});
        if (!layer)
            return;
        DtContextMenu *controller = DtContextMenu::of(layer);
        // Index 3 is the Mood entry of sampleMenu, after Sidebar, List and Copy as text. It is
        // forced to look hovered, as it would be with its submenu open.
        auto *mood = qobject_cast<DtMenuRow *>(controller->rootPanel()->rows()[3]);
        forceHover(mood);
        // The submenu may fail to open, hence the check. Setting its reveal to 1.0 shows it in
        // full, and row 1 is "Good".
        if (DtMenuPanel *sub = controller->openSubmenu(mood, false)) {
            sub->setReveal(1.0);
            forceHover(sub->rows()[1]);
        }
    });

    // A popover below its anchor.
    auto *popover = new PreviewWindow(460, 260);
    addPreview(grid, 4, 0, QStringLiteral("Popover below its anchor"), popover);
    // The anchor is a direct child placed by hand, not by a layout. It ends at y = 72 in a window
    // 260 high, which leaves 188 pixels under it for the popover.
    auto *anchor = new DtButton(DtButtonKind::secondary, QStringLiteral("Mood"), popover);
    anchor->setOnPressed([] {});
    anchor->setGeometry(24, 40, 90, 32);
    previews.openers.push_back([anchor] {
        // The global rectangle is worked out inside the opener; taken while the page was being
        // built, it would hold the position from before layout.
        openDtPopover(
            anchor, QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()),
            [](QWidget *) {
                auto *content = new QWidget;
                auto *v = new QVBoxLayout(content);
                v->setContentsMargins(12, 12, 12, 12);
                v->addWidget(new DtTextBlock(QStringLiteral("How was your day?"),
                                             [](const QWidget *w) { return bodyStrongStyle(w); }));
                auto *row = new QHBoxLayout;
                for (const char *label : {"Awful", "Okay", "Great"}) {
                    auto *b = new DtButton(DtButtonKind::secondary, QString::fromLatin1(label));
                    b->setOnPressed([] {});
                    row->addWidget(b);
                }
                v->addLayout(row);
                return content;
            },
            {.semanticLabel = QStringLiteral("Mood"), .width = 300});
    });

    // The drop zone while something is dragged over it.
    auto *dropHolder = new PreviewWindow(720, 260);
    addPreview(grid, 3, 1, QStringLiteral("Drop zone while a drag hovers"), dropHolder);
    auto *zone = new DtDropZone([](const auto &, QPoint) {}, nullptr,
                                QStringLiteral("Drop photos to add them"), dropHolder);
    // The window's fixed size was set in its constructor, so its rect is already 720 by 260 here
    // and the zone can fill it without waiting for layout.
    zone->setGeometry(dropHolder->rect());
    zone->setHovering(true);

    // A large dialog with free content and no actions, and a window too narrow
    // for its 880: it shrinks to the window less 48.
    auto *large = new PreviewWindow(960, 200);
    // Spans both grid columns because the window is 960 wide. Less 48 that leaves 912, so the 880
    // dialog fits at its full width.
    addPreview(grid, 5, 0, QStringLiteral("Large dialog (880), no actions: no action row"), large,
               2);
    previews.openers.push_back([large] {
        DtDialogSpec spec;
        spec.title = QStringLiteral("Release notes");
        spec.message = QStringLiteral("What is new in this version of Quillnest.");
        spec.content = new DtTextBlock(
            QStringLiteral("Photos can be dropped on any entry. Backups keep their photos "
                           "uncompressed. The calendar shows each day's mood."),
            [](const QWidget *w) { return captionStyle(w).withWrapping(); });
        spec.size = DtDialogSize::large;
        openDtDialog(large, new DtDialog(std::move(spec), large));
    });
    auto *narrow = new PreviewWindow(460, 260);
    // The caption's number comes from the same margin: 460 less 48 is 412.
    addPreview(grid, 6, 0, QStringLiteral("Medium dialog in a 460 px window: 412 wide"), narrow);
    previews.openers.push_back([narrow] {
        DtDialogSpec spec;
        spec.title =
            QStringLiteral("A title long enough to wrap onto a second line in a narrow window");
        spec.message = QStringLiteral("The frame gives way before the window edge.");
        spec.size = DtDialogSize::medium;
        spec.actions = {
            DtDialogAction::closing(QStringLiteral("Close"), {}, DtButtonKind::secondary)};
        openDtDialog(narrow, new DtDialog(std::move(spec), narrow));
    });

    // Progress bars and placeholders in every state.
    auto *bars = new QWidget;
    auto *barGrid = new QGridLayout(bars);
    barGrid->setContentsMargins(0, 0, 0, 0);
    barGrid->setHorizontalSpacing(12);
    barGrid->setVerticalSpacing(8);
    // A missing value means indeterminate. The last two rows differ only in reduced motion, so the
    // two indeterminate looks can be compared.
    const struct {
        const char *name;
        std::optional<double> value;
        bool reduced;
    } states[] = {{"0 %", 0.0, false},
                  {"40 %", 0.4, false},
                  {"100 %", 1.0, false},
                  {"indeterminate", std::nullopt, false},
                  {"indeterminate, reduced motion", std::nullopt, true}};
    int r = 0;
    for (const auto &s : states) {
        barGrid->addWidget(caption(QString::fromLatin1(s.name)), r, 0);
        auto *scope = new QnScope;
        // Each bar has a scope of its own, so reduced motion applies to that row alone. Rows that
        // do not ask for it pass nullopt, which sets no override, rather than false, which would
        // force motion on.
        scope->setMotionReduced(s.reduced ? std::optional<bool>(true) : std::nullopt);
        auto *bar = new QnProgressBar(s.value, QString::fromLatin1(s.name), scope);
        auto *lay = new QHBoxLayout(scope);
        lay->setContentsMargins(0, 4, 0, 4);
        lay->addWidget(bar);
        scope->setFixedWidth(360);
        // Pins the moving bar at a chosen point of its loop, so that the preview shows a
        // recognisable stage. Bars with a value have no loop, and the reduced one is left in its
        // own look.
        if (!s.value && !s.reduced)
            bar->setLoopPhase(0.55);
        // The row number moves on only here, after the caption and its control have both used it;
        // the rows added below follow the same pattern.
        barGrid->addWidget(scope, r++, 1);
    }
    barGrid->addWidget(caption(QStringLiteral("right to left, 40 %")), r, 0);
    auto *rtl = new QnProgressBar(0.4);
    // The direction is set on the bar itself, so the rest of the page keeps its own.
    rtl->setLayoutDirection(Qt::RightToLeft);
    rtl->setFixedWidth(360);
    barGrid->addWidget(rtl, r++, 1);

    barGrid->addWidget(caption(QStringLiteral("placeholders (one sweep)")), r, 0);
    auto *skeletons = new QWidget;
    auto *sv = new QVBoxLayout(skeletons);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new QnSkeleton(40.0, 40.0));
        auto *texts = new QVBoxLayout;
        texts->addWidget(new QnSkeleton(std::nullopt, 12.0));
        // The second line gets shorter from row to row, 160, 130 and 100 wide, like real text. The
        // first has no fixed width and takes what the layout gives it.
        texts->addWidget(new QnSkeleton(160.0 - i * 30, 10.0));
        line->addLayout(texts);
        sv->addLayout(line);
    }
    // One scope wraps all three rows, so a single sweep runs across them together instead of one
    // per placeholder. The phase is set halfway to show the sweep in the middle.
    auto *shimmer = new QnShimmerScope(skeletons, QStringLiteral("Loading"));
    shimmer->setFixedSize(360, 150);
    shimmer->setPhase(0.5);
    barGrid->addWidget(shimmer, r++, 1);
    barGrid->addWidget(caption(QStringLiteral("placeholder outside a scope")), r, 0);
    // Aligned left so that the cell does not stretch the placeholder beyond its own size.
    barGrid->addWidget(new QnSkeleton(120.0, 12.0), r++, 1, Qt::AlignLeft);
    // Column 2 holds nothing; it takes the spare width so that captions and controls stay together
    // at the left.
    barGrid->setColumnStretch(2, 1);
    addPreview(grid, 4, 1, QStringLiteral("Progress bars and loading placeholders"), bars);
}

} // namespace qn
