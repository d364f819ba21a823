/*
 * Drives the photo viewer, and the page that wraps it, with synthetic keys, clicks and hover
 * events on real widgets, and checks index, zoom, controls and callbacks. The fixture holds a list
 * of photos backed by small JPEG files, and the viewer's callbacks read that list by index, so a
 * test that edits the list must then update the viewer with the new count. Callbacks only record
 * into the fixture; nothing is really closed or removed. Several results arrive through the event
 * loop, which is why passes of it stand between an action and its check.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "app/editor/photo_availability.h"
#include "app/editor/photo_viewer.h"
#include "app/editor/photo_viewer_page.h"
#include "app/l10n/localization_delegates.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_icon_button.h"
#include "tests/support/wait.h"

namespace qn::test {
namespace {

struct ViewerFixture : ::testing::Test {
    QTemporaryDir dir;
    QWidget root;
    // Counts the requests to close. The viewer stays alive after one, so a test can see a second.
    int closes = 0;
    // The indices reported through onIndexChanged, in order of arrival.
    std::vector<int> settled;
    std::vector<Photo> photos;

    ViewerFixture() {
        // English is fixed because a test below compares visible texts.
        installLocalization(&root, LocaleId{QStringLiteral("en"), QString()});
        // Four by three, like the photos, so a fitted photo fills the page and view points need no
        // letterbox offset.
        root.resize(1000, 750);
        root.show();
    }
    // Reduced motion is set for the whole application, so it is put back here; otherwise later
    // tests would find paging without animation.
    ~ViewerFixture() override { setAppMotionReduced(false); }

    // Ids start at 1 while uids, file names and positions start at 0: i = 3 gives id 4, "uid-3",
    // "p3.jpg" and hue 90. Without files the records are the same but point at images that were
    // not written.
    void makePhotos(int n, bool withFiles = true) {
        photos.clear();
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(i);
            if (withFiles) {
                QImage img(40, 30, QImage::Format_RGB32);
                img.fill(QColor::fromHsv(i * 30 % 360, 200, 200));
                EXPECT_TRUE(img.save(dir.filePath(name), "JPEG"));
            }
            photos.push_back(Photo{i + 1, QStringLiteral("uid-%1").arg(i), 1, name, i, 40, 30});
        }
    }
    // The count is passed apart from the list, and the callbacks index the list unchecked, so
    // count must not exceed photos.size() when the viewer asks for a page.
    QnPhotoViewerParams params(int count, int initial) {
        QnPhotoViewerParams p;
        p.photoCount = count;
        p.initialIndex = initial;
        p.imageFor = [this](int i) { return dir.filePath(photos[size_t(i)].fileName); };
        p.imageSizeFor = [](int) { return std::optional<QSize>(QSize(40, 30)); };
        // The key is the uid and not the index, which lets an update find the same photo after its
        // position has shifted.
        p.pageKeyFor = [this](int i) { return QVariant(photos[size_t(i)].uid); };
        p.onClose = [this] { ++closes; };
        p.onIndexChanged = [this](int i) { settled.push_back(i); };
        p.controlsBuilder = [](QWidget *parent, int) {
            auto *w = new QWidget(parent);
            w->setFixedHeight(56);
            return w;
        };
        // Short enough for a test to wait for the controls to hide.
        p.controlsHideDelayMs = 60;
        return p;
    }
    // Refills the photo list, so a test edits the list after this call. The root owns the viewer,
    // and the pass of the event loop lets the work put off until after showing run before the test
    // acts.
    QnPhotoViewer *viewer(int count, int initial) {
        makePhotos(std::max(count, 1));
        auto *v = new QnPhotoViewer(params(count, initial), &root);
        v->setGeometry(root.rect());
        v->show();
        QCoreApplication::processEvents();
        return v;
    }
};

TEST_F(ViewerFixture, InitialIndexIsClampedAndNoPhotosClose) {
    makePhotos(3);
    // Valid indices are 0 to 2, so 7 becomes 2 and -2 becomes 0.
    EXPECT_EQ(QnPhotoViewer(params(3, 7), &root).currentIndex(), 2);
    EXPECT_EQ(QnPhotoViewer(params(3, -2), &root).currentIndex(), 0);
    QnPhotoViewer empty(params(0, 0), &root);
    EXPECT_EQ(empty.controls(), nullptr);
    EXPECT_EQ(closes, 0) << "asked after the first frame";
    // The constructor does not call onClose itself; the request comes with this pass, once the
    // caller already has its viewer.
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
}

TEST_F(ViewerFixture, KeysPageAnimateOrJump) {
    QnPhotoViewer *v = viewer(10, 1);
    QTest::keyClick(v, Qt::Key_End);
    EXPECT_EQ(v->currentIndex(), 9);
    EXPECT_FALSE(v->isPaging()) << "a jump of many pages does not animate";
    // Neither the starting index 1 nor the pages jumped over are reported, only the one landed on.
    EXPECT_EQ(settled, std::vector<int>{9});
    QTest::keyClick(v, Qt::Key_Right);
    EXPECT_EQ(v->currentIndex(), 9) << "the last page stays";
    QTest::keyClick(v, Qt::Key_Left);
    // The index changes at once, while the page is still moving, so the wait below is for the
    // animation and not for the index.
    EXPECT_EQ(v->currentIndex(), 8);
    EXPECT_TRUE(v->isPaging()) << "one page animates";
    ASSERT_TRUE(waitUntil([&] { return !v->isPaging(); }));
    EXPECT_EQ(settled.back(), 8);
    // Only the arrow keys follow the layout direction: Left now goes from 8 to 9, while Page Up
    // still goes back to 8.
    v->setLayoutDirection(Qt::RightToLeft);
    QTest::keyClick(v, Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return !v->isPaging(); }));
    EXPECT_EQ(v->currentIndex(), 9) << "Left goes to the next page right to left";
    QTest::keyClick(v, Qt::Key_PageUp);
    EXPECT_EQ(v->currentIndex(), 8) << "Page Up is not mirrored";
    ASSERT_TRUE(waitUntil([&] { return !v->isPaging(); }));
    setAppMotionReduced(true);
    QTest::keyClick(v, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(v->currentIndex(), 7);
    EXPECT_FALSE(v->isPaging()) << "reduced motion jumps";
    QTest::keyClick(v, Qt::Key_Escape);
    QTest::keyClick(v, Qt::Key_Escape); // a second press closes again; auto-repeats do not
    EXPECT_EQ(closes, 2);
    // The last argument marks the event as an auto-repeat, so holding Escape down asks to close
    // once.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(v, &held);
    EXPECT_EQ(closes, 2);
}

TEST_F(ViewerFixture, ZoomKeysReachTheCurrentPhoto) {
    // Without animation the scale has its final value as soon as the key is handled, so it can be
    // compared directly.
    setAppMotionReduced(true);
    QnPhotoViewer *v = viewer(3, 0);
    ZoomablePhoto *page = v->zoomablePage(0);
    ASSERT_NE(page, nullptr);
    QTest::keyClick(v, Qt::Key_Equal, Qt::ControlModifier);
    // One step multiplies the scale by 1.25, starting from the fitted 1.0.
    EXPECT_DOUBLE_EQ(page->transformation().scale, 1.25);
    EXPECT_TRUE(v->isZoomed());
    QTest::keyClick(v, Qt::Key_Right);
    EXPECT_EQ(v->currentIndex(), 1);
    // The zoomed state is that of the current page, and page 1 is still at its fitted scale.
    EXPECT_FALSE(v->isZoomed());
    // A page that is not the current one does not lock the pager.
    v->zoomablePage(0)->zoomBy(2);
    EXPECT_FALSE(v->isZoomed());
    // Meta is not a zoom modifier, so the scale stays at 1.0. The keypad flag below is ignored,
    // and Plus works as Equal does.
    QTest::keyClick(v, Qt::Key_Equal, Qt::MetaModifier);
    EXPECT_DOUBLE_EQ(v->zoomablePage(1)->transformation().scale, 1.0);
    QTest::keyClick(v, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(v->zoomablePage(1)->transformation().scale, 1.25);
    QTest::keyClick(v, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v->zoomablePage(1)->transformation().scale, 1.0);
}

TEST_F(ViewerFixture, DoubleClickGoesToNaturalSizeAboutThePointAndBack) {
    setAppMotionReduced(true);
    makePhotos(1);
    QnPhotoViewerParams p = params(1, 0);
    // The size told here, not that of the 40 by 30 file, decides the natural scale: 4000 pixels
    // fitted into 1000 make it 4.
    p.imageSizeFor = [](int) { return std::optional<QSize>(QSize(4000, 3000)); };
    auto *v = new QnPhotoViewer(std::move(p), &root);
    v->setGeometry(0, 0, 1000, 750);
    v->show();
    QCoreApplication::processEvents();
    ZoomablePhoto *page = v->zoomablePage(0);
    const double dpr = page->devicePixelRatioF();
    QTest::mouseDClick(page, Qt::LeftButton, {}, QPoint(200, 100));
    // Natural size is one image pixel per device pixel: scale 4 at a ratio of 1, and 2 at a ratio
    // of 2.
    EXPECT_DOUBLE_EQ(page->transformation().scale, std::min(4.0, 4.0 / dpr));
    // The clicked point must stay in place. With x = 200 and scale 4 the translation is -600, and
    // 200 * 4 - 600 is 200 again.
    EXPECT_NEAR(page->transformation().translation.x(), -200 * (page->transformation().scale - 1),
                1e-9);
    QTest::mouseDClick(page, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(page->transformation(), PhotoZoom::identity());
}

TEST_F(ViewerFixture, ControlsFadeAndStayWhileHovered) {
    setAppMotionReduced(true);
    // No delay: a hide that is due comes at the next pass of the event loop, so a pass
    // that leaves the controls shown proves that nothing was due.
    makePhotos(3);
    QnPhotoViewerParams p = params(3, 0);
    p.controlsHideDelayMs = 0;
    auto *v = new QnPhotoViewer(std::move(p), &root);
    v->setGeometry(root.rect());
    v->show();
    EXPECT_TRUE(v->controlsShown());
    // The offscreen pointer rests at the window's corner, over the controls.
    QEvent away(QEvent::Leave);
    QCoreApplication::sendEvent(v->controls(), &away);
    ASSERT_TRUE(waitUntil([&] { return !v->controlsShown(); }));
    // Hidden controls let the mouse through, so they do not block the photo beneath them.
    EXPECT_TRUE(v->controls()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::keyClick(v, Qt::Key_Space);
    EXPECT_TRUE(v->controlsShown()) << "every key shows them";
    // Entering after the key has shown the controls must hold back the hide that the key made due.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(v->controls(), &enter);
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    EXPECT_TRUE(v->controlsShown()) << "never while the pointer is over them";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(v->controls(), &leave);
    ASSERT_TRUE(waitUntil([&] { return !v->controlsShown(); }));
}

TEST_F(ViewerFixture, AnUpdateKeepsThePhotoInViewByIdentity) {
    QnPhotoViewer *v = viewer(5, 2);
    // Removing the photo in view: the same position shows the next photo.
    photos.erase(photos.begin() + 2);
    // The initial index 0 is ignored on an update. The list is now uid-0, uid-1, uid-3, uid-4, so
    // position 2 holds uid-3.
    v->update(params(4, 0));
    EXPECT_EQ(v->currentIndex(), 2);
    EXPECT_EQ(v->pageWidget(2)->property("qnPageKey").toString(), QStringLiteral("uid-3"));
    // Removing a photo before it keeps the same photo, one index lower.
    photos.erase(photos.begin());
    // The list is now uid-1, uid-3, uid-4. The key uid-3 is found at index 1, and that move is
    // reported like any other.
    v->update(params(3, 0));
    EXPECT_EQ(v->currentIndex(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(settled.back(), 1);
    photos.clear();
    v->update(params(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
}

// Stands in for the downloads. All photos share one notifier that stays at downloading until the
// test changes it, and a request to download is only counted.
class HeldDownloads final : public PhotoDownloads {
public:
    std::shared_ptr<BlobAvailabilityNotifier> availabilityOf(const QString &) override {
        return notifier;
    }
    void ensureDownload(const QString &) override { ++started; }
    std::shared_ptr<BlobAvailabilityNotifier> notifier =
        std::make_shared<BlobAvailabilityNotifier>(BlobAvailability::downloading);
    int started = 0;
};

TEST_F(ViewerFixture, PageRemovesTheSettledPhotoAndWaitsForMissingOnes) {
    makePhotos(5);
    // The record stays while its file goes, which makes index 4 the missing photo.
    QFile::remove(dir.filePath(photos[4].fileName));
    HeldDownloads downloads;
    std::vector<QString> removed;
    PhotoViewerPageParams p;
    p.photos = photos;
    p.photosFolder = dir.path();
    p.initialIndex = 2;
    p.onClose = [this] { ++closes; };
    p.onRemove = [&](const Photo &photo) { removed.push_back(photo.uid); };
    p.downloads = &downloads;
    auto *page = new PhotoViewerPage(std::move(p), &root);
    page->setGeometry(root.rect());
    page->show();
    QCoreApplication::processEvents();
    // Delete only reports the photo in view. The page keeps its five photos until setPhotos is
    // called, so End below still reaches index 4.
    QTest::keyClick(page->viewer(), Qt::Key_Delete);
    EXPECT_EQ(removed, std::vector<QString>{QStringLiteral("uid-2")});

    auto *previous = page->viewer()->controls()->findChild<DtIconButton *>("viewer-previous");
    ASSERT_NE(previous, nullptr);
    EXPECT_TRUE(previous->isEnabled());
    QTest::keyClick(page->viewer(), Qt::Key_End);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->index(), 4);
    QWidget *missing = page->viewer()->pageWidget(4);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->objectName(), QStringLiteral("viewer-missing"));
    EXPECT_EQ(downloads.started, 1);
    auto *bar = page->viewer()->controls();
    // Copy and save need the file, while removing works on the record alone. Next is off because
    // index 4 is the last.
    EXPECT_FALSE(bar->findChild<DtIconButton *>("viewer-copy")->isEnabled());
    EXPECT_FALSE(bar->findChild<DtIconButton *>("viewer-save")->isEnabled());
    EXPECT_TRUE(bar->findChild<DtIconButton *>("viewer-remove")->isEnabled());
    EXPECT_FALSE(bar->findChild<DtIconButton *>("viewer-next")->isEnabled());

    // The download lands: a fresh viewer shows the photo at the same index.
    const int generation = page->viewerGeneration();
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath(photos[4].fileName), "JPEG"));
    // The file must be in place before this, because the rebuilt viewer reads it to show a photo
    // instead of the placeholder.
    downloads.notifier->setValue(BlobAvailability::ready);
    ASSERT_TRUE(waitUntil([&] { return page->viewerGeneration() == generation + 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->viewer()->currentIndex(), 4);
    EXPECT_NE(page->viewer()->zoomablePage(4), nullptr);

    // The rebuilt list after a removal; removing the last photo closes.
    page->setPhotos({photos[0]}, dir.path());
    // Index 4 no longer exists in a list of one, so the view falls back to 0.
    EXPECT_EQ(page->viewer()->currentIndex(), 0);
    page->setPhotos({}, dir.path());
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
    // QWidget ignores keys it does not handle, so an accepted event shows that the page took it,
    // although there was nothing to remove.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &backspace);
    EXPECT_TRUE(backspace.isAccepted()) << "handled with no photos";
    EXPECT_EQ(removed.size(), 1u);
}

TEST_F(ViewerFixture, APageOverTheWindowSpeaksTheLanguageAndMotionOfItsContext) {
    makePhotos(3);
    // The window lies outside the application root that carries the scopes.
    QWidget window;
    window.resize(800, 600);
    // The scope sits below the localized root and reduces motion for itself only. The page, whose
    // parent is the other window, must take both from this context.
    auto *context = new QnScope(&root);
    context->setMotionReduced(true);
    PhotoViewerPageParams p;
    p.photos = photos;
    p.photosFolder = dir.path();
    p.initialIndex = 1;
    p.context = context;
    auto *page = new PhotoViewerPage(std::move(p), &window);
    page->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    auto *position = page->viewer()->controls()->findChild<QLabel *>("viewer-position");
    ASSERT_NE(position, nullptr);
    // The text counts from one, so index 1 reads as photo 2.
    EXPECT_EQ(position->text(), QStringLiteral("Photo 2 of 3"));
    auto *next = page->viewer()->controls()->findChild<DtIconButton *>("viewer-next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->tooltip(), QStringLiteral("Next photo"));
    EXPECT_FALSE(page->accessibleName().isEmpty());
    // Asked of the viewer inside the page, which shows that the setting is handed down from the
    // page.
    EXPECT_TRUE(isMotionReduced(page->viewer()));
}

} // namespace
} // namespace qn::test
