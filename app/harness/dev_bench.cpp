// The "bench" command: fixed scenarios through the home window, each timing stopped at
// the end of the frame that shows its result.
#define Q_TEST_QPIXMAPCACHE // exposes the pixmap cache's used size
#include <QPixmapCache>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorosignal.h>

#include "app/editor/entry_editor_controller.h"
#include "app/harness/dev_frames.h"
#include "app/harness/dev_harness.h"
#include "app/harness/dev_input.h"
#include "app/harness/dev_metrics.h"
#include "app/home/calendar_controller.h"
#include "app/home/home_layout.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/home/timeline_controller.h"
#include "app/home/timeline_list_view.h"
#include "app/store/journal_database.h"
#include "app/store/journal_queries.h"
#include "app/store/search_index.h"

namespace qn {
namespace {

// Peak resident memory (VmHWM) from /proc; none when it cannot be read.
std::optional<qint64> peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Files in /proc report a size of 0, so the text is read whole rather than in a loop that
    // trusts the size.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("VmHWM:"))
            continue;
        bool ok = false;
        // Skips the 6 characters of the label and takes the first word after the blanks: "VmHWM:
        // 123456 kB" gives 123456, returned as 126418944 bytes. If it is no number, the search
        // goes on and ends with none.
        const qint64 kb = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
        if (ok)
            return kb * 1024;
    }
    return std::nullopt;
}

// The current resident memory. Fails the command instead of putting a zero or negative size among
// the results.
qint64 readResident() {
    const qint64 bytes = residentBytes();
    if (bytes <= 0)
        throw DevCommandError(QStringLiteral("the process's memory cannot be read"));
    return bytes;
}

// Resumes when a state of the controller passes the test, or fails the command.
template <class Container, class Pred>
QCoro::Task<> waitForState(Container *container, Pred pred, int limitMs, const char *what) {
    // A state that already passes returns at once; otherwise the wait would need another change to
    // arrive. Nothing suspends between this test and the start of the wait.
    if (pred(container->state()))
        co_return;
    // Turns the listener's callback into a Qt signal, which can be awaited with a time limit. It
    // is declared before the subscription, so it is destroyed after it; the callback refers to
    // both passed and pred.
    DevSignal passed;
    Subscription listening = container->listen([&](const auto &state) {
        if (pred(state))
            emit passed.fired();
    });
    const auto fired =
        co_await qCoro(&passed, &DevSignal::fired, std::chrono::milliseconds(limitMs));
    // The awaited result is empty when the limit ran out before the signal. The error names what
    // was awaited, such as "no month within 10000 ms".
    if (!fired)
        throw DevCommandError(QStringLiteral("bench: no %1 within %2 ms")
                                  .arg(QString::fromLatin1(what))
                                  .arg(limitMs));
}

// The frames the engine reports while the body runs, and 500 ms after it for the last
// ones to arrive.
template <class Body> QCoro::Task<std::vector<FrameTiming>> collectFrameTimings(Body body) {
    // Shared with the listener, which holds its own reference to the list.
    auto timings = std::make_shared<std::vector<FrameTiming>>();
    FrameClock &clock = FrameClock::instance();
    const int id =
        clock.addTimingsListener([timings](const FrameTiming &t) { timings->push_back(t); });
    // The failure is kept so that the listener is removed on both paths, and is thrown again only
    // afterwards.
    std::exception_ptr failure;
    try {
        co_await body();
        co_await waitMs(500);
    } catch (...) {
        failure = std::current_exception();
    }
    clock.removeTimingsListener(id);
    if (failure)
        std::rethrow_exception(failure);
    co_return *timings;
}

// Asks the window attached to the frame clock for a repaint, so that a frame follows even if the
// change itself would not cause one. Without a window it does nothing.
void askForFrame() {
    if (QWindow *w = FrameClock::instance().window())
        w->requestUpdate();
}

// The scenarios of the bench command, each giving a JSON summary. It holds references only, so it
// must not outlive the command's coroutine, which owns the context and awaits every scenario
// before it ends. The scenarios share one window, so they run one after another.
struct Bench {
    HomeWindow &home;
    HomeScreen &screen;
    const DevHarnessContext &ctx;

    // Waits for the frame after the switch, so that changing the section does not count in the
    // first timing.
    QCoro::Task<> show(HomeSection section) {
        home.showSection(section);
        co_await waitEndOfFrame();
    }

    // Times 2 * count month changes: first count steps back, then as many forward, so the calendar
    // ends on the month it began with. A count of 12 goes a year back and returns, with 24
    // timings.
    QCoro::Task<QJsonObject> month(int count) {
        co_await show(HomeSection::calendar);
        CalendarController &calendar = screen.calendar();
        std::vector<qint64> times;
        for (int k = 0; k < 2 * count; ++k) {
            const int step = k < count ? -1 : 1;
            const QDate shown = calendar.state().month;
            // Taken from the first of the month, as the wait below compares whole dates: from
            // March, a step of -1 gives 1 February.
            const QDate target = QDate(shown.year(), shown.month(), 1).addMonths(step);
            QElapsedTimer stopwatch;
            stopwatch.start();
            calendar.add(CalendarMonthStepped{step});
            // Both parts must be there: the moods of the new month and the contents of the
            // selected day. The month alone could change before its data has loaded.
            co_await waitForState(
                &calendar,
                [target](const CalendarState &s) {
                    return s.moodsMonth == target && s.loadedDay == s.selectedDay;
                },
                10000, "month");
            // The time is read only after the frame ends, so it includes drawing as well as
            // loading.
            co_await waitEndOfFrame();
            times.push_back(stopwatch.elapsed());
        }
        co_return timingSummary(std::move(times));
    }

    // Times the opening of up to count entries, never more than the timeline has loaded.
    QCoro::Task<QJsonObject> open(int count) {
        co_await show(HomeSection::timeline);
        // The indices below refer to the list held here, even if the timeline's state gets another
        // one meanwhile.
        const auto entries = screen.timeline().state().entries;
        const auto n = static_cast<int>(entries->size());
        if (n == 0)
            co_return DevObject{{"n", 0}};
        EntryEditorController &editor = screen.editor();
        std::vector<qint64> times;
        for (int j = 0; j < count && j < n; ++j) {
            // Steps of 7 mix near and far entries instead of going down the list: with 20 entries
            // the indices run 0, 7, 14, 1, 8.
            const std::int64_t id = (*entries)[static_cast<std::size_t>((j * 7) % n)].entry.id;
            // Opening the entry that is already open would give nothing to time, so it is skipped;
            // there may be fewer timings than count.
            if (home.layout().openEntryId() == id)
                continue;
            QElapsedTimer stopwatch;
            stopwatch.start();
            home.layout().openEntry(id);
            co_await waitForState(
                &editor,
                [id](const EntryEditorState &s) {
                    return s.entryId == id && s.status == EntryEditorStatus::ready;
                },
                10000, "open entry");
            co_await waitEndOfFrame();
            times.push_back(stopwatch.elapsed());
        }
        co_return timingSummary(std::move(times));
    }

    // Each query of the list once, none of them searched before in this run: the time
    // to its first rows drawn, and to its count. q holds the queries split by "|".
    QCoro::Task<QJsonObject> search(QString q) {
        co_await show(HomeSection::timeline);
        TimelineController &timeline = screen.timeline();
        std::vector<qint64> times, counted;
        qint64 found = 0, words = 0;
        for (const QString &query : q.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            // The list shown before the query, to tell a new result from the old one.
            const auto noted = timeline.state().entries;
            QElapsedTimer stopwatch;
            stopwatch.start();
            timeline.add(TimelineQueryChanged{query});
            // The filter's text alone is not enough, since the old list could still be in the
            // state. Either the list is another one than noted or the day index is current, which
            // also covers a search that leaves the same list in place.
            co_await waitForState(
                &timeline,
                [&](const TimelineState &s) {
                    return s.filter.text == query && s.status == TimelineListStatus::ready &&
                           (s.entries != noted || s.dayIndexCurrent);
                },
                20000, "search result");
            co_await waitEndOfFrame();
            times.push_back(stopwatch.elapsed());
            // The same stopwatch runs on, so each counted time includes the time to the first
            // rows.
            co_await waitForState(
                &timeline, [&](const TimelineState &s) { return s.dayIndexCurrent; }, 20000,
                "search count");
            counted.push_back(stopwatch.elapsed());
            // found adds up the totals of all queries, while words keeps only the largest number
            // of words in one query.
            found += timeline.state().dayIndex.total;
            words = std::max<qint64>(words, searchWords(query).size());
            // Each query starts from the cleared list. This wait is outside both timings.
            timeline.add(TimelineSearchCleared{false});
            co_await waitForState(
                &timeline,
                [&](const TimelineState &s) {
                    return s.filter.text.isEmpty() && s.dayIndexCurrent;
                },
                20000, "cleared search");
        }
        DevObject result(timingSummary(std::move(times)));
        result.insert("counted", timingSummary(std::move(counted)));
        result.insert("words", words);
        result.insert("found", found);
        co_return result;
    }

    // Scrolls the timeline from the top in moves of step, until there is no more to load or frames
    // moves are made, and reports the frames drawn meanwhile.
    QCoro::Task<QJsonObject> scroll(double step, qint64 frames) {
        co_await show(HomeSection::timeline);
        TimelineListView *view = screen.timelineView();
        // The list may be destroyed during a wait; the guarded pointer then becomes null and ends
        // the loop.
        QPointer<QScrollBar> bar =
            view && view->list() ? view->list()->verticalScrollBar() : nullptr;
        if (!bar)
            co_return DevObject{{"error", QStringLiteral("sem a lista")}};
        TimelineController &timeline = screen.timeline();
        bar->setValue(0);
        qint64 moves = 0;
        QElapsedTimer stopwatch;
        stopwatch.start();
        // moves and the timeline go in as pointers. Both outlive the body, because this coroutine
        // waits here until it has finished.
        const std::vector<FrameTiming> timings =
            co_await collectFrameTimings([bar, step, frames, &moves, &timeline]() -> QCoro::Task<> {
                return [](auto bar, auto step, auto frames, auto *moves,
                          auto *timeline) -> QCoro::Task<> {
                    double offset = 0;
                    while (*moves < frames && bar) {
                        const bool atEnd = bar->value() >= bar->maximum() - 1;
                        // At the end with more pages to come the loop goes on: the bar stays at
                        // its maximum until the next page makes the list longer. Those turns count
                        // as moves too, so the frames limit also ends a wait for a page that does
                        // not come.
                        if (atEnd && !timeline->state().hasMore)
                            break;
                        // Starts from the bar's real value, as the range can change while pages
                        // load, and stays within it: at 950 of 1000, a step of 120 goes to 1000.
                        offset =
                            std::clamp(double(bar->value()) + step, 0.0, double(bar->maximum()));
                        bar->setValue(static_cast<int>(std::lround(offset)));
                        ++*moves;
                        askForFrame();
                        // At the end the next page is loading.
                        co_await waitMs(atEnd ? 30 : 8);
                    }
                }(bar, step, frames, &moves, &timeline);
            });
        DevObject result(frameTimingReport(timings));
        result.insert("moves", moves);
        // Includes the 500 ms that collectFrameTimings waits after the last move.
        result.insert("ms", static_cast<qint64>(stopwatch.elapsed()));
        result.insert("loaded", static_cast<qint64>(timeline.state().entries->size()));
        // Says that no further page is left to load, not that the bar stands at the bottom.
        result.insert("reachedEnd", !timeline.state().hasMore);
        co_return result;
    }

    // Types chars characters at the end of a long entry and reports the frames, the saves and the
    // length before and after. It edits a real entry of the open journal and does not take the
    // text out again.
    QCoro::Task<QJsonObject> type(qint64 chars, qint64 min) {
        co_await show(HomeSection::timeline);
        // The longest text of at least min characters; among equals the first in the
        // timeline's order.
        const QString sql =
            QStringLiteral("SELECT id FROM entry_model WHERE length(content) >= %1 ORDER BY "
                           "length(content) DESC, entry_at DESC, id DESC LIMIT 1")
                .arg(min);
        const std::optional<std::int64_t> chosen =
            co_await ctx.database->run([sql](db::Connection &c) -> std::optional<std::int64_t> {
                const auto row = c.queryOne(sql);
                return row ? std::optional<std::int64_t>(row->integer(QStringLiteral("id")))
                           : std::nullopt;
            });
        // With no entry of at least min characters the reply carries an error text for this
        // scenario and the command goes on.
        if (!chosen)
            co_return DevObject{
                {"error", QStringLiteral("nenhuma entrada com %1 caracteres").arg(min)}};
        const std::int64_t id = *chosen;
        EntryEditorController &editor = screen.editor();
        home.layout().openEntry(id);
        co_await waitForState(
            &editor,
            [id](const EntryEditorState &s) {
                return s.entryId == id && s.status == EntryEditorStatus::ready;
            },
            10000, "open entry");
        // Ready is a state of the controller; the frames give the window time to show the field
        // that is searched for next.
        co_await waitFrames(3);
        QWidget *content = findElementByKey(&home, QStringLiteral("editor-content"));
        // Only fields that can be edited count, of either text widget class; the first one found
        // gets the typing.
        const auto fields = findElements(content, [](QWidget *w) {
            if (auto *p = qobject_cast<QPlainTextEdit *>(w))
                return !p->isReadOnly();
            if (auto *t = qobject_cast<QTextEdit *>(w))
                return !t->isReadOnly();
            return false;
        });
        if (fields.empty())
            co_return DevObject{{"error", QStringLiteral("sem o campo do texto")}};
        // Typing takes many waits, in which the field may be destroyed; the guarded pointer then
        // ends the loop and textLength gives 0.
        QPointer<QWidget> field = fields.front();
        field->setFocus(Qt::OtherFocusReason);
        co_await waitFrames(3);

        int saves = 0;
        // Counts the states that arrive with the status saved, from after the entry has opened.
        // Two states in a row with that status count twice.
        Subscription counting = editor.listen([&saves](const EntryEditorState &s) {
            if (s.save == EditorSaveStatus::saved)
                ++saves;
        });
        // characterCount includes the paragraph end that closes every document, so an empty one
        // has 1 and gives 0 here.
        const auto textLength = [&field]() -> qint64 {
            if (auto *p = qobject_cast<QPlainTextEdit *>(field.data()))
                return p->document()->characterCount() - 1;
            if (auto *t = qobject_cast<QTextEdit *>(field.data()))
                return t->document()->characterCount() - 1;
            return 0;
        };
        const qint64 lengthBefore = textLength();
        QElapsedTimer stopwatch;
        stopwatch.start();
        const std::vector<FrameTiming> timings =
            co_await collectFrameTimings([field, chars]() -> QCoro::Task<> {
                return [](auto field, auto chars) -> QCoro::Task<> {
                    for (qint64 j = 0; j < chars && field; ++j) {
                        // Every 40th character is a space, so the text gets words of 39 letters:
                        // 300 characters have 7 spaces.
                        const QString typed =
                            j % 40 == 39 ? QStringLiteral(" ") : QStringLiteral("a");
                        // As the keyboard does it: at the end, through the field's cursor.
                        if (auto *p = qobject_cast<QPlainTextEdit *>(field.data())) {
                            // textCursor returns a copy. Inserting through it changes the document
                            // at once, but the field's own cursor moves to the end only when the
                            // copy is set back.
                            QTextCursor cursor = p->textCursor();
                            cursor.movePosition(QTextCursor::End);
                            cursor.insertText(typed);
                            p->setTextCursor(cursor);
                        } else if (auto *t = qobject_cast<QTextEdit *>(field.data())) {
                            QTextCursor cursor = t->textCursor();
                            cursor.movePosition(QTextCursor::End);
                            cursor.insertText(typed);
                            t->setTextCursor(cursor);
                        }
                        askForFrame();
                        // A longer pause after every 50th character: 300 characters take 294 waits
                        // of 80 ms and 6 of 700 ms, about 28 seconds in all.
                        co_await waitMs(j % 50 == 49 ? 700 : 80);
                    }
                    // Leaves time for a save after the last character; it still falls within the
                    // count of saves and the frame timings.
                    co_await waitMs(900);
                }(field, chars);
            });
        DevObject result(frameTimingReport(timings));
        // The number asked for. The difference between the two lengths shows how many characters
        // really arrived.
        result.insert("chars", chars);
        result.insert("lengthBefore", lengthBefore);
        result.insert("lengthAfter", textLength());
        result.insert("saves", saves);
        result.insert("ms", static_cast<qint64>(stopwatch.elapsed()));
        co_return result;
    }
};

} // namespace

void registerBenchCommand(DevExtensions &ext, const DevHarnessContext &ctx) {
    // The search index's build as the journal's worker sees it; hold=true|false holds or
    // lets go the worker's idle work (the build's slices) first.
    ext.registerCommand("searchIndex", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            if (!ctx.database)
                co_return DevReply::error(QStringLiteral("searchIndex needs the journal"));
            // Takes effect before the report is read. Any text other than "true" lets the work go;
            // without the argument nothing changes.
            if (const auto hold = args.text("hold"))
                ctx.database->holdIdleWork(*hold == QLatin1String("true"));
            // The index is read where the connection lives, and only the finished JSON object
            // comes back.
            const QJsonObject report = co_await ctx.database->run([](db::Connection &c) {
                const SearchIndex *index = SearchIndex::of(c);
                if (!index)
                    return QJsonObject{{"state", QStringLiteral("none")}};
                // The lowest 64-bit value stands for no position yet and is reported as null, so
                // that it is not taken for a real one.
                const std::int64_t through = index->builtThrough();
                return QJsonObject{
                    // Ready with idle work: changes, merges or a restart still to come.
                    {"state", index->isReady()
                                  ? (index->hasIdleWork() ? QStringLiteral("catchingUp")
                                                          : QStringLiteral("ready"))
                              : index->hasIdleWork() ? QStringLiteral("building")
                                                     : QStringLiteral("none")},
                    {"builds", index->builds()},
                    {"builtThrough",
                     through == INT64_MIN ? QJsonValue() : QJsonValue(qint64(through))},
                    {"recounting", index->recounting()},
                    {"answers", index->answers()}};
            });
            co_return DevReply::json(report);
        }(ctx, std::move(args));
    });

    ext.registerCommand("bench", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            HomeWindow *home = findHomeWindow(ctx);
            auto *screen = home ? qobject_cast<HomeScreen *>(home->screen()) : nullptr;
            if (!screen)
                co_return DevReply::error(QStringLiteral("bench needs the home window"));
            // The clock must follow this window before the first scenario starts, since all of
            // them wait for frames or collect their timings.
            if (QWidget *root = ctx.rootWindow ? ctx.rootWindow() : nullptr)
                FrameClock::instance().attach(root->windowHandle());
            const QString what = args.text("what", QStringLiteral("all"));
            // "all" leaves out type, which changes an entry's text and has to be asked for by
            // name. A name that matches no scenario runs none, and the reply then has only the
            // memory and cache values.
            const auto runs = [&what](const char *scenario) {
                return what == QLatin1String(scenario) ||
                       (what == QLatin1String("all") && qstrcmp(scenario, "type") != 0);
            };
            Bench bench{*home, *screen, ctx};
            DevObject reply;
            reply.insert("rssBytes", readResident());
            if (runs("month"))
                reply.insert("month", co_await bench.month(int(args.number("count").value_or(12))));
            if (runs("open"))
                reply.insert("open", co_await bench.open(int(args.number("count").value_or(20))));
            if (runs("search"))
                reply.insert(
                    "search",
                    co_await bench.search(args.text(
                        "q",
                        QStringLiteral("chuva|jardim mar|silêncio|bicicleta cidade|quixotesco"))));
            if (runs("scroll")) {
                bool ok = false;
                double step = args.text("step", QString()).toDouble(&ok);
                if (!ok || !std::isfinite(step))
                    step = 120;
                reply.insert("scroll",
                             co_await bench.scroll(step, args.number("frames").value_or(20000)));
            }
            if (runs("type"))
                reply.insert("type", co_await bench.type(args.number("chars").value_or(300),
                                                         args.number("min").value_or(20000)));
            reply.insert("rssBytesAfter", readResident());
            // The peak covers the whole life of the process, so memory used before the command
            // counts too. If it cannot be read the command fails, although the scenarios have
            // already run.
            const auto peak = peakResidentBytes();
            if (!peak)
                throw DevCommandError(QStringLiteral("the process's peak memory cannot be read"));
            reply.insert("maxRssBytes", *peak);
            // totalUsed counts in units of 1024 bytes.
            reply.insert("imageCacheBytes", static_cast<qint64>(QPixmapCache::totalUsed()) * 1024);
            if (ctx.metrics) {
                // A copy of the reply as it stands, so each result so far is recorded under its
                // own key.
                const QJsonObject values = reply.object();
                for (const QString &key : reply.keys()) {
                    const QJsonValue value = values.value(key);
                    ctx.metrics->recordMetric(
                        key,
                        value.isObject() ? QJsonValue(withoutKeyOrder(value.toObject())) : value);
                }
                // Looked up among the metrics after the results are recorded, so it appears in the
                // reply without being recorded a second time. It is null when that metric is not
                // there, and the key is absent when there are no metrics at all.
                QJsonValue firstPage(QJsonValue::Null);
                for (const auto &[name, value] : ctx.metrics->values())
                    if (name == QLatin1String("openToFirstPageMs"))
                        firstPage = value;
                reply.insert("openToFirstPageMs", firstPage);
            }
            co_return DevReply::json(reply.object());
        }(ctx, std::move(args));
    });
}

} // namespace qn
