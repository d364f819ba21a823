#include "app/settings/preferences_access.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/log.h"
#include "core/private_files.h"

namespace qn {
namespace {

QString &processFile() {
    static QString file;
    return file;
}

} // namespace

PreferenceStore::PreferenceStore(const QString &iniFile)
    : m_path(iniFile.isEmpty() ? nativeFileName() : iniFile)
    , m_ownsFolder(iniFile.isEmpty()) {
    open("open");
    // A file and folder left readable to others by an older build are tightened here.
    if (m_ownsFolder && QFileInfo(settingsFolder()).isDir())
        makePrivateFolder(settingsFolder());
    restrictToOwner(m_path);
}

QString PreferenceStore::settingsFolder() const {
    return QFileInfo(m_path).absolutePath();
}

void PreferenceStore::makeFilePrivate() {
    // A given file's folder is the caller's: only a missing one is made, as ours.
    if (m_ownsFolder || !QFileInfo::exists(settingsFolder()))
        makePrivateFolder(settingsFolder());
    // Qt's replacing write keeps the mode of the file it replaces.
    createPrivateFile(m_path);
    restrictToOwner(m_path);
}

QString PreferenceStore::nativeFileName() {
    // Where QSettings(NativeFormat, UserScope, "Quillnest", "Quillnest") keeps its INI
    // file on Linux. Naming it lets the file be checked before Qt opens it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillnest/Quillnest.conf");
}

QString PreferenceStore::processFileName() {
    return processFile().isEmpty() ? nativeFileName() : processFile();
}

std::shared_ptr<PreferenceStore> PreferenceStore::shared() {
    static std::shared_ptr<PreferenceStore> store;
    if (!store)
        store = std::make_shared<PreferenceStore>(processFile());
    return store;
}

void PreferenceStore::useFileForProcess(const QString &iniFile) {
    processFile() = iniFile;
}

std::unique_ptr<QSettings> PreferenceStore::open(const char *what) {
    const auto fail = [what](const char *why) {
        return PreferencesError(std::string("preference store ") + what + ": " + why);
    };
    // QSettings would block for good opening a FIFO, and read a device.
    const QFileInfo info(m_path);
    if (info.exists()) {
        if (!info.isFile())
            throw fail("not a regular file");
        if (info.size() > kMaxFileBytes)
            keepAside(Aside::move);
    }
    // QSettings keeps the first error it meets for the life of the object, so every
    // access has its own object; they share one parsed copy of the file, re-read
    // only when the file changed.
    auto settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    switch (settings->status()) {
    case QSettings::NoError:
        return settings;
    case QSettings::AccessError:
        throw fail("access denied");
    case QSettings::FormatError:
        break;
    }
    // What could be read stays readable; the file is kept before anything replaces it.
    m_keepAsideBeforeWrite = true;
    auto clean = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    if (clean->status() == QSettings::AccessError)
        throw fail("access denied");
    return clean;
}

void PreferenceStore::keepAside(Aside how) {
    const QString stem =
        m_path + QStringLiteral(".unreadable-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    const bool kept =
        how == Aside::move ? QFile::rename(m_path, aside) : QFile::copy(m_path, aside);
    if (!kept)
        throw PreferencesError("preference store: the unreadable file could not be kept aside");
    logText("preferências: arquivo ilegível guardado à parte: ", aside);
}

template <class Change> void PreferenceStore::change(Change &&apply) {
    auto settings = open("write");
    if (m_keepAsideBeforeWrite.exchange(false)) {
        try {
            keepAside(Aside::copy);
        } catch (...) {
            m_keepAsideBeforeWrite = true;
            throw;
        }
    }
    // The file holds the configured client secret: it is the user's alone before
    // anything is written into it.
    makeFilePrivate();
    apply(*settings);
    settings->sync();
    // A format error here is the read that sync did first, not this write.
    if (settings->status() == QSettings::AccessError)
        throw PreferencesError("preference store write: access denied");
}

std::optional<QString> PreferenceStore::read(const QString &key) {
    const auto settings = open("read");
    const QVariant value = settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void PreferenceStore::write(const QString &key, const QString &value) {
    change([&](QSettings &s) { s.setValue(key, value); });
}

void PreferenceStore::remove(const QString &key) {
    change([&](QSettings &s) { s.remove(key); });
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

void PreferencesAccess::removePreference(const QString &key) {
    store().remove(key);
}

} // namespace qn
