// The timeline following journal changes in place: after every write its list is what a
// full reload of the same range reads, while it reads only the changed entries.
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "app/home/home_layout.h"
#include "app/home/timeline_list_view.h"
#include "app/l10n/localization_delegates.h"
#include "app/store/day_keys.h"
#include "app/store/journal_entry_changes.h"
#include "tests/home/home_fixture.h"
#include "tests/home/panes_fixture.h"
#include "tests/support/gate.h"

namespace qn {
namespace {

// Rows as "#day" and entry ids, for readable differences.
QStringList rowNames(const TimelineRowList &rows) {
    QStringList out;
    for (const TimelineRowPtr &row : rows) {
        if (const auto *h = std::get_if<TimelineDayHeaderRow>(row.get()))
            out << "#" + h->group.dayKey + "(" + QString::number(h->group.entries.size()) + ")";
        else
            out << QString::number(std::get<TimelineEntryRow>(*row).entry.entry.id);
    }
    return out;
}

// What the list shows, as a full reload gives it.
struct ShownList {
    std::vector<EntryWithDetails> entries;
    std::vector<TimelineRow> rows;
    bool hasMore = false;
    DayIndex dayIndex;
    bool anyEntries = false;
    friend bool operator==(const ShownList &, const ShownList &) = default;
};

ShownList shownOf(const TimelineState &s) {
    ShownList out;
    out.entries.assign(s.entries->begin(), s.entries->end());
    for (const TimelineRowPtr &row : *s.rows)
        out.rows.push_back(*row);
    out.hasMore = s.hasMore;
    out.dayIndex = s.dayIndex;
    out.anyEntries = s.anyEntries;
    return out;
}

std::string describe(const ShownList &l) {
    std::vector<TimelineRowPtr> ptrs;
    for (const TimelineRow &r : l.rows)
        ptrs.push_back(std::make_shared<const TimelineRow>(r));
    return QStringLiteral("%1 entries, hasMore %2, any %3, %4 days / %5: %6")
        .arg(l.entries.size())
        .arg(l.hasMore)
        .arg(l.anyEntries)
        .arg(l.dayIndex.days.size())
        .arg(l.dayIndex.total)
        .arg(rowNames(TimelineRowList(std::move(ptrs))).join(' '))
        .toStdString();
}

struct FollowingJournal : test::PanesJournal {
    int notified = 0;
    int changeReads = 0;
    // Runs before the read of changed entries returns; a test may make it wait.
    std::function<QCoro::Task<>()> afterChanges;
    UpdateEntryMeta meta{entries, tags, runner, replans, [this] { return now; }};

    TimelineParts followingServices() {
        TimelineParts s = timelineServices();
        auto watching = std::make_shared<WatchJournalChanges>(entries);
        s.watchJournalChanges = [this, watching](std::function<void(const JournalChange &)> on) {
            auto *context = new QObject();
            watching->subscribeChanges(context, [this, on](const JournalChange &change) {
                ++notified;
                on(change);
            });
            return Subscription([context] { delete context; });
        };
        s.loadEntryChanges = [this](EntryChangesRequest r,
                                    ReadLane lane) -> QCoro::Task<EntryChanges> {
            return
                [](auto *self, EntryChangesRequest r, ReadLane lane) -> QCoro::Task<EntryChanges> {
                    ++self->changeReads;
                    EntryChanges read = co_await self->entries.loadEntryChanges(r, std::move(lane));
                    if (self->afterChanges)
                        co_await self->afterChanges();
                    co_return read;
                }(this, std::move(r), std::move(lane));
        };
        return s;
    }

    // What the written full reload reads for the state's range: down to its last entry
    // when more lie beyond, else everything loaded and one page more.
    ShownList fullReload(const TimelineState &s) {
        EntryPageRequest r;
        r.filter = s.filter;
        if (s.entries->empty())
            r.limit = kTimelinePageSize;
        else if (s.hasMore)
            r.from = EntryCursor{s.entries->back().entry.entryAt, s.entries->back().entry.id};
        else
            r.limit = int(s.entries->size()) + kTimelinePageSize;
        EntryPage page = qn::test::waitFor(entries.loadEntriesPage(r));
        ShownList out;
        out.dayIndex = qn::test::waitFor(entries.loadDayIndex(s.filter));
        out.anyEntries =
            isFilterActive(s.filter)
                ? !qn::test::waitFor(entries.loadEntriesPage(EntryPageRequest{})).entries.empty()
                : !page.entries.empty();
        for (const TimelineRowPtr &row : groupTimelineRows(page.entries))
            out.rows.push_back(*row);
        out.entries = std::move(page.entries);
        out.hasMore = page.hasMore;
        return out;
    }
};

// --- the table -------------------------------------------------------------------------

enum class Range { onePage, threePages, everything };

struct FollowCase {
    const char *name;
    std::function<EntryFilter(std::int64_t walksTag)> filter;
    Range range;
};

void PrintTo(const FollowCase &c, std::ostream *os) {
    *os << c.name;
}

const QStringList kWords =
    QStringLiteral("walk rain coffee garden book tea river walked").split(QLatin1Char(' '));

struct TimelineFollowsChanges : FollowingJournal, ::testing::WithParamInterface<FollowCase> {
    QRandomGenerator rng{20260310};
    std::vector<std::int64_t> tagIds;
    std::vector<QDate> days;

    QString words(int n) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << kWords[int(rng.bounded(kWords.size()))];
        return out.join(' ');
    }
    QSet<std::int64_t> someTags() {
        QSet<std::int64_t> out;
        for (const std::int64_t t : tagIds)
            if (rng.bounded(3) == 0)
                out.insert(t);
        return out;
    }
    std::optional<QnMood> someMood() {
        const int m = int(rng.bounded(6));
        return m == 0 ? std::nullopt : moodFromValue(std::optional<std::int64_t>(m));
    }
    // A time on one of the journal's days, often one already taken (a tie), sometimes in
    // the hour a clock change skips or repeats.
    LocalDateTime someTime(const std::vector<LocalDateTime> &taken) {
        if (!taken.empty() && rng.bounded(3) == 0)
            return taken[rng.bounded(std::uint32_t(taken.size()))];
        const QDate day = days[rng.bounded(std::uint32_t(days.size()))];
        static const QTime times[] = {QTime(0, 0), QTime(1, 30), QTime(2, 30),
                                      QTime(3, 0), QTime(12, 0), QTime(23, 59, 59)};
        return LocalDateTime(day, times[rng.bounded(6)]);
    }

    std::int64_t write(LocalDateTime at) {
        EntryDraft d;
        d.entryAt = at;
        d.title = words(2);
        d.content = words(6);
        d.mood = someMood();
        d.tagIds = someTags();
        return qn::test::waitFor(entries.insertEntry(d, now));
    }

    void makeJournal() {
        for (const char *name : {"walks", "Family", "ideas"})
            tagIds.push_back(addTag(QString::fromLatin1(name)));
        // A year of days, the four clock-change days among them, most with a few entries.
        for (int i = 0; i < 180; ++i)
            days.push_back(QDate(2025, 1, 1).addDays(i * 2));
        for (const QDate &d :
             {QDate(2025, 3, 9), QDate(2025, 3, 30), QDate(2025, 10, 26), QDate(2025, 11, 2)})
            days.push_back(d);
        std::vector<LocalDateTime> taken;
        for (const QDate &day : days) {
            const int n = 1 + int(rng.bounded(4));
            for (int k = 0; k < n; ++k) {
                // Every third one shares its second with the one before.
                const LocalDateTime at =
                    k > 0 && rng.bounded(3) == 0
                        ? taken.back()
                        : LocalDateTime(day, QTime(int(rng.bounded(24)), int(rng.bounded(60))));
                const std::int64_t id = write(at);
                taken.push_back(at);
                if (rng.bounded(4) == 0)
                    addPhoto(id);
            }
        }
    }
    void addPhoto(std::int64_t entryId) {
        const QString uid = newUid();
        qn::test::waitFor(photos.insertPhoto(entryId, {uid, uid + ".jpg", 4, 3}, now, 0));
    }
    std::vector<EntryWithDetails> all() {
        return qn::test::waitFor(entries.allEntriesWithDetails());
    }
};

TEST_P(TimelineFollowsChanges, EveryChangeShowsAsAFullReloadWouldShowIt) {
    makeJournal();
    const EntryFilter filter = GetParam().filter(tagIds.front());
    TimelineController timeline(followingServices());
    timeline.add(TimelineStarted{});
    ASSERT_TRUE(test::settle([&] { return timeline.state().status == TimelineListStatus::ready; }));
    if (filter != EntryFilter{}) {
        timeline.add(TimelineFilterChanged{filter});
        ASSERT_TRUE(test::settle([&] {
            return timeline.state().filter == filter && timeline.listGeneration() >= 2 &&
                   !timeline.state().entries->empty();
        }));
        test::settle([] { return false; }, 50);
    }
    const auto loadPage = [&] {
        const std::size_t n = timeline.state().entries->size();
        timeline.add(TimelineNextPageRequested{});
        ASSERT_TRUE(test::settle(
            [&] { return timeline.state().entries->size() > n && !timeline.state().loadingMore; }));
    };
    if (GetParam().range == Range::threePages)
        for (int i = 0; i < 2 && timeline.state().hasMore; ++i)
            loadPage();
    if (GetParam().range == Range::everything)
        while (timeline.state().hasMore)
            loadPage();
    // Pages appended leave a day that spans two of them with the header of the first.
    ASSERT_EQ(shownOf(timeline.state()).entries, fullReload(timeline.state()).entries);
    const bool partial = GetParam().range != Range::everything;
    ASSERT_TRUE(!partial || timeline.state().hasMore) << "the case needs more entries";

    const int pagesBefore = pageReads;
    for (int step = 0; step < 40; ++step) {
        const TimelineState before = timeline.state();
        const std::vector<EntryWithDetails> journal = all();
        std::vector<LocalDateTime> taken;
        for (const auto &e : journal)
            taken.push_back(e.entry.entryAt);
        // Mostly entries the list shows, the last loaded one and lone ones of their day
        // among them, sometimes ones beyond it.
        const auto pick = [&]() -> const EntryWithDetails & {
            const std::uint32_t how = rng.bounded(5);
            if (how == 0 && !before.entries->empty())
                return before.entries->back();
            if (how == 1) {
                for (std::size_t i = 0; i < journal.size(); ++i) {
                    const auto &e =
                        journal[(i + rng.bounded(std::uint32_t(journal.size()))) % journal.size()];
                    if (std::count_if(journal.begin(), journal.end(), [&e](const auto &o) {
                            return o.entry.dayKey == e.entry.dayKey;
                        }) == 1)
                        return e;
                }
            }
            if (how <= 3 && !before.entries->empty())
                return (*before.entries)[rng.bounded(std::uint32_t(before.entries->size()))];
            return journal[rng.bounded(std::uint32_t(journal.size()))];
        };
        const EntryWithDetails chosen = pick();
        const std::int64_t id = chosen.entry.id;
        QString what;
        switch (rng.bounded(9)) {
        case 0:
            what = "text saved";
            qn::test::waitFor(entries.updateEntryText(id, words(2), words(5), now));
            break;
        case 1: {
            what = "moved to another day or time";
            EntryMetaChange change{id};
            change.entryAt = someTime(taken);
            if (*change.entryAt == chosen.entry.entryAt)
                change.entryAt =
                    LocalDateTime(chosen.entry.entryAt.date.addDays(-1), chosen.entry.entryAt.time);
            qn::test::waitFor(meta.updateEntryMeta(change));
            break;
        }
        case 2: {
            what = "mood changed";
            EntryMetaChange change{id};
            std::optional<QnMood> mood = someMood();
            if (mood == chosen.entry.mood)
                mood = chosen.entry.mood == QnMood::good ? std::nullopt
                                                         : std::optional<QnMood>(QnMood::good);
            change.mood = mood;
            qn::test::waitFor(meta.updateEntryMeta(change));
            break;
        }
        case 3: {
            what = "tags changed";
            QSet<std::int64_t> now;
            for (const Tag &t : chosen.tags)
                now.insert(t.id);
            QSet<std::int64_t> next = now;
            const std::int64_t t = tagIds[rng.bounded(std::uint32_t(tagIds.size()))];
            if (next.contains(t))
                next.remove(t);
            else
                next.insert(t);
            EntryMetaChange change{id};
            change.tagIds = next;
            qn::test::waitFor(meta.updateEntryMeta(change));
            break;
        }
        case 4:
            if (chosen.photos.empty()) {
                what = "photo added";
                addPhoto(id);
            } else {
                what = "photo removed";
                qn::test::waitFor(photos.deletePhotoRow(chosen.photos.front().id));
            }
            break;
        case 5:
            what = "entry written";
            write(someTime(taken));
            break;
        case 6:
            what = "entry deleted";
            qn::test::waitFor(entries.deleteEntryRows(id));
            break;
        case 7:
            what = "tag renamed";
            qn::test::waitFor(tags.updateTagName(tagIds[rng.bounded(std::uint32_t(tagIds.size()))],
                                                 words(1) + QString::number(step)));
            break;
        default: {
            what = "several entries in one commit";
            std::vector<std::int64_t> ids{
                id, journal[rng.bounded(std::uint32_t(journal.size()))].entry.id};
            qn::test::waitFor(db.transaction([ids, step](db::Connection &c) {
                for (const std::int64_t one : ids)
                    c.execute(
                        QStringLiteral("UPDATE entry_model SET mood = ?, title = ? WHERE "
                                       "id = ?"),
                        {std::int64_t(1 + step % 5), QStringLiteral("batch %1").arg(step), one});
            }));
            break;
        }
        }
        const ShownList expected = fullReload(before);
        // The refresh asked for the changed entries; once the worker has answered
        // everything asked before this barrier, the list is in place.
        ASSERT_TRUE(test::settle([&] { return changeReads >= notified; }, 5000))
            << what.toStdString();
        qn::test::waitFor(db.run([](db::Connection &) {}));
        test::settle([&] { return shownOf(timeline.state()) == expected; }, 5000);
        const ShownList shown = shownOf(timeline.state());
        ASSERT_EQ(shown, expected)
            << "step " << step << ": " << what.toStdString() << " (entry " << id
            << ")\nshown:    " << describe(shown) << "\nexpected: " << describe(expected);
        EXPECT_EQ(*timeline.state().tags, qn::test::waitFor(tags.listTags()));
    }
    // Not one page was read again.
    EXPECT_EQ(pageReads, pagesBefore);
}

const FollowCase kFollowCases[] = {
    {"everything, one page", [](std::int64_t) { return EntryFilter{}; }, Range::onePage},
    {"everything, three pages", [](std::int64_t) { return EntryFilter{}; }, Range::threePages},
    {"everything, all loaded", [](std::int64_t) { return EntryFilter{}; }, Range::everything},
    {"search, one page",
     [](std::int64_t) { return EntryFilter{QStringLiteral("walk"), {}, {}, false}; },
     Range::onePage},
    {"search, all loaded",
     [](std::int64_t) { return EntryFilter{QStringLiteral("walk"), {}, {}, false}; },
     Range::everything},
    {"mood, one page", [](std::int64_t) { return EntryFilter{{}, QnMood::good, {}, false}; },
     Range::onePage},
    {"mood, all loaded", [](std::int64_t) { return EntryFilter{{}, QnMood::good, {}, false}; },
     Range::everything},
    {"tag, one page", [](std::int64_t tag) { return EntryFilter{{}, {}, tag, false}; },
     Range::onePage},
    {"tag, all loaded", [](std::int64_t tag) { return EntryFilter{{}, {}, tag, false}; },
     Range::everything},
    {"photos, one page", [](std::int64_t) { return EntryFilter{{}, {}, {}, true}; },
     Range::onePage},
    {"photos, all loaded", [](std::int64_t) { return EntryFilter{{}, {}, {}, true}; },
     Range::everything},
    {"search and tag, all loaded",
     [](std::int64_t tag) { return EntryFilter{QStringLiteral("rain"), {}, tag, false}; },
     Range::everything},
};

INSTANTIATE_TEST_SUITE_P(Filters, TimelineFollowsChanges, ::testing::ValuesIn(kFollowCases),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
                             return name.toStdString();
                         });

} // namespace
} // namespace qn

namespace qn {
namespace {

struct TimelineFollowing : FollowingJournal {
    std::unique_ptr<TimelineController> timeline;
    void start() {
        timeline = std::make_unique<TimelineController>(followingServices());
        timeline->add(TimelineStarted{});
        ASSERT_TRUE(
            test::settle([&] { return timeline->state().status == TimelineListStatus::ready; }));
    }
    const TimelineState &s() const { return timeline->state(); }
    // Waits for the refresh of one write, which must read no page.
    void followed(const TimelineState &before) {
        const ShownList expected = fullReload(before);
        ASSERT_TRUE(test::settle([&] { return changeReads >= notified; }, 5000));
        qn::test::waitFor(db.run([](db::Connection &) {}));
        test::settle([&] { return shownOf(s()) == expected; }, 5000);
        ASSERT_EQ(shownOf(s()), expected)
            << "shown:    " << describe(shownOf(s())) << "\nexpected: " << describe(expected);
    }
};

// A change that writes no tag name leaves the tag list as it was read: with thousands of
// tags a save reads none of them. A new or renamed tag is read again.
TEST_F(TimelineFollowing, OnlyAChangeToTheTagNamesReadsTheTagsAgain) {
    const auto walk = addTag(QStringLiteral("walk"));
    start();
    const int reads = timelineTagReads;
    addEntry(LocalDateTime(2026, 3, 9, 8, 0), QStringLiteral("first"), std::nullopt, {walk});
    ASSERT_TRUE(test::settle([&] { return s().entries->size() == 1; }));
    test::settle([] { return false; }, 100);
    EXPECT_EQ(timelineTagReads, reads);
    const auto rain = addTag(QStringLiteral("rain"));
    ASSERT_TRUE(test::settle([&] { return s().tags->size() == 2; }));
    EXPECT_EQ(timelineTagReads, reads + 1);
    EXPECT_TRUE(std::any_of(s().tags->begin(), s().tags->end(),
                            [&](const Tag &t) { return t.id == rain; }));
}

// A page that goes on with the last loaded day leaves that day one header holding all of
// its entries, as one read of the whole list groups it; so the first write after paging
// through puts its own day in place and leaves every other row as it was.
TEST_F(TimelineFollowing, PagesGoingOnWithADayGroupAsOneReadOfTheWholeList) {
    // Seven entries a day: most pages of 60 end inside a day.
    for (int i = 0; i < 300; ++i)
        addEntry(LocalDateTime(QDate(2026, 3, 9).addDays(-(i / 7)), QTime(8 + i % 7, 0)));
    start();
    while (s().hasMore) {
        const std::size_t n = s().entries->size();
        timeline->add(TimelineNextPageRequested{});
        ASSERT_TRUE(test::settle([&] { return s().entries->size() > n; }));
    }
    ASSERT_EQ(s().entries->size(), 300u);
    const TimelineRowList whole =
        groupTimelineRows(std::vector<EntryWithDetails>(s().entries->begin(), s().entries->end()));
    EXPECT_EQ(rowNames(*s().rows), rowNames(whole));
    EXPECT_TRUE(s().rows->equals(
        whole, [](const TimelineRowPtr &a, const TimelineRowPtr &b) { return *a == *b; }));

    const TimelineState before = s();
    addEntry(LocalDateTime(QDate(2026, 3, 9).addDays(-20), QTime(20, 0)), QStringLiteral("late"));
    followed(before);
    // The written day's header and the new row are new; every other row is the one shown.
    std::set<const TimelineRow *> kept;
    for (const TimelineRowPtr &row : *before.rows)
        kept.insert(row.get());
    std::size_t fresh = 0;
    for (const TimelineRowPtr &row : *s().rows)
        fresh += kept.count(row.get()) ? 0 : 1;
    EXPECT_EQ(fresh, 2u);
}

// Beyond the loaded range only the reload's probe tells whether anything is left.
TEST_F(TimelineFollowing, TheEntriesBeyondTheLoadedOnesComeAndGo) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 62; ++i)
        ids.push_back(addEntry(LocalDateTime(QDate(2026, 3, 9).addDays(-i), QTime(9, 0))));
    start();
    ASSERT_TRUE(s().hasMore);
    const int pages = pageReads;
    for (const std::int64_t beyond : {ids[60], ids[61]}) {
        const TimelineState before = s();
        qn::test::waitFor(entries.deleteEntryRows(beyond));
        followed(before);
    }
    EXPECT_FALSE(s().hasMore);
    // Everything is loaded now: an old entry joins the list at its end, a new one on top.
    for (const LocalDateTime at : {LocalDateTime(2020, 1, 1, 8, 0), LocalDateTime(2026, 3, 10)}) {
        const TimelineState before = s();
        addEntry(at, QStringLiteral("joins"));
        followed(before);
    }
    EXPECT_EQ(s().entries->size(), 62u);
    EXPECT_EQ(s().entries->back().entry.entryAt, LocalDateTime(2020, 1, 1, 8, 0));
    EXPECT_EQ(pageReads, pages);
}

// What cannot be put in place is read anew, as before: a write that names no entries (too
// many of them), and the filter's own tag deleted, which takes the tag out of the filter.
struct FallbackCase {
    const char *name;
    std::function<void(TimelineFollowing &, std::int64_t tag)> act;
};

void PrintTo(const FallbackCase &c, std::ostream *os) {
    *os << c.name;
}

class TimelineFallsBack : public TimelineFollowing,
                          public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(TimelineFallsBack, ToAFullReload) {
    const std::int64_t tag = addTag(QStringLiteral("walks"));
    for (int i = 0; i < 80; ++i)
        addEntry(LocalDateTime(QDate(2026, 3, 9).addDays(-i), QTime(9, 0)),
                 QStringLiteral("e%1").arg(i), std::nullopt,
                 i % 2 ? QSet<std::int64_t>{tag} : QSet<std::int64_t>{});
    start();
    timeline->add(TimelineTagSelected{tag});
    ASSERT_TRUE(
        test::settle([&] { return s().filter.tagId == tag && s().entries->size() == 40u; }));
    TimelineState before = s();
    const int pages = pageReads;
    GetParam().act(*this, tag);
    ASSERT_TRUE(test::settle([&] { return pageReads > pages; }));
    qn::test::waitFor(db.run([](db::Connection &) {}));
    // The reload runs with the filter the tags left.
    before.filter.tagId = s().filter.tagId;
    const ShownList expected = fullReload(before);
    ASSERT_TRUE(test::settle([&] { return shownOf(s()) == expected; }))
        << "shown:    " << describe(shownOf(s())) << "\nexpected: " << describe(expected);
}

const FallbackCase kFallbackCases[] = {
    {"a write naming no entries",
     [](TimelineFollowing &f, std::int64_t tag) {
         qn::test::waitFor(f.db.transaction([tag](db::Connection &c) {
             for (std::size_t i = 0; i <= JournalEntryChanges::kMostIds; ++i) {
                 c.execute(QStringLiteral(
                               "INSERT INTO entry_model (uid, entry_at, day_key, title, content, "
                               "search_text, created_at, updated_at, hlc) VALUES (?, ?, "
                               "'2026-03-10', 'bulk', '', 'bulk', 0, 0, '')"),
                           {QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')),
                            entryAtToSql(LocalDateTime(2026, 3, 10, 12, 0))});
                 c.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (?, ?)"),
                           {c.lastInsertRowId(), tag});
             }
         }));
     }},
    {"the filter's tag deleted",
     [](TimelineFollowing &f, std::int64_t tag) { qn::test::waitFor(f.tags.deleteTagRows(tag)); }},
};

INSTANTIATE_TEST_SUITE_P(Changes, TimelineFallsBack, ::testing::ValuesIn(kFallbackCases),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
                             return name.toStdString();
                         });

// With the whole list loaded and a view that needs only its top, what cannot be put in
// place is read down to what the view needs and a page more; the list is then what a full
// reload of that many entries reads. A view that needs (nearly) everything keeps it all.
class TimelineFallsBackToTheNeededRange
    : public TimelineFollowing,
      public ::testing::WithParamInterface<std::tuple<FallbackCase, std::size_t>> {};

TEST_P(TimelineFallsBackToTheNeededRange, AsAReloadOfThatRangeWould) {
    const auto &[fallback, needed] = GetParam();
    const std::int64_t tag = addTag(QStringLiteral("walks"));
    for (int i = 0; i < 400; ++i)
        addEntry(LocalDateTime(QDate(2026, 3, 9).addDays(-i / 3), QTime(9, i % 3)),
                 QStringLiteral("e%1").arg(i), std::nullopt,
                 i % 4 ? QSet<std::int64_t>{tag} : QSet<std::int64_t>{});
    start();
    timeline->setEntriesNeeded([n = needed]() -> std::optional<std::size_t> { return n; });
    timeline->add(TimelineTagSelected{tag});
    // Every fourth entry has no tag: the unfiltered list holds some.
    ASSERT_TRUE(test::settle([&] {
        return s().filter.tagId == tag && !s().entries->empty() &&
               std::all_of(s().entries->begin(), s().entries->end(),
                           [](const EntryWithDetails &e) { return !e.tags.empty(); });
    }));
    while (s().hasMore) {
        const std::size_t n = s().entries->size();
        timeline->add(TimelineNextPageRequested{});
        ASSERT_TRUE(test::settle([&] { return s().entries->size() > n && !s().loadingMore; }));
    }
    ASSERT_EQ(s().entries->size(), 300u);
    TimelineState before = s();
    const int pages = pageReads;
    fallback.act(*this, tag);
    ASSERT_TRUE(test::settle([&] { return pageReads > pages; }));
    qn::test::waitFor(db.run([](db::Connection &) {}));
    before.filter.tagId = s().filter.tagId;
    ShownList expected;
    if (needed + kTimelinePageSize < before.entries->size()) {
        // The reload of the first needed + one page of entries.
        const std::vector<EntryWithDetails> all = fullReload(before).entries;
        ASSERT_GT(all.size(), needed + kTimelinePageSize);
        before.entries = std::make_shared<const TimelineEntryList>(std::vector<EntryWithDetails>(
            all.begin(), all.begin() + std::ptrdiff_t(needed + kTimelinePageSize)));
        before.hasMore = true;
    }
    expected = fullReload(before);
    ASSERT_TRUE(test::settle([&] { return shownOf(s()) == expected; }))
        << "shown:    " << describe(shownOf(s())) << "\nexpected: " << describe(expected);
    if (needed + kTimelinePageSize < 300)
        EXPECT_EQ(s().entries->size(), needed + kTimelinePageSize);
    // The rest comes back page by page (a day across two pages keeps the first one's
    // header), the entries as they would be read in one go.
    while (s().hasMore) {
        const std::size_t n = s().entries->size();
        timeline->add(TimelineNextPageRequested{});
        ASSERT_TRUE(test::settle([&] { return s().entries->size() > n && !s().loadingMore; }));
    }
    EXPECT_EQ(shownOf(s()).entries, fullReload(s()).entries);
}

INSTANTIATE_TEST_SUITE_P(Changes, TimelineFallsBackToTheNeededRange,
                         ::testing::Combine(::testing::ValuesIn(kFallbackCases),
                                            ::testing::Values(std::size_t(0), std::size_t(25),
                                                              std::size_t(290))),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(std::get<0>(info.param).name);
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
                             return name.toStdString() + "_needing" +
                                    std::to_string(std::get<1>(info.param));
                         });

// A burst read anew replaces a long list; the list it replaces is freed on the background
// pool, not on the UI thread, and nothing keeps it alive after that.
TEST_F(TimelineFollowing, ALongListReadAnewIsFreedOnThePool) {
    qn::test::waitFor(db.transaction([](db::Connection &c) {
        for (int i = 0; i < 2100; ++i)
            c.execute(QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, "
                                     "content, search_text, created_at, updated_at, hlc) VALUES "
                                     "(?, ?, ?, 'old', '', 'old', 0, 0, '')"),
                      {QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')),
                       entryAtToSql(LocalDateTime(QDate(2026, 3, 9).addDays(-i / 3), QTime(9, 0))),
                       dayKeyOf(QDate(2026, 3, 9).addDays(-i / 3))});
    }));
    start();
    timeline->setEntriesNeeded([]() -> std::optional<std::size_t> { return 10; });
    while (s().hasMore) {
        const std::size_t n = s().entries->size();
        timeline->add(TimelineNextPageRequested{});
        ASSERT_TRUE(test::settle([&] { return s().entries->size() > n && !s().loadingMore; }));
    }
    ASSERT_EQ(s().entries->size(), 2100u);
    const std::weak_ptr<const TimelineEntryList> longList = s().entries;
    const std::weak_ptr<const TimelineRowList> longRows = s().rows;
    qn::test::waitFor(db.transaction([](db::Connection &c) {
        for (std::size_t i = 0; i <= JournalEntryChanges::kMostIds; ++i)
            c.execute(QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, "
                                     "content, search_text, created_at, updated_at, hlc) VALUES "
                                     "(?, ?, '2026-03-10', 'new', '', 'new', 0, 0, '')"),
                      {QStringLiteral("b%1").arg(i, 31, 10, QLatin1Char('0')),
                       entryAtToSql(LocalDateTime(2026, 3, 10, 12, 0))});
    }));
    // The pool is held while the reload shows: the replaced list waits for it.
    QSemaphore pool;
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        QThreadPool::globalInstance()->start([&pool] { pool.acquire(); });
    ASSERT_TRUE(test::settle(
        [&] { return s().entries->size() == 10 + kTimelinePageSize && s().dayIndexCurrent; }));
    test::settle([] { return false; }, 100);
    EXPECT_FALSE(longList.expired());
    EXPECT_FALSE(longRows.expired());
    pool.release(threads);
    ASSERT_TRUE(test::settle([&] {
        QThreadPool::globalInstance()->waitForDone(10);
        return longList.expired() && longRows.expired();
    }));
    EXPECT_EQ(s().entries->front().entry.title, "new");
}

// A page that arrives while changed entries are read: the changes are put in place in
// the longer list, which then holds both.
TEST_F(TimelineFollowing, APageArrivingWhileChangesAreReadKeepsBoth) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 150; ++i)
        ids.push_back(addEntry(LocalDateTime(QDate(2026, 3, 9).addDays(-i / 2), QTime(9, i % 2))));
    start();
    // The first read of the changes answers only after the page has come.
    int delayed = 0;
    test::Gate firstChanges;
    afterChanges = [&delayed, &firstChanges]() -> QCoro::Task<> {
        return [](int *delayed, test::Gate *gate) -> QCoro::Task<> {
            if ((*delayed)++ == 0)
                co_await gate->wait();
        }(&delayed, &firstChanges);
    };
    const int pages = pageReads;
    qn::test::waitFor(entries.updateEntryText(ids[1], QStringLiteral("changed"), QString(), now));
    timeline->add(TimelineNextPageRequested{});
    ASSERT_TRUE(test::settle([&] { return s().entries->size() == 120 && !s().loadingMore; }));
    ASSERT_TRUE(test::settle([&] { return firstChanges.held() == 1; }));
    EXPECT_EQ(changeReads, 1);
    firstChanges.open();
    ASSERT_TRUE(test::settle([&] { return s().entries->size() == 120 && changeReads == 2; }));
    qn::test::waitFor(db.run([](db::Connection &) {}));
    test::settle([&] { return s().entries->front().entry.title == "changed"; });
    EXPECT_EQ(s().entries->size(), 120u);
    EXPECT_EQ(s().entries->front().entry.title, "changed");
    EXPECT_EQ(pageReads, pages + 1); // the page, and no reload
    EXPECT_EQ(shownOf(s()).entries, fullReload(s()).entries);
}

// The list view hears of exactly the rows that changed, and the row on top of it stays.
TEST_F(TimelineFollowing, TheListViewUpdatesOnlyTheChangedRows) {
    for (int i = 0; i < 120; ++i)
        addEntry(LocalDateTime(QDate(2026, 3, 9).addDays(-i / 2), QTime(20 - i % 2, 0)),
                 QStringLiteral("e%1").arg(i));
    start();
    for (int page = 0; page < 2 && s().hasMore; ++page) {
        const std::size_t n = s().entries->size();
        timeline->add(TimelineNextPageRequested{});
        ASSERT_TRUE(test::settle([&] { return s().entries->size() > n && !s().loadingMore; }));
    }
    test::TempSettings settings;
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    root.resize(400, 600);
    HomeLayout layout(settings.store(), HomeSection::timeline);
    auto *view = new TimelineListView(*timeline, layout, &root);
    view->setGeometry(root.rect());
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QScrollBar *bar = view->list()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    test::settle([] { return false; }, 50);
    const auto entryAtTop = [&] {
        const int top = *view->rowAtOffset(bar->value());
        for (int r = top;; ++r)
            if (const auto *e = std::get_if<TimelineEntryRow>(view->model()->rowAt(r)))
                return std::pair(e->entry.entry.id,
                                 view->rowOffsets()[std::size_t(r)] - bar->value());
    };
    TimelineRowsModel *model = view->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    const auto rowOf = [&](std::int64_t id) {
        for (std::size_t r = 0; r < s().rows->size(); ++r)
            if (const auto *e = std::get_if<TimelineEntryRow>((*s().rows)[r].get());
                e && e->entry.entry.id == id)
                return int(r);
        return -1;
    };

    // A text saved: its row and its day's header, in their places.
    const std::int64_t saved = (*s().entries)[3].entry.id;
    const auto [topId, topDelta] = entryAtTop();
    TimelineState before = s();
    qn::test::waitFor(
        entries.updateEntryText(saved, QStringLiteral("saved"), QStringLiteral("x"), now));
    followed(before);
    test::settle([] { return false; }, 20);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserted.size() + removed.size(), 0);
    // From its day's header (its day's first entry comes between) to its row.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0].at(0).value<QModelIndex>().row(), rowOf(saved) - 2);
    EXPECT_EQ(changed[0].at(1).value<QModelIndex>().row(), rowOf(saved));

    // An entry on a new day above everything: its header and row come in on top, and the
    // row at the top of the viewport stays where it was.
    changed.clear();
    before = s();
    addEntry(LocalDateTime(2026, 3, 10, 7, 0), QStringLiteral("new day"));
    followed(before);
    test::settle([] { return false; }, 20);
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0].at(1).toInt(), 0);
    EXPECT_EQ(inserted[0].at(2).toInt(), 1);
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(entryAtTop(), std::pair(topId, topDelta));

    // The last entry of a day deleted: its header and row go.
    inserted.clear();
    before = s();
    qn::test::waitFor(entries.deleteEntryRows(s().entries->front().entry.id));
    followed(before);
    test::settle([] { return false; }, 20);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].at(1).toInt(), 0);
    EXPECT_EQ(removed[0].at(2).toInt(), 1);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(entryAtTop(), std::pair(topId, topDelta));
    // The model holds the very rows of the state.
    ASSERT_EQ(model->rows().size(), s().rows->size());
    for (std::size_t r = 0; r < s().rows->size(); ++r)
        ASSERT_EQ(model->rows()[r], (*s().rows)[r]);
    delete view;
}

// Rows coming and going in a long list: every row is where its heights above put it, the
// scroll range is the rows' height, and no row is measured again (the view does not lay
// out every row on each insertion).
TEST_F(TimelineFollowing, TheListPlacesChangedRowsWithoutMeasuringTheOthers) {
    for (int i = 0; i < 300; ++i)
        addEntry(LocalDateTime(QDate(2026, 3, 9).addDays(-i / 3), QTime(20 - i % 3, 0)),
                 QStringLiteral("e%1").arg(i));
    start();
    while (s().hasMore) {
        const std::size_t n = s().entries->size();
        timeline->add(TimelineNextPageRequested{});
        ASSERT_TRUE(test::settle([&] { return s().entries->size() > n && !s().loadingMore; }));
    }
    test::TempSettings settings;
    QWidget root;
    installLocalization(&root, LocaleId{"en", {}});
    root.resize(400, 600);
    HomeLayout layout(settings.store(), HomeSection::timeline);
    auto *view = new TimelineListView(*timeline, layout, &root);
    view->setGeometry(root.rect());
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    TimelineRowsView *list = view->list();
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    test::settle([] { return false; }, 50);

    const auto placed = [&](const std::string &when) {
        const ListRowMetrics m = view->metrics();
        double y = 0;
        const auto &rows = *s().rows;
        ASSERT_EQ(view->rowOffsets().size(), rows.size()) << when;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(view->rowOffsets()[r], y) << when << ", row " << r;
            y += std::holds_alternative<TimelineDayHeaderRow>(*rows[r]) ? m.dayHeaderHeight
                                                                        : m.entryRowHeight;
        }
        EXPECT_EQ(bar->maximum(), int(y) - list->viewport()->height()) << when;
        const QRect shown = list->viewport()->rect();
        int seen = 0;
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QRect rect = list->visualRect(list->model()->index(r, 0));
            ASSERT_EQ(rect.top(), int(view->rowOffsets()[std::size_t(r)]) - bar->value())
                << when << ", row " << r;
            ASSERT_EQ(rect.height(), int(view->rowHeightAt(r))) << when << ", row " << r;
            EXPECT_EQ(rect.width(), shown.width());
            if (!rect.intersects(shown))
                continue;
            ++seen;
            const QPoint middle(rect.center().x(),
                                std::clamp(rect.center().y(), 0, shown.bottom()));
            EXPECT_EQ(list->indexAt(middle).row(), r) << when;
        }
        EXPECT_GT(seen, 0) << when;
        EXPECT_FALSE(list->indexAt(QPoint(10, int(y) - bar->value() + 5)).isValid()) << when;
    };
    placed("shown");
    const int measured = list->measuredRows();
    const int painted = list->paintedRows();

    // A new day on top, an entry in the middle of a day, one entry deleted.
    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"a new day on top",
         [&] { addEntry(LocalDateTime(2026, 3, 10, 7, 0), QStringLiteral("new day")); }},
        {"an entry within a day",
         [&] { addEntry(LocalDateTime(2026, 2, 1, 19, 30), QStringLiteral("within")); }},
        {"an entry deleted",
         [&] { qn::test::waitFor(entries.deleteEntryRows((*s().entries)[40].entry.id)); }},
        {"a day's last entry deleted",
         [&] { qn::test::waitFor(entries.deleteEntryRows(s().entries->front().entry.id)); }},
    };
    for (const auto &[what, change] : changes) {
        const TimelineState before = s();
        change();
        followed(before);
        test::settle([] { return false; }, 30);
        placed(what);
    }
    // Not one row was measured: the rows' heights come from their kinds.
    EXPECT_EQ(list->measuredRows(), measured);
    EXPECT_GT(list->paintedRows(), painted);

    // What a reload keeps: the entries down to the last row on screen, or to the open one.
    const int last = *view->rowAtOffset(bar->value() + list->viewport()->height());
    std::size_t through = 0;
    for (int r = 0; r <= last; ++r)
        through += std::holds_alternative<TimelineEntryRow>(*view->model()->rowAt(r)) ? 1 : 0;
    ASSERT_LT(through + 20, s().entries->size());
    EXPECT_EQ(view->entriesNeeded(), through);
    layout.openEntry((*s().entries)[through + 10].entry.id);
    EXPECT_EQ(view->entriesNeeded(), through + 11);
    layout.openEntry((*s().entries)[0].entry.id);
    EXPECT_EQ(view->entriesNeeded(), through);
    delete view;
}

} // namespace
} // namespace qn
