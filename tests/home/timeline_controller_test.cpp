#include <gtest/gtest.h>
#include <thread>

#include "tests/home/home_fixture.h"
#include "tests/home/panes_fixture.h"
#include "tests/support/gate.h"

namespace qn {
namespace {

using namespace std::chrono_literals;

struct TimelineTest : test::PanesJournal {
    std::unique_ptr<TimelineController> timeline;
    void start() {
        timeline = std::make_unique<TimelineController>(timelineServices());
        timeline->add(TimelineStarted{});
        // Ready, with the day index that follows the page.
        ASSERT_TRUE(test::settle([&] {
            const TimelineState &t = timeline->state();
            return t.status == TimelineListStatus::error ||
                   (t.status == TimelineListStatus::ready && t.dayIndexCurrent);
        }));
    }
    const TimelineState &s() const { return timeline->state(); }
    bool idle() const { return !s().loadingMore; }
    // Rows as "#day" and entry ids, for readable comparisons.
    QStringList rowNames() const {
        QStringList out;
        for (const auto &row : *s().rows) {
            if (const auto *h = std::get_if<TimelineDayHeaderRow>(row.get()))
                out << "#" + h->group.dayKey;
            else
                out << QString::number(std::get<TimelineEntryRow>(*row).entry.entry.id);
        }
        return out;
    }
};

TEST_F(TimelineTest, EmptyJournalIsReadyWithNothing) {
    start();
    EXPECT_EQ(s().status, TimelineListStatus::ready);
    EXPECT_TRUE(s().rows->empty());
    EXPECT_FALSE(s().hasMore);
    EXPECT_FALSE(s().anyEntries);
    EXPECT_EQ(s().today, LocalDateTime(2026, 3, 10));
}

TEST_F(TimelineTest, GroupsTiedTimesByIdAndMergesTheDaySpanningTwoPages) {
    // 61 entries on one day at the same second, then two on the day before: the first
    // page ends inside the day, the second continues it without a second header.
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 61; ++i)
        ids.push_back(addEntry(LocalDateTime(2026, 3, 9, 12, 0)));
    const auto older1 = addEntry(LocalDateTime(2026, 3, 8, 9, 0));
    const auto older2 = addEntry(LocalDateTime(2026, 3, 8, 9, 0));
    start();
    ASSERT_EQ(s().entries->size(), 60u);
    EXPECT_TRUE(s().hasMore);
    QStringList names = rowNames();
    ASSERT_EQ(names.size(), 61);
    EXPECT_EQ(names[0], "#2026-03-09");
    EXPECT_EQ(names[1], QString::number(ids.back())); // higher id first on a tie
    EXPECT_EQ(names[60], QString::number(ids[1]));
    EXPECT_EQ(s().dayIndex.total, 63);

    const auto firstRows = s().rows;
    timeline->add(TimelineNextPageRequested{});
    timeline->add(TimelineNextPageRequested{}); // single flight
    ASSERT_TRUE(test::settle([&] { return s().entries->size() == 63 && idle(); }));
    EXPECT_FALSE(s().hasMore);
    names = rowNames();
    ASSERT_EQ(names.size(), 65);
    EXPECT_EQ(names[61], QString::number(ids[0])); // the day goes on: no header
    EXPECT_EQ(names[62], "#2026-03-08");
    EXPECT_EQ(names[63], QString::number(older2));
    EXPECT_EQ(names[64], QString::number(older1));
    // The rows above the new page are the very same objects but the header of the day the
    // page goes on with, which now holds the day's entries of both pages.
    const auto &header = std::get<TimelineDayHeaderRow>(*(*s().rows)[0]);
    EXPECT_EQ(header.group.entries.size(), 61u);
    EXPECT_EQ(header.group.entries.back().entry.id, ids[0]);
    for (std::size_t i = 1; i < firstRows->size(); ++i)
        EXPECT_EQ((*s().rows)[i], (*firstRows)[i]);
    EXPECT_EQ(pageReads, 2);
}

// The list reads of each entry what its row shows (the first lines with text, a long
// line cut), on its first page and on the next; the editor reads the entry whole.
TEST_F(TimelineTest, PagesCarryWhatTheRowsShowOfTheContent) {
    const QString content = QString(900, QLatin1Char('a')) + QStringLiteral("\n\nsecond\nthird");
    const QString shown = QString(kRowLineLength, QLatin1Char('a')) + QStringLiteral("\n\nsecond");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 61; ++i) {
        ids.push_back(addEntry(LocalDateTime(2026, 3, 9, 12, 0)));
        read([id = ids.back(), content](db::Connection &c) {
            c.execute(QStringLiteral("UPDATE entry_model SET content = ? WHERE id = ?"),
                      {content, id});
        });
    }
    start();
    ASSERT_EQ(s().entries->size(), 60u);
    EXPECT_EQ(s().entries->front().entry.content, shown);
    timeline->add(TimelineNextPageRequested{});
    ASSERT_TRUE(test::settle([&] { return s().entries->size() == 61 && idle(); }));
    EXPECT_EQ(s().entries->back().entry.content, shown);
    const auto whole = qn::test::waitFor(entries.loadEntryDetails(ids.front()));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->entry.content, content);
}

TEST_F(TimelineTest, ExactlyOnePageHasNoMore) {
    for (int i = 0; i < 60; ++i)
        addEntry(LocalDateTime(2026, 1, 1 + i % 28, 8, i));
    start();
    EXPECT_EQ(s().entries->size(), 60u);
    EXPECT_FALSE(s().hasMore);
}

TEST_F(TimelineTest, AChangeReloadsTheLoadedRangeAtOnce) {
    for (int i = 0; i < 200; ++i)
        addEntry(LocalDateTime(QDate(2025, 1, 1).addDays(i / 2), QTime(8 + i % 2, 0)));
    start();
    for (int page = 0; page < 2; ++page) {
        const std::size_t before = s().entries->size();
        timeline->add(TimelineNextPageRequested{});
        ASSERT_TRUE(test::settle([&] { return s().entries->size() > before && idle(); }));
    }
    ASSERT_EQ(s().entries->size(), 180u);
    const int reads = pageReads;
    changesNameNoEntries = true;
    addEntry(LocalDateTime(2026, 3, 10, 9, 0), QStringLiteral("new"));
    ASSERT_TRUE(test::settle([&] { return s().entries->size() == 181; }));
    EXPECT_EQ(pageReads, reads + 1); // one through-cursor read, not page by page
    EXPECT_TRUE(s().hasMore);
    EXPECT_EQ(s().entries->front().entry.title, "new");

    // Everything loaded: a new entry shows up without a next page.
    timeline->add(TimelineNextPageRequested{});
    ASSERT_TRUE(test::settle([&] { return !s().hasMore && idle(); }));
    ASSERT_EQ(s().entries->size(), 201u);
    addEntry(LocalDateTime(2026, 3, 10, 10, 0), QStringLiteral("newer"));
    ASSERT_TRUE(test::settle([&] { return s().entries->size() == 202; }));
    EXPECT_FALSE(s().hasMore);
}

TEST_F(TimelineTest, AFilterWithoutMatchesStillKnowsTheJournalHasEntries) {
    addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("morning walk"), QnMood::good);
    start();
    timeline->add(TimelineQueryChanged{QStringLiteral("nothingmatchesthis")});
    // The filter's own day index follows its page.
    ASSERT_TRUE(test::settle([&] {
        return s().filter.text == "nothingmatchesthis" && s().rows->empty() && s().dayIndexCurrent;
    }));
    EXPECT_TRUE(s().anyEntries);
    EXPECT_EQ(s().dayIndex.total, 0);
}

TEST_F(TimelineTest, AStaleAnswerIsDropped) {
    addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("alpha"));
    addEntry(LocalDateTime(2026, 3, 2, 8, 0), QStringLiteral("beta"));
    start();
    // The search for "alpha" answers after the one for "beta" that replaced it.
    test::Gate alphaAnswers;
    beforePage = [&alphaAnswers](EntryPageRequest r) -> QCoro::Task<> {
        return [](EntryPageRequest r, test::Gate *gate) -> QCoro::Task<> {
            if (r.filter.text == "alpha")
                co_await gate->wait();
        }(std::move(r), &alphaAnswers);
    };
    timeline->add(TimelineQueryChanged{QStringLiteral("alpha")});
    timeline->add(TimelineQueryChanged{QStringLiteral("beta")});
    ASSERT_TRUE(test::settle([&] {
        return s().filter.text == "beta" && s().entries->size() == 1 && s().dayIndexCurrent;
    }));
    EXPECT_EQ(s().entries->front().entry.title, "beta");
    alphaAnswers.open();
    // Every page read has answered, the held one too (unless the newer read replaced it
    // before it ran).
    ASSERT_TRUE(test::settle([&] { return pageAnswers == pageReads; }));
    ASSERT_EQ(s().entries->size(), 1u);
    EXPECT_EQ(s().entries->front().entry.title, "beta");
}

// A search typed letter by letter while the worker is busy: the reads of the letters
// that a later one replaced never run, and the list shows the last one, with no failure.
TEST_F(TimelineTest, ASearchTypedLetterByLetterRunsOnlyItsLastReads) {
    addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("cafe"));
    addEntry(LocalDateTime(2026, 3, 2, 8, 0), QStringLiteral("cafes"));
    addEntry(LocalDateTime(2026, 3, 3, 8, 0), QStringLiteral("tea"));
    start();
    test::LogLines log;
    std::atomic<bool> release = false;
    auto busy = db.run([&release](db::Connection &) {
        while (!release)
            std::this_thread::yield();
    });
    const int pages = pagesRun, indexes = dayIndexesRun;
    for (const char *typed : {"c", "ca", "caf", "cafe", "cafes"})
        timeline->add(TimelineQueryChanged{QString::fromLatin1(typed)});
    release = true;
    qn::test::waitFor(std::move(busy));
    ASSERT_TRUE(test::settle([&] {
        return s().status == TimelineListStatus::ready && s().entries->size() == 1 &&
               s().entries->front().entry.title == "cafes";
    }));
    // Every read asked for has run or been dropped: a stale one would be counted now.
    ASSERT_TRUE(
        test::settle([&] { return pageAnswers == pageReads && dayIndexAnswers == dayIndexReads; }));
    // The last search's page, and its probe of whether the journal has any entry.
    EXPECT_EQ(pagesRun - pages, 2);
    EXPECT_EQ(dayIndexesRun - indexes, 1);
    EXPECT_EQ(s().dayIndex.total, 1);
    EXPECT_EQ(s().entries->front().entry.title, "cafes");
    EXPECT_FALSE(log.lines.join("\n").contains("falha")) << log.lines.join("\n").toStdString();
}

// The first page shows as soon as it is read; the day index, on its low-priority lane,
// follows it. A filter's count is not taken for current until its own index comes.
TEST_F(TimelineTest, ThePageShowsBeforeTheDayIndexThatFollowsIt) {
    const auto tag = addTag(QStringLiteral("walk"));
    for (int day = 1; day <= 5; ++day)
        addEntry(LocalDateTime(2026, 3, day, 8, 0), QStringLiteral("e"), std::nullopt,
                 day % 2 ? QSet<std::int64_t>{tag} : QSet<std::int64_t>{});
    test::Gate indexes;
    beforeDayIndex = [&indexes](EntryFilter) {
        return [](test::Gate *gate) -> QCoro::Task<> { co_await gate->wait(); }(&indexes);
    };
    timeline = std::make_unique<TimelineController>(timelineServices());
    timeline->add(TimelineStarted{});
    ASSERT_TRUE(test::settle([&] { return s().status == TimelineListStatus::ready; }));
    EXPECT_EQ(s().entries->size(), 5u);
    EXPECT_FALSE(s().dayIndexCurrent);
    EXPECT_EQ(s().dayIndex.total, 0);
    indexes.open();
    ASSERT_TRUE(test::settle([&] { return s().dayIndexCurrent; }));
    EXPECT_EQ(s().dayIndex.total, 5);
    EXPECT_EQ(s().dayIndex.days.size(), 5);

    indexes.close();
    timeline->add(TimelineTagSelected{tag});
    ASSERT_TRUE(test::settle([&] { return s().entries->size() == 3; }));
    EXPECT_FALSE(s().dayIndexCurrent) << "the index shown is still the whole journal's";
    indexes.open();
    ASSERT_TRUE(test::settle([&] { return s().dayIndexCurrent; }));
    EXPECT_EQ(s().dayIndex.total, 3);
}

TEST_F(TimelineTest, FailuresKeepTheLastGoodList) {
    test::LogLines log;
    addEntry(LocalDateTime(2026, 3, 1, 8, 0));
    failPages = true;
    start();
    EXPECT_EQ(s().status, TimelineListStatus::error);
    EXPECT_TRUE(log.lines.contains("linha do tempo: falha ao ler: std::runtime_error"))
        << log.lines.join("\n").toStdString();
    failPages = false;
    timeline->add(TimelineStarted{});
    ASSERT_TRUE(test::settle([&] { return s().status == TimelineListStatus::ready; }));
    failPages = true;
    addEntry(LocalDateTime(2026, 3, 2, 8, 0));
    ASSERT_TRUE(test::settle(
        [&] { return log.lines.count("linha do tempo: falha ao ler: std::runtime_error") == 2; }));
    EXPECT_EQ(s().status, TimelineListStatus::ready);
    EXPECT_EQ(s().entries->size(), 1u);
}

TEST_F(TimelineTest, ClearingTheSearchClearsWordsFirstThenEverything) {
    const auto tag = addTag(QStringLiteral("trips"));
    addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("walk"), QnMood::good, {tag});
    start();
    timeline->add(
        TimelineFilterChanged{EntryFilter{QStringLiteral("walk"), QnMood::good, tag, true}});
    ASSERT_TRUE(test::settle([&] { return s().filter.withPhotos; }));
    timeline->add(TimelineSearchCleared{true});
    ASSERT_TRUE(test::settle([&] { return s().filter.text.isEmpty(); }));
    EXPECT_EQ(s().filter, (EntryFilter{QString(), QnMood::good, tag, true}));
    timeline->add(TimelineSearchCleared{true});
    ASSERT_TRUE(test::settle([&] { return s().filter == EntryFilter{}; }));
}

TEST_F(TimelineTest, DeletingTheFilteredTagDropsItFromTheFilter) {
    const auto tag = addTag(QStringLiteral("trips"));
    addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("tagged"), std::nullopt, {tag});
    addEntry(LocalDateTime(2026, 3, 2, 8, 0), QStringLiteral("plain"));
    start();
    timeline->add(TimelineTagSelected{tag});
    ASSERT_TRUE(test::settle([&] { return s().filter.tagId == tag && s().entries->size() == 1; }));
    qn::test::waitFor(tags.deleteTagRows(tag));
    ASSERT_TRUE(test::settle([&] { return !s().filter.tagId && s().entries->size() == 2; }));
    EXPECT_TRUE(s().tags->empty());
}

// The tag list is one shared list across the states a filter change or an entry's write
// makes, not a copy in each of them: with 20,000 tags each copy cost a millisecond.
TEST_F(TimelineTest, StatesShareOneTagListUntilTheTagsChange) {
    const auto trips = addTag(QStringLiteral("trips"));
    addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("walk"), std::nullopt, {trips});
    start();
    ASSERT_TRUE(test::settle([&] { return s().tags->size() == 1; }));
    const std::shared_ptr<const std::vector<Tag>> shown = s().tags;
    timeline->add(TimelineFilterChanged{
        EntryFilter{QStringLiteral("walk"), std::nullopt, std::nullopt, false}});
    ASSERT_TRUE(test::settle([&] { return s().filter.text == QStringLiteral("walk"); }));
    addEntry(LocalDateTime(2026, 3, 2, 8, 0), QStringLiteral("walk again"));
    ASSERT_TRUE(test::settle([&] { return s().entries->size() == 2; }));
    EXPECT_EQ(s().tags.get(), shown.get());
    const auto rain = addTag(QStringLiteral("rain"));
    ASSERT_TRUE(test::settle([&] { return s().tags->size() == 2; }));
    EXPECT_NE(s().tags.get(), shown.get());
    EXPECT_EQ(shown->size(), 1u) << "a state handed out earlier keeps its list";
    EXPECT_TRUE(std::any_of(s().tags->begin(), s().tags->end(),
                            [&](const Tag &t) { return t.id == rain; }));
}

TEST_F(TimelineTest, MidnightMovesTodayWithoutAReload) {
    EXPECT_EQ(msUntilAfterMidnight(QDateTime(QDate(2026, 3, 10), QTime(23, 59, 0))), 61'000);
    EXPECT_EQ(msUntilAfterMidnight(QDateTime(QDate(2026, 3, 10), QTime(0, 0, 0))), 86'401'000);
    addEntry(LocalDateTime(2026, 3, 10, 8, 0));
    clockNow = QDateTime(QDate(2026, 3, 10), QTime(23, 59, 50));
    start();
    EXPECT_TRUE(timeline->midnightTimer().isActive());
    EXPECT_EQ(timeline->midnightTimer().armedMs(), 11'000);
    const int reads = pageReads;
    clockNow = QDateTime(QDate(2026, 3, 11), QTime(0, 0, 1));
    timeline->add(TimelineDayChanged{});
    ASSERT_TRUE(test::settle([&] { return s().today == LocalDateTime(2026, 3, 11); }));
    EXPECT_EQ(pageReads, reads);
    EXPECT_EQ(timeline->midnightTimer().armedMs(), 86'400'000);
}

TEST_F(TimelineTest, AfterCloseNothingArrives) {
    addEntry(LocalDateTime(2026, 3, 1, 8, 0));
    start();
    qn::test::waitFor(timeline->closeTimeline());
    EXPECT_FALSE(timeline->midnightTimer().isActive());
    const int reads = pageReads;
    addEntry(LocalDateTime(2026, 3, 2, 8, 0));
    test::settle([] { return false; }, 200);
    EXPECT_EQ(pageReads, reads);
    EXPECT_EQ(s().entries->size(), 1u);
}

} // namespace
} // namespace qn
