#include "app/settings/preferences_access.h"

#include <QFileInfo>

namespace qn {
namespace {

QString &processFile() {
    static QString file;
    return file;
}

} // namespace

PreferenceStore::PreferenceStore(const QString &iniFile) {
    if (iniFile.isEmpty())
        m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QStringLiteral("Quillnest"),
                                                 QStringLiteral("Quillnest"));
    else
        m_settings = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
    check("open");
}

std::shared_ptr<PreferenceStore> PreferenceStore::shared() {
    static std::shared_ptr<PreferenceStore> store;
    if (!store)
        store = std::make_shared<PreferenceStore>(processFile());
    return store;
}

void PreferenceStore::useFileForProcess(const QString &iniFile) { processFile() = iniFile; }

void PreferenceStore::check(const char *what) {
    switch (m_settings->status()) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw PreferencesError(std::string("preference store ") + what + ": access denied");
    case QSettings::FormatError:
        throw PreferencesError(std::string("preference store ") + what + ": unreadable file");
    }
}

std::optional<QString> PreferenceStore::read(const QString &key) {
    m_settings->sync(); // picks up writes of other processes and reports a broken file
    check("read");
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void PreferenceStore::write(const QString &key, const QString &value) {
    m_settings->setValue(key, value);
    m_settings->sync();
    check("write");
}

void PreferenceStore::remove(const QString &key) {
    m_settings->remove(key);
    m_settings->sync();
    check("write");
}

PreferenceStore &PreferencesAccess::store() {
    if (!m_store)
        m_store = PreferenceStore::shared();
    return *m_store;
}

std::optional<QString> PreferencesAccess::readPreference(const QString &key) {
    return store().read(key);
}

void PreferencesAccess::writePreference(const QString &key, const QString &value) {
    store().write(key, value);
}

void PreferencesAccess::removePreference(const QString &key) { store().remove(key); }

} // namespace qn
