/*
 * Deletes the files of removed photos once no photo_model row names them. A change from the
 * notifier restarts a single-shot timer, whose timeout runs sweep; sweep takes the collected
 * names, looks each one up and at the end asks for one replan.
 */
#include "app/photo_sync/removed_photo_sweep.h"

#include "app/photos/photo_file_store.h"
#include "app/store/journal_database.h"
#include "app/store/replan_requester.h"
#include "app/sync/journal_change_notifier.h"
#include "core/log.h"

namespace qn {

RemovedPhotoSweep::RemovedPhotoSweep(Parts parts)
    : m_notifier(parts.notifier)
    , m_db(parts.db)
    , m_files(parts.files)
    , m_replanner(parts.replanner) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(parts.delay);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { sweep(); });
    // Every change restarts the wait, so a burst of changes leads to one sweep.
    m_listening = m_notifier.addListener([this] { m_timer.start(); });
}

RemovedPhotoSweep::~RemovedPhotoSweep() {
    *m_alive = false;
}

QCoro::Task<bool> RemovedPhotoSweep::isPhotoFileReferenced(QString fileName) {
    const bool referenced = co_await m_db.run([fileName](db::Connection &c) {
        return c
            .queryOne(QStringLiteral("SELECT 1 FROM photo_model WHERE file_name = ? LIMIT 1"),
                      {fileName})
            .has_value();
    });
    co_return referenced;
}

QCoro::Task<> RemovedPhotoSweep::sweep() {
    if (!m_notifier.takeChanged())
        co_return;
    const auto alive = m_alive;
    const QSet<QString> removed = m_notifier.takeRemovedFileNames();
    for (const QString &name : removed) {
        try {
            const bool referenced = co_await isPhotoFileReferenced(name);
            // The object may have been destroyed during the query, so m_files is out of reach
            // until the flag is checked.
            if (!*alive)
                co_return;
            if (!referenced)
                m_files.deletePhotoFile(name);
        } catch (const std::exception &e) {
            // One name's failure ends neither the loop nor the replan after it.
            logText("sync: falha ao apagar o arquivo de uma foto: ", QString::fromUtf8(e.what()));
        }
    }
    if (*alive)
        m_replanner.requestReplan();
}

} // namespace qn
