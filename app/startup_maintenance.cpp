#include "app/startup_maintenance.h"

#include "app/features/backup/backup_import.h"
#include "app/photos/photo_file_store.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>

namespace qn {

namespace {
// The first image read that has to find its format loads every image format plugin
// (and the libraries behind them): 15–20 ms. Done once on the pool, it costs no frame of
// the window; without it, the file chooser's first icons load them on the UI thread.
void loadImageFormatsInBackground() {
    QThreadPool::globalInstance()->start([] {
        // Nothing to read: every plugin is asked, none says yes.
        QByteArray nothing;
        QBuffer device(&nothing);
        device.open(QIODevice::ReadOnly);
        QImageReader(&device).canRead();
    });
}
} // namespace

QCoro::Task<> StartupMaintenance::run() {
    [](PhotoFileStore *files, JournalDatabase *db, QDateTime notBefore) -> QCoro::Task<> {
        co_await recoverStagedImports(files, db);
        co_await cleanOrphanPhotos(files, db, notBefore);
    }(&m_parts.files, &m_parts.db, m_parts.processStart);
    if (m_parts.cleanBackupTemp)
        m_parts.cleanBackupTemp();
    if (m_parts.replan)
        m_parts.replan();
    loadImageFormatsInBackground();
    co_return;
}

} // namespace qn
