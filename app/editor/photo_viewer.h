/*
 * Shows photos one page at a time in a pager whose pages zoom and pan by their own transform. The
 * pager is given a count and callbacks that take a photo's index, so the caller keeps the photo
 * list and answers for paths, sizes, keys and replacement pages. PhotoViewerPage builds a new
 * pager when it steps with its buttons or a file arrives, and calls update() with a full new set
 * of parameters when its list changes. Page changes and close requests go back through
 * onIndexChanged and onClose.
 */
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "app/editor/photo_zoom.h"

class QGraphicsOpacityEffect;

namespace qn {

// One page of the viewer: a photo fitted into the page, zoomed and panned by one
// transform, toggled between fitted and natural size by a double-click.
class ZoomablePhoto : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZoomMs = 220;

    ZoomablePhoto(const QString &imagePath, std::optional<QSize> naturalSize,
                  const QString &positionLabel, double maxScale = kPhotoMaxScale,
                  QWidget *parent = nullptr);
    ~ZoomablePhoto() override;

    void zoomBy(double factor);
    void resetZoom();
    // Returns a reference to the live transform, so copy it to compare the values before and after
    // a zoom.
    const PhotoZoom &transformation() const { return m_zoom; }
    bool isZoomed() const { return m_zoomed; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }
    bool hasImage() const { return !m_image.isNull(); }
    // While neither an image nor a failure has been recorded, this and hasImage() are both false,
    // so a false here does not mean the photo is ready.
    bool loadFailed() const { return m_failed; }
    // Holds one listener: a second call replaces the first, and an empty function removes it.
    void setOnZoomChanged(std::function<void(bool)> f) { m_onZoomChanged = std::move(f); }
    // The decoded photo's pixel size, or the natural size when given.
    std::optional<QSize> photoPixels() const;
    void doubleClickAt(std::optional<QPointF> point);

signals:
    void imageLoaded();

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;

private:
    void setTransformation(const PhotoZoom &z);
    void animateTo(const PhotoZoom &target);
    void updateCursor();
    QRectF fittedRect() const;

    QString m_path;
    std::optional<QSize> m_naturalSize;
    double m_maxScale;
    QImage m_image;
    bool m_failed = false;
    PhotoZoom m_zoom;
    PhotoZoom m_from, m_to;
    bool m_zoomed = false;
    bool m_grabbing = false;
    // Empty means no position is held; a plain QPointF could not say so, since (0, 0) is a valid
    // point.
    std::optional<QPointF> m_lastPointer;
    std::optional<QPointF> m_lastDoubleTap;
    QVariantAnimation m_animation;
    QFutureWatcher<QImage> m_watcher;
    std::function<void(bool)> m_onZoomChanged;
};

// Passed to the page builder by value, so a builder that stores it keeps a snapshot that does not
// follow later changes.
struct QnPhotoViewerPageState {
    bool isCurrent = false;
    bool chromeVisible = false;
    QString text() const;
};

struct QnPhotoViewerParams {
    int photoCount = 0;
    int initialIndex = 0;
    // PhotoViewerPage returns an empty string here when it has no photos folder.
    std::function<QString(int)> imageFor;
    std::function<std::optional<QSize>(int)> imageSizeFor;
    // The photo's identity across updates. PhotoViewerPage gives the uid, which stays with the
    // photo when an insertion or removal shifts its index.
    std::function<QVariant(int)> pageKeyFor;
    // A page to show instead of the zoomable photo, or none.
    std::function<QWidget *(QWidget *parent, int index, QnPhotoViewerPageState)> pageBuilder;
    // May return null, as PhotoViewerPage does for an empty list, so code that uses controls()
    // must allow for no bar.
    std::function<QWidget *(QWidget *parent, int index)> controlsBuilder;
    std::function<void(int)> onIndexChanged;
    std::function<void()> onClose;
    double maxScale = kPhotoMaxScale;
    int controlsHideDelayMs = 2000;
};

// The full-window pager over an entry's photos on a dark background.
class QnPhotoViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageMs = 200;
    static constexpr int kFadeMs = 200;

    explicit QnPhotoViewer(QnPhotoViewerParams params, QWidget *parent = nullptr);
    ~QnPhotoViewer() override;

    // The caller's rebuild with new parameters: keeps the same photo in view by identity.
    void update(QnPhotoViewerParams params);

    int currentIndex() const { return m_current; }
    int settledIndex() const { return m_settled; }
    bool isZoomed() const { return m_zoomed; }
    bool controlsShown() const;
    bool isPaging() const { return m_slide.state() == QAbstractAnimation::Running; }
    ZoomablePhoto *zoomablePage(int index) const;
    QWidget *pageWidget(int index) const;
    QWidget *controls() const { return m_controls; }
    // Takes targets outside the list: the key mapping gives -1 for a step back from page 0 and
    // relies on the clamping here.
    void goTo(int target);
    // Outward from the current page, the higher index first at each distance.
    std::optional<int> indexOfKey(const QVariant &key) const;

protected:
    void keyPressEvent(QKeyEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    bool eventFilter(QObject *, QEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void buildPages();
    void layoutPages();
    void settle(int index);
    void showAndRestart();
    void setControlsHidden(bool hidden);
    void rebuildControls();
    int pageWidth() const;

    QnPhotoViewerParams m_p;
    int m_current = 0;
    int m_settled = 0;
    QVariant m_currentKey;
    bool m_zoomed = false;
    bool m_controlsHidden = false;
    bool m_pointerOverControls = false;
    bool m_closeAsked = false;
    // Keyed by page index. A QPointer turns null when its widget is destroyed, so finding an entry
    // does not prove that the page still exists.
    std::map<int, QPointer<QWidget>> m_pages;
    QWidget *m_strip;
    double m_offset = 0; // in pages
    QVariantAnimation m_slide;
    std::optional<QPointF> m_dragStart;
    double m_dragOffset = 0;
    QWidget *m_controls = nullptr;
    QGraphicsOpacityEffect *m_controlsOpacity = nullptr;
    QVariantAnimation m_fade;
    QTimer m_hideTimer;
};

} // namespace qn
