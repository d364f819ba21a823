#pragma once

#include <QString>

namespace qn::host {

// One process per data folder. The first launch takes an exclusive lock on a file
// in the data folder and holds it for its life (the kernel lets go when the
// process ends, however it ends); a later launch that cannot take it asks the
// running one to reopen its window and ends. A lock file that cannot be opened or
// locked at all keeps the journal closed: without the lock two processes could write
// one journal.
class SingleInstance {
public:
    explicit SingleInstance(QString dataFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    enum class Outcome {
        held,        // this process now holds the data folder
        busy,        // another process holds it
        unavailable, // the folder cannot be made: App shows why
        refused      // the lock file cannot be opened or locked: open no journal
    };
    // Creates the folder when needed.
    Outcome acquire();
    bool isHeld() const { return m_fd >= 0; }
    QString lockFilePath() const;
    // What went wrong with the lock file, after refused: the system's words and number.
    QString failure() const { return m_failure; }
    int failureCode() const { return m_failureCode; }

    // The reopen socket of this data folder, in the user's runtime folder. Empty
    // when that folder is not private to the user (owned by them, mode 0700).
    QString socketPath() const;
    static bool isPrivateFolder(const QString &folder);

private:
    QString m_dataFolder;
    QString m_failure;
    int m_failureCode = 0;
    int m_fd = -1;
};

} // namespace qn::host
