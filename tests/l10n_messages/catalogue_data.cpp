/*
 * Reads a catalogue's JSON files into two hashes, one of messages by language and key and one of
 * the groups that declare each English key. load walks a folder per group and a file per language
 * and returns the filled object, which the lookups then only read. text gets its message through
 * value and reduces it to a string.
 */
#include "tests/l10n_messages/catalogue_data.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace qn::test {

CatalogueData CatalogueData::load(const QString &folder) {
    CatalogueData data;
    const QDir root(QStringLiteral(QN_SOURCE_DIR "/") + folder);
    for (const QString &group : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir groupDir(root.filePath(group));
        for (const QString &file : groupDir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile in(groupDir.filePath(file));
            if (!in.open(QIODevice::ReadOnly))
                continue;
            // Cuts off the five characters of ".json", so "pt_BR.json" is stored under "pt_BR".
            const QString language = file.chopped(5);
            const QJsonObject object = QJsonDocument::fromJson(in.readAll()).object();
            for (auto it = object.begin(); it != object.end(); ++it) {
                data.m_byLanguage[language].insert(it.key(), it.value());
                // Counting English alone makes the list hold groups, not one entry per
                // translation.
                if (language == QLatin1String("en"))
                    data.m_groups[it.key()].append(group);
            }
        }
    }
    return data;
}

QJsonValue CatalogueData::value(const QString &language, const QString &key) const {
    const auto own = m_byLanguage.value(language).value(key);
    if (own.isUndefined() && language == QLatin1String("pt_BR"))
        return value(QStringLiteral("pt"), key);
    return own;
}

QString CatalogueData::text(const QString &language, const QString &key) const {
    const QJsonValue v = value(language, key);
    if (v.isString())
        return v.toString();
    // An object gives its "text" member; without one the result is empty.
    return v.toObject().value(QStringLiteral("text")).toString();
}

} // namespace qn::test
