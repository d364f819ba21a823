/*
 * Keeps a list of toasts and mirrors it as cards in one overlay layer. The service changes the
 * list by publishing a whole new vector, and its signal makes the column's sync() match cards to
 * toasts by id, place them and ask the layer for a new layout. A card's timer, close button and
 * action all end in its dismiss callback, which leads back to dismissToast(). The layer opens when
 * a toast needs one, goes with the last toast, and is replaced when a toast comes from another
 * window.
 */
#include "desktop_qn/dt_toast.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace qn {

namespace {
// Card: 12 left, 4 on the other sides; icon 16, 8 gap, message padded 4.
constexpr int kPadLeft = 12, kPad = 4, kIconGap = 8, kMessagePad = 4, kTrailGap = 4;
constexpr int kCloseSize = 28;

// A static inside a function is built on first use, so registering a lookup does not depend on the
// order in which static objects are initialised.
std::function<ToastService *()> &toastLookup() {
    static std::function<ToastService *()> lookup;
    return lookup;
}

QnIcons kindIcon(DtToastKind kind) {
    switch (kind) {
    case DtToastKind::success:
        return QnIcons::success;
    case DtToastKind::error:
        return QnIcons::warning;
    case DtToastKind::info:
        break;
    }
    return QnIcons::info;
}

// The card is one container that assistive technology announces when shown.
class ToastCardAccessible : public QAccessibleWidget {
public:
    explicit ToastCardAccessible(DtToastCard *card)
        : QAccessibleWidget(card, QAccessible::AlertMessage) {}
    // The message serves as the accessible name, so the alert raised in showEvent() is read out as
    // the notice itself.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<DtToastCard *>(widget())->toast().message;
        return QAccessibleWidget::text(t);
    }
};

// Qt offers objects of other classes to this factory too; nullptr leaves those to the other
// factories.
QAccessibleInterface *toastCardFactory(const QString &, QObject *object) {
    if (auto *card = qobject_cast<DtToastCard *>(object))
        return new ToastCardAccessible(card);
    return nullptr;
}
} // namespace

// --- ToastService -----------------------------------------------------------

ToastService::ToastService(QObject *parent)
    : QObject(parent) {}

ToastService::~ToastService() {
    removeLayer();
}

void ToastService::publish(std::vector<DtToast> toasts) {
    // The list is replaced before the signal goes out, because sync() reads it back from the
    // service.
    m_toasts = std::move(toasts);
    emit toastsChanged();
}

void ToastService::showToast(QWidget *context, const QString &message, DtToastOptions options) {
    QWidget *root = DtOverlayHost::rootOf(context);
    // Ids count up and are not handed out again, so a late dismissal cannot hit a newer toast.
    const int id = m_nextId++;
    std::vector<DtToast> next = m_toasts;
    next.push_back(DtToast{id, message, std::move(options.onAction), std::move(options.actionLabel),
                           options.kind, options.duration});
    // With four entries and a limit of 3, the range from begin to end - 3 holds one toast, the
    // oldest.
    if (next.size() > static_cast<std::size_t>(kLimit))
        next.erase(next.begin(), next.end() - kLimit);
    publish(std::move(next));

    // A toast from another window (or a root that went) moves the layer there.
    if (m_layer && (m_root != root || !m_layer->isOpen()))
        removeLayer();
    // A layer still open in this window needs nothing more: its column took in the new toast when
    // the list was published above.
    if (m_layer || !root)
        return;
    m_root = root;
    DtLayerOptions layerOptions;
    layerOptions.kind = DtLayerKind::toast;
    layerOptions.closesWithOwner = false;
    layerOptions.debugLabel = QStringLiteral("DtToast layer");
    layerOptions.placement = &DtToastColumn::placeIn;
    auto *column = new DtToastColumn(this);
    m_layer = DtOverlayHost::of(context)->open(context, column, std::move(layerOptions));
    // Cards are built inside the layer, in the caller's language and palette.
    column->sync();
    // Dismissed from outside (its window hidden): the toasts go with it.
    connect(m_layer, &DtOverlayLayer::closed, this, [this, layer = m_layer.data()] {
        // Tells a close from outside from one by removeLayer(), which empties m_layer first. Only
        // the former clears the list.
        if (layer == m_layer) {
            m_layer = nullptr;
            publish({});
        }
    });
}

void ToastService::dismissToast(int id) {
    std::vector<DtToast> next;
    for (const DtToast &t : m_toasts)
        if (t.id != id)
            next.push_back(t);
    // An equal size means the id was not found. A second dismissal of the same toast therefore
    // publishes nothing.
    if (next.size() == m_toasts.size())
        return;
    publish(std::move(next));
    if (m_toasts.empty())
        removeLayer();
}

void ToastService::removeLayer() {
    if (DtOverlayLayer *layer = m_layer) {
        // Emptied before dismiss() so that the closed handler no longer recognises the layer and
        // leaves the list alone. showToast() relies on this when it moves to another window: the
        // toasts survive, and the new column builds fresh cards for them, whose timers start over.
        m_layer = nullptr;
        layer->dismiss();
    }
    m_root = nullptr;
}

ToastService &toastService() {
    // A registered lookup may return null, for instance before its service exists; the fallback
    // then serves. That fallback belongs to qApp, so it must not be used after the application
    // object is gone.
    if (toastLookup())
        if (ToastService *service = toastLookup()())
            return *service;
    static ToastService *fallback = new ToastService(qApp);
    return *fallback;
}

void setToastServiceLookup(std::function<ToastService *()> lookup) {
    toastLookup() = std::move(lookup);
}

void showToast(QWidget *context, const QString &message, DtToastKind kind,
               std::optional<std::chrono::milliseconds> duration) {
    DtToastOptions options;
    options.kind = kind;
    if (duration)
        options.duration = *duration;
    toastService().showToast(context, message, std::move(options));
}

// --- DtToastCard ------------------------------------------------------------

DtToastCard::DtToastCard(const DtToast &toast, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_toast(toast)
    , m_onDismiss(std::move(onDismiss)) {
    // Accessibility factories are process-wide, so the static lets the first card install this one
    // and later cards skip it.
    static const bool installed = [] {
        QAccessible::installFactory(toastCardFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("DtToast"));
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto l10n = desktopQnLocalizationsOf(parent);

    m_message = new DtTextBlock(
        toast.message, [](const QWidget *w) { return bodyStyle(w).withWrapping(); }, this);
    m_message->setMaxLines(3);
    // The callback decides whether there is a button: a label alone shows none, and a callback
    // without a label gets the localised OK.
    if (toast.onAction) {
        m_action =
            new DtButton(DtButtonKind::text, toast.actionLabel.value_or(l10n->okLabel()), this);
        m_action->setOnPressed([this] {
            // The action may show another toast; this card's own id goes after it.
            auto action = m_toast.onAction;
            // Local copies keep both functions alive even if the action destroys this card while
            // it runs.
            auto dismiss = m_onDismiss;
            action();
            dismiss();
        });
    }
    m_close = new DtIconButton(QnIcons::close, l10n->dismiss(), kCloseSize, this);
    m_close->setIconSize(tokens::kIconSize);
    m_close->setOnPressed([this] {
        auto dismiss = m_onDismiss;
        dismiss();
    });
    m_timer.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 %, which is 250 ms on a 5000 ms toast.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        auto dismiss = m_onDismiss;
        dismiss();
    });
}

// Counts the full duration again, not what was left: a 5000 ms toast entered by the pointer at
// 4900 ms stays another 5000 ms after the pointer leaves. With a duration of zero or less the
// timer stays stopped.
void DtToastCard::restartTimer() {
    m_timer.stop();
    if (m_toast.duration.count() > 0)
        m_timer.start(m_toast.duration);
}

int DtToastCard::messageLeft() const {
    return kPadLeft + tokens::kIconSize + kIconGap;
}

// heightForWidth() and resizeEvent() both decide through this method, so the height asked for and
// the layout made agree. At width 360 with a 16 px icon and a 60 px action, the message would have
// 360 - 36 - 28 - 4 - 60 - 4 - 4 = 224 px beside the action.
bool DtToastCard::actionBelow(int width) const {
    if (!m_action)
        return false;
    const int inlineWidth = width - messageLeft() - kCloseSize - kTrailGap -
                            m_action->sizeHint().width() - kTrailGap - kPad;
    return !m_message->fitsWidth(qMax(1, inlineWidth));
}

// Must subtract the same widths as resizeEvent(), or the text would wrap differently from what was
// measured. Without an action, a message 60 px high gives max(28, 60 + 8) = 68, and 76 with the
// padding above and below.
int DtToastCard::heightForWidth(int width) const {
    if (actionBelow(width)) {
        const int messageWidth = width - messageLeft() - kCloseSize - kTrailGap - kPad;
        const int top =
            qMax(kCloseSize, m_message->heightForWidth(qMax(1, messageWidth)) + 2 * kMessagePad);
        return kPad + top + m_action->sizeHint().height() + kPad;
    }
    int trailing = kCloseSize + kTrailGap;
    int rowHeight = kCloseSize;
    if (m_action) {
        trailing += m_action->sizeHint().width() + kTrailGap;
        rowHeight = qMax(rowHeight, m_action->sizeHint().height());
    }
    const int messageWidth = width - messageLeft() - trailing - kPad;
    rowHeight = qMax(rowHeight, m_message->heightForWidth(qMax(1, messageWidth)) + 2 * kMessagePad);
    return kPad + rowHeight + kPad;
}

QSize DtToastCard::sizeHint() const {
    return {kWidth, heightForWidth(kWidth)};
}

//  +------------------------------------------------------------ radius 8 ---+
//  | 12 [icon 16] 8 message (14/400, ≤ 3 lines, 4 above/below) [action] [x] 4 |  4 above, 4 below
//  +--------------------------------------------------------------------------+
void DtToastCard::resizeEvent(QResizeEvent *) {
    const int h = height();
    // The right edge moves inwards past each control as it is placed, and the message gets what
    // remains.
    int right = width() - kPad;
    if (actionBelow(width())) {
        const QSize hint = m_action->sizeHint();
        const int rowTop = h - kPad - hint.height();
        m_close->setGeometry(right - kCloseSize, kPad, kCloseSize, kCloseSize);
        m_action->setGeometry(right - hint.width(), rowTop, hint.width(), hint.height());
        right -= kCloseSize + kTrailGap;
        const int messageWidth = qMax(1, right - messageLeft());
        const int messageHeight = m_message->heightForWidth(messageWidth);
        // Centres the message between the top padding and the action row. For a 60 px message at
        // the height asked for, rowTop is 4 + 68 = 72, so the message starts at 4 + (72 - 4 - 60)
        // / 2 = 8.
        m_message->setGeometry(messageLeft(), kPad + (rowTop - kPad - messageHeight) / 2,
                               messageWidth, messageHeight);
        return;
    }
    m_close->setGeometry(right - kCloseSize, (h - kCloseSize) / 2, kCloseSize, kCloseSize);
    right -= kCloseSize + kTrailGap;
    if (m_action) {
        const QSize hint = m_action->sizeHint();
        m_action->setGeometry(right - hint.width(), (h - hint.height()) / 2, hint.width(),
                              hint.height());
        right -= hint.width() + kTrailGap;
    }
    const int left = messageLeft();
    const int messageWidth = qMax(1, right - left);
    const int messageHeight = m_message->heightForWidth(messageWidth);
    m_message->setGeometry(left, (h - messageHeight) / 2, messageWidth, messageHeight);
}

void DtToastCard::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = palette.highContrast ? 1.5 : 1.0;
    const QColor borderColour = palette.highContrast ? palette.text : palette.toastBorder();
    // A pen is centred on its path, so the path lies half a border inside the widget to keep the
    // line from being clipped. The radius shrinks by the same half, which leaves the outer edge at
    // kRadius.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setBrush(palette.toastSurface());
    p.setPen(QPen(borderColour, border));
    p.drawRoundedRect(box, kRadius - border / 2, kRadius - border / 2);
    // Level with the message, which sits above the action when that goes under it.
    const QRect message = m_message->geometry();
    paintQnIcon(p, QPointF(kPadLeft, message.top() + (message.height() - tokens::kIconSize) / 2.0),
                tokens::kIconSize, kindIcon(m_toast.kind), palette.iconColour(),
                componentSettingsOf(this));
}

void DtToastCard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Show events can come again, as when the window system maps the window anew; the countdown
    // and the announcement belong to the first one. Starting here and not in the constructor also
    // means that time does not run before the card is on screen.
    if (m_shown)
        return;
    m_shown = true;
    restartTimer();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void DtToastCard::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    m_timer.stop();
}

void DtToastCard::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    restartTimer();
}

bool DtToastCard::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent) {
        updateGeometry();
        update();
        return true;
    }
    return QWidget::event(event);
}

// --- DtToastColumn ----------------------------------------------------------

DtToastColumn::DtToastColumn(ToastService *service, QWidget *parent)
    : QWidget(parent)
    , m_service(service) {
    setObjectName(QStringLiteral("DtToast column"));
    connect(service, &ToastService::toastsChanged, this, [this] { sync(); });
}

std::vector<DtToastCard *> DtToastColumn::cards() const {
    return m_cards;
}

DtToastCard *DtToastColumn::card(int id) const {
    for (DtToastCard *c : m_cards)
        if (c->toastId() == id)
            return c;
    return nullptr;
}

// Runs on each published list and once directly from showToast(), since a new column is created
// after the signal has gone out.
void DtToastColumn::sync() {
    if (!m_service)
        return;
    const auto &toasts = m_service->visibleToasts();
    // Cards are keyed by id: a card keeps its timer while others come and go.
    std::vector<DtToastCard *> next;
    for (const DtToast &toast : toasts) {
        DtToastCard *existing = card(toast.id);
        if (!existing) {
            // The callback holds a guarded pointer and the id, so it can outlive the service and
            // does not depend on the card.
            QPointer<ToastService> service = m_service;
            const int id = toast.id;
            existing = new DtToastCard(
                toast,
                [service, id] {
                    if (service)
                        service->dismissToast(id);
                },
                this);
        }
        next.push_back(existing);
    }
    for (DtToastCard *c : m_cards)
        if (std::find(next.begin(), next.end(), c) == next.end()) {
            // Hidden at once but deleted later, because this often runs inside a click or timeout
            // handler of that very card.
            c->hide();
            c->deleteLater();
        }
    m_cards = std::move(next);
    // New cards get their geometry before they are shown, so they do not flash at the column's
    // origin.
    place();
    for (DtToastCard *c : m_cards)
        c->show();
    updateGeometry();
    // The column's own size follows from its cards, so the layer has to place it again after a
    // change.
    if (auto *layer = DtOverlayHost::layerOf(this))
        layer->relayout();
}

// Has to add up the same heights, gaps and margins as place(). Two cards of 36 px give 36 + 8 + 36
// = 80, so the column is 384 wide and 104 high with its shadow margins.
QSize DtToastColumn::sizeHint() const {
    int h = 0;
    for (DtToastCard *c : m_cards)
        h += (h ? kGap : 0) + c->heightForWidth(DtToastCard::kWidth);
    return {DtToastCard::kWidth + 2 * kShadowMargin, h + 2 * kShadowMargin};
}

QRect DtToastColumn::placeIn(const QRect &area, QWidget *column) {
    const QSize size = column->sizeHint();
    // The shadow margin may reach into the edge distance, so that the cards and not the column
    // keep 16 px. With area.right() at 799 the column ends at 795 and the cards at 783, leaving
    // pixels 784 to 799 free. The + 1 below is needed because QRect::right() is the last pixel
    // inside.
    const int right = area.right() - kEdge + kShadowMargin;
    const int bottom = area.bottom() - kEdge + kShadowMargin;
    return QRect(right - size.width() + 1, bottom - size.height() + 1, size.width(), size.height());
}

void DtToastColumn::place() {
    int y = kShadowMargin;
    for (DtToastCard *c : m_cards) {
        const int h = c->heightForWidth(DtToastCard::kWidth);
        c->setGeometry(kShadowMargin, y, DtToastCard::kWidth, h);
        y += h + kGap;
    }
}

void DtToastColumn::resizeEvent(QResizeEvent *) {
    place();
}

void DtToastColumn::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const auto shadows = popoverShadows(themePaletteOf(this));
    // Painted by the column because a card cannot draw outside its own rectangle. Qt paints a
    // parent before its children, so the cards cover the inner part of their shadows.
    for (DtToastCard *c : m_cards)
        for (const QnShadow &shadow : shadows)
            paintShadow(p, QRectF(c->geometry()), DtToastCard::kRadius, shadow);
}

} // namespace qn
