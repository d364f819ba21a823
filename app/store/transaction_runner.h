#pragma once

#include "app/store/journal_dao.h"

namespace qn {

// Runs use-case bodies in one journal transaction with an after-commit list. A body
// that calls runInTransaction on its JournalTx joins this transaction; its actions run
// after the outermost commit only, and never after a rollback.
class TransactionRunner {
public:
    TransactionRunner(JournalDatabase &database, JournalChangeRecorder &recorder)
        : m_dao(database, recorder) {}

    template <class F>
    auto runInTransaction(F body) -> QCoro::Task<std::invoke_result_t<F, JournalTx &>> {
        return m_dao.runInDatabaseTransaction(std::move(body));
    }

private:
    JournalDao m_dao;
};

} // namespace qn
