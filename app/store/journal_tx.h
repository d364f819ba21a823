#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <vector>

#include "app/store/journal_change_recorder.h"
#include "app/store/sqlite_connection.h"

namespace qn {

// Work that must wait until the outermost transaction has committed (deleting photo
// files, for one). Runs on the UI thread, in order, each awaited.
using AfterCommitAction = std::function<QCoro::Task<>()>;

// The context every journal write runs in, on the database worker: the connection inside
// its transaction, the change recorder, and the after-commit list of the outermost
// transaction. It is handed down explicitly to whatever the body calls.
class JournalTx {
public:
    JournalTx(db::Connection &connection, JournalChangeRecorder &recorder,
              std::vector<AfterCommitAction> *afterCommit)
        : m_connection(connection)
        , m_recorder(recorder)
        , m_afterCommit(afterCommit) {}

    db::Connection &connection() const { return m_connection; }
    JournalChangeRecorder &recorder() const { return m_recorder; }

    // A fresh clock stamp for the row about to be written.
    QString stamp() const { return m_recorder.nowText(); }
    // Records changed uids in the outbox, inside this transaction.
    void enqueue(const QString &entity, const QStringList &uids) const {
        m_recorder.enqueue(m_connection, entity, uids);
    }

    // Adds the action to the current list; false when there is none.
    bool afterCommit(AfterCommitAction action) const {
        if (!m_afterCommit)
            return false;
        m_afterCommit->push_back(std::move(action));
        return true;
    }

    // A transaction inside this one: a savepoint with its own after-commit list, handed
    // to the enclosing list only when the inner body succeeds.
    template <class F> auto runInTransaction(F &&body) -> std::invoke_result_t<F, JournalTx &> {
        std::vector<AfterCommitAction> inner;
        JournalTx tx(m_connection, m_recorder, &inner);
        auto result = nested(tx, std::forward<F>(body));
        if (m_afterCommit)
            for (AfterCommitAction &a : inner)
                m_afterCommit->push_back(std::move(a));
        return result.get();
    }

    // The same database transaction without a list of its own.
    template <class F>
    auto runInDatabaseTransaction(F &&body) -> std::invoke_result_t<F, JournalTx &> {
        JournalTx tx(m_connection, m_recorder, m_afterCommit);
        return nested(tx, std::forward<F>(body)).get();
    }

private:
    template <class R> struct Holder {
        std::optional<R> value;
        R get() { return std::move(*value); }
    };
    struct VoidHolder {
        void get() {}
    };

    template <class F> static auto nested(JournalTx &tx, F &&body) {
        using R = std::invoke_result_t<F, JournalTx &>;
        db::Transaction savepoint(tx.m_connection);
        if constexpr (std::is_void_v<R>) {
            body(tx);
            savepoint.commit();
            return VoidHolder{};
        } else {
            Holder<R> h;
            h.value.emplace(body(tx));
            savepoint.commit();
            return h;
        }
    }

    db::Connection &m_connection;
    JournalChangeRecorder &m_recorder;
    std::vector<AfterCommitAction> *m_afterCommit;
};

} // namespace qn
