#pragma once

#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>

#include "core/broadcast.h"

namespace qn {

class JournalChangeNotifier;
class JournalDatabase;
class PhotoFileStore;
class ReplanRequester;

// After received records changed the journal, deletes the files of photos they
// removed, once the changes have settled for a moment. A file that a photo row still
// names at sweep time stays (a later record may have brought its photo back).
class RemovedPhotoSweep {
public:
    struct Parts {
        JournalChangeNotifier &notifier;
        JournalDatabase &db;
        PhotoFileStore &files;
        ReplanRequester &replanner;
        std::chrono::milliseconds delay = std::chrono::milliseconds(500);
    };
    explicit RemovedPhotoSweep(Parts parts);
    ~RemovedPhotoSweep();

    bool isPending() const { return m_timer.isActive(); }
    // Runs the sweep now when the journal changed; what the timer does when it fires.
    QCoro::Task<> sweep();

private:
    QCoro::Task<bool> isPhotoFileReferenced(QString fileName);

    JournalChangeNotifier &m_notifier;
    JournalDatabase &m_db;
    PhotoFileStore &m_files;
    ReplanRequester &m_replanner;
    QTimer m_timer;
    Subscription m_listening;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
