/*
 * Answers which parts a settings section is made of: an installed entry goes before the built-in
 * one, and a section with neither gets empty parts. The table is shared by the whole process and
 * has no lock.
 */
#include "app/features/settings/settings_section_parts.h"

#include <map>

#include "app/features/settings/appearance_section.h"
#include "app/features/settings/home_section.h"
#include "app/features/settings/journal_section.h"

namespace qn {

namespace {
std::map<SettingsSectionId, SettingsSectionParts> &installed() {
    static std::map<SettingsSectionId, SettingsSectionParts> table;
    return table;
}

SettingsSectionParts builtInSection(SettingsSectionId id) {
    switch (id) {
    case SettingsSectionId::appearance:
        return appearanceSettingsSection();
    case SettingsSectionId::home:
        return homeSettingsSection();
    case SettingsSectionId::journal:
        return journalSettingsSection();
    default:
        return {};
    }
}
} // namespace

void installSettingsSection(SettingsSectionId id, SettingsSectionParts parts) {
    // Installing again for the same id replaces the earlier parts.
    installed()[id] = std::move(parts);
}

// Returns a copy, so a later install or reset does not change parts already handed out.
SettingsSectionParts settingsSectionParts(SettingsSectionId id) {
    const auto found = installed().find(id);
    return found != installed().end() ? found->second : builtInSection(id);
}

void resetInstalledSettingsSections() {
    installed().clear();
}

} // namespace qn
