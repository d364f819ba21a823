#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>

#include "app/settings/preferences_access.h"

namespace qn {

class SettingsSyncMark;

// Every setting is a string in the preference store; writes of the synced keys
// are reported to settings sync. No cache: every read goes to the store.
class SettingsStore {
public:
    SettingsStore(PreferencesAccess access, SettingsSyncMark &mark);

    // None when the key is absent. Platform failures are passed on.
    std::optional<QString> readSetting(const QString &key);
    // Stores the value, then (synced keys only) waits for the mark. When the mark
    // fails the write fails, although the value stays stored.
    QCoro::Task<> writeSetting(QString key, QString value);
    // Stores without a mark (device-local layout keys).
    void writeLocalSetting(const QString &key, const QString &value);

private:
    PreferencesAccess m_access;
    SettingsSyncMark *m_mark;
};

// Value encodings shared by every reader and writer of settings.
namespace setting_values {

QString encodeBool(bool value);
// True only for exactly "true"; absence gives the default.
bool decodeBool(const std::optional<QString> &text, bool absentDefault = false);
// Decimal integer in [min, max]; anything else gives the default.
int decodeInt(const std::optional<QString> &text, int min, int max, int fallback);
// Weekdays 1 (Monday) … 7 (Sunday), sorted and joined with ",".
QString encodeWeekdays(const std::set<int> &weekdays);
// A JSON array of strings; absent gives the default; not JSON or not an array of
// strings gives an empty list.
QStringList decodeList(const std::optional<QString> &text, const QStringList &absentDefault);
QString encodeList(const QStringList &list);
QString encodeInstant(const QDateTime &instant);
std::optional<QDateTime> decodeInstant(const std::optional<QString> &text);
// A value received from settings sync: a real number without a fraction becomes
// an integer (1260.0 → "1260").
QString syncedValueText(const QVariant &value);

} // namespace setting_values

} // namespace qn
