#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

#include "app/store/journal_change.h"
#include "app/store/journal_schema.h"
#include "app/store/sqlite_connection.h"

namespace qn {

QN_ERROR_TYPE(DataFolderError, Error);
// The journal path names something other than a regular file (a device, a pipe, a folder).
QN_ERROR_TYPE(JournalFileError, Error);
// Work handed to a database that is closing: it never runs.
QN_ERROR_TYPE(DatabaseClosedError, Error);
// A read that a newer read on the same lane replaced before it finished.
QN_ERROR_TYPE(ReadReplacedError, Error);

// Creates the folder (with missing parents) as the user's alone, 0700, tightening one
// that is there, and returns it; throws DataFolderError.
QString ensureDataFolder(const QString &folder);

inline constexpr const char *kJournalFileName = "quillnest.sqlite";

class JournalDatabase;

// The journal as it stood at one moment, on a connection of its own: for a walk through
// the whole journal that must see one state (the backup's export) while the program goes
// on writing. While any is open the journal keeps a write-ahead log, so writers never
// wait for it; once the last one ends the journal goes back to its rollback journal.
class JournalSnapshot {
public:
    ~JournalSnapshot();
    JournalSnapshot(const JournalSnapshot &) = delete;
    JournalSnapshot &operator=(const JournalSnapshot &) = delete;

    // fn(db::Connection&) runs on a thread of the pool, one read at a time; it only reads.
    template <class F> auto read(F fn) -> QCoro::Task<std::invoke_result_t<F, db::Connection &>>;

private:
    friend class JournalDatabase;
    JournalSnapshot(JournalDatabase *database, std::unique_ptr<db::Connection> connection);
    QCoro::Task<> run(std::function<void(db::Connection &)> work);
    struct State;
    std::shared_ptr<State> m_state;
};

namespace detail {
class JournalWorker;

// One unit of queued work; the worker fills in its outcome.
struct QueuedJob {
    bool inTransaction = false;
    std::function<void(db::Connection &)> work;
    std::function<void(std::exception_ptr)> done; // on the owner's thread
    std::shared_ptr<const char> lane;
    bool lowPriority = false;
    bool replaced = false;
    std::exception_ptr error;
    QSet<QString> changed;
    std::optional<std::vector<std::int64_t>> changedEntries;
};
} // namespace detail

// A low-priority read waits while any other work is queued: what only counts (the whole
// day index, the footer's totals) never stands before what a screen shows. One that is
// running gives way when other work comes and runs again from its start afterwards, so
// it must be a plain read that can be run again.
enum class ReadPriority { normal, low };

// Reads that stand for one another, such as the timeline's search as the user types: a
// newer read on a lane replaces every older one that has not finished. A replaced read
// that is still queued never runs; one that is running has its statement interrupted.
// Both end with ReadReplacedError, so the newest read never waits behind a stale one.
class ReadLane {
public:
    explicit ReadLane(ReadPriority priority = ReadPriority::normal)
        : m_id(std::make_shared<const char>())
        , m_priority(priority) {}

    ReadPriority priority() const { return m_priority; }

private:
    friend class JournalDatabase;
    std::shared_ptr<const char> m_id; // identity only; queued reads keep it alive
    ReadPriority m_priority = ReadPriority::normal;
};

// The journal's one SQLite connection, owned by one worker thread. The file is opened,
// and created or upgraded, by the first statement. Work is queued in order: a
// transaction runs to its end before any other statement, so nothing ever runs inside
// another task's transaction; a low-priority read alone is taken after work queued later
// (it writes nothing, so it still sees every commit before it). Results and failures
// come back on the owner's thread.
// Destroying the database runs what is queued and resumes every waiting task; work
// handed to it after that ends with DatabaseClosedError.
class JournalDatabase : public QObject {
    Q_OBJECT
public:
    explicit JournalDatabase(const QString &dataFolder, QObject *parent = nullptr);
    ~JournalDatabase() override;

    // What destruction does, while the tasks waiting on the database and the objects
    // they belong to still live: quitting closes it before any service goes.
    void close();
    bool isClosed() const { return m_closing; }

    QString dataFolder() const { return m_dataFolder; }
    QString filePath() const;

    // fn(db::Connection&) runs on the worker outside a transaction: it may read or write,
    // and each statement commits on its own. Writes that belong together use transaction.
    template <class F> auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, db::Connection &>> {
        Job<std::invoke_result_t<F, db::Connection &>> job(this, false, std::move(fn));
        co_return co_await job;
    }
    // The same on a lane: a newer read on the lane replaces this one (ReadReplacedError).
    template <class F>
    auto run(F fn, ReadLane lane) -> QCoro::Task<std::invoke_result_t<F, db::Connection &>> {
        Job<std::invoke_result_t<F, db::Connection &>> job(this, false, std::move(fn));
        job.lane = lane.m_id;
        job.lowPriority = lane.m_priority == ReadPriority::low;
        co_return co_await job;
    }
    // A read that waits while other work is queued (ReadPriority::low) or not.
    template <class F>
    auto run(F fn, ReadPriority priority)
        -> QCoro::Task<std::invoke_result_t<F, db::Connection &>> {
        Job<std::invoke_result_t<F, db::Connection &>> job(this, false, std::move(fn));
        job.lowPriority = priority == ReadPriority::low;
        co_return co_await job;
    }
    // fn runs inside BEGIN … COMMIT; a failure rolls everything back and is rethrown here.
    template <class F>
    auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, db::Connection &>> {
        Job<std::invoke_result_t<F, db::Connection &>> job(this, true, std::move(fn));
        co_return co_await job;
    }

    // A reading of the journal as it stands now, that later writes leave as it is
    // (JournalSnapshot). Throws what opening the journal throws.
    QCoro::Task<std::shared_ptr<JournalSnapshot>> openSnapshot();

    // Like read(), but a failure is swallowed: true when fn ran to its end.
    template <class F> QCoro::Task<bool> attempt(F fn) {
        Job<bool> job(this, false, [fn = std::move(fn)](db::Connection &c) {
            try {
                fn(c);
                return true;
            } catch (...) {
                return false;
            }
        });
        job.swallowErrors = true;
        co_return co_await job;
    }

    // For tests: called before each creation or upgrade step, on the worker.
    void setMigrationProbe(MigrationProbe probe);
    // Where rebuildable copies of what the reads keep go (the user's cache folder); none
    // are written without one. Takes effect when the file opens.
    void setCacheFolder(const QString &folder);
    // Idle time does no work of its own (the search index's build) while held: start-up
    // holds it until the window's first full frame, so the first pages never wait on it.
    void holdIdleWork(bool held);
    // A screen that is about to ask for a read (the timeline, in the frame that reaches the
    // end of its rows) says so: the worker wakes now and stays awake for it up to `within`
    // (a few milliseconds at most), so the read does not wait for it to wake. Cheap to
    // repeat; without a read it sleeps again when the time is up.
    void expectRead(std::chrono::microseconds within = std::chrono::microseconds{4000});

signals:
    // The tables written by committed work, published once per finished job.
    void tablesChanged(const QSet<QString> &tables);
    // The same change with the entries it touched, right after tablesChanged.
    void journalChanged(const qn::JournalChange &change);

private:
    friend class JournalSnapshot;
    // Runs on the worker once a snapshot's connection is closed.
    void snapshotEnded();
    std::shared_ptr<int> m_snapshotsOpen = std::make_shared<int>(0); // worker only

    // False once the database is closing: the job was not taken.
    bool submit(std::shared_ptr<detail::QueuedJob> job);
    void deliver();
    // Keeps this thread's event loop from sleeping for a moment after a read is handed over.
    void waitBeforeSleeping();
    std::chrono::steady_clock::time_point m_waitUntil{};
    bool m_waitHooked = false;

    template <class T> struct Job {
        struct State {
            std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
            std::exception_ptr error;
        };
        JournalDatabase *db;
        bool inTransaction;
        std::function<T(db::Connection &)> fn;
        std::shared_ptr<const char> lane;
        bool lowPriority = false;
        std::shared_ptr<State> state = std::make_shared<State>();
        bool swallowErrors = false; // a failure to open reads as false (Job<bool> only)

        Job(JournalDatabase *d, bool tx, std::function<T(db::Connection &)> f)
            : db(d)
            , inTransaction(tx)
            , fn(std::move(f)) {}
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> waiter) {
            auto s = state;
            auto job = std::make_shared<detail::QueuedJob>();
            job->inTransaction = inTransaction;
            job->lane = std::move(lane);
            job->lowPriority = lowPriority;
            job->work = [s, f = std::move(fn)](db::Connection &c) {
                if constexpr (std::is_void_v<T>) {
                    f(c);
                    s->value = true;
                } else {
                    s->value.emplace(f(c));
                }
            };
            job->done = [s, waiter](std::exception_ptr error) {
                s->error = error;
                waiter.resume();
            };
            if (db->submit(std::move(job)))
                return true;
            s->error =
                std::make_exception_ptr(DatabaseClosedError("the journal database is closed"));
            return false; // resume at once, with the error
        }
        T await_resume() {
            if constexpr (std::is_same_v<T, bool>) {
                if (state->error && swallowErrors)
                    return false;
            }
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return std::move(*state->value);
        }
    };

    QString m_dataFolder;
    std::unique_ptr<detail::JournalWorker> m_worker;
    bool m_closing = false;
};

struct JournalSnapshot::State {
    std::mutex lock;
    std::unique_ptr<db::Connection> connection;
    QPointer<JournalDatabase> database;
};

template <class F>
auto JournalSnapshot::read(F fn) -> QCoro::Task<std::invoke_result_t<F, db::Connection &>> {
    using R = std::invoke_result_t<F, db::Connection &>;
    if constexpr (std::is_void_v<R>) {
        co_await run(std::move(fn));
    } else {
        std::optional<R> out;
        co_await run([&out, &fn](db::Connection &c) { out.emplace(fn(c)); });
        co_return std::move(*out);
    }
}

} // namespace qn
