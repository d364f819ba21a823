#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/store/journal_records.h"

namespace qn {

class PhotoDownloads;
class QnPhotoViewer;
class QnScope;

struct PhotoViewerPageParams {
    std::vector<Photo> photos;
    std::optional<QString> photosFolder;
    int initialIndex = 0;
    std::function<void()> onClose;
    std::function<void(const Photo &)> onRemove;
    std::function<void(const Photo &)> onSaveCopy;
    std::function<void(const Photo &)> onCopy;
    double leadingInset = 0; // room for the window buttons where the title bar is hidden
    PhotoDownloads *downloads = nullptr;
    // The page lies over the whole window, outside the application root that carries the
    // language, the component settings and reduced motion: it takes them from this view.
    QWidget *context = nullptr;
};

// The open entry's photos over the whole home window: the viewer, a waiting page for a
// photo whose file is not here yet, the controls bar, and Delete to remove.
class PhotoViewerPage : public QWidget {
    Q_OBJECT
public:
    explicit PhotoViewerPage(PhotoViewerPageParams params, QWidget *parent = nullptr);

    // The home screen rebuilds the page with the editor's current photos.
    void setPhotos(std::vector<Photo> photos, std::optional<QString> photosFolder);
    int index() const { return m_index; }
    int viewerIndex() const;
    int viewerGeneration() const { return m_generation; }
    QnPhotoViewer *viewer() const { return m_viewer; }
    std::optional<QString> fileOf(const Photo &photo) const;

protected:
    void keyPressEvent(QKeyEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void rebuildViewer(bool fresh);
    QWidget *buildControls(QWidget *parent, int d);
    QWidget *buildMissingPage(QWidget *parent, int i);
    void stepTo(int j);

    PhotoViewerPageParams m_p;
    int m_index;
    int m_generation = 0;
    QnScope *m_scope = nullptr;
    QnPhotoViewer *m_viewer = nullptr;
};

} // namespace qn
