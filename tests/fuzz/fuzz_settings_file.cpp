// The settings file reader on any file: the preference store reads whatever the
// file holds without failing, a write keeps every other value as it was read and
// reads back as written, and a file that did not parse cleanly is kept aside, byte
// for byte, before that first write replaces it.
#include "tests/fuzz/fuzz_check.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <map>

#include "app/settings/preferences_access.h"
#include "core/log.h"

using namespace qn;

namespace {

// More keys than a real file holds; the rest are not compared.
constexpr int kKeysCompared = 64;
const QString kWrittenKey = QStringLiteral("fuzz_written");

QDir &folder() {
    static QTemporaryDir dir;
    static QDir d(dir.path());
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    setLogSink([](const QString &) {});
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Fresh names each time: Qt keeps parsed files by name and time stamp. What the
    // file holds is learnt from a copy, so the store is the first to read its own file.
    static int run = 0;
    ++run;
    const QString path = folder().filePath(QStringLiteral("prefs-%1.ini").arg(run));
    const QString probe = folder().filePath(QStringLiteral("probe-%1.ini").arg(run));
    for (const QString &name : {path, probe}) {
        QFile file(name);
        QN_FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        QN_FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    bool parsedCleanly = false;
    QStringList keys;
    {
        QSettings settings(probe, QSettings::IniFormat);
        parsedCleanly = settings.status() == QSettings::NoError;
        keys = settings.allKeys();
    }
    QFile::remove(probe);
    keys.removeAll(kWrittenKey);
    keys.removeAll(QString());
    if (keys.size() > kKeysCompared)
        keys.resize(kKeysCompared);

    PreferenceStore store(path);
    // A line without a value lists a key that reads as nothing; Qt writes it back as an
    // empty value, so only keys that read as a value are compared.
    std::map<QString, QString> read;
    for (const QString &key : keys)
        if (const auto value = store.read(key))
            read[key] = *value;

    const QString value = QString::fromUtf8(bytes.left(48));
    store.write(kWrittenKey, value);
    QN_FUZZ_CHECK(store.read(kWrittenKey) == value);
    for (const auto &[key, before] : read)
        QN_FUZZ_CHECK(store.read(key) == before);

    const QStringList aside = folder().entryList(
        {QFileInfo(path).fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
    QN_FUZZ_CHECK(aside.size() == (parsedCleanly ? 0 : 1));
    if (!parsedCleanly) {
        QFile kept(folder().filePath(aside.front()));
        QN_FUZZ_CHECK(kept.open(QIODevice::ReadOnly));
        QN_FUZZ_CHECK(kept.readAll() == bytes);
        kept.close();
        kept.remove();
    }
    QFile::remove(path);
    return 0;
}
