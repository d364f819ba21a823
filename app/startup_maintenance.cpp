/*
 * Loads image plugins on a pool thread, and starts photo recovery then sweeping as a coroutine
 * nobody awaits.
 */
#include "app/startup_maintenance.h"

#include "app/features/backup/backup_import.h"
#include "app/photos/photo_file_store.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>

namespace qn {

void loadImageFormatsInBackground() {
    QThreadPool::globalInstance()->start([] {
        // Nothing to read: every plugin is asked, none says yes.
        QByteArray nothing;
        QBuffer device(&nothing);
        device.open(QIODevice::ReadOnly);
        QImageReader(&device).canRead();
    });
}

QCoro::Task<> StartupMaintenance::run() {
    // Passed as parameters, not captures: the coroutine's frame keeps its own copies, while the
    // temporary lambda dies at this statement's end.
    [](PhotoFileStore *files, JournalDatabase *db, QDateTime notBefore) -> QCoro::Task<> {
        co_await recoverStagedImports(files, db);
        co_await cleanOrphanPhotos(files, db, notBefore);
    }(&m_parts.files, &m_parts.db, m_parts.processStart);
    // Reached once the coroutine above first suspends, so possibly before its sweep ends.
    if (m_parts.replan)
        m_parts.replan();
    co_return;
}

} // namespace qn
