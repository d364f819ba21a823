/*
 * Builds a real entry editor on the test journal and replaces what tests must control: timers, the
 * wall clock, the lookup of device names and the deletion of photo files. Tests send events
 * through the open and type helpers, change rows behind the editor's back with the "elsewhere"
 * helpers, and call settle() before they look at the outcome. The editor holds plain pointers into
 * the fixture, so it is closed and destroyed before the members it uses.
 */
#pragma once

#include <QDir>
#include <map>

#include "app/editor/editor_timers.h"
#include "app/editor/entry_editor_controller.h"
#include "app/platform/platform_services.h"
#include "app/store/entry_use_cases.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"
#include "tests/store/journal_fixture.h"

namespace qn::test {

// Time that moves only when a test says so.
class ManualTimers final : public EditorTimers {
public:
    // The returned handle owns the timer: destroying it cancels. Ids are never reused, so a handle
    // whose timer has already fired can't remove a newer one.
    std::unique_ptr<EditorTimer> singleShot(int ms, std::function<void()> fire) override {
        const int id = m_nextId++;
        m_due[id] = {m_now + ms, std::move(fire)};
        return std::make_unique<Handle>(this, id);
    }
    std::int64_t elapsedMs() const override { return m_now; }

    // Moves time on, firing each timer that falls due on the way, in order.
    void advance(std::int64_t ms) {
        const std::int64_t until = m_now + ms;
        for (;;) {
            // Looks for the earliest timer due by the target time. The strict comparison over
            // ascending ids lets timers due at the same moment fire in the order they were armed.
            auto next = m_due.end();
            for (auto it = m_due.begin(); it != m_due.end(); ++it)
                if (it->second.at <= until &&
                    (next == m_due.end() || it->second.at < next->second.at))
                    next = it;
            if (next == m_due.end())
                break;
            // The clock stands at the timer's own due time while it fires. With advance(1000), a
            // 600 ms timer that arms another 600 ms sets it for 1200, so that one stays armed.
            m_now = next->second.at;
            // Moved out and erased before the call, because the callback may destroy its own
            // handle or arm new timers, and both change the map.
            std::function<void()> fire = std::move(next->second.fire);
            m_due.erase(next);
            fire();
        }
        m_now = until;
    }
    int armed() const { return int(m_due.size()); }

private:
    struct Due {
        std::int64_t at;
        std::function<void()> fire;
    };
    struct Handle final : EditorTimer {
        Handle(ManualTimers *owner, int id)
            : owner(owner)
            , id(id) {}
        // Erasing an id that has fired does nothing. The owner is a plain pointer, so the timers
        // must outlive their handles.
        ~Handle() override { owner->m_due.erase(id); }
        ManualTimers *owner;
        int id;
    };
    std::map<int, Due> m_due;
    std::int64_t m_now = 0;
    int m_nextId = 1;
};

class FixedClock final : public Clock {
public:
    QDateTime now() const override { return value; }
    // The 535 ms let a test see whether milliseconds are dropped.
    QDateTime value = QDateTime(QDate(2025, 3, 14), QTime(15, 9, 26, 535), Qt::LocalTime);
};

// Names every stamp after one device, or never answers while held.
class ScriptedDeviceNames final : public DeviceNameLookup {
public:
    QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString> stamp) override {
        lastStamp = stamp;
        ++calls;
        if (hold) {
            // Nothing completes this completer; held keeps it alive while the caller waits on it.
            auto never = makeCompleter<bool>();
            held.push_back(never);
            co_await *never;
        }
        co_return name;
    }
    std::optional<QString> name = QStringLiteral("Phone");
    bool hold = false;
    std::vector<CompleterPtr<bool>> held;
    std::optional<QString> lastStamp;
    int calls = 0;
};

struct EditorFixture : JournalFixture {
    RecordedReplanRequests replans;
    FixedClock wallClock;
    ManualTimers timers;
    ScriptedDeviceNames deviceNames;
    StoreClock storeClock = [this] { return now; };
    std::unique_ptr<EntryEditorController> editor;
    std::vector<EntryEditorState> published;
    Subscription listening;
    QStringList logLines;

    EditorFixture() {
        // Set before the editor is built, so lines logged during its construction are kept as
        // well.
        setLogSink([this](const QString &line) { logLines << line; });
        editor = std::make_unique<EntryEditorController>(services());
        listening = editor->listen([this](const EntryEditorState &s) { published.push_back(s); });
    }
    // Closing may still write, so it comes first, while everything is alive. The editor is reset
    // by hand because photoFiles is declared after it and would otherwise be destroyed earlier.
    // The log sink goes last, as it points into this fixture.
    ~EditorFixture() override {
        if (editor && !editor->isEditorClosed())
            qn::test::waitFor(editor->closeEditor());
        listening.cancel();
        editor.reset();
        setLogSink({});
    }

    EntryEditorParts services() {
        EntryEditorParts s;
        s.clock = &wallClock;
        s.watchEntry = std::make_unique<WatchEntry>(entries);
        s.saveEntry = std::make_unique<SaveEntry>(runner, replans, storeClock);
        s.updateEntryMeta =
            std::make_unique<UpdateEntryMeta>(entries, tags, runner, replans, storeClock);
        s.discardEmptyEntry = std::make_unique<DiscardEmptyEntry>(runner, replans);
        s.deleteEntry = std::make_unique<DeleteEntry>(entries, photoFiles, replans);
        s.listTags = std::make_unique<ListTags>(tags);
        s.listPrompts = std::make_unique<ListPrompts>(prompts);
        s.photosFolder = [this] { return dir.filePath(QStringLiteral("photos")); };
        s.deviceNames = &deviceNames;
        s.timers = &timers;
        return s;
    }

    struct NoFiles final : PhotoFileDeleter {
        void deletePhotoFile(const QString &) override {}
    } photoFiles;

    const EntryEditorState &st() const { return editor->state(); }

    // Sends an open request and waits until the editor has handled it.
    std::int64_t serial = 0;
    void open(std::optional<std::int64_t> id, bool newEntry = false) {
        OpenEntryRequested request;
        request.entryId = id;
        request.wantsNewEntry = newEntry;
        // Raised before use, so afterwards serial equals the number of the latest request and can
        // be compared with the state's requestSerial.
        request.requestSerial = ++serial;
        editor->add(request);
        settle();
    }
    void openEntry(std::int64_t id) { open(id); }
    void openNew() { open(std::nullopt, true); }
    void openNothing() { open(std::nullopt); }

    // Replaces title and content together and doesn't settle, so a test can look at the state
    // before any save runs.
    void type(const QString &title, const QString &content) {
        editor->add(EditorTextChanged{title, content});
    }

    // Runs until the database worker and the editor's queue are both idle and stay so:
    // a watch's re-read runs on the worker after a write, and its adoption is queued when
    // it lands, however long a loaded machine takes over either. A read queued behind the
    // others is the barrier; three calm rounds in a row cover a watch that reads again.
    void settle() {
        int calmRounds = 0;
        std::size_t seen = published.size();
        // The limit turns an editor that keeps publishing into a failed test instead of an endless
        // loop.
        for (int round = 0; calmRounds < 3; ++round) {
            ASSERT_LT(round, 200) << "the editor never came to rest";
            qn::test::waitFor(db.run([](db::Connection &) { return 0; }));
            ASSERT_TRUE(qn::test::waitUntil([&] { return editor->queuePending() == 0; }));
            QCoreApplication::processEvents();
            // An empty queue isn't enough: a state published during the round means something was
            // still moving, and the count of calm rounds starts again.
            const bool calm = editor->queuePending() == 0 && published.size() == seen;
            seen = published.size();
            calmRounds = calm ? calmRounds + 1 : 0;
        }
    }

    std::optional<EntryModelData> row(std::int64_t id) {
        return qn::test::waitFor(entries.findEntryRowById(id));
    }

    // Another device's write, as sync lands it: the row changes under the open editor.
    void writeElsewhere(std::int64_t id, const QString &title, const QString &content) {
        // Goes straight to the journal and not through the editor, which learns of the change only
        // by watching the row.
        qn::test::waitFor(runner.runInTransaction([id, title, content, t = now](JournalTx &tx) {
            JournalDao::updateEntryText(tx, id, title, content, t.addSecs(60));
        }));
    }
    void moodElsewhere(std::int64_t id, QnMood mood) {
        qn::test::waitFor(runner.runInTransaction([id, mood](JournalTx &tx) {
            // Only the mood is set in the update, so the text stays as it was.
            EntryModelCompanion update;
            update.mood = std::optional<std::int64_t>(moodStoredValue(mood));
            JournalDao::updateEntryRow(tx, id, update);
        }));
    }
    void deleteElsewhere(std::int64_t id) {
        qn::test::waitFor(
            runner.runInTransaction([id](JournalTx &tx) { JournalDao::deleteEntryRows(tx, id); }));
    }
};

} // namespace qn::test
