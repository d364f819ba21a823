/*
 * Draws a photo's square thumbnail, or a placeholder while the photo is absent, loading or
 * unreadable, plus a spinning tile for photos still being prepared. setPhoto hands the path to the
 * availability gate; the gate's signal leads to refresh, which starts a decode on a thread pool,
 * and the watcher brings the image back to the UI thread for painting. The decoded path and size
 * are remembered so that repeated refreshes do not decode again.
 */
#include "app/editor/photo_tile.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QtConcurrent>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"

namespace qn {

namespace {

constexpr double kRadius = 6;

QThreadPool &tilePool() {
    // Decoding is I/O and CPU bound; leave a core to the UI thread.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // With 8 hardware threads 7 decode; max keeps one worker on a single-core machine.
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return p;
    }();
    // The pool is allocated once and not deleted, so it takes no part in the destruction of
    // statics at exit.
    return *pool;
}

void drawSpinner(QPainter &p, QRectF box, int angle, const QColor &colour) {
    QPen pen(colour, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign makes a
    // growing angle turn clockwise. The 1 px inset keeps the 2 px pen inside the box.
    p.drawArc(box.adjusted(1, 1, -1, -1), -angle * 16, 270 * 16);
}

} // namespace

// The longer side follows the proportions: with c = 96, 4000 × 3000 becomes 128 × 96 and 3000 ×
// 4000 becomes 96 × 128. An empty size comes back for a photo without width or height.
QSize photoTileDecodeSize(QSize photo, int c) {
    if (photo.width() <= 0 || photo.height() <= 0)
        return {};
    if (photo.width() < photo.height())
        return {c, std::max(1, int(std::lround(double(photo.height()) * c / photo.width())))};
    return {std::max(1, int(std::lround(double(photo.width()) * c / photo.height()))), c};
}

QImage decodePhotoAtTileSize(const QString &path, int c) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid())
        return {};
    // The stored photos are already upright, but keep the reader's orientation honest.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    const QSize target = photoTileDecodeSize(size, c);
    if (target.isEmpty())
        return {};
    QSize scaled = target;
    // The reader scales before it rotates, so a quarter turn needs the target in stored
    // orientation: a stored 4000 × 3000 shown upright has the target 96 × 128, is read at 128 × 96
    // and then turned. The bit test also matches 270 degrees and the mirrored quarter turns.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        scaled.transpose();
    reader.setScaledSize(scaled);
    QImage image = reader.read();
    return image;
}

PhotoTile::PhotoTile(PhotoDownloads *downloads, QWidget *parent)
    : DtInteractive(parent)
    , m_gate(downloads) {
    setFixedSize(kSize, kSize);
    setExcludeContentSemantics(true);
    connect(&m_gate, &PhotoAvailabilityGate::changed, this, &PhotoTile::refresh);
    m_spinner.setInterval(16);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        // 6 degrees every 16 ms is a full turn in about a second.
        m_spinnerAngle = (m_spinnerAngle + 6) % 360;
        update();
    });
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
        const QImage image = m_watcher.result();
        m_image = image;
        m_decodeFailed = image.isNull();
        update();
        emit decoded();
    });
}

PhotoTile::~PhotoTile() {
    // Disconnected before the wait, so the finished handler cannot run on a tile that is being
    // destroyed.
    m_watcher.disconnect(this);
    m_watcher.waitForFinished();
}

int PhotoTile::cacheSize() const {
    return int(std::lround(devicePixelRatioF() * kSize));
}

void PhotoTile::setPhoto(const Photo &photo, std::optional<QString> photosFolder,
                         const QString &label) {
    m_photo = photo;
    setSemanticLabel(label);
    std::optional<QString> file;
    if (photosFolder)
        file = *photosFolder + QLatin1Char('/') + photo.fileName;
    m_gate.setPhoto(photo.uid, file);
    // The gate emits changed only for a new uid or path. This call covers the other case, such as
    // a new device pixel ratio, and returns early when the gate's signal has already started the
    // decode.
    refresh();
}

void PhotoTile::refresh() {
    const std::optional<QString> &file = m_gate.file();
    if (!m_gate.fileExists() || !file) {
        m_image = {};
        // Forgotten so that the same path is decoded afresh when the file comes back.
        m_decodedPath.clear();
        update();
        return;
    }
    const int c = cacheSize();
    if (*file == m_decodedPath && c == m_decodedSize)
        return;
    // Recorded before the decode starts, so further refreshes during it do not queue a second one.
    // A failed decode is likewise not repeated for the same path and size.
    m_decodedPath = *file;
    m_decodedSize = c;
    m_decodeFailed = false;
    m_image = {};
    const QString path = *file;
    m_watcher.setFuture(
        QtConcurrent::run(&tilePool(), [path, c] { return decodePhotoAtTileSize(path, c); }));
    update();
}

// None also covers a decode still running, not just a visible photo. An empty string means that a
// placeholder is due but no catalogue was found; paintContent tells the two apart and still draws
// the icon.
std::optional<QString> PhotoTile::placeholderText() const {
    const auto app = appLocalizationsOf(this);
    if (m_gate.fileExists() && !m_decodeFailed)
        return std::nullopt;
    if (!app)
        return QString();
    const auto a = m_gate.fileExists() ? std::nullopt : m_gate.availability();
    if (a == BlobAvailability::downloading)
        return app->downloadingPhoto();
    if (a == BlobAvailability::failed)
        return app->couldntDownloadPhoto();
    return app->thisPhotoHasntReached();
}

void PhotoTile::paintContent(QPainter &p, DtInteractionStates states) {
    const ThemePalette palette = themePaletteOf(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, kSize, kSize);
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    p.save();
    p.setClipPath(clip);
    const std::optional<QString> placeholder = placeholderText();
    if (!m_image.isNull()) {
        // Cover: the shorter side fills the square, the rest is cut off.
        QSizeF s = QSizeF(m_image.size()) / m_image.devicePixelRatio();
        s.scale(box.size(), Qt::KeepAspectRatioByExpanding);
        // Centred, so both ends lose the same: a 128 × 96 image starts at x = -16 and the clip
        // removes 16 px on each side.
        const QRectF target(box.center() - QPointF(s.width() / 2, s.height() / 2), s);
        p.drawImage(target, m_image);
    } else {
        p.fillRect(box, palette.surfaceAlt2);
        if (palette.highContrast) {
            // The placeholder fill matches the page in high contrast: outline it.
            p.setPen(QPen(palette.highContrastBorder(), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        }
        const QRectF icon(box.center() - QPointF(10, 10), QSizeF(20, 20));
        const bool downloading =
            !m_gate.fileExists() && m_gate.availability() == BlobAvailability::downloading;
        if (downloading && !isMotionReduced(this)) {
            drawSpinner(p, icon, m_spinnerAngle, palette.secondaryText);
            // Started from painting, so the animation begins when the spinner is first drawn.
            if (!m_spinner.isActive())
                m_spinner.start();
        } else if (placeholder || m_watcher.isRunning()) {
            const QnIcons which = downloading             ? QnIcons::cloudDownload
                                  : m_watcher.isRunning() ? QnIcons::image
                                                          : QnIcons::imageOff;
            paintQnIcon(p, icon.topLeft(), 20, which, palette.secondaryText,
                        componentSettingsOf(this));
        }
        if (!downloading)
            m_spinner.stop();
    }
    // Lifts the rounded clip before the outline, which lies over photo and placeholder alike;
    // focus wins over hover.
    p.restore();
    QColor outline = Qt::transparent;
    if (states & DtInteractionState::focused)
        outline = palette.highContrast ? palette.text : palette.accent;
    else if (states & DtInteractionState::hovered)
        outline = palette.highContrast ? palette.highContrastBorder() : palette.borderTone;
    if (outline.alpha() > 0) {
        p.setPen(QPen(outline, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
    if (placeholder)
        setToolTip(*placeholder);
    else
        setToolTip(QString());
}

PreparingPhotoTile::PreparingPhotoTile(QWidget *parent)
    : QWidget(parent) {
    setFixedSize(100, 100);
}

void PreparingPhotoTile::showEvent(QShowEvent *) {
    if (const auto app = appLocalizationsOf(this))
        setAccessibleName(app->preparingPhoto());
    if (!m_timer && !isMotionReduced(this))
        m_timer = startTimer(16);
}

void PreparingPhotoTile::timerEvent(QTimerEvent *) {
    // The tick that stops the timer still repaints, which swaps the spinner for the still icon
    // under reduced motion. Setting m_timer to 0 lets the next showEvent start it again.
    if (isMotionReduced(this) || !isVisible()) {
        killTimer(m_timer);
        m_timer = 0;
    }
    m_angle = (m_angle + 6) % 360;
    update();
}

void PreparingPhotoTile::paintEvent(QPaintEvent *) {
    const ThemePalette palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (palette.highContrast)
        p.setPen(QPen(palette.highContrastBorder(), 1));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(palette.surfaceAlt2);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    const QRectF box(QPointF(40, 40), QSizeF(20, 20));
    if (isMotionReduced(this))
        paintQnIcon(p, box.topLeft(), 20, QnIcons::image, palette.secondaryText,
                    componentSettingsOf(this));
    else
        drawSpinner(p, box, m_angle, palette.secondaryText);
}

} // namespace qn
