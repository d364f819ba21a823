/*
 * Sends hand-made drag events straight to a drop zone and checks what it shows and what it
 * reports. The fixture's callback stores each reported drop in drops and lastAt. A test builds
 * mime data from paths, sends enter, leave or drop, and then reads the zone and those two records.
 */
#include "desktop_qn/dt_drop_zone.h"
#include "tests/kit/overlay_support.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace qn {
namespace {

class DropZone : public test::OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // A failed assertion here leaves zone null, and the test body is then not run.
        ASSERT_TRUE(dir.isValid());
        zone = new DtDropZone(
            [this](const auto &files, QPoint at) {
                // One entry for each call, so drops.size() counts the calls as well.
                drops.push_back(files);
                lastAt = at;
            },
            new QWidget, QStringLiteral("Drop photos here"), pane);
        zone->setGeometry(0, 0, 600, 400);
        zone->show();
    }
    // The caller owns the result. Paths become file URLs without a check that they exist.
    QMimeData *urls(const QStringList &paths) {
        auto *mime = new QMimeData;
        QList<QUrl> list;
        for (const QString &p : paths)
            list << QUrl::fromLocalFile(p);
        mime->setUrls(list);
        return mime;
    }
    void enter(QMimeData *mime) {
        // sendEvent returns after delivery, so the event can live on the stack.
        QDragEnterEvent e(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(zone, &e);
    }
    void leave() {
        QDragLeaveEvent e;
        QApplication::sendEvent(zone, &e);
    }
    void drop(QMimeData *mime, QPoint at) {
        QDropEvent e(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(zone, &e);
    }

    QTemporaryDir dir;
    DtDropZone *zone = nullptr;
    std::vector<std::vector<DtDroppedFile>> drops;
    QPoint lastAt;
};

TEST_F(DropZone, EnterAndLeaveShowAndHideTheOutlineAndCallNothing) {
    // a.jpg is never created, since hovering needs only its URL.
    std::unique_ptr<QMimeData> mime(urls({dir.filePath("a.jpg")}));
    EXPECT_FALSE(zone->overlay()->isVisible());
    enter(mime.get());
    EXPECT_TRUE(zone->isHovering());
    EXPECT_TRUE(zone->overlay()->isVisible());
    EXPECT_EQ(zone->overlay()->geometry(), zone->rect());
    EXPECT_TRUE(zone->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    leave();
    EXPECT_FALSE(zone->isHovering());
    EXPECT_FALSE(zone->overlay()->isVisible());
    EXPECT_TRUE(drops.empty());
    EXPECT_EQ(zone->accessibleName(), QStringLiteral("Area to drop files"));
}

TEST_F(DropZone, DropsGiveRecordsInOrderWithTheFolderFlag) {
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    QFile(dir.filePath("b.jpg")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("album");
    QFile(dir.filePath("a.heic")).open(QIODevice::WriteOnly);
    // The order b, album, a is not alphabetical, so a sorted result would fail below.
    std::unique_ptr<QMimeData> mime(
        urls({dir.filePath("b.jpg"), dir.filePath("album"), dir.filePath("a.heic")}));
    enter(mime.get());
    drop(mime.get(), QPoint(120, 80));
    // The drop alone ends the hover, as no leave event was sent.
    EXPECT_FALSE(zone->isHovering());
    ASSERT_EQ(drops.size(), 1u);
    const std::vector<DtDroppedFile> expected = {{dir.filePath("b.jpg"), false},
                                                 {dir.filePath("album"), true},
                                                 {dir.filePath("a.heic"), false}};
    EXPECT_EQ(drops[0], expected);
    EXPECT_EQ(lastAt, QPoint(120, 80));
    // An empty drop calls nothing.
    auto *empty = new QMimeData;
    // Text without URLs yields no records, so the count stays at 1.
    empty->setText(QStringLiteral("just text"));
    drop(empty, QPoint(1, 1));
    EXPECT_EQ(drops.size(), 1u);
    delete empty;
}

TEST(DroppedFile, EqualityAndText) {
    const DtDroppedFile a{"/tmp/x.jpg", false};
    EXPECT_EQ(a, (DtDroppedFile{"/tmp/x.jpg", false}));
    // Equality covers the folder flag as well as the path, while toString shows the path alone.
    EXPECT_NE(a, (DtDroppedFile{"/tmp/x.jpg", true}));
    EXPECT_NE(a, (DtDroppedFile{"/tmp/y.jpg", false}));
    EXPECT_EQ(a.toString(), QStringLiteral("DtDroppedFile(/tmp/x.jpg)"));
}

} // namespace
} // namespace qn
