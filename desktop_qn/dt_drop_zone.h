#pragma once

#include <optional>
#include <vector>

// Files and folders dragged from the file manager onto the window: while a
// drag is over the zone it shows a dashed outline and a label; a drop hands
// the items, in their order, to the callback.

#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace qn {

struct DtDroppedFile {
    QString path;
    bool isDirectory = false;
    // "DtDroppedFile(" + path + ")"
    QString toString() const;
    friend bool operator==(const DtDroppedFile &, const DtDroppedFile &) = default;
};

// The first dropped file (not folder) whose extension, after the last dot, is the
// given one in any case.
std::optional<DtDroppedFile> firstDroppedFileWithExtension(const std::vector<DtDroppedFile> &files,
                                                           const QString &extension);

class DtDropZone : public QWidget {
    Q_OBJECT
public:
    // The position is the drop point in the zone's own coordinates.
    using OnDrop = std::function<void(const std::vector<DtDroppedFile> &, QPoint)>;

    DtDropZone(OnDrop onDrop, QWidget *child, const QString &overlayText,
               QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QWidget *child() const { return m_child; }
    QWidget *overlay() const { return m_overlay; }
    QString overlayText() const { return m_overlayText; }
    void setOverlayText(const QString &text);
    // Shows the hover layer as a drag would (the gallery draws both states).
    void setHovering(bool hovering);

    // The records for a drop's local files, in the order given.
    static std::vector<DtDroppedFile> droppedFiles(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *) override;
    void dragMoveEvent(QDragMoveEvent *) override;
    void dragLeaveEvent(QDragLeaveEvent *) override;
    void dropEvent(QDropEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    OnDrop m_onDrop;
    QWidget *m_child;
    QWidget *m_overlay;
    QString m_overlayText;
    bool m_hovering = false;
};

} // namespace qn
