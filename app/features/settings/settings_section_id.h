#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

#include "core/enum_names.h"

namespace qn {

// The sections of the settings dialog, in the order of its list.
QN_ENUM(SettingsSectionId, appearance, home, journal, reminder, privacy, account, data, more)
inline constexpr std::array kAllSettingsSections = {
    SettingsSectionId::appearance, SettingsSectionId::home,    SettingsSectionId::journal,
    SettingsSectionId::reminder,   SettingsSectionId::privacy, SettingsSectionId::account,
    SettingsSectionId::data,       SettingsSectionId::more,
};

// Where a form section's save stands.
QN_ENUM(SettingsSaveStatus, ready, saving, saved, failed)

// The member name ("appearance") and the text form ("SettingsSectionId.appearance").
QString settingsSectionName(SettingsSectionId id);
QString settingsSectionText(SettingsSectionId id);
std::optional<SettingsSectionId> settingsSectionFromName(QStringView name);
QString settingsSaveStatusName(SettingsSaveStatus status);
QString settingsSaveStatusText(SettingsSaveStatus status);

} // namespace qn
