#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/editor/photo_availability.h"
#include "app/store/journal_records.h"
#include "desktop_qn/dt_interactive.h"

namespace qn {

// The decode size of a tile: the shorter side at c device pixels.
QSize photoTileDecodeSize(QSize photo, int c);
// Decodes a photo file with its shorter side at c pixels; a null image when it cannot.
QImage decodePhotoAtTileSize(const QString &path, int c);

// The 96 × 96 thumbnail of a photo in the editor's strip. The file is decoded at the
// tile's size on the pool, never on the UI thread.
class PhotoTile : public DtInteractive {
    Q_OBJECT
public:
    static constexpr int kSize = 96;

    PhotoTile(PhotoDownloads *downloads, QWidget *parent = nullptr);
    ~PhotoTile() override;

    void setPhoto(const Photo &photo, std::optional<QString> photosFolder, const QString &label);
    void setOnActivate(std::function<void()> f) { setOnTap(std::move(f)); }
    // Called with the global position of the click (or of the tile's centre from the keyboard).
    void setOnContextMenu(std::function<void(QPoint)> f) { setOnContextRequest(std::move(f)); }

    const Photo &photo() const { return m_photo; }
    bool hasImage() const { return !m_image.isNull(); }
    QSize imageSize() const { return m_image.size(); }
    bool isDecoding() const { return m_watcher.isRunning(); }
    PhotoAvailabilityGate &gate() { return m_gate; }
    // What the tile shows instead of the photo, or none while it shows the photo.
    std::optional<QString> placeholderText() const;

    QSize sizeHint() const override { return {kSize, kSize}; }

signals:
    void decoded();

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;

private:
    void refresh();
    int cacheSize() const;

    PhotoAvailabilityGate m_gate;
    Photo m_photo;
    QImage m_image;
    QString m_decodedPath;
    int m_decodedSize = 0;
    bool m_decodeFailed = false;
    QFutureWatcher<QImage> m_watcher;
    QTimer m_spinner;
    int m_spinnerAngle = 0;
};

// One per photo still being prepared.
class PreparingPhotoTile : public QWidget {
    Q_OBJECT
public:
    explicit PreparingPhotoTile(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {100, 100}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    int m_angle = 0;
    int m_timer = 0;
};

} // namespace qn
