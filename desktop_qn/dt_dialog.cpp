/*
 * Builds modal dialogs from a spec, lays them out by hand and returns their answers as coroutines.
 * The frame stacks a title row, a scrolling body and a wrapping row of buttons; one measuring
 * method serves both the height it asks for and the placing of its children. An opening helper
 * puts the frame on an overlay layer and routes keys to it. Buttons close that layer with a value,
 * which resumes whoever awaits the layer's answer. The question helpers reduce the answer to yes
 * or no, and the text input frame checks its text asynchronously before closing with it.
 */
#include "desktop_qn/dt_dialog.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_scrollbar.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

namespace qn {

namespace {
// Title row padding: 24 left, 16 top, 12 right, 8 bottom.
constexpr int kTitleLeft = 24, kTitleTop = 16, kTitleRight = 12, kTitleBottom = 8;
constexpr int kCloseSize = 28, kCloseGap = 8;
// Body: 24 left and right, 16 below; 12 between message and content.
constexpr int kBodySide = 24, kBodyBottom = 16, kMessageGap = 12;
// Actions: 24 left and right, 8 above, 16 below; 8 between buttons and runs.
constexpr int kActionsSide = 24, kActionsTop = 8, kActionsBottom = 16, kActionGap = 8;

// Buttons in a row aligned to the end that wraps into more runs when narrow.
class ActionRow : public QWidget {
public:
    using QWidget::QWidget;
    // In placing order, refilled by buildButtons; the widgets themselves are children of the row.
    std::vector<QWidget *> buttons;

    // A dry run of the same wrapping that places the buttons, so the measured height and the
    // placed runs agree.
    int heightFor(int width) const { return place(width, false); }
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

    // Lays the runs out from the end; returns the height they take.
    int place(int width, bool apply) const {
        // Starts with one empty run so that back() is valid from the first button on.
        std::vector<std::vector<QWidget *>> runs(1);
        int used = 0;
        for (QWidget *b : buttons) {
            const int w = qMin(width, b->sizeHint().width());
            // With a width of 200 and buttons of 90, 90 and 60, the first two take 90 + 8 + 90 =
            // 188; the third would need 256 and starts a new run. A button wider than the row is
            // cut to the row's width and gets a run to itself.
            if (!runs.back().empty() && used + kActionGap + w > width) {
                runs.emplace_back();
                used = 0;
            }
            used += (runs.back().empty() ? 0 : kActionGap) + w;
            runs.back().push_back(b);
        }
        int y = 0;
        for (const auto &run : runs) {
            int runHeight = 0, runWidth = 0;
            for (QWidget *b : run) {
                runHeight = qMax(runHeight, b->sizeHint().height());
                runWidth += (runWidth ? kActionGap : 0) + qMin(width, b->sizeHint().width());
            }
            if (apply) {
                const bool rtl = layoutDirection() == Qt::RightToLeft;
                int x = rtl ? 0 : width - runWidth;
                for (QWidget *b : run) {
                    const int w = qMin(width, b->sizeHint().width());
                    b->setGeometry(x, y, w, b->sizeHint().height());
                    x += w + kActionGap;
                }
            }
            if (!run.empty())
                y += runHeight + kActionGap;
        }
        // Takes off the gap added after the last run: two runs of 32 give 80 - 8 = 72. With no
        // buttons y is 0 and the clamp keeps the result at 0.
        return qMax(0, y - kActionGap);
    }
};

// The frame is one dialog node, named by its title.
class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(DtDialog *dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog) {}
    // The name is read from the dialog at each query; other texts keep Qt's own answer.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<DtDialog *>(widget())->title();
        return QAccessibleWidget::text(t);
    }
};

// Null for any other object lets Qt go on to its other factories.
QAccessibleInterface *dialogFactory(const QString &, QObject *object) {
    if (auto *dialog = qobject_cast<DtDialog *>(object))
        return new DialogAccessible(dialog);
    return nullptr;
}

// Walks from the focused widget up to, but not including, the dialog; a null focus gives false. A
// multi-line editor settles it at once, otherwise the nearest DtTextField decides by its line
// limit.
bool insideMultiLineText(QWidget *focus, const QWidget *stop) {
    for (QWidget *w = focus; w && w != stop; w = w->parentWidget()) {
        if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
            return true;
        if (auto *field = qobject_cast<DtTextField *>(w))
            return field->maxLines() > 1;
    }
    return false;
}

bool insideSingleLineText(QWidget *focus, const QWidget *stop) {
    for (QWidget *w = focus; w && w != stop; w = w->parentWidget())
        if (qobject_cast<QLineEdit *>(w))
            return true;
    return false;
}

// Tells handleEnter that the focus is on a control of its own, such as a button, so the default
// action must not run in its place.
bool insideKitControl(QWidget *focus, const QWidget *stop) {
    for (QWidget *w = focus; w && w != stop; w = w->parentWidget())
        if (qobject_cast<DtInteractive *>(w))
            return true;
    return false;
}
} // namespace

// The value is copied into the callback, so the action can outlive the caller's variable. Pressing
// the button makes it the answer of the dialog's layer.
DtDialogAction DtDialogAction::closing(const QString &label, const QVariant &value,
                                       DtButtonKind kind, bool isDefault) {
    return {label, [value](DtDialog &dialog) { dialog.close(value); }, kind, isDefault};
}

DtDialog::DtDialog(DtDialogSpec spec, QWidget *parent)
    : QWidget(parent)
    , m_spec(std::move(spec)) {
    // The static initialiser installs the factory once per process, however many dialogs are
    // built.
    static const bool installed = [] {
        QAccessible::installFactory(dialogFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("DtDialog"));
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(m_spec.title);
    // The height depends on how the title, message and buttons wrap, so a layout has to ask for it
    // by width.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_title = new DtTextBlock(
        m_spec.title, [](const QWidget *w) { return dialogTitleStyle(w).withWrapping(); }, this);
    m_title->setRole(DtTextBlock::Role::heading);
    if (m_spec.showClose) {
        m_close = new DtIconButton(QnIcons::close, desktopQnLocalizationsOf(parent)->close(),
                                   kCloseSize, this);
        m_close->setObjectName(QStringLiteral("DtDialog fechar"));
        m_close->setIconSize(tokens::kIconSize);
        m_close->setOnPressed([this] { dismiss(); });
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout sizes the body itself; a resizable area would set its own size on it.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // A long body shows at rest that it continues.
    dtKeepScrollCue(m_scroll);
    m_bodyWidget = new QWidget;
    m_bodyWidget->setAutoFillBackground(false);
    m_message = new DtTextBlock(
        m_spec.message,
        [](const QWidget *w) {
            return bodyStyle(w).withColour(themePaletteOf(w).text).withWrapping();
        },
        m_bodyWidget);
    m_message->setVisible(!m_spec.message.isEmpty());
    // The body becomes the content's parent, so the content is destroyed with the dialog.
    if (m_spec.content)
        m_spec.content->setParent(m_bodyWidget);
    m_scroll->setWidget(m_bodyWidget);
    // setWidget gives the body a background of its own; the frame paints it.
    m_bodyWidget->setAutoFillBackground(false);
    // Layout requests from the message and the content are sent to the body, not to the frame, so
    // they have to be caught there.
    m_bodyWidget->installEventFilter(this);

    m_actionsRow = new ActionRow(this);
    buildButtons();
}

void DtDialog::buildButtons() {
    // Deletion is deferred because setActions may be called from the callback of one of these very
    // buttons, which must survive until that call returns.
    for (DtButton *b : m_buttons)
        b->deleteLater();
    m_buttons.clear();
    auto *row = static_cast<ActionRow *>(m_actionsRow);
    row->buttons.clear();
    for (std::size_t i = 0; i < m_spec.actions.size(); ++i) {
        const DtDialogAction &action = m_spec.actions[i];
        auto *button = new DtButton(action.kind, action.label, m_actionsRow);
        button->setIsDefault(action.isDefault);
        // Captures the index rather than the callback, so the press looks up the action stored at
        // that moment.
        if (action.onPressed)
            button->setOnPressed([this, i] {
                // Copy: the callback may replace the actions.
                auto onPressed = m_spec.actions[i].onPressed;
                if (onPressed)
                    onPressed(*this);
            });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        button->show();
        m_buttons.push_back(button);
        row->buttons.push_back(button);
    }
    m_actionsRow->setVisible(!m_spec.actions.empty());
    // The row keeps its size when only its buttons change: place them now.
    row->place(row->width(), true);
}

void DtDialog::setActions(std::vector<DtDialogAction> actions) {
    // Keeps the focus on the button at the same place, as rebuilding a row does.
    int focused = -1;
    // Must run before buildButtons, which empties the list and so loses track of which button had
    // the focus.
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->hasFocus())
            focused = static_cast<int>(i);
    m_spec.actions = std::move(actions);
    buildButtons();
    if (focused >= 0) {
        // If button 1 had the focus and the new row has one button, or the new button 1 takes no
        // focus, the frame takes it, so the keyboard stays inside the dialog.
        if (focused < static_cast<int>(m_buttons.size()) &&
            m_buttons[focused]->focusPolicy() != Qt::NoFocus)
            m_buttons[focused]->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
    updateGeometry();
    // Needed besides updateGeometry: when the frame keeps its size no resize event follows, yet
    // the children have to move.
    relayout();
}

// An empty message hides the block, and the measuring then leaves out both its height and the gap
// below it.
void DtDialog::setMessage(const QString &message) {
    m_spec.message = message;
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    updateGeometry();
    relayout();
}

DtOverlayLayer *DtDialog::layer() const {
    return DtOverlayHost::layerOf(this);
}

// Ends the layer with a value, unlike dismiss, which ends it without one. Both do nothing while
// the dialog is on no layer.
void DtDialog::close(const QVariant &value) {
    if (DtOverlayLayer *l = layer())
        l->close(value);
}

void DtDialog::dismiss() {
    if (DtOverlayLayer *l = layer())
        l->dismiss();
}

// Runs the default action on Enter and returns true when the key is used up. False means the key
// is not handled here: another key, a modifier, no default with a callback, or a focus that has
// its own use for Enter.
bool DtDialog::handleEnter(QKeyEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Enter on the numeric keypad carries the keypad modifier, so that one is ignored; Shift, Ctrl
    // and the others rule the key out.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const auto found = std::find_if(m_spec.actions.begin(), m_spec.actions.end(),
                                    [](const DtDialogAction &a) { return a.isDefault; });
    if (found == m_spec.actions.end() || !found->onPressed)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (insideMultiLineText(focus, this))
        return false;
    // The line edit is tested first, so Enter in a single-line field still runs the default action
    // even when a kit control encloses that field.
    if (!insideSingleLineText(focus, this) && insideKitControl(focus, this))
        return false;
    // Only the key-down runs it; the repeats of a held Enter do nothing.
    if (event->isAutoRepeat())
        return true;
    // A copy, since the callback may call setActions and so destroy the stored function while it
    // is running.
    auto onPressed = found->onPressed;
    onPressed(*this);
    return true;
}

int DtDialog::frameWidthFor(int areaWidth) const {
    const int w = dtDialogWidth(m_spec.size);
    // The margin is subtracted once and the frame is centred, so it is the total of both sides and
    // half of it falls on each.
    return qMax(0, qMin(w, areaWidth - kWindowMargin));
}

QRect DtDialog::placeIn(const QRect &area, DtDialog *dialog) {
    const int width = dialog->frameWidthFor(area.width());
    const int maxHeight = qMax(0, area.height() - kWindowMargin);
    // Capped at the area less the margin; relayout then gives the body what is left, and the rest
    // scrolls.
    const int height = qMin(dialog->heightForWidth(width), maxHeight);
    QRect r(0, 0, width, height);
    r.moveCenter(area.center());
    return r;
}

// Measures the parts for a width without moving anything. The body height here is the unclipped
// one at full inner width, with no allowance for a scroll bar.
DtDialog::Metrics DtDialog::metricsFor(int width) const {
    Metrics m;
    // A 400 wide frame with a close button leaves 400 - 24 - 12 - 36 = 328 for the title.
    const int titleWidth =
        width - kTitleLeft - kTitleRight - (m_close ? kCloseSize + kCloseGap : 0);
    m.titleText = m_title->heightForWidth(qMax(1, titleWidth));
    // The taller of title and close button sets the row: a 22 high title beside the 28 button
    // gives 16 + 28 + 8 = 52.
    m.titleRow = kTitleTop + qMax(m.titleText, m_close ? kCloseSize : 0) + kTitleBottom;
    const int inner = qMax(1, width - 2 * kBodySide);
    int body = 0;
    if (!m_spec.message.isEmpty())
        body += m_message->heightForWidth(inner);
    if (m_spec.content) {
        if (body > 0)
            body += kMessageGap;
        body += m_spec.content->hasHeightForWidth() ? m_spec.content->heightForWidth(inner)
                                                    : m_spec.content->sizeHint().height();
    }
    m.bodyContent = body;
    // One run of 32 high buttons takes 8 + 32 + 16 = 56; without actions even the padding goes.
    m.actionsRow =
        m_spec.actions.empty()
            ? 0
            : kActionsTop +
                  static_cast<ActionRow *>(m_actionsRow)->heightFor(width - 2 * kActionsSide) +
                  kActionsBottom;
    return m;
}

int DtDialog::heightForWidth(int width) const {
    const Metrics m = metricsFor(width);
    // For example 52 + 100 + 16 + 56 = 224 for a body of 100.
    return m.titleRow + m.bodyContent + kBodyBottom + m.actionsRow;
}

QSize DtDialog::sizeHint() const {
    const int w = dtDialogWidth(m_spec.size);
    return {w, heightForWidth(w)};
}

//  +---------------------------------------------- radius 12 ----+
//  | 24 title (17/600, wraps)                        12 [x 28] 12 |  16 above, 8 below
//  | 24 message (14/400)                                       24 |  scrolls
//  |    12                                                        |
//  |    content                                                   |  16 below
//  |                              [secondary] 8 [primary]      24 |  8 above, 16 below
//  +--------------------------------------------------------------+
void DtDialog::relayout() {
    const int w = width();
    const Metrics m = metricsFor(w);
    const int titleWidth = w - kTitleLeft - kTitleRight - (m_close ? kCloseSize + kCloseGap : 0);
    // The row without its padding. Title and close button are centred in it: a 22 high title in 28
    // starts at 16 + 3 = 19.
    const int rowInner = m.titleRow - kTitleTop - kTitleBottom;
    m_title->setGeometry(kTitleLeft, kTitleTop + (rowInner - m.titleText) / 2, qMax(0, titleWidth),
                         m.titleText);
    if (m_close)
        m_close->setGeometry(w - kTitleRight - kCloseSize, kTitleTop + (rowInner - kCloseSize) / 2,
                             kCloseSize, kCloseSize);
    const int bodyTop = m.titleRow;
    // The body absorbs any shortage of height: a frame of 200 with the parts 52, 16 and 56 leaves
    // 76, so a body of 100 scrolls. The clamp covers frames too low for the fixed parts.
    const int bodyHeight = qMax(0, height() - bodyTop - kBodyBottom - m.actionsRow);
    m_scroll->setGeometry(kBodySide, bodyTop, qMax(0, w - 2 * kBodySide), bodyHeight);
    const bool scrolls = m.bodyContent > bodyHeight;
    // When it scrolls, the bar's width is taken off first, and the message and content are
    // measured again below because narrower text may wrap into more lines.
    const int inner = qMax(
        1, w - 2 * kBodySide - (scrolls ? m_scroll->verticalScrollBar()->sizeHint().width() : 0));
    int y = 0;
    if (!m_spec.message.isEmpty()) {
        const int h = m_message->heightForWidth(inner);
        m_message->setGeometry(0, 0, inner, h);
        y = h;
    }
    if (m_spec.content) {
        if (y > 0)
            y += kMessageGap;
        const int h = m_spec.content->hasHeightForWidth() ? m_spec.content->heightForWidth(inner)
                                                          : m_spec.content->sizeHint().height();
        m_spec.content->setGeometry(0, y, inner, h);
        y += h;
    }
    // The scroll range follows from this size, so it must be set after the last part is placed.
    m_bodyWidget->resize(inner, y);
    // Anchored to the bottom edge: in a frame of 224 with a part of 56, the buttons start at 224 -
    // 16 - 32 = 176.
    if (!m_spec.actions.empty())
        m_actionsRow->setGeometry(
            kActionsSide, height() - kActionsBottom - (m.actionsRow - kActionsTop - kActionsBottom),
            qMax(0, w - 2 * kActionsSide), m.actionsRow - kActionsTop - kActionsBottom);
}

void DtDialog::resizeEvent(QResizeEvent *) {
    relayout();
}

bool DtDialog::eventFilter(QObject *watched, QEvent *event) {
    // Content that changes its size (an error line under a field) asks its
    // parent, the body, for a new layout: the frame grows with it.
    if (watched == m_bodyWidget && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // The layer goes first, as it may resize the frame. The frame's own pass is still needed
        // when its size stays the same, for instance at the greatest height allowed.
        if (DtOverlayLayer *l = layer())
            l->relayout();
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void DtDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // One request per dialog: hiding and showing it again does not move the focus.
    if (m_focusRequested)
        return;
    m_focusRequested = true;
    // After the first frame, unless something inside took the focus already
    // (a text field that focuses itself keeps it).
    QTimer::singleShot(0, this, [this] {
        QWidget *focus = QApplication::focusWidget();
        const bool inside = focus && (focus == this || isAncestorOf(focus));
        // The chosen widget gets the focus when it is still inside the dialog and the focus is
        // outside or on the bare frame. A focused child is left alone.
        if (m_initialFocus && isAncestorOf(m_initialFocus) && (!inside || focus == this))
            m_initialFocus->setFocus(Qt::OtherFocusReason);
        else if (!inside)
            setFocus(Qt::OtherFocusReason);
    });
}

void DtDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const ThemePalette &palette = themePaletteOf(this);
    p.setBrush(palette.background);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    // High contrast has no shadow to lift the frame off the barrier: an outline does.
    if (palette.highContrast) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette.text, 1.0));
        // The half-pixel inset keeps the 1 wide pen wholly inside the widget, and the radius
        // shrinks by the same amount so the outline follows the filled corner.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5,
                          kRadius - 0.5);
    }
}

bool DtDialog::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent) {
        updateGeometry();
        relayout();
        update();
        return true;
    }
    // Covers direct children such as the title and the button row; requests from inside the body
    // arrive through eventFilter.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------

DtOverlayLayer *openDtDialog(QWidget *context, DtDialog *dialog, bool barrierDismissible) {
    DtOverlayHost *host = DtOverlayHost::of(context);
    DtLayerOptions options;
    options.kind = DtLayerKind::dialog;
    options.barrierDismissible = barrierDismissible;
    options.debugLabel = QStringLiteral("DtDialog layer");
    options.contentShadowRadius = DtDialog::kRadius;
    // Passed as a callback so that the height is measured afresh whenever a placement is asked
    // for.
    options.placement = [dialog](const QRect &area, QWidget *) {
        return DtDialog::placeIn(area, dialog);
    };
    DtOverlayLayer *layer = host->open(context, dialog, std::move(options));
    // The handler belongs to the layer and may be called after the dialog is gone; the guard then
    // makes it report the key as unhandled.
    QPointer<DtDialog> guard(dialog);
    layer->setKeyHandler([guard](QKeyEvent *event) { return guard && guard->handleEnter(event); });
    return layer;
}

QCoro::Task<std::optional<QVariant>> showDtDialog(QWidget *context, DtDialogSpec spec) {
    // Read before the spec is moved into the dialog.
    const bool dismissible = spec.barrierDismissible;
    auto *dialog = new DtDialog(std::move(spec), context);
    DtOverlayLayer *layer = openDtDialog(context, dialog, dismissible);
    // Taken before suspending, so the layer pointer is not used after the await, when the layer
    // may no longer exist.
    const DtLayerAnswer answer = layer->answer();
    std::optional<QVariant> value = co_await answer;
    co_return value;
}

// Confirming closes with true and declining with false, whichever order the buttons have. Without
// a decline label the localised cancel label is used.
DtDialog *buildConfirmDialog(QWidget *context, const DtConfirmDialog &confirm) {
    auto l10n = desktopQnLocalizationsOf(context);
    DtDialogSpec spec;
    spec.title = confirm.title;
    spec.message = confirm.message;
    spec.size = DtDialogSize::small;
    const QString decline = confirm.declineLabel.value_or(l10n->cancelLabel());
    if (confirm.destructive) {
        // Every confirmation that deletes or discards has one order: the
        // destructive choice, then the safe one as the default holding the
        // focus, so Enter never destroys.
        spec.actions = {
            DtDialogAction::closing(confirm.confirmLabel, true, DtButtonKind::secondary),
            DtDialogAction::closing(decline, false, DtButtonKind::primary, true),
        };
    } else {
        spec.actions = {
            DtDialogAction::closing(decline, false, DtButtonKind::secondary),
            DtDialogAction::closing(confirm.confirmLabel, true, DtButtonKind::primary, true),
        };
    }
    auto *dialog = new DtDialog(std::move(spec), context);
    // The last button is the safe default here. In the other case no widget is chosen, so the
    // frame takes the focus and Enter reaches the default action through handleEnter.
    if (confirm.destructive)
        dialog->setInitialFocus(dialog->actionButtons().back());
    return dialog;
}

namespace {

// True only when the dialog closed with a yes; dismissing it is a no.
QCoro::Task<bool> answeredYes(DtOverlayLayer *layer) {
    // No value, from a dismissal, and a stored false both give false.
    const DtLayerAnswer answer = layer->answer();
    const std::optional<QVariant> value = co_await answer;
    co_return value && value->toBool();
}

} // namespace

// Not a coroutine itself: the dialog is built and opened before the task is returned, and the
// references passed on are used during this call alone.
QCoro::Task<bool> confirmDialog(QWidget *context, DtConfirmDialog confirm) {
    return answeredYes(openDtDialog(context, buildConfirmDialog(context, confirm)));
}

// Closes with true from the delete button; cancel is both the default and the first focus, so a
// stray Enter gives false.
DtDialog *buildDeleteQuestionDialog(QWidget *context, const DtDeleteQuestion &question) {
    auto l10n = desktopQnLocalizationsOf(context);
    DtDialogSpec spec;
    spec.title = question.title;
    spec.message = question.message;
    spec.size = DtDialogSize::small;
    spec.actions = {
        DtDialogAction::closing(question.deleteLabel, true, DtButtonKind::secondary),
        DtDialogAction::closing(l10n->cancelLabel(), false, DtButtonKind::primary, true),
    };
    auto *dialog = new DtDialog(std::move(spec), context);
    dialog->setInitialFocus(dialog->actionButtons().back());
    return dialog;
}

QCoro::Task<bool> askBeforeDeleting(QWidget *context, DtDeleteQuestion question) {
    return answeredYes(openDtDialog(context, buildDeleteQuestionDialog(context, question)));
}

// True means continue. Keeping, the focused default, gives the same false as dismissing the
// dialog.
QCoro::Task<bool> askKeepOrContinue(QWidget *context, DtKeepOrContinueDialog ask) {
    auto l10n = desktopQnLocalizationsOf(context);
    DtDialogSpec spec;
    spec.title = ask.title;
    spec.message = ask.message;
    spec.actions = {
        DtDialogAction::closing(ask.continueLabel, true, DtButtonKind::secondary),
        DtDialogAction::closing(l10n->keepAltLabel(), false, DtButtonKind::primary, true),
    };
    auto *dialog = new DtDialog(std::move(spec), context);
    dialog->setInitialFocus(dialog->actionButtons().back());
    return answeredYes(openDtDialog(context, dialog));
}

// True means leaving and losing the edits; the focused default stays in the editor.
DtDialog *buildDiscardChangesDialog(QWidget *context) {
    auto l10n = desktopQnLocalizationsOf(context);
    DtDialogSpec spec;
    spec.title = l10n->leaveWithoutSavingQuestion();
    spec.message = l10n->yourChangesHaventBeen();
    spec.actions = {
        DtDialogAction::closing(l10n->leaveWithoutSaving(), true, DtButtonKind::secondary),
        DtDialogAction::closing(l10n->keepEditing(), false, DtButtonKind::primary, true),
    };
    auto *dialog = new DtDialog(std::move(spec), context);
    dialog->setInitialFocus(dialog->actionButtons().back());
    return dialog;
}

QCoro::Task<bool> confirmDiscardChanges(QWidget *context) {
    return answeredYes(openDtDialog(context, buildDiscardChangesDialog(context)));
}

// ---------------------------------------------------------------------------

namespace {
// The field starts without a parent and gets one when the DtDialog constructor takes over the
// content.
DtDialogSpec textInputSpec(const DtTextInputDialog &dialog) {
    DtDialogSpec spec;
    spec.title = dialog.title;
    spec.size = DtDialogSize::medium;
    spec.content = new DtTextField;
    return spec;
}
} // namespace

// The base is initialised first and reads the title from the argument before it is moved into
// m_dialog. The cast holds because textInputSpec has just made the content a DtTextField.
DtTextInputDialogFrame::DtTextInputDialogFrame(QWidget *context, DtTextInputDialog dialog)
    : DtDialog(textInputSpec(dialog), context)
    , m_dialog(std::move(dialog))
    , m_field(static_cast<DtTextField *>(content())) {
    m_field->setObjectName(QStringLiteral("name-edit-field"));
    m_field->setSemanticLabel(m_dialog.fieldLabel);
    m_field->setMaxLength(m_dialog.maxLength);
    m_field->setText(m_dialog.initialValue.value_or(QString()));
    // Selected so that typing replaces the initial value.
    m_field->lineEdit()->selectAll();
    m_field->setAutofocus(true);
    // An error describes the text that was checked, so the first edit removes it.
    m_field->setOnChanged([this](const QString &) {
        if (m_field->errorText())
            m_field->setErrorText(std::nullopt);
    });
    m_field->setOnSubmitted([this](const QString &) { submit(); });
    setInitialFocus(m_field->editor());
    // The spec came without actions; this call creates Cancel and Save.
    setBusy(false);
}

std::optional<QString> DtTextInputDialogFrame::errorText() const {
    return m_field->errorText();
}

// While a check runs, Save has no callback, so neither its button nor Enter as the default action
// submits. Cancel keeps working, so a slow check can be abandoned. The order of the two buttons is
// the same in both states, which lets setActions keep the focus in place.
void DtTextInputDialogFrame::setBusy(bool busy) {
    m_busy = busy;
    auto l10n = desktopQnLocalizationsOf(this);
    DtDialogAction save{l10n->save(), nullptr, DtButtonKind::primary, true};
    if (!busy)
        save.onPressed = [](DtDialog &d) { static_cast<DtTextInputDialogFrame &>(d).submit(); };
    setActions({DtDialogAction{l10n->cancelLabel(), [](DtDialog &d) { d.dismiss(); },
                               DtButtonKind::secondary, false},
                save});
}

void DtTextInputDialogFrame::submit() {
    // The field's own submit callback arrives here without passing through the Save action, so a
    // second submission during a check has to be stopped here.
    if (m_busy)
        return;
    runSubmit();
}

// Marks the dialog busy, awaits the optional check, then either closes with the text or reopens it
// for editing. Without a validator any text is accepted.
QCoro::Task<> DtTextInputDialogFrame::runSubmit() {
    setBusy(true);
    QPointer<DtTextInputDialogFrame> self(this);
    // Taken once, so the text that closes the dialog is the one that was checked, even if the
    // field is edited meanwhile.
    const QString text = m_field->text();
    std::optional<QString> error;
    bool failed = false;
    try {
        if (m_dialog.validate) {
            // The copy lives in the coroutine, so the callable survives if the dialog is destroyed
            // during the await.
            auto validate = m_dialog.validate;
            error = co_await validate(text);
        }
    } catch (...) {
        // The check itself failed: keep the dialog open with the text.
        failed = true;
    }
    // The dialog may have been deleted during the await, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    DtOverlayLayer *l = layer();
    // It may also have been cancelled while its widget still exists; the late result is then
    // dropped.
    if (!l || !l->isOpen())
        co_return;
    if (!failed && !error) {
        close(text);
        co_return;
    }
    // A check that threw leaves no message; the buttons just become usable again.
    if (error)
        m_field->setErrorText(error);
    setBusy(false);
    updateGeometry();
}

QCoro::Task<std::optional<QString>> showTextInputDialog(QWidget *context,
                                                        DtTextInputDialog dialog) {
    auto *frame = new DtTextInputDialogFrame(context, std::move(dialog));
    DtOverlayLayer *layer = openDtDialog(context, frame);
    const DtLayerAnswer answer = layer->answer();
    const std::optional<QVariant> value = co_await answer;
    // No value means the dialog was dismissed, which stays distinct from an accepted empty text.
    if (!value)
        co_return std::nullopt;
    co_return value->toString();
}

} // namespace qn
