#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

#include "app/store/journal_schema.h"
#include "app/store/sqlite_connection.h"

class QThread;

namespace qn {

QN_ERROR_TYPE(DataFolderError, Error);

// Creates the folder (with missing parents) and returns it; throws DataFolderError.
QString ensureDataFolder(const QString &folder);

inline constexpr const char *kJournalFileName = "quillnest.sqlite";

namespace detail {
class JournalWorker;
}

// The journal's one SQLite connection, owned by one worker thread. The file is opened,
// and created or upgraded, by the first statement. Work is queued in order: a
// transaction runs to its end before any other statement, so nothing ever runs inside
// another task's transaction. Results and failures come back on the owner's thread.
class JournalDatabase : public QObject {
    Q_OBJECT
public:
    explicit JournalDatabase(const QString &dataFolder, QObject *parent = nullptr);
    ~JournalDatabase() override;

    QString dataFolder() const { return m_dataFolder; }
    QString filePath() const;

    // fn(db::Connection&) runs on the worker; statements outside a transaction commit
    // one by one.
    template <class F> auto read(F fn) -> QCoro::Task<std::invoke_result_t<F, db::Connection &>> {
        Job<std::invoke_result_t<F, db::Connection &>> job(this, false, std::move(fn));
        co_return co_await job;
    }
    // fn runs inside BEGIN … COMMIT; a failure rolls everything back and is rethrown here.
    template <class F>
    auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, db::Connection &>> {
        Job<std::invoke_result_t<F, db::Connection &>> job(this, true, std::move(fn));
        co_return co_await job;
    }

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

signals:
    // The tables written by committed work, published once per finished job.
    void tablesChanged(const QSet<QString> &tables);

private:
    using Work = std::function<void(db::Connection &)>;
    using Done = std::function<void(std::exception_ptr)>;
    void submit(bool inTransaction, Work work, Done done);
    void finish(const QSet<QString> &changed, std::exception_ptr error, const Done &done);

    template <class T> struct Job {
        struct State {
            std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
            std::exception_ptr error;
        };
        JournalDatabase *db;
        bool inTransaction;
        std::function<T(db::Connection &)> fn;
        std::shared_ptr<State> state = std::make_shared<State>();
        bool swallowErrors = false; // a failure to open reads as false (Job<bool> only)

        Job(JournalDatabase *d, bool tx, std::function<T(db::Connection &)> f)
            : db(d), inTransaction(tx), fn(std::move(f)) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) {
            auto s = state;
            auto f = std::move(fn);
            db->submit(
                inTransaction,
                [s, f](db::Connection &c) {
                    if constexpr (std::is_void_v<T>) {
                        f(c);
                        s->value = true;
                    } else {
                        s->value.emplace(f(c));
                    }
                },
                [s, waiter](std::exception_ptr error) {
                    s->error = error;
                    waiter.resume();
                });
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
    QThread *m_thread = nullptr;
    detail::JournalWorker *m_worker = nullptr;
};

} // namespace qn
