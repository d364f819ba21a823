/*
 * Names the entries of the preference store and settles which of them travel with settings sync. A
 * constant from here goes to SettingsStore as the key; on writeSetting, isSyncedKey looks that key
 * up in settingsSyncKeys, and a match is what gets it reported to the sync mark. Declaring a
 * constant therefore makes a key device-local until it is also listed in the array. The header
 * holds no changing state, so its parts need no order of calls.
 */
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <array>

namespace qn::settings_keys {

// The literal is the name the value is saved under. Changing one orphans what users have already
// stored: the next read finds no such key and the default applies.
inline constexpr auto themeMode = QLatin1StringView("theme_mode");
inline constexpr auto lightThemeVariant = QLatin1StringView("light_theme_variant");
inline constexpr auto darkThemeVariant = QLatin1StringView("dark_theme_variant");
inline constexpr auto fontFamily = QLatin1StringView("font_family");
inline constexpr auto appLanguage = QLatin1StringView("app_language");
inline constexpr auto timeFormat = QLatin1StringView("time_format");
// Unlike the time format, the stored text is compared whole, without dropping a prefix up to a
// dot.
inline constexpr auto weekFirstDay = QLatin1StringView("week_first_day");
inline constexpr auto homeView = QLatin1StringView("home_view");
inline constexpr auto reminderMinutes = QLatin1StringView("reminder_minutes");
inline constexpr auto reminderWeekdays = QLatin1StringView("reminder_weekdays");
inline constexpr auto reminderSkipIfWritten = QLatin1StringView("reminder_skip_if_written");
inline constexpr auto scrollingHideFloatingButtons =
    QLatin1StringView("scrolling_hide_floating_buttons");
inline constexpr auto scrollingHideAppBar = QLatin1StringView("scrolling_hide_app_bar");
inline constexpr auto homeBarActions = QLatin1StringView("home_bar_actions");
inline constexpr auto editorBarActions = QLatin1StringView("editor_bar_actions");
inline constexpr auto editorBarHidden = QLatin1StringView("editor_bar_hidden");
inline constexpr auto editorBarKeepInMenu = QLatin1StringView("editor_bar_keep_in_menu");
inline constexpr auto editorBarMenuOrder = QLatin1StringView("editor_bar_menu_order");
inline constexpr auto accountBarActions = QLatin1StringView("account_bar_actions");
inline constexpr auto accountBarHidden = QLatin1StringView("account_bar_hidden");
inline constexpr auto accountBarKeepInMenu = QLatin1StringView("account_bar_keep_in_menu");
inline constexpr auto accountBarMenuOrder = QLatin1StringView("account_bar_menu_order");

// This key and those below it are not in settingsSyncKeys, so writeSetting stores them without a
// mark. The reminder settings are split by this: reminder_minutes is synced, reminder_enabled
// stays on the device.
inline constexpr auto reminderEnabled = QLatin1StringView("reminder_enabled");
inline constexpr auto notificationsAsked = QLatin1StringView("notifications_asked");
inline constexpr auto appLockEnabled = QLatin1StringView("app_lock_enabled");
inline constexpr auto appLockTimeout = QLatin1StringView("app_lock_timeout");
inline constexpr auto lastExportAt = QLatin1StringView("last_export_at");
inline constexpr auto desktopWindowBounds = QLatin1StringView("desktop_window_bounds");
inline constexpr auto desktopSidebarWidth = QLatin1StringView("desktop_sidebar_width");
inline constexpr auto desktopSidebarVisible = QLatin1StringView("desktop_sidebar_visible");
inline constexpr auto desktopInspectorWidth = QLatin1StringView("desktop_inspector_width");
inline constexpr auto desktopInspectorVisible = QLatin1StringView("desktop_inspector_visible");
inline constexpr auto desktopListVisible = QLatin1StringView("desktop_list_visible");
inline constexpr auto desktopListWidth = QLatin1StringView("desktop_list_width");
inline constexpr auto desktopOpenEntry = QLatin1StringView("desktop_open_entry");
inline constexpr auto desktopEditorTextScale = QLatin1StringView("desktop_editor_text_scale");
inline constexpr auto desktopPhotosCopyExplained =
    QLatin1StringView("desktop_photos_copy_explained");
// Device-local and not a secret: set while a session may be in the system keyring,
// so a start with no account never asks the keyring.
inline constexpr auto accountSessionStored = QLatin1StringView("account_session_stored");

// Where the cloud and the identity provider are, device-local: nothing of them is
// built in, and an empty one leaves its part not configured. Never logged.
inline constexpr auto cloudBaseUrl = QLatin1StringView("cloud_base_url");
inline constexpr auto googleDesktopClientId = QLatin1StringView("google_desktop_client_id");
// This value is why PreferenceStore restricts the file to its owner before writing anything into
// it.
inline constexpr auto googleDesktopClientSecret = QLatin1StringView("google_desktop_client_secret");
inline constexpr auto googleAuthorizationEndpoint =
    QLatin1StringView("google_authorization_endpoint");
inline constexpr auto googleTokenEndpoint = QLatin1StringView("google_token_endpoint");

// The keys that travel with settings sync, in their fixed order.
inline constexpr std::array<QLatin1StringView, 22> settingsSyncKeys = {
    themeMode,
    lightThemeVariant,
    darkThemeVariant,
    fontFamily,
    appLanguage,
    timeFormat,
    weekFirstDay,
    homeView,
    reminderMinutes,
    reminderWeekdays,
    reminderSkipIfWritten,
    scrollingHideFloatingButtons,
    scrollingHideAppBar,
    homeBarActions,
    editorBarActions,
    editorBarHidden,
    editorBarKeepInMenu,
    editorBarMenuOrder,
    accountBarActions,
    accountBarHidden,
    accountBarKeepInMenu,
    accountBarMenuOrder,
};

// Scans the list from the front and stops at the first match: "theme_mode" matches at once, while
// "reminder_enabled" is compared with all 22 entries before the answer is false. The list is short
// enough for a plain scan. Its declared size must follow its contents, as an initializer shorter
// than the size still compiles and leaves blank entries that this loop would compare too.
inline bool isSyncedKey(const QString &key) {
    for (const auto &k : settingsSyncKeys) {
        // The comparison is exact and case-sensitive, so "Theme_Mode" is not a synced key.
        if (key == k)
            return true;
    }
    return false;
}

} // namespace qn::settings_keys
