#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

#include "core/error.h"

namespace qn {

QN_ERROR_TYPE(PreferencesError, Error);

// The per-user preference store behind every setting: QSettings in its native
// format, or a given INI file (tests, the developer configuration). Checks the
// store's status after every access, so an unreadable file or a write that did
// not reach the disk fails loudly instead of silently.
class PreferenceStore {
public:
    explicit PreferenceStore(const QString &iniFile = {});

    // The process's store, obtained once; a failure is retried on the next access.
    static std::shared_ptr<PreferenceStore> shared();
    // Points the process's store at a file (test and developer builds), before first use.
    static void useFileForProcess(const QString &iniFile);

    std::optional<QString> read(const QString &key);
    void write(const QString &key, const QString &value);
    void remove(const QString &key);
    QString fileName() const { return m_settings->fileName(); }

private:
    void check(const char *what);
    std::unique_ptr<QSettings> m_settings;
};

// Stateless access to the preference store; every copy reaches the same store.
class PreferencesAccess {
public:
    PreferencesAccess() = default;
    explicit PreferencesAccess(std::shared_ptr<PreferenceStore> store) : m_store(std::move(store)) {}

    std::optional<QString> readPreference(const QString &key);
    void writePreference(const QString &key, const QString &value);
    void removePreference(const QString &key);

private:
    PreferenceStore &store();
    std::shared_ptr<PreferenceStore> m_store;
};

} // namespace qn
