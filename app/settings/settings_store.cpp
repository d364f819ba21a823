#include "app/settings/settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

#include "app/settings/settings_keys.h"
#include "app/settings/settings_sync_mark.h"

namespace qn {

QCoro::Task<> PendingSettingsSyncMark::mark(QString key) {
    if (!m_pending.contains(key))
        m_pending.append(key);
    co_return;
}

SettingsStore::SettingsStore(PreferencesAccess access, SettingsSyncMark &mark)
    : m_access(std::move(access)), m_mark(&mark) {}

std::optional<QString> SettingsStore::readSetting(const QString &key) {
    return m_access.readPreference(key);
}

QCoro::Task<> SettingsStore::writeSetting(QString key, QString value) {
    m_access.writePreference(key, value);
    if (settings_keys::isSyncedKey(key))
        co_await m_mark->mark(key);
}

void SettingsStore::writeLocalSetting(const QString &key, const QString &value) {
    m_access.writePreference(key, value);
}

namespace setting_values {

QString encodeBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool decodeBool(const std::optional<QString> &text, bool absentDefault) {
    if (!text)
        return absentDefault;
    return *text == u"true";
}

int decodeInt(const std::optional<QString> &text, int min, int max, int fallback) {
    if (!text)
        return fallback;
    bool ok = false;
    const qlonglong v = text->trimmed().toLongLong(&ok, 10);
    if (!ok || v < min || v > max)
        return fallback;
    return static_cast<int>(v);
}

QString encodeWeekdays(const std::set<int> &weekdays) {
    QStringList parts;
    for (int d : weekdays)
        parts.append(QString::number(d));
    return parts.join(QLatin1Char(','));
}

QStringList decodeList(const std::optional<QString> &text, const QStringList &absentDefault) {
    if (!text)
        return absentDefault;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QStringList list;
    for (const auto &v : doc.array()) {
        if (!v.isString())
            return {};
        list.append(v.toString());
    }
    return list;
}

QString encodeList(const QStringList &list) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

QString encodeInstant(const QDateTime &instant) {
    return instant.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> decodeInstant(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (t.isValid())
        return t;
    const QDateTime plain = QDateTime::fromString(*text, Qt::ISODate);
    return plain.isValid() ? std::optional<QDateTime>(plain) : std::nullopt;
}

QString syncedValueText(const QVariant &value) {
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    if (value.typeId() == QMetaType::Bool)
        return encodeBool(value.toBool());
    return value.toString();
}

} // namespace setting_values

} // namespace qn
