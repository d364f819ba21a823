#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace qn {

namespace db {
class Connection;
}

// What the journal store needs of the sync side for every write. The store never sees
// the sync engine; the sync side implements this.
class JournalChangeRecorder {
public:
    virtual ~JournalChangeRecorder() = default;

    // Completes once changes can be recorded; awaited (on the UI thread) before every
    // journal transaction opens.
    virtual QCoro::Task<> ready() = 0;
    // A fresh clock stamp, later than every stamp given before. Called on the database
    // worker, inside the write's transaction.
    virtual QString nowText() = 0;
    // Records that these records of one entity kind changed: "entry", "photo", "tag" or
    // "prompt". Called on the database worker inside the write's transaction, on its
    // connection, so the outbox rows commit or roll back with the change.
    virtual void enqueue(db::Connection &connection, const QString &entity,
                         const QStringList &uids) = 0;
};

} // namespace qn
