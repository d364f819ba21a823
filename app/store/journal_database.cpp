#include "app/store/journal_database.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <mutex>
#include <sqlite3.h>

namespace qn {

QString ensureDataFolder(const QString &folder) {
    if (folder.isEmpty())
        throw DataFolderError("no data folder");
    QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        throw DataFolderError("the data folder path is not a folder");
    if (!QDir().mkpath(folder))
        throw DataFolderError("the data folder cannot be created");
    return QDir(folder).absolutePath();
}

namespace detail {

// Lives on the worker thread; owns the connection.
class JournalWorker : public QObject {
public:
    explicit JournalWorker(QString folder) : m_folder(std::move(folder)) {}

    void setProbe(MigrationProbe probe) {
        QMutexLocker lock(&m_probeLock);
        m_probe = std::move(probe);
    }

    // Opens and migrates on first use; a failed open leaves nothing behind, so the next
    // statement tries again.
    db::Connection &connection() {
        if (m_connection)
            return *m_connection;
        static std::once_flag tempDirectory;
        std::call_once(tempDirectory, [] {
            const QByteArray temp = QDir::tempPath().toUtf8();
            if (!temp.isEmpty())
                sqlite3_temp_directory = sqlite3_mprintf("%s", temp.constData());
        });
        const QString folder = ensureDataFolder(m_folder);
        auto connection =
            std::make_unique<db::Connection>(folder + QLatin1Char('/') + QLatin1String(kJournalFileName));
        MigrationProbe probe;
        {
            QMutexLocker lock(&m_probeLock);
            probe = m_probe;
        }
        migrateJournal(*connection, probe);
        m_connection = std::move(connection);
        return *m_connection;
    }

    QSet<QString> takeChanges() {
        return m_connection ? m_connection->takePendingChanges() : QSet<QString>();
    }

private:
    QString m_folder;
    std::unique_ptr<db::Connection> m_connection;
    QMutex m_probeLock;
    MigrationProbe m_probe;
};

} // namespace detail

JournalDatabase::JournalDatabase(const QString &dataFolder, QObject *parent)
    : QObject(parent), m_dataFolder(dataFolder), m_thread(new QThread(this)),
      m_worker(new detail::JournalWorker(dataFolder)) {
    m_thread->setObjectName(QStringLiteral("journal database"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

JournalDatabase::~JournalDatabase() {
    // Queued work finishes first; the worker and its connection go with the thread.
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

QString JournalDatabase::filePath() const {
    return QDir(m_dataFolder).absoluteFilePath(QLatin1String(kJournalFileName));
}

void JournalDatabase::setMigrationProbe(MigrationProbe probe) { m_worker->setProbe(std::move(probe)); }

void JournalDatabase::submit(bool inTransaction, Work work, Done done) {
    detail::JournalWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker,
        [this, worker, inTransaction, work = std::move(work), done = std::move(done)]() {
            std::exception_ptr error;
            try {
                db::Connection &c = worker->connection();
                if (inTransaction) {
                    db::Transaction tx(c);
                    work(c);
                    tx.commit();
                } else {
                    work(c);
                }
            } catch (...) {
                error = std::current_exception();
            }
            const QSet<QString> changed = worker->takeChanges();
            // Back on the owner's thread; dropped if the database is gone by then.
            QMetaObject::invokeMethod(
                this, [this, changed, error, done]() { finish(changed, error, done); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void JournalDatabase::finish(const QSet<QString> &changed, std::exception_ptr error,
                             const Done &done) {
    if (!changed.isEmpty())
        emit tablesChanged(changed);
    done(error);
}

} // namespace qn
