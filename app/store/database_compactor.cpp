/*
 * Runs the compaction as one job on the journal's database; the base version finishes at once,
 * touching nothing.
 */
#include "app/store/database_compactor.h"

#include "app/store/journal_database.h"
#include "app/store/journal_schema.h"

namespace qn {

QCoro::Task<> DatabaseCompactor::compact() {
    co_return;
}

QCoro::Task<> JournalDatabaseCompactor::compact() {
    co_await m_db.run([](db::Connection &c) { compactDatabase(c); });
}

} // namespace qn
