/*
 * Small helpers for tests of the home window: settings kept in a temporary file, a collector of
 * log lines and the English texts. Each one sets itself up on construction, so a test just
 * declares it.
 */
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "app/home/home_menu_bar.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "core/log.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn::test {

// Settings in a temporary INI file, read back the way the app reads them.
struct TempSettings {
    // Declared first because the path of `prefs` comes from it, and so removed last.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(dir.filePath("p.ini"));
    PendingSettingsSyncMark mark;
    // Each call makes a new store over the same `prefs`, so `read` and `put` work on the data the
    // app side uses.
    std::unique_ptr<SettingsStore> store() {
        return std::make_unique<SettingsStore>(PreferencesAccess(prefs), mark);
    }
    std::optional<QString> read(const QString &key) { return prefs->read(key); }
    void put(const QString &key, const QString &value) { prefs->write(key, value); }
};

struct LogLines {
    QStringList lines;
    // The sink holds `this`, so the object must stay where it is while it collects. The destructor
    // clears the sink and does not bring back an earlier one, so keep one alive at a time.
    LogLines() {
        setLogSink([this](const QString &l) { lines.append(l); });
    }
    ~LogLines() { setLogSink({}); }
};

// The English catalogues, as the menus and the shortcut list read them.
struct EnglishTexts {
    std::shared_ptr<const AppLocalizations> app = lookupAppLocalizations(LocaleId{"en", {}});
    std::shared_ptr<const DesktopQnLocalizations> desktop =
        lookupDesktopQnLocalizations(LocaleId{"en", {}});
    std::shared_ptr<const ComponentQnLocalizations> component =
        lookupComponentQnLocalizations(LocaleId{"en", {}});
    HomeTexts texts() const { return {*app, *desktop, *component}; }
};

} // namespace qn::test
