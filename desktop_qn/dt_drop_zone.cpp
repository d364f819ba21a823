/*
 * Accepts drags that carry URLs, shows an overlay while one is over the zone and passes the local
 * files of a drop to a callback. Drag enter, leave and drop go through setHovering, which shows
 * and raises the overlay or hides it. The child and the overlay are both stretched over the whole
 * zone on resize, and the overlay reads its text from the zone each time it paints.
 */
#include "desktop_qn/dt_drop_zone.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "component_qn/qn_shimmer.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace qn {

namespace {
constexpr int kLabelPadX = 12, kLabelPadY = 8;
constexpr double kLabelRadius = 8;

// The hover layer: outline, tint and the centred label. Pointer events pass through.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(DtDropZone *zone)
        : QWidget(zone)
        , m_zone(zone) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemePalette &palette = themePaletteOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        DashedOutlinePainter{palette.highContrast ? palette.text : palette.accent,
                             selectedTint(palette)}
            .paint(p, size());
        const QnTextStyle style = bodyStrongStyle(this);
        const QFontMetricsF metrics(style.font);
        const QString text = m_zone->overlayText();
        // The cap keeps the padded label 8 px clear of each side: in a zone 300 wide the text gets
        // at most 300 - 24 - 16 = 260, and the label 284.
        const double w = qMin(metrics.horizontalAdvance(text) + 1, width() - 2.0 * kLabelPadX - 16);
        QRectF label(0, 0, w + 2 * kLabelPadX, metrics.height() + 2 * kLabelPadY);
        label.moveCenter(QRectF(rect()).center());
        // The shadows go down first, so that the filled label covers the part of them beneath it.
        for (const QnShadow &shadow : popoverShadows(palette))
            paintShadow(p, label, kLabelRadius, shadow);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.panel);
        p.drawRoundedRect(label, kLabelRadius, kLabelRadius);
        paintStyledText(p, label.adjusted(kLabelPadX, kLabelPadY, -kLabelPadX, -kLabelPadY), text,
                        style, Qt::AlignCenter);
    }

private:
    DtDropZone *m_zone;
};
} // namespace

std::optional<DtDroppedFile> firstDroppedFileWithExtension(const std::vector<DtDroppedFile> &files,
                                                           const QString &extension) {
    for (const auto &file : files) {
        if (file.isDirectory)
            continue;
        // Taking the file name first keeps a dot in a folder name from counting: "/a.b/readme" has
        // no extension. Only the part after the last dot is compared, so "x.tar.gz" matches "gz"
        // but neither "tar.gz" nor ".gz".
        const QString name = QFileInfo(file.path).fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && name.mid(dot + 1).compare(extension, Qt::CaseInsensitive) == 0)
            return file;
    }
    return std::nullopt;
}

QString DtDroppedFile::toString() const {
    return QStringLiteral("DtDroppedFile(") + path + QLatin1Char(')');
}

DtDropZone::DtDropZone(OnDrop onDrop, QWidget *child, const QString &overlayText, QWidget *parent)
    : QWidget(parent)
    , m_onDrop(std::move(onDrop))
    , m_child(child)
    , m_overlayText(overlayText) {
    setObjectName(QStringLiteral("DtDropZone"));
    setAcceptDrops(true);
    setAccessibleName(desktopQnLocalizationsOf(parent)->areaToDropFiles());
    if (m_child)
        m_child->setParent(this);
    m_overlay = new DropOverlay(this);
    m_overlay->hide();
}

void DtDropZone::setOverlayText(const QString &text) {
    m_overlayText = text;
    m_overlay->update();
}

void DtDropZone::setHovering(bool hovering) {
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_overlay->setVisible(hovering);
    // Raised on each show, so that a sibling added or raised since the last drag does not cover
    // it.
    if (hovering)
        m_overlay->raise();
}

std::vector<DtDroppedFile> DtDropZone::droppedFiles(const QList<QUrl> &urls) {
    std::vector<DtDroppedFile> files;
    for (const QUrl &url : urls) {
        // Other URLs, such as web links, are skipped, so the result can be shorter than the list
        // or empty.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        files.push_back({path, QFileInfo(path).isDir()});
    }
    return files;
}

void DtDropZone::dragEnterEvent(QDragEnterEvent *event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Qt sends the later move and drop events only if the enter event was accepted. A drag with
    // nothing but remote URLs is accepted here too; droppedFiles sorts those out at the drop.
    event->acceptProposedAction();
    setHovering(true);
}

void DtDropZone::dragMoveEvent(QDragMoveEvent *event) {
    event->acceptProposedAction();
}

void DtDropZone::dragLeaveEvent(QDragLeaveEvent *event) {
    event->accept();
    setHovering(false);
}

void DtDropZone::dropEvent(QDropEvent *event) {
    // A drop ends the drag without a leave event, so the overlay has to be hidden here as well.
    setHovering(false);
    const auto files = droppedFiles(event->mimeData()->urls());
    event->acceptProposedAction();
    if (files.empty() || !m_onDrop)
        return;
    // The local copy keeps the function alive while it runs, even if the call destroys the zone
    // and m_onDrop with it.
    auto onDrop = m_onDrop;
    onDrop(files, event->position().toPoint());
}

void DtDropZone::resizeEvent(QResizeEvent *) {
    if (m_child)
        m_child->setGeometry(rect());
    m_overlay->setGeometry(rect());
}

} // namespace qn
