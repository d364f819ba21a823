#include "app/store/journal_database.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

#include "app/store/journal_day_index.h"
#include "app/store/journal_entry_changes.h"
#include "app/store/journal_queries.h"
#include "app/store/search_index.h"
#include "core/private_files.h"
#include "core/worker.h"

namespace qn {

QString ensureDataFolder(const QString &folder) {
    if (folder.isEmpty())
        throw DataFolderError("no data folder");
    QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        throw DataFolderError("the data folder path is not a folder");
    if (!makePrivateFolder(folder))
        throw DataFolderError("the data folder cannot be created");
    return QDir(folder).absolutePath();
}

namespace {

// How long the worker stays awake for more work after a job.
constexpr std::chrono::microseconds kStayAwake{200};
// The longest a screen's word that a read is coming keeps the worker awake: a little more
// than the rest of a frame, between the paint that asks for a page and the page's request.
constexpr std::chrono::microseconds kMostExpected{4000};
// How long the owner's thread, about to sleep with nothing else to do, stays awake for a
// read it handed over: a page is read in well under this, and a thread woken from sleep
// takes tens of microseconds to run again, a fifth of a page's read.
constexpr std::chrono::microseconds kOwnerWaits{1000};

// Page cache for everyday work, and a larger one while an upgrade rewrites the file.
constexpr int kCacheKiB = 32 * 1024;
constexpr int kUpgradeCacheKiB = 128 * 1024;
// Reads go through a memory map of the file instead of a copy per page.
constexpr qint64 kMmapBytes = qint64(1) << 30;

// SQLite would open a device or a pipe as if it were a journal and write its rollback
// file beside it; anything but a regular file (or a link to one) is refused first.
void refuseIfNotRegularFile(const QString &path) {
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw JournalFileError("the journal is not a regular file: " + path.toStdString());
}

// The journal and its companions are the user's alone. SQLite gives a companion it
// creates the journal's own mode; ones left by an older build are tightened too.
void restrictJournalFiles(const QString &path) {
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        restrictToOwner(path + QLatin1String(suffix));
}

// Returns whether the journal is in the mode now: a mode SQLite cannot take (a log on a
// file system without shared memory) leaves the one it had.
bool setJournalMode(db::Connection &c, const char *mode) {
    const auto row = c.queryOne(QStringLiteral("PRAGMA journal_mode = ") + QLatin1String(mode));
    const QString *now = row && row->size() == 1 ? std::get_if<QString>(&row->at(0)) : nullptr;
    return now && now->compare(QLatin1String(mode), Qt::CaseInsensitive) == 0;
}

} // namespace

namespace detail {

// The worker thread and its queue. Only the worker touches the connection; the queue,
// the finished list and the running lane read are shared under m_lock.
class JournalWorker {
public:
    JournalWorker(QString folder, std::function<void()> wakeOwner)
        : m_folder(std::move(folder))
        , m_wakeOwner(std::move(wakeOwner)) {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->setObjectName(QStringLiteral("journal database"));
        m_thread->start();
    }

    ~JournalWorker() { close(); }

    void setProbe(MigrationProbe probe) {
        std::lock_guard lock(m_lock);
        m_probe = std::move(probe);
    }

    void setCacheFolder(const QString &folder) {
        std::lock_guard lock(m_lock);
        m_cacheFolder = folder;
    }

    void holdIdleWork(bool held) {
        {
            std::lock_guard lock(m_lock);
            m_idleHeld = held;
        }
        m_wake.notify_one();
    }

    // Keeps the worker awake until the time (bounded), waking it now if it sleeps: the read
    // that follows then finds it running instead of paying for its wake-up.
    void expectWork(std::chrono::steady_clock::time_point until) {
        const auto most = std::chrono::steady_clock::now() + kMostExpected;
        const std::int64_t at = std::min(until, most).time_since_epoch().count();
        std::int64_t was = m_awakeUntil.load(std::memory_order_relaxed);
        while (was < at && !m_awakeUntil.compare_exchange_weak(was, at))
            ;
        if (was >= at || !m_asleep.load())
            return;
        {
            // Taken so that the worker is either before its test of the time or waiting.
            std::lock_guard lock(m_lock);
        }
        m_wake.notify_one();
    }

    bool submit(std::shared_ptr<QueuedJob> job) {
        bool wake = false;
        {
            std::lock_guard lock(m_lock);
            if (m_closing)
                return false;
            if (job->lane) {
                // Older reads of the lane: dropped while queued, interrupted while running.
                for (auto it = m_queue.begin(); it != m_queue.end();) {
                    if ((*it)->lane == job->lane) {
                        (*it)->error =
                            std::make_exception_ptr(ReadReplacedError("replaced by a newer read"));
                        if (!(*it)->lowPriority)
                            m_queuedNormal.fetch_sub(1, std::memory_order_relaxed);
                        wake |= finishLocked(std::move(*it));
                        it = m_queue.erase(it);
                        m_queued.fetch_sub(1, std::memory_order_relaxed);
                    } else {
                        ++it;
                    }
                }
                if (m_running && m_running->lane == job->lane) {
                    m_running->replaced = true;
                    // The progress handler ends it even when the interrupt comes before
                    // its statement starts (SQLite drops an interrupt with none running).
                    m_abortRunning.store(true, std::memory_order_release);
                    if (m_runningHandle)
                        sqlite3_interrupt(m_runningHandle);
                }
            }
            if (!job->lowPriority)
                m_queuedNormal.fetch_add(1, std::memory_order_release);
            m_queue.push_back(std::move(job));
            m_outstanding.fetch_add(1, std::memory_order_relaxed);
            m_queued.fetch_add(1, std::memory_order_release);
        }
        m_wake.notify_one();
        if (wake)
            wakeOwner();
        return true;
    }

    // Spins until the owner has been told of finished work, nothing is outstanding or the
    // time is up.
    void waitAwhile(std::chrono::steady_clock::time_point until) {
        while (!(m_deliveryPending.load(std::memory_order_acquire) &&
                 m_ownerWoken.load(std::memory_order_acquire)) &&
               m_outstanding.load(std::memory_order_relaxed) > 0 &&
               std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::this_thread::yield();
#endif
        }
    }

    std::shared_ptr<QueuedJob> takeFinished() {
        std::lock_guard lock(m_lock);
        if (m_finished.empty()) {
            m_deliveryPending.store(false, std::memory_order_relaxed);
            m_ownerWoken.store(false, std::memory_order_relaxed);
            return nullptr;
        }
        auto job = std::move(m_finished.front());
        m_finished.pop_front();
        return job;
    }

    // Takes no more work, runs what is queued and ends the thread.
    void close() {
        {
            std::lock_guard lock(m_lock);
            m_closing = true;
        }
        m_closingNow.store(true, std::memory_order_relaxed);
        m_wake.notify_one();
        if (m_thread && !m_thread->isFinished())
            m_thread->wait();
    }

private:
    void wakeOwner() {
        m_wakeOwner();
        m_ownerWoken.store(true, std::memory_order_release);
    }

    // True when the owner must be woken to deliver.
    bool finishLocked(std::shared_ptr<QueuedJob> job) {
        m_finished.push_back(std::move(job));
        m_outstanding.fetch_sub(1, std::memory_order_relaxed);
        if (m_deliveryPending.load(std::memory_order_relaxed))
            return false;
        m_deliveryPending.store(true, std::memory_order_release);
        return true;
    }

    void run() {
        for (;;) {
            // Reads come in runs (a page, then its day index): the next one is taken
            // without the cost of falling asleep and being woken. A read a screen said is
            // coming keeps it awake longer.
            const auto until = std::chrono::steady_clock::now() + kStayAwake;
            while (m_queued.load(std::memory_order_acquire) == 0) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= until && !expected(now))
                    break;
                std::this_thread::yield();
            }
            std::shared_ptr<QueuedJob> job;
            {
                std::unique_lock lock(m_lock);
                // Idle time builds the search index a slice at a time, never before work.
                if (m_queue.empty() && !m_closing && !m_idleHeld && hasIdleWork()) {
                    lock.unlock();
                    idleStep();
                    continue;
                }
                m_asleep.store(true);
                m_wake.wait(lock, [this] {
                    return m_closing || !m_queue.empty() || (!m_idleHeld && hasIdleWork()) ||
                           expected(std::chrono::steady_clock::now());
                });
                m_asleep.store(false, std::memory_order_relaxed);
                if (m_queue.empty() && m_closing)
                    break;
                if (m_queue.empty())
                    continue;
                // The first job that is not low priority, else the oldest low one.
                auto next = std::find_if(m_queue.begin(), m_queue.end(),
                                         [](const auto &queued) { return !queued->lowPriority; });
                if (next == m_queue.end())
                    next = m_queue.begin();
                job = std::move(*next);
                m_queue.erase(next);
                m_queued.fetch_sub(1, std::memory_order_relaxed);
                if (!job->lowPriority)
                    m_queuedNormal.fetch_sub(1, std::memory_order_relaxed);
                m_abortRunning.store(false, std::memory_order_release);
                if (job->lane)
                    m_running = job.get();
            }
            const bool yielded = execute(*job);
            bool wake = false;
            {
                std::lock_guard lock(m_lock);
                m_running = nullptr;
                m_runningHandle = nullptr;
                if (yielded && !job->replaced) {
                    // It runs again from its start once nothing else waits.
                    m_queue.push_front(std::move(job));
                    m_queued.fetch_add(1, std::memory_order_release);
                    continue;
                }
                if (yielded) {
                    job->work = nullptr;
                    job->error =
                        std::make_exception_ptr(ReadReplacedError("replaced by a newer read"));
                }
                if (job->replaced && job->error)
                    job->error =
                        std::make_exception_ptr(ReadReplacedError("replaced by a newer read"));
                wake = finishLocked(std::move(job));
            }
            if (wake)
                wakeOwner();
        }
        if (m_connection) {
            // What the reads kept, for the next start: a copy, checked against the file.
            try {
                queries::saveKeptTagCounts(*m_connection);
                if (JournalDayIndex *index = JournalDayIndex::of(*m_connection))
                    index->saveCopy(*m_connection);
            } catch (...) {
            }
            try {
                if (SearchIndex *search = SearchIndex::of(*m_connection))
                    search->save(*m_connection);
            } catch (...) {
                // Only a cache: without it the next start counts the tags again.
            }
        }
        m_connection.reset();
        m_entryChanges = nullptr;
    }

    // True when a low-priority read gave way to other work: it has not ended and keeps
    // what it runs.
    bool execute(QueuedJob &job) {
        // A job that opens the file may upgrade it before the triggers exist.
        const bool opening = !m_connection;
        m_yielding.store(false, std::memory_order_relaxed);
        const bool preemptible = job.lowPriority && !job.inTransaction;
        try {
            db::Connection &c = connection();
            if (preemptible) {
                std::lock_guard lock(m_lock);
                if (job.replaced)
                    throw ReadReplacedError("replaced by a newer read");
                m_runningHandle = c.handle();
                sqlite3_progress_handler(c.handle(), 1000, &JournalWorker::yieldOrAbort, this);
                c.setGiveWay(&JournalWorker::yieldOrAbort, this);
            } else if (job.lane) {
                std::lock_guard lock(m_lock);
                if (job.replaced)
                    throw ReadReplacedError("replaced by a newer read");
                m_runningHandle = c.handle();
                if (!job.replaced)
                    sqlite3_progress_handler(c.handle(), 1000, &JournalWorker::abortIfReplaced,
                                             this);
                // Work outside the journal's statements (the search index's reads) stops too.
                c.setGiveWay(&JournalWorker::abortIfReplaced, this);
            }
            if (job.inTransaction) {
                db::Transaction tx(c);
                job.work(c);
                tx.commit();
            } else {
                job.work(c);
            }
        } catch (...) {
            job.error = std::current_exception();
        }
        if ((job.lane || preemptible) && m_connection) {
            sqlite3_progress_handler(m_connection->handle(), 0, nullptr, nullptr);
            m_connection->setGiveWay(nullptr, nullptr);
        }
        if (preemptible && job.error && m_yielding.load(std::memory_order_relaxed) &&
            !job.replaced) {
            job.error = nullptr;
            if (m_connection)
                m_connection->takePendingChanges();
            return true;
        }
        job.work = nullptr; // what it captured goes here, on the worker
        if (m_connection) {
            job.changed = m_connection->takePendingChanges();
            std::optional<std::vector<std::int64_t>> entries = m_entryChanges->take();
            if (JournalDayIndex *index = JournalDayIndex::of(*m_connection))
                index->entriesTouched(*m_connection, entries);
            if (!job.changed.isEmpty() && !opening)
                job.changedEntries = std::move(entries);
        }
        return false;
    }

    bool expected(std::chrono::steady_clock::time_point now) const {
        return now.time_since_epoch().count() < m_awakeUntil.load();
    }

    bool hasIdleWork() {
        if (!m_connection)
            return false;
        const SearchIndex *search = SearchIndex::of(*m_connection);
        return search && search->hasIdleWork();
    }

    void idleStep() {
        try {
            if (SearchIndex *search = SearchIndex::of(*m_connection))
                search->idleStep(*m_connection);
        } catch (...) {
            // The index is only a copy; searches scan without it.
        }
        // Reading the journal leaves no change behind for the next job to report.
        m_connection->takePendingChanges();
    }

    // Opens and migrates on first use; a failed open leaves nothing behind, so the next
    // statement tries again.
    db::Connection &connection() {
        if (m_connection)
            return *m_connection;
        static std::once_flag tempDirectory;
        std::call_once(tempDirectory, [] {
            // SQLite's own statement-journal spill size stays: with a larger one, 3.40
            // fails a statement whose journal outgrows it ("database or disk is full"),
            // and the upgrade of a large journal is such a statement.
            const QByteArray temp = QDir::tempPath().toUtf8();
            if (!temp.isEmpty())
                sqlite3_temp_directory = sqlite3_mprintf("%s", temp.constData());
        });
        const QString folder = ensureDataFolder(m_folder);
        const QString path = folder + QLatin1Char('/') + QLatin1String(kJournalFileName);
        refuseIfNotRegularFile(path);
        auto connection = std::make_unique<db::Connection>(path);
        restrictJournalFiles(path);
        // A program that ended while a snapshot was open left the write-ahead log on.
        setJournalMode(*connection, "delete");
        MigrationProbe probe;
        QString cacheFolder;
        {
            std::lock_guard lock(m_lock);
            probe = m_probe;
            cacheFolder = m_cacheFolder;
        }
        connection->setCacheFolder(cacheFolder);
        connection->execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kUpgradeCacheKiB));
        migrateJournal(*connection, probe);
        connection->execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kCacheKiB));
        connection->execute(QStringLiteral("PRAGMA mmap_size = %1").arg(kMmapBytes));
        JournalDayIndex::install(*connection);
        m_entryChanges = JournalEntryChanges::install(*connection);
        SearchIndex::install(*connection);
        if (SearchIndex *search = SearchIndex::of(*connection))
            search->abandonBuildWhen(&m_closingNow);
        m_connection = std::move(connection);
        return *m_connection;
    }

    const QString m_folder;
    const std::function<void()> m_wakeOwner;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<db::Connection> m_connection;  // worker only
    JournalEntryChanges *m_entryChanges = nullptr; // owned by m_connection

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<QueuedJob>> m_queue;
    std::atomic<int> m_queued{0};
    std::deque<std::shared_ptr<QueuedJob>> m_finished;
    QueuedJob *m_running = nullptr; // a lane read being run
    sqlite3 *m_runningHandle = nullptr;
    std::atomic<bool> m_abortRunning{false};
    static int abortIfReplaced(void *worker) {
        return static_cast<JournalWorker *>(worker)->m_abortRunning.load(std::memory_order_acquire)
                   ? 1
                   : 0;
    }
    // A low-priority read stops at once when other work is queued, to run again later.
    std::atomic<int> m_queuedNormal{0};
    std::atomic<bool> m_yielding{false};
    static int yieldOrAbort(void *worker) {
        auto *self = static_cast<JournalWorker *>(worker);
        if (self->m_abortRunning.load(std::memory_order_acquire))
            return 1;
        if (self->m_queuedNormal.load(std::memory_order_acquire) > 0) {
            self->m_yielding.store(true, std::memory_order_relaxed);
            return 1;
        }
        return 0;
    }
    // Set while finished work waits for the owner to take it, and once the owner has been
    // told of it; read unlocked by waitAwhile.
    std::atomic<bool> m_deliveryPending{false};
    std::atomic<bool> m_ownerWoken{false};
    // Jobs taken and not finished yet.
    std::atomic<int> m_outstanding{0};
    // Until when a screen expects to hand over a read (steady clock ticks), and whether the
    // worker waits on m_wake.
    std::atomic<std::int64_t> m_awakeUntil{0};
    std::atomic<bool> m_asleep{false};
    bool m_closing = false;
    // The same, read unlocked by a search index build slice that stops for it.
    std::atomic<bool> m_closingNow{false};
    MigrationProbe m_probe;
    QString m_cacheFolder;
    bool m_idleHeld = false;
};

} // namespace detail

JournalDatabase::JournalDatabase(const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_dataFolder(dataFolder) {
    // The worker only posts to this object; it is joined before this object goes.
    m_worker = std::make_unique<detail::JournalWorker>(dataFolder, [this] {
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    });
}

JournalDatabase::~JournalDatabase() {
    close();
}

void JournalDatabase::close() {
    m_closing = true;
    m_worker->close();
    // Everything queued has run; its waiters resume now. Work they hand over from here is
    // refused at once. No change notices go out from a closing database.
    while (auto job = m_worker->takeFinished())
        job->done(job->error);
}

QString JournalDatabase::filePath() const {
    return QDir(m_dataFolder).absoluteFilePath(QLatin1String(kJournalFileName));
}

void JournalDatabase::setMigrationProbe(MigrationProbe probe) {
    m_worker->setProbe(std::move(probe));
}

void JournalDatabase::setCacheFolder(const QString &folder) {
    m_worker->setCacheFolder(folder);
}

void JournalDatabase::holdIdleWork(bool held) {
    m_worker->holdIdleWork(held);
}

void JournalDatabase::expectRead(std::chrono::microseconds within) {
    if (m_closing)
        return;
    m_worker->expectWork(std::chrono::steady_clock::now() + within);
}

QCoro::Task<std::shared_ptr<JournalSnapshot>> JournalDatabase::openSnapshot() {
    const QString path = filePath();
    std::unique_ptr<db::Connection> connection =
        co_await run([path, open = m_snapshotsOpen](db::Connection &c) {
            // The log goes on before the reading starts, so that the reading holds no lock
            // a writer waits for. Without one (a file system without shared memory) each
            // read stands alone, as any other reader's, and a writer never waits long.
            ++*open;
            try {
                const bool logged = setJournalMode(c, "wal");
                auto reader = std::make_unique<db::Connection>(path);
                reader->execute(QStringLiteral("PRAGMA query_only = 1"));
                // A walk through the whole journal: through a small cache, not the map.
                reader->execute(QStringLiteral("PRAGMA mmap_size = 0"));
                reader->execute(QStringLiteral("PRAGMA cache_size = -8192"));
                if (logged) {
                    reader->begin();
                    // The first read fixes what the transaction sees: the journal as it is
                    // between the worker's jobs.
                    reader->queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_schema"));
                }
                return reader;
            } catch (...) {
                if (--(*open) == 0)
                    setJournalMode(c, "delete");
                throw;
            }
        });
    co_return std::shared_ptr<JournalSnapshot>(new JournalSnapshot(this, std::move(connection)));
}

void JournalDatabase::snapshotEnded() {
    auto job = std::make_shared<detail::QueuedJob>();
    job->work = [open = m_snapshotsOpen](db::Connection &c) {
        if (--(*open) == 0)
            setJournalMode(c, "delete");
    };
    job->done = [](std::exception_ptr) {};
    // A closing database takes no more work: the next start turns the log off.
    submit(std::move(job));
}

JournalSnapshot::JournalSnapshot(JournalDatabase *database,
                                 std::unique_ptr<db::Connection> connection)
    : m_state(std::make_shared<State>()) {
    m_state->connection = std::move(connection);
    m_state->database = database;
}

QCoro::Task<> JournalSnapshot::run(std::function<void(db::Connection &)> work) {
    co_await runOnWorker([state = m_state, work = std::move(work)] {
        std::lock_guard guard(state->lock);
        work(*state->connection);
    });
}

JournalSnapshot::~JournalSnapshot() {
    {
        std::lock_guard guard(m_state->lock);
        try {
            m_state->connection->rollback();
        } catch (...) {
        }
        m_state->connection.reset();
    }
    // The count of open snapshots lives on the worker and is told from the database's
    // own thread.
    QPointer<JournalDatabase> database = m_state->database;
    if (!database)
        return;
    if (QThread::currentThread() == database->thread())
        database->snapshotEnded();
    else
        QMetaObject::invokeMethod(
            database.data(),
            [database] {
                if (database)
                    database->snapshotEnded();
            },
            Qt::QueuedConnection);
}

bool JournalDatabase::submit(std::shared_ptr<detail::QueuedJob> job) {
    if (m_closing)
        return false;
    // A screen waits for a plain read's answer; a transaction's commit or a background
    // read can wait for the thread to wake.
    const bool awaited = !job->inTransaction && !job->lowPriority;
    if (!m_worker->submit(std::move(job)))
        return false;
    if (awaited)
        waitBeforeSleeping();
    return true;
}

void JournalDatabase::waitBeforeSleeping() {
    m_waitUntil = std::chrono::steady_clock::now() + kOwnerWaits;
    if (m_waitHooked || QThread::currentThread() != thread())
        return;
    QAbstractEventDispatcher *dispatcher = thread()->eventDispatcher();
    if (!dispatcher)
        return;
    m_waitHooked = true;
    connect(
        dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
        [this] {
            if (!m_closing && std::chrono::steady_clock::now() < m_waitUntil)
                m_worker->waitAwhile(m_waitUntil);
        },
        Qt::DirectConnection);
}

void JournalDatabase::deliver() {
    QPointer<JournalDatabase> alive(this);
    while (!m_closing) {
        std::shared_ptr<detail::QueuedJob> job = m_worker->takeFinished();
        if (!job)
            return;
        if (!job->changed.isEmpty()) {
            emit tablesChanged(job->changed);
            if (alive)
                emit journalChanged(JournalChange{job->changed, job->changedEntries});
        }
        // A listener or the resumed task may destroy the database; its destructor then
        // answers what is left.
        job->done(job->error);
        if (!alive)
            return;
    }
}

} // namespace qn
