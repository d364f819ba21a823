#pragma once

#include <QSettings>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "core/error.h"

namespace qn {

QN_ERROR_TYPE(PreferencesError, Error);

// The per-user preference store behind every setting: the per-user INI file that
// QSettings' native format uses on Linux, or a given INI file (tests, the developer
// configuration). Every access reports its own outcome: an unreadable file or a
// write that did not reach the disk fails loudly, and once the file is fine again
// the next access succeeds.
//
// A file that is there but not a regular file (a FIFO, a device, a folder) is
// refused without opening it. A file that did not parse cleanly is read as far as
// it can be, and a copy is kept beside it ("<file>.unreadable-<time>") before the
// first write replaces it; a file too large to be a real settings file is moved
// aside the same way and the store starts empty. Both are logged.
//
// The file and its folder are the user's alone (0600 and 0700): the file holds the
// configured client secret. The folder of the native file is the store's own and is
// tightened when found open to others; a given file's folder is only made when missing.
class PreferenceStore {
public:
    explicit PreferenceStore(const QString &iniFile = {});

    // The process's store, obtained once; a failure is retried on the next access.
    static std::shared_ptr<PreferenceStore> shared();
    // Points the process's store at a file (test and developer builds), before first use.
    static void useFileForProcess(const QString &iniFile);
    // The per-user file of the native format.
    static QString nativeFileName();
    // The file the process's store uses (or would, when it cannot be opened).
    static QString processFileName();

    std::optional<QString> read(const QString &key);
    void write(const QString &key, const QString &value);
    void remove(const QString &key);
    QString fileName() const { return m_path; }
    // Throws PreferencesError when the file cannot be used.
    void verifyFile() { open("open"); }

    // A settings file is a few kilobytes; anything past this is not one.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

private:
    enum class Aside { copy, move };
    std::unique_ptr<QSettings> open(const char *what);
    void keepAside(Aside how);
    template <class Change> void change(Change &&apply);
    QString settingsFolder() const;
    void makeFilePrivate();

    QString m_path;
    bool m_ownsFolder = false; // the native file's folder
    // Layout writes run on a writer thread; QSettings objects are per access.
    std::atomic<bool> m_keepAsideBeforeWrite = false;
};

// Stateless access to the preference store; every copy reaches the same store.
class PreferencesAccess {
public:
    PreferencesAccess() = default;
    explicit PreferencesAccess(std::shared_ptr<PreferenceStore> store)
        : m_store(std::move(store)) {}

    std::optional<QString> readPreference(const QString &key);
    void writePreference(const QString &key, const QString &value);
    void removePreference(const QString &key);

private:
    PreferenceStore &store();
    std::shared_ptr<PreferenceStore> m_store;
};

} // namespace qn
