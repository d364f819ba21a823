#pragma once

#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>

namespace qn {

class HlcClock;
class DatabaseCompactor;
class JournalChangeNotifier;
class JournalDatabase;
class SyncStore;

// Empties the local journal when it changes owner. "clear_pending" is set before
// anything goes and deleted last, so a wipe cut short (a crash, a kill) is run again
// from the start before any sync: the journal tables go in one transaction, so they
// are either all there or all gone, and nothing half-wiped is ever pushed.
class JournalWipe {
public:
    struct Parts {
        JournalDatabase &db;
        SyncStore &store;
        HlcClock &clock;
        JournalChangeNotifier *notifier = nullptr;
        // Deletes every file of the photos folder and the downloads under way.
        std::function<void()> wipePhotoFiles;
        // Writes the synced settings back to their defaults; none: no settings sync.
        std::function<QCoro::Task<>()> resetSyncedSettings;
        QStringList syncedSettingKeys;
        // Gives the emptied pages back to the disk; none: the file keeps its size.
        DatabaseCompactor *compactor = nullptr;
        // Called with each step's number before it runs (tests stop the process there).
        std::function<void(int)> stepProbe;
    };
    explicit JournalWipe(Parts parts);

    // True when the journal was wiped; a failure is logged and leaves the mark set,
    // so the next attempt starts over.
    QCoro::Task<bool> clearLocalJournal();
    QCoro::Task<bool> isClearPending();

private:
    QCoro::Task<> runSteps();
    void step(int number);

    Parts m_parts;
};

} // namespace qn
