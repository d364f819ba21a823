#include "app/features/settings/settings_section_id.h"

#include "core/enum_names.h"

namespace qn {

namespace {
constexpr std::array<const char *, 8> kSectionNames = {
    "appearance", "home", "journal", "reminder", "privacy", "account", "data", "more"};
constexpr std::array<const char *, 4> kSaveStatusNames = {"ready", "saving", "saved", "failed"};
} // namespace

QString settingsSectionName(SettingsSectionId id) {
    return enumName(kSectionNames, id);
}

QString settingsSectionText(SettingsSectionId id) {
    return QStringLiteral("SettingsSectionId.") + settingsSectionName(id);
}

std::optional<SettingsSectionId> settingsSectionFromName(QStringView name) {
    return enumFromName<SettingsSectionId>(kSectionNames, name);
}

QString settingsSaveStatusName(SettingsSaveStatus status) {
    return enumName(kSaveStatusNames, status);
}

QString settingsSaveStatusText(SettingsSaveStatus status) {
    return QStringLiteral("SettingsSaveStatus.") + settingsSaveStatusName(status);
}

} // namespace qn
