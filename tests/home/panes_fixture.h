#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "app/home/calendar_controller.h"
#include "app/home/controller_support.h"
#include "app/home/sidebar_tags_controller.h"
#include "app/home/timeline_controller.h"
#include "app/store/entry_use_cases.h"
#include "app/store/photo_file_deleter.h"
#include "app/store/replan_requester.h"
#include "app/store/tag_use_cases.h"
#include "tests/store/journal_fixture.h"

namespace qn::test {

// A real journal with the panes' services over it; a test may hold time still, make
// a read fail or make it wait.
struct PanesJournal : JournalFixture {
    RecordedReplanRequests replans;
    QDateTime clockNow = QDateTime(QDate(2026, 3, 10), QTime(15, 0));
    // Fails the list's reads: its pages and the reads of changed entries.
    bool failPages = false;
    // Tells every change as one that names no entries (as a restore's does): the list is
    // read anew instead of the changed entries put in place.
    bool changesNameNoEntries = false;
    bool failTags = false;
    bool failMoods = false;
    // Runs before every page read returns; a test may delay a read by filter text.
    std::function<QCoro::Task<>(const EntryPageRequest &)> beforePage;
    // Runs before every day index read on the list's lane returns.
    std::function<QCoro::Task<>(EntryFilter)> beforeDayIndex;
    int tagListReads = 0; // the sidebar's
    int timelineTagReads = 0;
    int pageReads = 0;
    // The times the list told the store a page was coming, and how many page reads had
    // been asked for at the last of them.
    int pagesExpected = 0;
    int pageReadsWhenExpected = -1;
    // The page reads that answered or failed; with pageReads, whether any is in flight.
    int pageAnswers = 0;
    // The same for the day index reads.
    int dayIndexReads = 0;
    int dayIndexAnswers = 0;
    // The list's page and day-index reads that ran on the database worker, not dropped
    // for a newer one.
    std::atomic<int> pagesRun = 0;
    std::atomic<int> dayIndexesRun = 0;

    std::int64_t addEntry(LocalDateTime at, const QString &title = QStringLiteral("entry"),
                          std::optional<QnMood> mood = std::nullopt,
                          QSet<std::int64_t> tagIds = {}) {
        EntryDraft d;
        d.entryAt = at;
        d.title = title;
        d.content = QStringLiteral("some words");
        d.mood = mood;
        d.tagIds = tagIds;
        return qn::test::waitFor(entries.insertEntry(d, now));
    }
    std::int64_t addTag(const QString &name) {
        return qn::test::waitFor(tags.insertTag(name, now)).id;
    }

    std::function<Subscription(std::function<void()>)> watch() {
        auto watching = std::make_shared<WatchJournalChanges>(entries);
        return [watching](std::function<void()> onChange) {
            auto *context = new QObject();
            watching->subscribe(context, [onChange](const QSet<QString> &) { onChange(); });
            return Subscription([context] { delete context; });
        };
    }

    // The reads the registry gives, counted where they run.
    TimelineParts timelineServices() {
        TimelineParts s;
        s.now = [this] { return clockNow; };
        auto watching = std::make_shared<WatchJournalChanges>(entries);
        s.watchJournalChanges = [this, watching](std::function<void(const JournalChange &)> on) {
            auto *context = new QObject();
            watching->subscribeChanges(context, [this, on](const JournalChange &change) {
                JournalChange told = change;
                if (changesNameNoEntries)
                    told.entryIds.reset();
                on(told);
            });
            return Subscription([context] { delete context; });
        };
        s.expectPage = [this] {
            ++pagesExpected;
            pageReadsWhenExpected = pageReads;
            entries.expectPage();
        };
        s.loadEntriesPage = [this](EntryPageRequest request,
                                   ReadLane lane) -> QCoro::Task<EntryPage> {
            return
                [](auto *self, EntryPageRequest request, ReadLane lane) -> QCoro::Task<EntryPage> {
                    ++self->pageReads;
                    struct Answered {
                        int *answers;
                        ~Answered() { ++*answers; }
                    } answered{&self->pageAnswers};
                    if (self->failPages)
                        throw std::runtime_error("page read failed");
                    auto work = [self, request](db::Connection &c) {
                        ++self->pagesRun;
                        return queries::loadEntriesPage(c, request);
                    };
                    EntryPage page = co_await self->db.run(std::move(work), lane);
                    if (self->beforePage)
                        co_await self->beforePage(request);
                    co_return page;
                }(this, std::move(request), std::move(lane));
        };
        s.loadDayIndex = [this](EntryFilter filter, ReadLane lane) -> QCoro::Task<DayIndex> {
            return [](auto *self, EntryFilter filter, ReadLane lane) -> QCoro::Task<DayIndex> {
                ++self->dayIndexReads;
                struct Answered {
                    int *answers;
                    ~Answered() { ++*answers; }
                } answered{&self->dayIndexAnswers};
                auto work = [self, filter](db::Connection &c) {
                    ++self->dayIndexesRun;
                    return queries::loadDayIndex(c, filter);
                };
                DayIndex index = co_await self->db.run(std::move(work), lane);
                if (self->beforeDayIndex)
                    co_await self->beforeDayIndex(filter);
                co_return index;
            }(this, std::move(filter), std::move(lane));
        };
        s.loadEntryChanges = [this](EntryChangesRequest request,
                                    ReadLane lane) -> QCoro::Task<EntryChanges> {
            return [](auto *self, EntryChangesRequest request,
                      ReadLane lane) -> QCoro::Task<EntryChanges> {
                if (self->failPages)
                    throw std::runtime_error("changes read failed");
                co_return co_await self->entries.loadEntryChanges(request, std::move(lane));
            }(this, std::move(request), std::move(lane));
        };
        s.listTags = [this]() -> QCoro::Task<std::vector<Tag>> {
            return [](auto *self) -> QCoro::Task<std::vector<Tag>> {
                ++self->timelineTagReads;
                if (self->failTags)
                    throw std::runtime_error("tags failed");
                co_return co_await self->tags.listTags();
            }(this);
        };
        return s;
    }

    CalendarParts calendarServices() {
        CalendarParts s;
        s.now = [this] { return clockNow; };
        s.watchJournalChanges =
            journalChangeWatchOf(std::make_shared<WatchJournalChanges>(entries));
        s.monthMoods = [this](QString first, QString last)
            -> QCoro::Task<std::map<QString, std::vector<std::optional<QnMood>>>> {
            return [](auto *self, QString first, QString last)
                       -> QCoro::Task<std::map<QString, std::vector<std::optional<QnMood>>>> {
                if (self->failMoods)
                    throw std::runtime_error("moods failed");
                co_return co_await self->entries.monthMoods(first, last);
            }(this, std::move(first), std::move(last));
        };
        s.entriesOfDay = [this](QString key, std::vector<std::int64_t> detailsKnown)
            -> QCoro::Task<std::vector<EntryWithDetails>> {
            return entries.entriesOfDay(key, std::move(detailsKnown));
        };
        return s;
    }

    SidebarTagsParts sidebarServices() {
        SidebarTagsParts s;
        s.watchJournal = tagTablesWatchOf(std::make_shared<WatchJournalChanges>(entries));
        auto list = std::make_shared<ListTags>(tags);
        s.listTags = [this, list]() -> QCoro::Task<TagList> {
            return [](auto *self, auto list) -> QCoro::Task<TagList> {
                ++self->tagListReads;
                if (self->failTags)
                    throw std::runtime_error("tags failed");
                co_return co_await list->listTagsWithCounts({true});
            }(this, list);
        };
        auto save = std::make_shared<SaveTag>(tags, replans, [this] { return now; });
        s.saveTag = [save](SaveTagRequest r) -> QCoro::Task<SaveTagResult> {
            return save->saveTag(r);
        };
        auto remove = std::make_shared<DeleteTag>(tags, replans);
        s.deleteTag = [remove](std::int64_t id) -> QCoro::Task<bool> {
            return remove->deleteTag(id);
        };
        return s;
    }
};

// Spins the event loop until the predicate holds, at most the time-out.
inline bool settle(const std::function<bool()> &done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace qn::test
