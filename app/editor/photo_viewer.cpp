/*
 * Shows photos as a horizontal row of pages with fading controls, and lets each photo be zoomed
 * and panned. A page takes the wheel and, while zoomed, the mouse drag; what it ignores travels up
 * to the viewer, which drags between pages. m_current is the page aimed at, m_offset the
 * fractional position on screen and m_settled the page last reported. Navigation sets m_current,
 * rebuilds the controls and slides m_offset; settle reports the page when the slide ends. Pointer
 * and key activity restarts the timer that hides the controls.
 */
#include "app/editor/photo_viewer.h"

#include <QAccessible>
#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QtConcurrent>

#include "app/editor/photo_viewer_keys.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"

namespace qn {

namespace {

QEasingCurve easeOutCubic() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The spline starts implicitly at (0, 0), and Qt expects its last segment to end at (1, 1).
    // The second control point makes the motion slow down towards the end.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

PhotoZoom lerp(const PhotoZoom &a, const PhotoZoom &b, double t) {
    return {a.scale + (b.scale - a.scale) * t, a.translation + (b.translation - a.translation) * t};
}

} // namespace

QString QnPhotoViewerPageState::text() const {
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("QnPhotoViewerPageState(isCurrent: ") + b(isCurrent) +
           QStringLiteral(", chromeVisible: ") + b(chromeVisible) + QLatin1Char(')');
}

// ---- zoomable photo ----------------------------------------------------------------

ZoomablePhoto::ZoomablePhoto(const QString &imagePath, std::optional<QSize> naturalSize,
                             const QString &positionLabel, double maxScale, QWidget *parent)
    : QWidget(parent)
    , m_path(imagePath)
    , m_naturalSize(naturalSize)
    , m_maxScale(maxScale) {
    setAccessibleName(positionLabel);
    setMouseTracking(true);
    m_animation.setDuration(kZoomMs);
    m_animation.setEasingCurve(easeOutCubic());
    // The animation always runs from 0 to 1; animateTo changes just m_from and m_to, and each step
    // blends between them.
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setTransformation(lerp(m_from, m_to, v.toDouble())); });
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
        m_image = m_watcher.result();
        m_failed = m_image.isNull();
        update();
        emit imageLoaded();
    });
    const QString path = imagePath;
    // The worker captures its own copy of the path and not the widget, so it touches no member
    // from the other thread.
    m_watcher.setFuture(QtConcurrent::run([path] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        return reader.read();
    }));
    updateCursor();
}

ZoomablePhoto::~ZoomablePhoto() {
    // No finished handler may reach a half-destroyed page, hence the disconnect before waiting for
    // the decode.
    m_watcher.disconnect(this);
    m_watcher.waitForFinished();
}

// A size given by the caller wins over the decoded one, so the fit and the double-click target can
// be worked out before the image has loaded.
std::optional<QSize> ZoomablePhoto::photoPixels() const {
    if (m_naturalSize)
        return m_naturalSize;
    if (!m_image.isNull())
        return m_image.size();
    return std::nullopt;
}

// The photo's place at scale 1, centred: 4000 × 3000 in a 1000 × 600 widget gives 800 × 600 at
// (100, 0). Zoom is not included, as paintEvent applies it on top; with no known size the whole
// widget is used.
QRectF ZoomablePhoto::fittedRect() const {
    const std::optional<QSize> px = photoPixels();
    if (!px || px->isEmpty())
        return rect();
    QSizeF s(*px);
    s.scale(size(), Qt::KeepAspectRatio);
    return {QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s};
}

// Wheel, pan and animation all pass through here, so cursor and callback stay in step with the
// zoom. The callback runs just when the photo crosses between zoomed and not zoomed, not at each
// step. Limits are not applied here; callers pass a finished transform.
void ZoomablePhoto::setTransformation(const PhotoZoom &z) {
    m_zoom = z;
    const bool zoomed = z.isZoomed();
    if (zoomed != m_zoomed) {
        m_zoomed = zoomed;
        updateCursor();
        if (m_onZoomChanged)
            m_onZoomChanged(zoomed);
    }
    update();
}

void ZoomablePhoto::animateTo(const PhotoZoom &target) {
    m_animation.stop();
    if (isMotionReduced(this)) {
        setTransformation(target);
        return;
    }
    // Starts from the transform on screen, so a zoom that interrupts another continues without a
    // jump.
    m_from = m_zoom;
    m_to = target;
    m_animation.start();
}

void ZoomablePhoto::zoomBy(double factor) {
    // No target means there is nothing to change, and a running animation is then left alone.
    if (const auto target = photoZoomBy(m_zoom, QSizeF(size()), factor, m_maxScale))
        animateTo(*target);
}

void ZoomablePhoto::resetZoom() {
    if (m_zoomed)
        animateTo(PhotoZoom::identity());
}

void ZoomablePhoto::doubleClickAt(std::optional<QPointF> point) {
    animateTo(photoDoubleClickTarget(m_zoom, QSizeF(size()), point, photoPixels(),
                                     devicePixelRatioF(), m_maxScale));
}

void ZoomablePhoto::updateCursor() {
    setCursor(m_grabbing ? Qt::ClosedHandCursor : m_zoomed ? Qt::OpenHandCursor : Qt::CrossCursor);
}

void ZoomablePhoto::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_image.isNull()) {
        if (m_failed)
            paintQnIcon(p, QPointF(width() / 2.0 - 24, height() / 2.0 - 24), 48, QnIcons::image,
                        themePaletteOf(this).secondaryText, componentSettingsOf(this));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translate comes before scale, so a point q lands at q × scale + translation: with scale 2
    // and translation (-100, -50), (200, 100) is drawn at (300, 150). The other order would scale
    // the translation too.
    p.translate(m_zoom.translation);
    p.scale(m_zoom.scale, m_zoom.scale);
    p.drawImage(fittedRect(), m_image);
}

void ZoomablePhoto::wheelEvent(QWheelEvent *e) {
    // A usual wheel notch is 120 units, so one notch up multiplies the scale by 1.1 and two by
    // 1.21. Scrolling down on an unzoomed photo without Ctrl is passed on to the parent.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0 || !(e->modifiers() & Qt::ControlModifier || m_zoomed || steps > 0)) {
        e->ignore();
        return;
    }
    m_animation.stop();
    setTransformation(
        photoZoomAbout(m_zoom, QSizeF(size()), e->position(), std::pow(1.1, steps), m_maxScale));
    e->accept();
}

void ZoomablePhoto::mousePressEvent(QMouseEvent *e) {
    // Halts a running zoom, which would otherwise overwrite the pan with its next step.
    m_animation.stop();
    if (m_zoomed && e->button() == Qt::LeftButton) {
        m_grabbing = true;
        m_lastPointer = e->position();
        updateCursor();
        e->accept();
        return;
    }
    e->ignore(); // the pager drags pages while not zoomed
}

void ZoomablePhoto::mouseMoveEvent(QMouseEvent *e) {
    if (m_grabbing && m_lastPointer) {
        setTransformation(photoPanned(m_zoom, QSizeF(size()), e->position() - *m_lastPointer));
        // Each move pans by the distance since the last one, so the pointer must be stored after
        // every step.
        m_lastPointer = e->position();
        e->accept();
        return;
    }
    e->ignore();
}

void ZoomablePhoto::mouseReleaseEvent(QMouseEvent *e) {
    if (m_grabbing) {
        m_grabbing = false;
        m_lastPointer.reset();
        updateCursor();
        e->accept();
        return;
    }
    e->ignore();
}

void ZoomablePhoto::mouseDoubleClickEvent(QMouseEvent *e) {
    m_lastDoubleTap = e->position();
    doubleClickAt(m_lastDoubleTap);
    e->accept();
}

// ---- viewer ------------------------------------------------------------------------

QnPhotoViewer::QnPhotoViewer(QnPhotoViewerParams params, QWidget *parent)
    : QWidget(parent)
    , m_p(std::move(params)) {
    setObjectName(QStringLiteral("photo-viewer"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Holds because paintEvent fills the whole rectangle; Qt then skips erasing the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_strip = new QWidget(this);
    m_strip->setMouseTracking(true);
    const int last = std::max(0, m_p.photoCount - 1);
    // Brought into range: with 3 photos an initial index of 7 opens page 2. With none it stays 0
    // and the page code is skipped by its count checks.
    m_current = m_settled = m_p.photoCount > 0 ? std::clamp(m_p.initialIndex, 0, last) : 0;
    m_currentKey = m_p.photoCount > 0 && m_p.pageKeyFor ? m_p.pageKeyFor(m_current) : QVariant();
    m_offset = m_current;
    m_slide.setEasingCurve(easeOutCubic());
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_offset = v.toDouble();
        layoutPages();
    });
    // finished is emitted when a slide reaches its end, not when stop cuts it short, so pages
    // passed on the way are not reported.
    connect(&m_slide, &QVariantAnimation::finished, this, [this] { settle(m_current); });
    m_fade.setDuration(kFadeMs);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (m_controlsOpacity)
            m_controlsOpacity->setOpacity(v.toDouble());
    });
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        // A key press can restart the timer while the pointer rests on the controls, so the flag
        // is checked again here.
        if (!m_pointerOverControls)
            setControlsHidden(true);
    });
    buildPages();
    rebuildControls();
    m_hideTimer.start(m_p.controlsHideDelayMs);
    if (m_p.photoCount == 0) {
        QPointer<QnPhotoViewer> guard(this);
        // Put off to the event loop, so onClose does not run inside the constructor. With this as
        // context the call is dropped if the viewer is gone by then.
        QTimer::singleShot(0, this, [this] {
            if (m_p.onClose && !m_closeAsked) {
                m_closeAsked = true;
                m_p.onClose();
            }
        });
    }
}

QnPhotoViewer::~QnPhotoViewer() {
    m_hideTimer.stop();
}

void QnPhotoViewer::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
    // Asks once more after the pending events, in case something else took the focus while
    // showing. Focus already inside the viewer, such as on a control, is left where it is.
    QTimer::singleShot(0, this, [this] {
        if (!hasFocus() && !isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
    });
}

int QnPhotoViewer::pageWidth() const {
    return std::max(1, width());
}

// Replaces the whole row of pages. The old ones go through deleteLater, so a page whose event led
// here can still finish handling it. A pageBuilder that returns null falls back to a ZoomablePhoto
// for that index.
void QnPhotoViewer::buildPages() {
    for (auto &[i, w] : m_pages)
        if (w)
            w->deleteLater();
    m_pages.clear();
    for (int i = 0; i < m_p.photoCount; ++i) {
        QWidget *page = nullptr;
        if (m_p.pageBuilder)
            page = m_p.pageBuilder(m_strip, i,
                                   QnPhotoViewerPageState{i == m_settled, controlsShown()});
        if (!page) {
            const QString label =
                componentQnLocalizationsOf(this)->photoPositionCompact(i + 1, m_p.photoCount);
            auto *z = new ZoomablePhoto(m_p.imageFor ? m_p.imageFor(i) : QString(),
                                        m_p.imageSizeFor ? m_p.imageSizeFor(i) : std::nullopt,
                                        label, m_p.maxScale, m_strip);
            z->setOnZoomChanged([this, i](bool zoomed) {
                // Just the page aimed at may change the viewer's flag, which decides whether a
                // mouse drag moves the pages.
                if (i == m_current && zoomed != m_zoomed)
                    m_zoomed = zoomed;
            });
            page = z;
        } else {
            page->setParent(m_strip);
        }
        page->setProperty("qnPageKey", m_p.pageKeyFor ? m_p.pageKeyFor(i) : QVariant(i));
        // Lets the viewer see pointer activity on a page even when the page accepts the event
        // itself.
        page->installEventFilter(this);
        page->show();
        m_pages[i] = page;
    }
    layoutPages();
}

// Places each page by its distance from m_offset. With a width of 1000 and an offset of 1.25, page
// 1 lies at -250 and page 2 at 750; right to left they lie at 250 and -750. The drag is added
// after mirroring, so pages follow the pointer in both directions.
void QnPhotoViewer::layoutPages() {
    const int w = pageWidth();
    m_strip->setGeometry(0, 0, width(), height());
    for (auto &[i, page] : m_pages) {
        if (!page)
            continue;
        // Right-to-left pages run the other way.
        const double x =
            (i - m_offset) * w * (layoutDirection() == Qt::RightToLeft ? -1 : 1) + m_dragOffset;
        page->setGeometry(int(std::lround(x)), 0, w, height());
        // At rest on page 2 this keeps 1, 2 and 3 visible, so a neighbour is ready as soon as a
        // drag starts.
        page->setVisible(std::abs(i - m_offset) < 1.5);
    }
    if (m_controls) {
        m_controls->setGeometry(0, 0, width(), m_controls->sizeHint().height());
        m_controls->raise();
    }
}

void QnPhotoViewer::resizeEvent(QResizeEvent *) {
    layoutPages();
}

void QnPhotoViewer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(34, 34, 34));
}

ZoomablePhoto *QnPhotoViewer::zoomablePage(int index) const {
    const auto it = m_pages.find(index);
    return it == m_pages.end() ? nullptr : qobject_cast<ZoomablePhoto *>(it->second.data());
}

QWidget *QnPhotoViewer::pageWidget(int index) const {
    const auto it = m_pages.find(index);
    return it == m_pages.end() ? nullptr : it->second.data();
}

bool QnPhotoViewer::controlsShown() const {
    // While an accessibility client is active the controls stay up, whatever the flag says.
    return !m_controlsHidden || QAccessible::isActive();
}

void QnPhotoViewer::setControlsHidden(bool hidden) {
    if (hidden == m_controlsHidden)
        return;
    // Stored even when there are no controls, since rebuildControls gives new ones the state from
    // this flag.
    m_controlsHidden = hidden;
    if (!m_controls)
        return;
    const bool shown = controlsShown();
    // Takes effect at once and not after the fade, so fading controls no longer catch clicks.
    m_controls->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_fade.stop();
    const int ms = motionDuration(this, kFadeMs);
    if (ms == 0) {
        m_controlsOpacity->setOpacity(shown ? 1 : 0);
    } else {
        m_fade.setDuration(ms);
        // Begins at the present opacity, so reversing a half-finished fade does not flash.
        m_fade.setStartValue(m_controlsOpacity->opacity());
        m_fade.setEndValue(shown ? 1.0 : 0.0);
        m_fade.start();
    }
    m_controls->setAccessibleDescription(shown ? QString() : QStringLiteral("hidden"));
}

void QnPhotoViewer::showAndRestart() {
    setControlsHidden(false);
    m_hideTimer.start(m_p.controlsHideDelayMs);
}

void QnPhotoViewer::rebuildControls() {
    if (m_controls)
        m_controls->deleteLater();
    // Both pointers are cleared together: the effect belongs to the old controls, and the fade's
    // handler skips a null effect.
    m_controls = nullptr;
    m_controlsOpacity = nullptr;
    if (m_p.photoCount <= 0 || !m_p.controlsBuilder)
        return;
    // The builder gets m_current, so callers must set the new page before they rebuild.
    m_controls = m_p.controlsBuilder(this, m_current);
    if (!m_controls)
        return;
    m_controls->setParent(this);
    m_controlsOpacity = new QGraphicsOpacityEffect(m_controls);
    m_controlsOpacity->setOpacity(controlsShown() ? 1 : 0);
    m_controls->setGraphicsEffect(m_controlsOpacity);
    m_controls->setAttribute(Qt::WA_TransparentForMouseEvents, !controlsShown());
    m_controls->installEventFilter(this);
    m_controls->show();
    layoutPages();
}

void QnPhotoViewer::goTo(int target) {
    if (m_p.photoCount <= 0)
        return;
    target = std::clamp(target, 0, m_p.photoCount - 1);
    if (target == m_current || width() <= 0)
        return;
    // Just a step to a neighbour slides: from 2 to 3 moves, from 2 to 5 jumps without showing the
    // pages between.
    const bool animate = !isMotionReduced(this) && std::abs(target - m_current) == 1;
    m_current = target;
    m_zoomed = false;
    m_currentKey = m_p.pageKeyFor ? m_p.pageKeyFor(target) : QVariant();
    rebuildControls();
    m_slide.stop();
    if (animate) {
        m_slide.setDuration(kPageMs);
        m_slide.setStartValue(m_offset);
        m_slide.setEndValue(double(target));
        m_slide.start();
    } else {
        m_offset = target;
        layoutPages();
        // Without a slide no finished signal comes, so the page is reported directly.
        settle(target);
    }
}

void QnPhotoViewer::settle(int index) {
    // Reports a page once, and not one that a shorter list no longer has.
    if (index != m_settled && index < m_p.photoCount) {
        m_settled = index;
        if (m_p.onIndexChanged)
            m_p.onIndexChanged(index);
    }
}

// Searches outwards from m_current: from 4 it tries 4, 5, 3, 6, 2 and so on. If a key occurs twice
// the nearest wins, and at equal distance the later one.
std::optional<int> QnPhotoViewer::indexOfKey(const QVariant &key) const {
    if (!m_p.pageKeyFor)
        return std::nullopt;
    for (int d = 0; d < m_p.photoCount; ++d) {
        for (const int i : {m_current + d, m_current - d}) {
            if (i >= 0 && i < m_p.photoCount && m_p.pageKeyFor(i) == key)
                return i;
            if (d == 0)
                break;
        }
    }
    return std::nullopt;
}

// Takes a new set of photos and stays on the same photo by its key. Viewing c in a, b, c, d, a new
// list b, c, d has d at index 2, so the search finds c at 1 and moves there. If the key is gone,
// the index is kept, limited to the new last page.
void QnPhotoViewer::update(QnPhotoViewerParams params) {
    m_p = std::move(params);
    if (m_p.photoCount == 0) {
        buildPages();
        rebuildControls();
        QTimer::singleShot(0, this, [this] {
            if (m_p.onClose)
                m_p.onClose();
        });
        return;
    }
    int d = std::min(m_current, m_p.photoCount - 1);
    if (m_currentKey.isValid() && m_p.pageKeyFor && m_p.pageKeyFor(d) != m_currentKey) {
        const int saved = m_current;
        // indexOfKey starts at m_current, which may lie past the new end, so the limited index
        // stands in for it. The old value is put back because the comparison below needs it.
        m_current = d;
        if (const auto found = indexOfKey(m_currentKey))
            d = *found;
        m_current = saved;
    }
    const QVariant keyD = m_p.pageKeyFor ? m_p.pageKeyFor(d) : QVariant();
    if (d != m_current || keyD != m_currentKey)
        m_zoomed = false;
    m_current = d;
    m_offset = d;
    m_currentKey = keyD;
    m_slide.stop();
    buildPages();
    rebuildControls();
    if (d != m_settled) {
        m_settled = d;
        // Reported from the event loop, so the owner is not called back in the middle of its own
        // update call.
        QTimer::singleShot(0, this, [this, d] {
            if (m_p.onIndexChanged)
                m_p.onIndexChanged(d);
        });
    }
}

void QnPhotoViewer::keyPressEvent(QKeyEvent *e) {
    showAndRestart();
    PhotoViewerKeyInput in;
    in.key = e->key();
    // The keypad flag is taken out of the modifiers and passed separately, so keypad keys compare
    // like the main ones.
    in.modifiers = e->modifiers() & ~Qt::KeypadModifier;
    in.autoRepeat = e->isAutoRepeat();
    in.keypad = e->modifiers() & Qt::KeypadModifier;
    in.rightToLeft = layoutDirection() == Qt::RightToLeft;
    in.currentIndex = m_current;
    in.photoCount = m_p.photoCount;
    // The zoom cases below use the current page without a null check, so photoViewerKeyAction must
    // return them just when this is true.
    in.hasZoomablePage = zoomablePage(m_current) != nullptr;
    const PhotoViewerKeyAction a = photoViewerKeyAction(in);
    switch (a.kind) {
    case PhotoViewerKeyAction::notHandled:
        e->ignore();
        return;
    case PhotoViewerKeyAction::handledNothing:
        break;
    case PhotoViewerKeyAction::goTo:
        goTo(a.target);
        break;
    case PhotoViewerKeyAction::zoomBy:
        zoomablePage(m_current)->zoomBy(a.factor);
        break;
    case PhotoViewerKeyAction::resetZoom:
        zoomablePage(m_current)->resetZoom();
        break;
    case PhotoViewerKeyAction::close:
        if (m_p.onClose)
            m_p.onClose();
        break;
    }
    e->accept();
}

void QnPhotoViewer::mousePressEvent(QMouseEvent *e) {
    showAndRestart();
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton && !m_zoomed)
        m_dragStart = e->position();
}

void QnPhotoViewer::mouseMoveEvent(QMouseEvent *e) {
    showAndRestart();
    if (m_dragStart && !m_zoomed) {
        m_dragOffset = e->position().x() - m_dragStart->x();
        layoutPages();
    }
}

// A drag over a fifth of the width turns the page: at 1000 px, -300 goes to the next page and -150
// slides back. Right to left the sign is reversed.
void QnPhotoViewer::mouseReleaseEvent(QMouseEvent *) {
    if (!m_dragStart)
        return;
    const double moved = m_dragOffset * (layoutDirection() == Qt::RightToLeft ? -1 : 1);
    m_dragStart.reset();
    // Moves the drag into m_offset so nothing jumps when m_dragOffset is cleared: at page 2, -300
    // of 1000 px gives 2.3, which draws the page at -300 as before.
    m_offset -= m_dragOffset / pageWidth() * (layoutDirection() == Qt::RightToLeft ? -1 : 1);
    m_dragOffset = 0;
    int target = m_current;
    if (moved < -pageWidth() * 0.2)
        target = m_current + 1;
    else if (moved > pageWidth() * 0.2)
        target = m_current - 1;
    target = std::clamp(target, 0, std::max(0, m_p.photoCount - 1));
    if (target == m_current) {
        // Back to where it was.
        m_slide.stop();
        m_slide.setDuration(motionDuration(this, kPageMs));
        m_slide.setStartValue(m_offset);
        m_slide.setEndValue(double(m_current));
        m_slide.start();
        // With reduced motion the duration can be 0, so the resting position is set directly.
        if (m_slide.duration() == 0) {
            m_offset = m_current;
            layoutPages();
        }
        return;
    }
    m_current = target;
    m_zoomed = false;
    m_currentKey = m_p.pageKeyFor ? m_p.pageKeyFor(target) : QVariant();
    rebuildControls();
    m_slide.stop();
    // At least 1 ms, so the slide still runs to its end and its finished signal reports the new
    // page.
    m_slide.setDuration(std::max(1, motionDuration(this, kPageMs)));
    m_slide.setStartValue(m_offset);
    m_slide.setEndValue(double(target));
    m_slide.start();
}

// Serves the controls and the pages. A pointer over the controls stops the hide timer and leaving
// them starts it again; on a page, moves and presses count as activity. Events are watched and not
// consumed here, so pages still get their own clicks.
bool QnPhotoViewer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_controls) {
        if (event->type() == QEvent::Enter) {
            m_pointerOverControls = true;
            m_hideTimer.stop();
            setControlsHidden(false);
        } else if (event->type() == QEvent::Leave) {
            m_pointerOverControls = false;
            m_hideTimer.start(m_p.controlsHideDelayMs);
        }
    } else if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress) {
        showAndRestart();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qn
