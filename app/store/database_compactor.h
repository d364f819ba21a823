#pragma once

#include <qcoro/qcorotask.h>

namespace qn {

class JournalDatabase;

// Gives the journal database's free pages back to the disk. This one does nothing; the
// registry puts the journal's own compactor in its place at start-up.
class DatabaseCompactor {
public:
    virtual ~DatabaseCompactor() = default;
    virtual QCoro::Task<> compact();
};

// VACUUM on the journal database; a failure is only logged.
class JournalDatabaseCompactor final : public DatabaseCompactor {
public:
    explicit JournalDatabaseCompactor(JournalDatabase &db)
        : m_db(db) {}
    QCoro::Task<> compact() override;

private:
    JournalDatabase &m_db;
};

} // namespace qn
