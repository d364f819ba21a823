#include "desktop_qn/dt_overlay_host.h"

#include "component_qn/design_tokens.h"
#include "desktop_qn/keyboard_mode.h"
// The catalogues' scope comes with the kit's own catalogue.
#include "desktop_qn/l10n/desktop_qn_localizations.h"

#include <QApplication>
#include <QBackingStore>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace qn {

namespace {
constexpr const char *kRootProperty = "qnOverlayRoot";
constexpr int kBarrierFadeMs = 150;

std::vector<QPointer<DtOverlayHost>> &allHosts() {
    static std::vector<QPointer<DtOverlayHost>> hosts;
    return hosts;
}

// The memory for the next still picture, of the size the window's last one needs,
// allocated and touched on a pool thread: a picture in fresh memory costs the UI thread
// a page fault for every 4 KiB it copies (3 ms for a window of 1280 × 820). One at a
// time, taken by the picture that fits it.
struct SpareBackdrop {
    std::mutex lock;
    void *bits = nullptr;
    std::size_t bytes = 0;
    bool filling = false;
};

SpareBackdrop &spareBackdrop() {
    // Never destroyed: a pool thread may still be filling it as the program ends.
    static auto *spare = new SpareBackdrop;
    return *spare;
}

void *takeSpareBackdrop(std::size_t bytes) {
    SpareBackdrop &spare = spareBackdrop();
    const std::lock_guard<std::mutex> hold(spare.lock);
    if (!spare.bits || spare.bytes != bytes)
        return nullptr;
    spare.bytes = 0;
    return std::exchange(spare.bits, nullptr);
}

void fillSpareBackdrop(std::size_t bytes) {
    SpareBackdrop &spare = spareBackdrop();
    {
        const std::lock_guard<std::mutex> hold(spare.lock);
        if (bytes == 0 || spare.filling || (spare.bits && spare.bytes == bytes))
            return;
        spare.filling = true;
    }
    QThreadPool::globalInstance()->start([bytes] {
        // Written, not just allocated, so the pages are the program's before a picture
        // needs them: fresh zeros from calloc are pages not yet mapped, and a compiler
        // turns malloc and memset into calloc, so each page is written through volatile.
        void *bits = std::calloc(bytes, 1);
        if (bits) {
            auto *page = static_cast<volatile unsigned char *>(bits);
            for (std::size_t at = 0; at < bytes; at += 4096)
                page[at] = 0;
        }
        SpareBackdrop &spare = spareBackdrop();
        const std::lock_guard<std::mutex> hold(spare.lock);
        std::free(spare.bits);
        spare.bits = bits;
        spare.bytes = bits ? bytes : 0;
        spare.filling = false;
    });
}

// The window's last frame as an image in memory, and root's area of it in device
// pixels; none where the store is no image in memory.
struct FrameArea {
    const QImage *frame = nullptr;
    QRect area;
    qreal dpr = 1;
    int pixel = 0;
    qsizetype line = 0;
    qsizetype stride = 0;
    std::size_t bytes() const { return std::size_t(stride) * std::size_t(area.height()); }
};

std::optional<FrameArea> frameAreaOf(const QWidget *root) {
    const QWidget *window = root->window();
    QBackingStore *store = window->isVisible() ? window->backingStore() : nullptr;
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    FrameArea out;
    out.frame = static_cast<const QImage *>(device);
    out.dpr = window->devicePixelRatioF();
    const QPoint at = root->mapTo(window, QPoint(0, 0));
    out.area = QRect(QPointF(at.x() * out.dpr, at.y() * out.dpr).toPoint(),
                     QSizeF(root->width() * out.dpr, root->height() * out.dpr).toSize());
    if (out.area.isEmpty() || !out.frame->rect().contains(out.area) || out.frame->depth() % 8 != 0)
        return std::nullopt;
    out.pixel = out.frame->depth() / 8;
    out.line = qsizetype(out.area.width()) * out.pixel;
    // Lines of whole 4-byte words, as QImage wants them.
    out.stride = (out.line + 3) & ~qsizetype(3);
    return out;
}

// What the window's backing store holds of root now (the last frame drawn), in
// device pixels, but for hidden (in root's coordinates): what an opaque frame covers is
// left out, as zero pages that are never touched; null where the store is no image in
// memory.
QImage lastFrameOf(const QWidget *root, QRect hidden) {
    const std::optional<FrameArea> found = frameAreaOf(root);
    if (!found)
        return {};
    const QImage *frame = found->frame;
    const QRect area = found->area;
    const qreal dpr = found->dpr;
    const int pixel = found->pixel;
    const qsizetype line = found->line;
    const qsizetype stride = found->stride;
    const auto scaled = [dpr](QRect r) {
        return QRect(QPointF(r.x() * dpr, r.y() * dpr).toPoint(),
                     QSizeF(r.width() * dpr, r.height() * dpr).toSize());
    };
    // What the picture leaves out is never shown: the spare's zeros stand there as the
    // fresh memory's would.
    void *bits = takeSpareBackdrop(found->bytes());
    if (!bits)
        bits = std::calloc(found->bytes(), 1);
    if (!bits)
        return {};
    QImage picture(
        static_cast<uchar *>(bits), area.width(), area.height(), stride, frame->format(),
        [](void *b) { std::free(b); }, bits);
    hidden = scaled(hidden).intersected(QRect(QPoint(0, 0), area.size()));
    for (int y = 0; y < area.height(); ++y) {
        const uchar *from = frame->constScanLine(area.y() + y) + qsizetype(area.x()) * pixel;
        uchar *to = picture.scanLine(y);
        if (y < hidden.top() || y > hidden.bottom() || hidden.isEmpty()) {
            std::memcpy(to, from, std::size_t(line));
            continue;
        }
        std::memcpy(to, from, std::size_t(hidden.left()) * pixel);
        const qsizetype right = qsizetype(hidden.right() + 1) * pixel;
        std::memcpy(to + right, from + right, std::size_t(line - right));
    }
    picture.setDevicePixelRatio(dpr);
    return picture;
}

bool isInside(const QWidget *ancestor, const QWidget *widget) {
    return ancestor && widget && (ancestor == widget || ancestor->isAncestorOf(widget));
}

// Keys, presses and focus changes of the whole application, seen before their
// receivers: the focus trap, Escape, Tab cycling, outside presses of menus and
// the shortcut block beneath modal layers.
class OverlayEvents : public QObject {
public:
    static OverlayEvents &instance() {
        static OverlayEvents *events = [] {
            auto *e = new OverlayEvents;
            qApp->installEventFilter(e);
            connect(qApp, &QApplication::focusChanged, e,
                    [e](QWidget *, QWidget *now) { e->focusChanged(now); });
            return e;
        }();
        return *events;
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            return shortcutOverride(watched, static_cast<QKeyEvent *>(event));
        case QEvent::KeyPress:
            return keyPress(watched, static_cast<QKeyEvent *>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (watched->isWidgetType())
                outsidePress(static_cast<QMouseEvent *>(event)->globalPosition().toPoint(),
                             static_cast<QWidget *>(watched));
            return false;
        default:
            return false;
        }
    }

private:
    // The layer that answers keys for a focused widget: the layer it lies in,
    // else the top focus layer of its root when that is modal.
    static DtOverlayLayer *keyLayer(QWidget *focus) {
        if (!focus)
            return nullptr;
        if (DtOverlayLayer *layer = DtOverlayHost::layerOf(focus); layer && layer->isOpen())
            return layer->takesFocus() ? layer : nullptr;
        DtOverlayHost *host = DtOverlayHost::existing(DtOverlayHost::rootOf(focus));
        DtOverlayLayer *top = host ? host->topFocusLayer() : nullptr;
        return top && top->isModal() ? top : nullptr;
    }

    bool shortcutOverride(QObject *watched, QKeyEvent *event) {
        if (watched != QApplication::focusWidget())
            return false;
        if (keyLayer(QApplication::focusWidget())) {
            // The key goes to the focused widget inside the layer as a key
            // press; nothing beneath fires.
            event->accept();
            return true;
        }
        return false;
    }

    bool keyPress(QObject *watched, QKeyEvent *event) {
        // A key press climbs the parent chain through this filter; only its
        // first delivery, to the focused widget, counts.
        QWidget *focus = QApplication::focusWidget();
        if (watched != focus)
            return false;
        DtOverlayLayer *layer = keyLayer(focus);
        if (!layer)
            return false;
        if (!event->isAutoRepeat())
            ensureKeyboardModeObservers().setValue(true);
        QPointer<DtOverlayLayer> guard(layer);
        if (layer->runKeyHandler(event))
            return true;
        if (!guard || !layer->isOpen())
            return true;
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            // A control inside that uses Escape (a search field with text, an
            // inline edit, a row drag) gets it first; the layer takes it when
            // it climbs up unused (DtOverlayLayer::event).
            if (isInside(layer, focus))
                return false;
            return layer->handleEscape();
        }
        if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
            !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            const bool back = event->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
            cycleFocus(layer, focus, back);
            return true;
        }
        return false;
    }

    static bool tabbable(const DtOverlayLayer *layer, QWidget *w) {
        return isInside(layer, w) && w != layer && w->isVisibleTo(layer) && w->isEnabled() &&
               (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
    }

    static void cycleFocus(DtOverlayLayer *layer, QWidget *from, bool back) {
        // The focused widget keeps its place in the chain even where it is no
        // stop itself (the dialog frame, a list row Tab skips), so the next
        // stop is the one after that place.
        const bool fromInside = from && from != layer && isInside(layer, from);
        std::vector<QWidget *> chain;
        for (QWidget *w = layer->nextInFocusChain(); w && w != layer; w = w->nextInFocusChain())
            if (tabbable(layer, w) || (fromInside && w == from))
                chain.push_back(w);
        chain = layer->orderedTabStops(std::move(chain));
        const auto at = std::find(chain.begin(), chain.end(), from);
        if (chain.empty() || (at != chain.end() && chain.size() == 1))
            return;
        QWidget *next = nullptr;
        if (at == chain.end())
            next = back ? chain.back() : chain.front();
        else if (back)
            next = at == chain.begin() ? chain.back() : *(at - 1);
        else
            next = (at + 1) == chain.end() ? chain.front() : *(at + 1);
        next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    }

    void outsidePress(const QPoint &global, QWidget *receiver) {
        std::vector<QPointer<DtOverlayLayer>> menus;
        for (const auto &host : allHosts()) {
            if (!host)
                continue;
            for (DtOverlayLayer *layer : host->layers())
                if (layer->kind() == DtLayerKind::menu && !layer->containsGlobal(global))
                    menus.emplace_back(layer);
        }
        if (menus.empty())
            return;
        // Only the first delivery of a press, to the widget under the pointer.
        if (receiver != QApplication::widgetAt(global) && !receiver->isWindow())
            return;
        for (auto it = menus.rbegin(); it != menus.rend(); ++it)
            if (*it && (*it)->isOpen())
                (*it)->dismiss();
    }

    void focusChanged(QWidget *now) {
        if (!now)
            return;
        DtOverlayHost *host = DtOverlayHost::existing(DtOverlayHost::rootOf(now));
        if (!host)
            return;
        DtOverlayLayer *top = host->topFocusLayer();
        if (!top || isInside(top, now))
            return;
        // A widget on a toast keeps it; one on a lower layer or beneath them all does not.
        if (DtOverlayLayer *own = DtOverlayHost::layerOf(now);
            own && own->isOpen() && !own->takesFocus())
            return;
        top->focusFirst();
    }
};
} // namespace

// ---------------------------------------------------------------------------

DtOverlayLayer::DtOverlayLayer(QWidget *root, QWidget *owner, QWidget *content,
                               DtLayerOptions options)
    : QnScope(root)
    , m_options(std::move(options))
    , m_owner(owner)
    , m_content(content)
    , m_state(std::make_shared<DtLayerAnswer::State>()) {
    setObjectName(m_options.debugLabel);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (owner) {
        refreshScope();
        LocalizationScope::install(this, LocalizationScope::of(owner));
        // The owner's scope may change while the layer is open (the theme
        // chosen in the settings dialog): follow it.
        owner->installEventFilter(this);
        if (m_options.closesWithOwner)
            connect(owner, &QObject::destroyed, this, [this] { dismiss(); });
    }
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
    }
    if (isModal() && m_options.kind == DtLayerKind::dialog) {
        m_fade = new QVariantAnimation(this);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_barrierOpacity = v.toDouble();
            // Where the dialog covers it, the barrier does not show: the frame and
            // its contents are not painted again on every step of the fade.
            update(QRegion(rect()) - coveredByContent());
        });
        const int ms = motionDuration(this, kBarrierFadeMs);
        connect(m_fade, &QVariantAnimation::finished, this, [this] { dropBackdrop(); });
        if (ms > 0) {
            m_barrierOpacity = 0.0;
            m_fade->setDuration(ms);
            m_fade->start();
        }
    }
}

void DtOverlayLayer::takeBackdrop() {
    auto *root = parentWidget();
    if (!root || !m_fade || m_fade->state() != QAbstractAnimation::Running)
        return;
    m_backdrop = lastFrameOf(root, coveredByContent());
    setAttribute(Qt::WA_OpaquePaintEvent, !m_backdrop.isNull());
    // The next dialog's picture gets its memory ready beside this one's fade.
    if (!m_backdrop.isNull())
        if (const std::optional<FrameArea> area = frameAreaOf(root))
            fillSpareBackdrop(area->bytes());
}

void DtOverlayLayer::dropBackdrop() {
    if (m_backdrop.isNull())
        return;
    m_backdrop = QImage();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

DtOverlayLayer::~DtOverlayLayer() {
    // Torn down with its window or root while open: the caller hears "none",
    // from the event loop; nothing else of the window is touched now.
    if (!m_state->done) {
        m_tearingDown = true;
        finish(std::nullopt);
    }
}

void DtOverlayLayer::setContent(QWidget *content) {
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (m_content)
        m_content->setParent(this);
    relayout();
    if (m_content)
        m_content->show();
    if (takesFocus() && isOpen() && !isInside(this, QApplication::focusWidget()))
        focusFirst();
}

QRect DtOverlayLayer::contentGeometry() const {
    return m_content ? m_content->geometry() : QRect();
}

QRect DtOverlayLayer::coveredByContent() const {
    // A dialog's frame paints all of itself but its rounded corners.
    if (!m_content || !m_options.contentShadowRadius)
        return {};
    const int corner = int(std::ceil(*m_options.contentShadowRadius));
    return contentGeometry().adjusted(corner, corner, -corner, -corner);
}

void DtOverlayLayer::close(const QVariant &value) {
    finish(value);
}

void DtOverlayLayer::dismiss() {
    finish(std::nullopt);
}

void DtOverlayLayer::setOnClosed(std::function<void(const std::optional<QVariant> &)> onClosed) {
    m_onClosed = std::move(onClosed);
    if (m_state->done && m_onClosed) {
        auto call = std::move(m_onClosed);
        QMetaObject::invokeMethod(
            qApp, [call, value = m_state->value] { call(value); }, Qt::QueuedConnection);
    }
}

void DtOverlayLayer::finish(std::optional<QVariant> value) {
    if (m_state->done)
        return;
    m_state->done = true;
    m_state->value = value;
    // Continuations run from the event loop: never inside a destructor or the
    // press handler of a button that is about to go.
    for (std::coroutine_handle<> waiter : std::exchange(m_state->waiters, {}))
        QMetaObject::invokeMethod(qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    if (m_onClosed) {
        auto call = std::move(m_onClosed);
        QMetaObject::invokeMethod(qApp, [call, value] { call(value); }, Qt::QueuedConnection);
    }
    auto *root = parentWidget();
    if (DtOverlayHost *host = DtOverlayHost::existing(root))
        host->layerClosing(this);
    if (m_tearingDown) {
        emit closed(QVariant(), true);
        return;
    }
    const bool hadFocus = isInside(this, QApplication::focusWidget());
    if (m_fade)
        m_fade->stop();
    m_backdrop = QImage();
    hide();
    if (hadFocus && m_focusBefore && m_focusBefore->isVisible() && !layerOfClosed(m_focusBefore))
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    else if (hadFocus && root && (!m_focusBefore || !m_focusBefore->isVisible())) {
        // Back to the layer beneath, if one takes the focus.
        if (DtOverlayHost *host = DtOverlayHost::existing(root))
            if (DtOverlayLayer *below = host->topFocusLayer())
                below->focusFirst();
    }
    emit closed(value.value_or(QVariant()), !value.has_value());
    deleteLater();
}

bool DtOverlayLayer::layerOfClosed(const QWidget *widget) {
    DtOverlayLayer *layer = DtOverlayHost::layerOf(widget);
    return layer && !layer->isOpen();
}

void DtOverlayLayer::relayout() {
    if (auto *root = parentWidget()) {
        // The picture shows the window at its old size.
        if (isVisible() && root->rect() != geometry())
            dropBackdrop();
        setGeometry(root->rect());
    }
    if (m_content) {
        const QRect area = rect();
        QRect target;
        if (m_options.placement) {
            target = m_options.placement(area, m_content);
        } else {
            const QSize hint = m_content->sizeHint().boundedTo(area.size());
            target = QRect(QPoint(0, 0), hint);
            target.moveCenter(area.center());
        }
        const QRect was = m_content->geometry();
        // The picture holds nothing where the content was.
        if (target != was && isVisible())
            dropBackdrop();
        m_content->setGeometry(target);
        // The shadow reaches beyond the content: Qt repaints only what the
        // content uncovered, which would leave the old shadow's edge behind.
        if (m_options.contentShadowRadius && target != was)
            update();
    }
    updateMask();
}

void DtOverlayLayer::setExtraRegions(const std::vector<QRect> &rects) {
    m_extraRegions = rects;
    updateMask();
}

void DtOverlayLayer::updateMask() {
    if (isModal()) {
        clearMask();
        return;
    }
    // Non-modal layers take presses only on what they show.
    QRegion region(contentGeometry());
    for (const QRect &r : m_extraRegions)
        region += r;
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1);
    setMask(region);
}

bool DtOverlayLayer::containsGlobal(const QPoint &global) const {
    const QPoint local = mapFromGlobal(global);
    if (contentGeometry().contains(local))
        return true;
    return std::any_of(m_extraRegions.begin(), m_extraRegions.end(),
                       [&](const QRect &r) { return r.contains(local); });
}

void DtOverlayLayer::focusFirst() {
    if (!takesFocus() || !isOpen())
        return;
    if (m_content && (m_content->focusPolicy() & Qt::ClickFocus)) {
        m_content->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isInside(this, w) && w->isVisibleTo(this) && w->isEnabled() &&
            w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QColor DtOverlayLayer::barrierColour() const {
    if (m_options.kind != DtLayerKind::dialog)
        return QColor(Qt::transparent);
    QColor c = dialogBarrierColor(themePaletteOf(this));
    c.setAlphaF(static_cast<float>(c.alphaF() * m_barrierOpacity));
    return c;
}

bool DtOverlayLayer::runKeyHandler(QKeyEvent *event) {
    if (!m_keyHandler)
        return false;
    auto handler = m_keyHandler;
    return handler(event);
}

bool DtOverlayLayer::handleEscape() {
    if (m_onEscape) {
        auto onEscape = m_onEscape;
        return onEscape();
    }
    dismiss();
    return true;
}

void DtOverlayLayer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The frame covers that middle whole: the picture, the barrier and the shadow under
    // it would be drawn for nothing (most of a dialog's first frame at full window size).
    if (const QRect covered = coveredByContent(); !covered.isEmpty())
        p.setClipRegion(QRegion(rect()) - covered);
    if (!m_backdrop.isNull())
        p.drawImage(QPoint(0, 0), m_backdrop);
    const QColor barrier = barrierColour();
    if (barrier.alpha() != 0)
        p.fillRect(rect(), barrier);
    if (m_options.contentShadowRadius && m_content)
        for (const QnShadow &shadow : popoverShadows(themePaletteOf(this)))
            paintShadow(p, QRectF(contentGeometry()), *m_options.contentShadowRadius, shadow,
                        QRectF(coveredByContent()));
}

void DtOverlayLayer::mousePressEvent(QMouseEvent *event) {
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (contentGeometry().contains(pos))
        return;
    for (const QRect &r : m_extraRegions)
        if (r.contains(pos))
            return;
    if (isModal() && !m_options.barrierDismissible)
        return;
    dismiss();
}

void DtOverlayLayer::refreshScope() {
    if (!m_owner)
        return;
    // A new theme or language repaints the window beneath.
    if (themePaletteOf(m_owner) != themePaletteOf(this) ||
        componentSettingsOf(m_owner) != componentSettingsOf(this))
        dropBackdrop();
    setThemePalette(themePaletteOf(m_owner));
    setComponentSettings(componentSettingsOf(m_owner));
    setMotionReduced(isMotionReduced(m_owner));
    // The owner's texts too: a layer opened before its owner stood in a language
    // (a prompt at start-up) reads them when they arrive, and follows a new one.
    const auto texts = LocalizationScope::of(m_owner);
    if (texts != LocalizationScope::of(this)) {
        dropBackdrop();
        LocalizationScope::install(this, texts);
        broadcastScopeChange(this);
    }
}

bool DtOverlayLayer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_owner && event->type() == kQnScopeChangedEvent)
        refreshScope();
    return false;
}

bool DtOverlayLayer::event(QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isOpen() &&
            takesFocus()) {
            if (handleEscape())
                key->accept();
            else
                key->ignore();
            return true;
        }
    }
    if (event->type() == kQnScopeChangedEvent)
        refreshScope();
    if (event->type() == QEvent::LayoutRequest || event->type() == kQnScopeChangedEvent) {
        const bool handled = QnScope::event(event);
        relayout();
        return handled;
    }
    return QnScope::event(event);
}

// ---------------------------------------------------------------------------

DtOverlayHost::DtOverlayHost(QWidget *root)
    : QObject(root)
    , m_root(root) {
    setObjectName(QStringLiteral("DtOverlayHost"));
    root->installEventFilter(this);
    OverlayEvents::instance();
    auto &hosts = allHosts();
    hosts.erase(std::remove(hosts.begin(), hosts.end(), nullptr), hosts.end());
    hosts.emplace_back(this);
}

QWidget *DtOverlayHost::rootOf(QWidget *context) {
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (w->property(kRootProperty).toBool())
            return w;
        if (w->isWindow())
            return w;
    }
    return nullptr;
}

void DtOverlayHost::markAsRoot(QWidget *widget) {
    widget->setProperty(kRootProperty, true);
}

DtOverlayHost *DtOverlayHost::existing(const QWidget *root) {
    if (!root)
        return nullptr;
    return root->findChild<DtOverlayHost *>(QStringLiteral("DtOverlayHost"),
                                            Qt::FindDirectChildrenOnly);
}

DtOverlayHost *DtOverlayHost::of(QWidget *context) {
    QWidget *root = rootOf(context);
    if (!root)
        return nullptr;
    if (DtOverlayHost *host = existing(root))
        return host;
    return new DtOverlayHost(root);
}

DtOverlayLayer *DtOverlayHost::layerOf(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *layer = qobject_cast<const DtOverlayLayer *>(w))
            return const_cast<DtOverlayLayer *>(layer);
    return nullptr;
}

void DtOverlayHost::prepareBackdrop() {
    if (!m_spareTimer) {
        m_spareTimer = new QTimer(this);
        m_spareTimer->setSingleShot(true);
        m_spareTimer->setInterval(250);
        connect(m_spareTimer, &QTimer::timeout, this, &DtOverlayHost::prepareBackdrop);
    }
    if (const std::optional<FrameArea> area = frameAreaOf(m_root))
        fillSpareBackdrop(area->bytes());
}

bool DtOverlayHost::hasSpareBackdrop() const {
    const std::optional<FrameArea> area = frameAreaOf(m_root);
    SpareBackdrop &spare = spareBackdrop();
    const std::lock_guard<std::mutex> hold(spare.lock);
    return area && spare.bits && spare.bytes == area->bytes();
}

DtOverlayLayer *DtOverlayHost::open(QWidget *context, QWidget *content, DtLayerOptions options) {
    QWidget *focusBefore = QApplication::focusWidget();
    auto *layer = new DtOverlayLayer(m_root, context, content, std::move(options));
    if (layer->takesFocus())
        layer->m_focusBefore = focusBefore;
    m_layers.emplace_back(layer);
    layer->relayout();
    layer->takeBackdrop();
    layer->show();
    restack();
    if (layer->takesFocus() && !isInside(layer, QApplication::focusWidget()))
        layer->focusFirst();
    return layer;
}

std::vector<DtOverlayLayer *> DtOverlayHost::layers() const {
    std::vector<DtOverlayLayer *> open;
    for (const auto &layer : m_layers)
        if (layer && layer->isOpen())
            open.push_back(layer);
    return open;
}

DtOverlayLayer *DtOverlayHost::topFocusLayer() const {
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it)
        if (*it && (*it)->isOpen() && (*it)->takesFocus())
            return *it;
    return nullptr;
}

bool DtOverlayHost::hasModalLayer() const {
    const auto open = layers();
    return std::any_of(open.begin(), open.end(), [](auto *l) { return l->isModal(); });
}

void DtOverlayHost::dismissAll() {
    auto open = layers();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        (*it)->dismiss();
}

void DtOverlayHost::layerClosing(DtOverlayLayer *layer) {
    m_layers.erase(std::remove_if(m_layers.begin(), m_layers.end(),
                                  [layer](const auto &l) { return !l || l == layer; }),
                   m_layers.end());
    // A picture of the window that still holds the closing layer is out of date.
    for (const auto &other : m_layers)
        if (other)
            other->dropBackdrop();
}

void DtOverlayHost::restack() {
    // Open order, toasts above everything.
    for (const auto &layer : m_layers)
        if (layer && layer->kind() != DtLayerKind::toast)
            layer->raise();
    for (const auto &layer : m_layers)
        if (layer && layer->kind() == DtLayerKind::toast)
            layer->raise();
}

bool DtOverlayHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_root) {
        switch (event->type()) {
        case QEvent::Resize:
            for (const auto &layer : m_layers)
                if (layer)
                    layer->relayout();
            // The spare fits the old size: the new one's follows once the resizing settles
            // and a frame of it is drawn.
            if (m_spareTimer)
                m_spareTimer->start();
            break;
        case QEvent::Hide:
            // A window hidden by the program (closed to hide) cannot answer its
            // dialogs; a minimised one (spontaneous) still can.
            if (!event->spontaneous())
                dismissAll();
            break;
        case QEvent::ChildAdded:
            // A widget added to the root later must not cover the layers.
            if (!m_layers.empty())
                QTimer::singleShot(0, this, [this] { restack(); });
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace qn
