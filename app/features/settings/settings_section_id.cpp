/*
 * Turns section ids and save statuses into names and texts, and reads a section back from its
 * name, all through the shared enum helpers.
 */
#include "app/features/settings/settings_section_id.h"

namespace qn {

QString settingsSectionName(SettingsSectionId id) {
    return enumName(id);
}

QString settingsSectionText(SettingsSectionId id) {
    return enumText(id);
}

std::optional<SettingsSectionId> settingsSectionFromName(QStringView name) {
    return enumFromName<SettingsSectionId>(name);
}

QString settingsSaveStatusName(SettingsSaveStatus status) {
    return enumName(status);
}

QString settingsSaveStatusText(SettingsSaveStatus status) {
    return enumText(status);
}

} // namespace qn
