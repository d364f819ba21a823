/*
 * Applies a table of journal writes one after another and, after each, waits until three live
 * readers agree with a fresh full read of the same entry. The timeline gets its updates through a
 * change watch and a loader of changed entries, the calendar through the fixture's services, and
 * the editor's side through a snapshot callback. The readers start once and live through the whole
 * table, so each write lands on state left by the writes before it.
 */
#include <gtest/gtest.h>

#include "app/settings/app_enums.h"
#include "app/store/day_keys.h"
#include "tests/home/panes_fixture.h"

namespace qn {
namespace {

// After each kind of write, the timeline's splice, the calendar's day and the editor's
// watch show the entry as a full read does: a text write reads the rows alone and keeps
// the tags and photos they hold, a write of the tags, their names or the photos reads
// those again.
struct DetailsFollowTest : test::PanesJournal {
    std::unique_ptr<TimelineController> timeline;
    std::unique_ptr<CalendarController> calendar;
    std::unique_ptr<EntryWatch> watch;
    std::optional<EntrySnapshot> watched;

    // Takes the fixture's parts and sets the two that let the timeline follow writes. Both work
    // over `entries`, the source the expected value is read from too.
    TimelineParts followingServices() {
        TimelineParts s = timelineServices();
        s.watchJournalChanges =
            journalChangeWatchOf(std::make_shared<WatchJournalChanges>(entries));
        // Captures the fixture itself. The timeline is a member of this derived struct, so it is
        // destroyed before `entries` in the base.
        s.loadEntryChanges = [this](EntryChangesRequest r,
                                    ReadLane lane) -> QCoro::Task<EntryChanges> {
            return entries.loadEntryChanges(r, std::move(lane));
        };
        return s;
    }

    // The pointer leads into the controller's current list and may not outlive a state change, so
    // look the entry up again for each check. Null means it is not listed.
    const EntryWithDetails *onTimeline(std::int64_t id) const {
        for (const EntryWithDetails &e : *timeline->state().entries)
            if (e.entry.id == id)
                return &e;
        return nullptr;
    }
    const EntryWithDetails *onCalendar(std::int64_t id) const {
        for (const EntryWithDetails &e : *calendar->state().dayEntries)
            if (e.entry.id == id)
                return &e;
        return nullptr;
    }
};

TEST_F(DetailsFollowTest, EveryPaneShowsTheEntryAsAFullReadAfterEachWrite) {
    const std::int64_t walks = addTag(QStringLiteral("walks"));
    const std::int64_t rain = addTag(QStringLiteral("rain"));
    const std::int64_t id =
        addEntry(LocalDateTime(2026, 3, 10, 9, 0), QStringLiteral("Day"), std::nullopt, {walks});
    addEntry(LocalDateTime(2026, 3, 9, 9, 0), QStringLiteral("Before"));

    timeline = std::make_unique<TimelineController>(followingServices());
    timeline->add(TimelineStarted{});
    calendar = std::make_unique<CalendarController>(calendarServices());
    calendar->add(CalendarStarted{QnWeekFirstDay::sunday});
    // Each callback overwrites the last snapshot. `watched` is empty until the first one arrives,
    // so it is tested before use.
    watch = WatchEntry(entries).watchEntry(id, [this](const EntrySnapshot &s) { watched = s; });

    struct Write {
        const char *name;
        std::function<void(JournalTx &)> body;
    };
    const QDateTime t = now;
    // The order matters: "text again" runs with both tags linked, and "text once more" with a
    // renamed tag and a photo, so a text write that dropped or kept stale details would differ
    // from the full read.
    const Write writes[] = {
        {"text",
         [id, t](JournalTx &tx) {
             JournalDao::updateEntryText(tx, id, QStringLiteral("Day"), QStringLiteral("one"),
                                         t.addSecs(1));
         }},
        {"a tag linked",
         [id, walks, rain](JournalTx &tx) { JournalDao::replaceEntryTags(tx, id, {walks, rain}); }},
        {"text again",
         [id, t](JournalTx &tx) {
             JournalDao::updateEntryText(tx, id, QStringLiteral("Day"), QStringLiteral("two"),
                                         t.addSecs(2));
         }},
        {"a tag renamed",
         [walks](JournalTx &tx) { JournalDao::updateTagName(tx, walks, QStringLiteral("hikes")); }},
        {"a photo added",
         [id, t](JournalTx &tx) {
             const QString uid = QStringLiteral("00112233445566778899aabbccddeeff");
             JournalDao::insertPhoto(
                 tx, id, StoredPhotoFile{uid, uid + QStringLiteral(".jpg"), 4, 3}, t, 0);
         }},
        {"text once more",
         [id, t](JournalTx &tx) {
             JournalDao::updateEntryText(tx, id, QStringLiteral("Day"), QStringLiteral("three"),
                                         t.addSecs(3));
         }},
        {"a tag unlinked",
         [id, rain](JournalTx &tx) { JournalDao::replaceEntryTags(tx, id, {rain}); }},
    };
    for (const Write &w : writes) {
        SCOPED_TRACE(w.name);
        // Copied so that the transaction's function owns what it runs and does not refer to the
        // loop's variable.
        auto body = w.body;
        test::waitFor(runner.runInTransaction([body](JournalTx &tx) { body(tx); }));
        const EntryWithDetails stored = *test::waitFor(entries.loadEntryDetails(id));
        // Nothing waits for the readers' first load before the first write, so the first round
        // covers that as well. In the failure text, 99 stands for an entry that is not listed.
        ASSERT_TRUE(test::settle([&] {
            const EntryWithDetails *shown = onTimeline(id);
            const EntryWithDetails *day = onCalendar(id);
            return shown && *shown == stored && day && *day == stored && watched &&
                   watched->details && *watched->details == stored;
        })) << "timeline "
            << (onTimeline(id) ? onTimeline(id)->tags.size() : 99) << " calendar "
            << (onCalendar(id) ? onCalendar(id)->tags.size() : 99);
    }
}

} // namespace
} // namespace qn
