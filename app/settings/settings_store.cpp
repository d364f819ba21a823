/*
 * Passes settings to and from the preference store as text, and converts that text to and from
 * typed values. A synced write goes through the store first and then to the mark, which at this
 * stage only queues the key. The encoders and decoders hold no settings and turn bad text into a
 * fallback, an empty list or no value instead of throwing.
 */
#include "app/settings/settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "app/settings/settings_keys.h"
#include "app/settings/settings_sync_mark.h"

namespace qn {

QCoro::Task<> PendingSettingsSyncMark::mark(QString key) {
    // A repeated key keeps its first place: marks for A, B, A leave A, B.
    if (!m_pending.contains(key))
        m_pending.append(key);
    co_return;
}

// The mark is kept as a pointer and not owned, so it must outlive the store and any write still
// waiting on it.
SettingsStore::SettingsStore(PreferencesAccess access, SettingsSyncMark &mark)
    : m_access(std::move(access))
    , m_mark(&mark) {}

std::optional<QString> SettingsStore::readSetting(const QString &key) {
    return m_access.readPreference(key);
}

// Key and value are taken by copy because the coroutine may suspend in the mark after the caller's
// own strings are gone.
QCoro::Task<> SettingsStore::writeSetting(QString key, QString value) {
    m_access.writePreference(key, value);
    // Reached only when the write did not throw, so a value that was not stored is never marked.
    if (settings_keys::isSyncedKey(key))
        co_await m_mark->mark(key);
}

// The key is not checked here: a synced key written this way would change without sync being told.
void SettingsStore::writeLocalSetting(const QString &key, const QString &value) {
    m_access.writePreference(key, value);
}

namespace setting_values {

QString encodeBool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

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
    // Parsing in 64 bits lets a number too big for int, such as "4294967297", be refused here
    // instead of wrapping to 1.
    if (!ok || v < min || v > max)
        return fallback;
    return static_cast<int>(v);
}

// The set already sorts and drops duplicates, so {7, 1, 3} gives "1,3,7". Day numbers are not
// range-checked.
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
        // One wrong element discards the whole list: ["a",1,"b"] gives an empty list, not "a" and
        // "b".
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

namespace {
// The instants the UTC text form holds: the years 1 to 9999.
const QDateTime &firstInstant() {
    static const QDateTime first(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    return first;
}
const QDateTime &lastInstant() {
    static const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc());
    return last;
}
} // namespace

QString encodeInstant(const QDateTime &instant) {
    // Outside those years Qt gives "", which the decoder refuses; the nearest
    // instant the text holds is written instead.
    if (!instant.isValid())
        return {};
    // Converting to UTC first makes the text end in "Z", whatever zone the instant came in.
    return std::clamp(instant.toUTC(), firstInstant(), lastInstant()).toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> decodeInstant(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(*text, Qt::ISODate);
    // A text with an offset can name an instant beyond the UTC form's years
    // ("9999-12-31T23:00:00-05:00"); it could not be written back.
    if (!t.isValid() || t < firstInstant() || t > lastInstant())
        return std::nullopt;
    return t;
}

QString syncedValueText(const QVariant &value) {
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // The bound is 2^53: below it a double holds whole numbers exactly and the cast to qint64
        // cannot overflow. Larger values and fractions take the 17-digit form, enough to read the
        // same double back.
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
