/*
 * Checks the editor's logic that needs no window: device names, caret mapping, the tag and day
 * choosers, photo zoom, viewer keys and the watch on a photo's file. Several tests are tables run
 * by one loop, each row holding input and expected result, with its label printed on failure.
 * Selection and zoom functions take a value and return a new one, so a test has to carry the
 * result forward itself. The day selection and the photo gate keep state and change in place,
 * which makes the order of calls part of what is checked.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <map>

#include "app/editor/editor_choosers.h"
#include "app/editor/editor_photo_pipeline.h"
#include "app/editor/editor_text_sync.h"
#include "app/editor/photo_availability.h"
#include "app/editor/photo_viewer_keys.h"
#include "app/editor/photo_zoom.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The test build's device names: a name given for a device answers for its stamps, the
// latest name wins, and every other stamp goes on to the account's lookup.
TEST(TestDeviceNames, NamedDevicesFirstThenTheAccount) {
    // Answers any stamp with the same name and no stamp with nothing, and counts the calls so the
    // test can see whether the lookup got this far.
    struct Account final : DeviceNameLookup {
        QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString> stamp) override {
            ++calls;
            co_return stamp ? std::optional(QStringLiteral("from the account")) : std::nullopt;
        }
        int calls = 0;
    };
    auto account = std::make_unique<Account>();
    // The reference is taken before the pointer is moved away. It stays valid because names now
    // owns the object and lives to the end of the test.
    Account &asked = *account;
    TestDeviceNames names(std::move(account));
    const QString device = QStringLiteral("beefbeefbeefbeefbeefbeefbeefbeef");
    // The device's 32 characters close the stamp, and that last part is what a given name is
    // matched against.
    const QString stamp = QStringLiteral("1767000000000-0000-") + device;
    const QString other = QStringLiteral("1767000000000-0000-") + QString(32, u'a');
    EXPECT_EQ(test::waitFor(names.deviceNameOf(stamp)), QStringLiteral("from the account"));
    names.nameDevice(device, QStringLiteral("Ana's phone"));
    names.nameDevice(device, QStringLiteral("Ana's tablet"));
    // One lookup has already gone to the account, so the count is compared with this value and not
    // with zero.
    const int before = asked.calls;
    EXPECT_EQ(test::waitFor(names.deviceNameOf(stamp)), QStringLiteral("Ana's tablet"));
    EXPECT_EQ(asked.calls, before);
    EXPECT_EQ(test::waitFor(names.deviceNameOf(other)), QStringLiteral("from the account"));
    EXPECT_EQ(test::waitFor(names.deviceNameOf(std::nullopt)), std::nullopt);
    // Text too short to hold a device part is passed on like any unknown stamp.
    EXPECT_EQ(test::waitFor(names.deviceNameOf(QStringLiteral("short"))),
              QStringLiteral("from the account"));
}

// Expected carets follow from the common prefix and suffix of the two texts. From "abcXdef" to
// "abcYYYdef" three characters match at each side; a caret at 6 lies in the suffix and moves by 9
// - 7 = 2, to 8. A caret inside the replaced middle goes to the end of the new middle: in
// "abcXXXdef" to "abcYdef" that is 3 + 1 = 4. Prefix and suffix may not claim the same characters,
// which the row from "aaa" to "aaaa" covers.
TEST(MapSelectionToNewText, KeepsCaretsAroundAReplacedMiddle) {
    // One emoji is two UTF-16 units, so offsets count it as 2 and emoji[0] alone is half a
    // character. That half lets the common prefix end in the middle of a pair.
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char *what;
        QString oldText;
        TextSelection selection;
        QString newText;
        TextSelection expected;
    } cases[] = {
        {"before the change stays", "hello world", {2, 2}, "hello brave world", {2, 2}},
        {"at the prefix stays", "abcXdef", {3, 3}, "abcYYdef", {3, 3}},
        {"inside goes to the end of the new middle", "abcXXXdef", {4, 4}, "abcYdef", {4, 4}},
        {"after shifts by the difference", "abcXdef", {6, 6}, "abcYYYdef", {8, 8}},
        {"selection across the change", "abcXdef", {1, 6}, "abcYYdef", {1, 7}},
        {"backwards selection keeps base and extent", "abcXdef", {6, 1}, "abcYYdef", {7, 1}},
        {"negative gives the end", "abc", {-1, 2}, "abcdef", {6, 6}},
        {"shrunk text clamps", "abcdef", {6, 6}, "ab", {2, 2}},
        {"no overlap of prefix and suffix", "aaa", {3, 3}, "aaaa", {3, 3}},
        {"same text keeps the selection", "same", {1, 3}, "same", {1, 3}},
        {"empty old text", "", {0, 0}, "new", {0, 0}},
        // The new middle ends inside a surrogate pair: the caret goes after the pair.
        {"never inside a surrogate pair",
         QStringLiteral("a") + emoji[0] + QStringLiteral("x"),
         {2, 2},
         QStringLiteral("a") + emoji + QStringLiteral("x"),
         {3, 3}},
        {"emoji before a change stays whole",
         emoji + QStringLiteral("abc"),
         {2, 2},
         emoji + QStringLiteral("aXbc"),
         {2, 2}},
    };
    for (const Case &c : cases) {
        const TextSelection got = mapSelectionToNewText(c.oldText, c.selection, c.newText);
        // Base and extent are compared one by one, since a backwards selection must come back
        // backwards: {6, 1} becomes {7, 1}, not {1, 7}.
        EXPECT_EQ(got.base, c.expected.base) << c.what;
        EXPECT_EQ(got.extent, c.expected.extent) << c.what;
    }
}

// Names are chosen to collide: "ca" fits both Café and Cats, and Work is itself the beginning of
// Workout.
std::vector<Tag> sampleTags() {
    return {{1, "u1", QStringLiteral("Café"), {}},
            {2, "u2", QStringLiteral("Cats"), {}},
            {3, "u3", QStringLiteral("Work"), {}},
            {4, "u4", QStringLiteral("Workout"), {}}};
}

TEST(TagChooser, MatchingFoldsCaseAndAccents) {
    const auto tags = sampleTags();
    const TagQuery cafe = tagQueryOf(tags, QStringLiteral("cafe"));
    ASSERT_EQ(cafe.matches.size(), 1u);
    EXPECT_EQ(cafe.matches[0].id, 1);
    EXPECT_TRUE(cafe.exactMatch);
    // Blanks around the query are cut before comparing.
    EXPECT_TRUE(tagQueryOf(tags, QStringLiteral("  CAFÉ ")).exactMatch);
    // A blank query lists every tag but is no exact match, so it can't pick one by itself.
    const TagQuery spaces = tagQueryOf(tags, QStringLiteral("   "));
    EXPECT_EQ(spaces.matches.size(), tags.size());
    EXPECT_FALSE(spaces.exactMatch);
    // Inner whitespace is kept as typed.
    EXPECT_FALSE(tagQueryOf({{9, "u9", QStringLiteral("my tag"), {}}}, QStringLiteral("my  tag"))
                     .exactMatch);
}

// An exact name wins over the number of matches: "work" fits Work and Workout and still selects 3.
// Without an exact name a single match is selected, as "caf" gives 1, while "ca" fits two tags and
// therefore creates a new one. Rows that select nothing expect id 0.
TEST(TagChooser, EnterSelectsOneMatchOrTheExactNameElseCreates) {
    const auto tags = sampleTags();
    struct Case {
        const char *query;
        TagEnterAction::Kind kind;
        std::int64_t id;
    } cases[] = {
        {"   ", TagEnterAction::nothing, 0},
        {"caf", TagEnterAction::select, 1},  // one partial match
        {"work", TagEnterAction::select, 3}, // exact among two matches
        {"WORKOUT", TagEnterAction::select, 4},
        {"ca", TagEnterAction::create, 0},     // two partial matches, none exact
        {"garden", TagEnterAction::create, 0}, // no match
    };
    for (const Case &c : cases) {
        const TagEnterAction a = tagEnterActionOf(tags, QString::fromUtf8(c.query));
        EXPECT_EQ(a.kind, c.kind) << c.query;
        EXPECT_EQ(a.tagId, c.id) << c.query;
    }
}

// Today is the upper limit. Down from May 12 would be May 19 and stops at the 15th; page down from
// May 3 would be June 3 and stops there too. Paging by month keeps the day number where it can and
// otherwise takes the month's last day, so March 31 goes to February 29 in 2024 and 28 in 2023.
TEST(DayTimePicker, KeyTable) {
    const QDate today(2024, 5, 15);
    struct Case {
        const char *what;
        QDate from;
        // Rows fill it by position: the key, then whether it is a release, then whether the
        // command modifier is held.
        DayTimeKey key;
        DayTimeKeyResult result;
        QDate selected;
    } cases[] = {
        {"left", {2024, 5, 10}, {Qt::Key_Left}, DayTimeKeyResult::handled, {2024, 5, 9}},
        {"right on today stays", today, {Qt::Key_Right}, DayTimeKeyResult::handled, today},
        {"up", {2024, 5, 10}, {Qt::Key_Up}, DayTimeKeyResult::handled, {2024, 5, 3}},
        {"down in the last week clamps",
         {2024, 5, 12},
         {Qt::Key_Down},
         DayTimeKeyResult::handled,
         today},
        {"page down in this month gives today",
         {2024, 5, 3},
         {Qt::Key_PageDown},
         DayTimeKeyResult::handled,
         today},
        {"page up from march 31 in a leap year",
         {2024, 3, 31},
         {Qt::Key_PageUp},
         DayTimeKeyResult::handled,
         {2024, 2, 29}},
        {"page up from march 31",
         {2023, 3, 31},
         {Qt::Key_PageUp},
         DayTimeKeyResult::handled,
         {2023, 2, 28}},
        {"page up across the year",
         {2024, 1, 20},
         {Qt::Key_PageUp},
         DayTimeKeyResult::handled,
         {2023, 12, 20}},
        {"page down across the year",
         {2023, 12, 31},
         {Qt::Key_PageDown},
         DayTimeKeyResult::handled,
         {2024, 1, 31}},
        {"across a dst change",
         {2024, 3, 31},
         {Qt::Key_Right},
         DayTimeKeyResult::handled,
         {2024, 4, 1}},
        {"enter applies", {2024, 5, 1}, {Qt::Key_Return}, DayTimeKeyResult::apply, {2024, 5, 1}},
        {"keypad enter applies",
         {2024, 5, 1},
         {Qt::Key_Enter},
         DayTimeKeyResult::apply,
         {2024, 5, 1}},
        {"release ignored",
         {2024, 5, 10},
         {Qt::Key_Left, true},
         DayTimeKeyResult::ignored,
         {2024, 5, 10}},
        {"with command ignored",
         {2024, 5, 10},
         {Qt::Key_Left, false, true},
         DayTimeKeyResult::ignored,
         {2024, 5, 10}},
        {"space ignored", {2024, 5, 10}, {Qt::Key_Space}, DayTimeKeyResult::ignored, {2024, 5, 10}},
    };
    for (const Case &c : cases) {
        // The key handler changes the selection in place, so each row starts from a fresh one.
        DayTimeSelection s = DayTimeSelection::starting(c.from, today);
        EXPECT_EQ(handleDayTimeKey(s, c.key), c.result) << c.what;
        EXPECT_EQ(s.selectedDay, c.selected) << c.what;
        // The month on show has to follow the selected day, also across a year; for an ignored key
        // it is still the starting month.
        EXPECT_EQ(s.shownMonth, QDate(c.selected.year(), c.selected.month(), 1)) << c.what;
    }
}

TEST(DayTimePicker, AFutureDayClampsToToday) {
    DayTimeSelection s = DayTimeSelection::starting({2024, 5, 1}, {2024, 5, 15});
    // June 2 lies after today, May 15, so the selection stops at today instead of refusing the
    // call.
    s.selectDay({2024, 6, 2});
    EXPECT_EQ(s.selectedDay, QDate(2024, 5, 15));
    s.selectDay({2024, 4, 2}); // another month shows that month
    EXPECT_EQ(s.shownMonth, QDate(2024, 4, 1));
}

TEST(PhotoZoom, KeyboardZoomStepsAndLimits) {
    const QSizeF page(1000, 750);
    PhotoZoom z;
    // Each value is the one before times 1.25. The seventh would be about 4.77 and is cut to the
    // limit of 4.
    const double steps[] = {1.25, 1.5625, 1.953125, 2.44140625, 3.0517578125, 3.814697265625, 4.0};
    for (double expected : steps) {
        // The result is empty when the zoom would change nothing, so it is checked before use and
        // then carried into z for the next step.
        const auto next = photoZoomBy(z, page, 1.25);
        ASSERT_TRUE(next);
        EXPECT_DOUBLE_EQ(next->scale, expected);
        z = *next;
    }
    EXPECT_FALSE(photoZoomBy(z, page, 1.25)) << "at 4 a zoom in does nothing";
    // The translation is what a centred zoom to 1.25 gives: 500 * (1 - 1.25) = -125 and 375 * (1 -
    // 1.25) = -93.75. Times 0.8 the scale is 1 again, and the offset must vanish with it.
    const auto out = photoZoomBy(PhotoZoom{1.25, {-125, -93.75}}, page, 0.8);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, PhotoZoom::identity());
    // Scale 1 is the lower limit, and a page without width gives no zoom at all.
    EXPECT_FALSE(photoZoomBy(PhotoZoom::identity(), page, 0.8));
    EXPECT_FALSE(photoZoomBy(PhotoZoom::identity(), QSizeF(0, 750), 1.25));
}

TEST(PhotoZoom, KeyboardZoomKeepsTheCentreOrCoversThePage) {
    const QSizeF page(1000, 750);
    const auto centred = photoZoomBy(PhotoZoom::identity(), page, 2.0);
    ASSERT_TRUE(centred);
    // Page point p stays in place when the translation is p * (1 - scale): 500 * -1 and 375 * -1.
    EXPECT_EQ(centred->translation, QPointF(-500, -375));
    // Panned to the left edge at 2x, then zoomed out to 1.5x: the centre point would pull
    // the right edge in, so the photo is shifted to keep the page covered.
    const auto covered = photoZoomBy(PhotoZoom{2.0, {-1000, 0}}, page, 0.75);
    ASSERT_TRUE(covered);
    // At 2x the page centre shows photo x (500 + 1000) / 2 = 750; keeping it at 1.5x would need
    // 500 - 1125 = -625. A photo 1500 wide covers a page of 1000 only from -500 to 0, hence -500.
    // Vertically the centre asks for +93.75, which is cut to 0.
    EXPECT_DOUBLE_EQ(covered->scale, 1.5);
    EXPECT_DOUBLE_EQ(covered->translation.x(), -500);
    EXPECT_DOUBLE_EQ(covered->translation.y(), 0);
}

// Natural size means one photo pixel per screen pixel. A photo 4000 wide at a device pixel ratio
// of 2 takes 2000 units, twice the page's 1000, so the scale is 2; at ratio 1 it is 4.
TEST(PhotoZoom, DoubleClickGoesToNaturalSize) {
    const QSizeF page(1000, 750);
    struct Case {
        QSize photo;
        double dpr;
        double scale;
    } cases[] = {
        {{4000, 3000}, 2.0, 2.0},  {{4000, 3000}, 1.0, 4.0},
        {{12000, 9000}, 1.0, 4.0}, // natural 12, limited to 4
        {{400, 300}, 1.0, 2.0},    // already at full detail doubles
        {{0, 0}, 1.0, 2.0},        // unknown size doubles
    };
    for (const Case &c : cases) {
        const PhotoZoom z =
            photoDoubleClickTarget(PhotoZoom::identity(), page, QPointF(100, 50), c.photo, c.dpr);
        EXPECT_DOUBLE_EQ(z.scale, c.scale) << c.photo.width();
        // The clicked point stays put.
        EXPECT_DOUBLE_EQ(z.translation.x() + 100 * z.scale, 100);
        // A photo point lands at translation + point * scale, so the sum must give back the
        // clicked 100 and 50. At scale 2 that is -100 + 200 = 100.
        EXPECT_DOUBLE_EQ(z.translation.y() + 50 * z.scale, 50);
    }
    // From a zoomed state the double click goes back to the whole photo, and no click position is
    // needed for it.
    const PhotoZoom back = photoDoubleClickTarget(PhotoZoom{2.0, {-100, -50}}, page, std::nullopt,
                                                  QSize(4000, 3000), 2.0);
    EXPECT_EQ(back, PhotoZoom::identity());
    // A scale within rounding of 1 doesn't count as zoomed. The extra parentheses keep the macro
    // from splitting its argument at the comma in the braces.
    EXPECT_FALSE((PhotoZoom{1.005, {}}.isZoomed()));
}

TEST(PhotoZoom, WheelZoomIsAboutThePointer) {
    const QSizeF page(1000, 750);
    const PhotoZoom z = photoZoomAbout(PhotoZoom::identity(), page, QPointF(200, 300), 2.0);
    EXPECT_DOUBLE_EQ(z.scale, 2.0);
    EXPECT_EQ(z.translation, QPointF(-200, -300));
    // 2 * 10 is cut to the limit of 4, and 2 * 0.1 is raised to 1, where the translation goes back
    // to zero as well.
    EXPECT_DOUBLE_EQ(photoZoomAbout(z, page, QPointF(200, 300), 10.0).scale, 4.0);
    EXPECT_EQ(photoZoomAbout(z, page, QPointF(200, 300), 0.1), PhotoZoom::identity());
    // From (-200, -300) the drag would reach (300, 200) and uncover the page's left and top, so
    // both stop at 0.
    EXPECT_EQ(photoPanned(z, page, QPointF(500, 500)).translation, QPointF(0, 0));
}

TEST(PhotoViewerKeys, Table) {
    using A = PhotoViewerKeyAction;
    struct Case {
        const char *what;
        // Filled by position: key, modifiers, held key, a flag set only in the keypad row,
        // right-to-left layout, current index, photo count, and whether the page shows a photo
        // that can be zoomed.
        PhotoViewerKeyInput in;
        // An empty action means the key is left to others, while handledNothing takes the key and
        // does nothing, as for a held Escape. A goTo target isn't limited to the photos: left at
        // index 0 gives -1, so whoever receives it has to check the range.
        A action;
    } cases[] = {
        {"left", {Qt::Key_Left, {}, false, false, false, 0, 3, true}, {A::goTo, -1}},
        {"left rtl", {Qt::Key_Left, {}, false, false, true, 0, 3, true}, {A::goTo, 1}},
        {"right rtl", {Qt::Key_Right, {}, false, false, true, 2, 3, true}, {A::goTo, 1}},
        {"page up rtl not mirrored",
         {Qt::Key_PageUp, {}, false, false, true, 1, 3, true},
         {A::goTo, 0}},
        {"page down", {Qt::Key_PageDown, {}, false, false, false, 1, 3, true}, {A::goTo, 2}},
        {"end", {Qt::Key_End, {}, false, false, false, 1, 10, true}, {A::goTo, 9}},
        {"home", {Qt::Key_Home, {}, false, false, false, 4, 10, true}, {A::goTo, 0}},
        {"shift right pages",
         {Qt::Key_Right, Qt::ShiftModifier, false, false, false, 0, 3, true},
         {A::goTo, 1}},
        {"escape closes", {Qt::Key_Escape, {}, false, false, false, 0, 3, true}, {A::close}},
        {"held escape closes once",
         {Qt::Key_Escape, {}, true, false, false, 0, 3, true},
         {A::handledNothing}},
        {"space", {Qt::Key_Space, {}, false, false, false, 0, 3, true}, {}},
        {"control equals zooms",
         {Qt::Key_Equal, Qt::ControlModifier, false, false, false, 0, 3, true},
         {A::zoomBy, 0, 1.25}},
        {"control keypad plus",
         {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, false, true, false, 0, 3, true},
         {A::zoomBy, 0, 1.25}},
        {"control minus",
         {Qt::Key_Minus, Qt::ControlModifier, false, false, false, 0, 3, true},
         {A::zoomBy, 0, 0.8}},
        {"control zero",
         {Qt::Key_0, Qt::ControlModifier, false, false, false, 0, 3, true},
         {A::resetZoom, 0, 1.0}},
        {"meta equals is not the primary modifier",
         {Qt::Key_Equal, Qt::MetaModifier, false, false, false, 0, 3, true},
         {}},
        {"control alt equals",
         {Qt::Key_Equal, Qt::ControlModifier | Qt::AltModifier, false, false, false, 0, 3, true},
         {}},
        {"zoom on a replacement page",
         {Qt::Key_Equal, Qt::ControlModifier, false, false, false, 0, 3, false},
         {}},
        {"alt right", {Qt::Key_Right, Qt::AltModifier, false, false, false, 0, 3, true}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(photoViewerKeyAction(c.in), c.action) << c.what;
}

// Keeps one notifier per photo, so gates on the same photo share its state. Downloads are only
// counted; a test plays their outcome by setting the notifier's value.
class FakeDownloads final : public PhotoDownloads {
public:
    std::shared_ptr<BlobAvailabilityNotifier> availabilityOf(const QString &uid) override {
        // The reference points at the map's own slot, so filling it in stores the notifier for the
        // next caller.
        auto &n = notifiers[uid];
        if (!n)
            n = std::make_shared<BlobAvailabilityNotifier>(BlobAvailability::downloading);
        return n;
    }
    void ensureDownload(const QString &uid) override { ++downloads[uid]; }
    std::map<QString, std::shared_ptr<BlobAvailabilityNotifier>> notifiers;
    std::map<QString, int> downloads;
};

TEST(PhotoAvailabilityGate, PresentMissingAndArrivingFiles) {
    QTemporaryDir dir;
    const QString here = dir.filePath("here.jpg");
    const QString later = dir.filePath("later.jpg");
    {
        // The inner scope closes the file, which puts it on disk before a gate looks for it.
        QFile f(here);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    FakeDownloads downloads;

    PhotoAvailabilityGate present(&downloads);
    present.setPhoto("p1", here);
    EXPECT_TRUE(present.fileExists());
    EXPECT_EQ(present.availability(), BlobAvailability::ready);
    EXPECT_TRUE(downloads.downloads.empty()) << "a file on disk never asks the cloud";

    PhotoAvailabilityGate noFolder(&downloads);
    // Without a path there is nowhere to put a file, so the gate has no availability and asks for
    // no download.
    noFolder.setPhoto("p2", std::nullopt);
    EXPECT_FALSE(noFolder.fileExists());
    EXPECT_EQ(noFolder.availability(), std::nullopt);
    EXPECT_TRUE(downloads.downloads.empty());

    // With no download service the gate can only look at the disk, and a file not found there
    // leaves the availability empty.
    PhotoAvailabilityGate diskOnly(nullptr);
    diskOnly.setPhoto("p3", later);
    EXPECT_FALSE(diskOnly.fileExists());
    EXPECT_EQ(diskOnly.availability(), std::nullopt);

    PhotoAvailabilityGate a(&downloads), b(&downloads);
    a.setPhoto("p3", later);
    b.setPhoto("p3", later);
    EXPECT_EQ(downloads.notifiers.size(), 1u) << "one notifier for one photo";
    EXPECT_EQ(a.availability(), BlobAvailability::downloading);
    a.setPhoto("p3", later); // unchanged: nothing restarts
    // Two requests, one from each gate; setting the same photo and path again added none.
    EXPECT_EQ(downloads.downloads["p3"], 2);

    // The spy starts after setPhoto, so it counts only what the notifier causes: one change for
    // failed, one for ready.
    QSignalSpy changed(&a, &PhotoAvailabilityGate::changed);
    downloads.notifiers["p3"]->setValue(BlobAvailability::failed);
    EXPECT_EQ(a.availability(), BlobAvailability::failed);
    {
        // The file has to be there before ready is announced, because that announcement is what
        // makes the gate look again.
        QFile f(later);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    downloads.notifiers["p3"]->setValue(BlobAvailability::ready);
    EXPECT_TRUE(a.fileExists()) << "ready re-checks the disk";
    EXPECT_EQ(changed.count(), 2);

    // A directory named like a photo is not the photo.
    ASSERT_TRUE(QDir(dir.path()).mkdir("dir.jpg"));
    // The path exists, so a test for mere existence would accept it; the gate wants a regular
    // file.
    PhotoAvailabilityGate folder(nullptr);
    folder.setPhoto("p4", dir.filePath("dir.jpg"));
    EXPECT_FALSE(folder.fileExists());
}

} // namespace
} // namespace qn
