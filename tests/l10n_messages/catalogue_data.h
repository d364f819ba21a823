#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace qn::test {

// The JSON message files of one catalogue, every group merged, read straight from
// the source tree so that a missing key fails a test instead of the build.
class CatalogueData {
public:
    // folder: relative to the repository root, e.g. "app/l10n/messages/app".
    static CatalogueData load(const QString &folder);

    bool has(const QString &key) const {
        return m_byLanguage.value(QStringLiteral("en")).contains(key);
    }
    QStringList keys() const { return m_byLanguage.value(QStringLiteral("en")).keys(); }
    // The text of a plain or parameterised message; pt_BR falls back to pt. Empty when absent.
    QString text(const QString &language, const QString &key) const;
    // A plural message's forms (or a plain message's object); pt_BR falls back to pt.
    QJsonValue value(const QString &language, const QString &key) const;
    // The groups that declare each key, to find a key declared twice.
    QStringList groupsDeclaring(const QString &key) const { return m_groups.value(key); }

private:
    QHash<QString, QHash<QString, QJsonValue>> m_byLanguage;
    QHash<QString, QStringList> m_groups;
};

} // namespace qn::test
