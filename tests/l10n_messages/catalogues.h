/*
 * Gives the tests one short call per catalogue, such as app("pt_BR"), and the list of codes to run
 * it over. Each call turns the code into a LocaleId through localeOf and passes it to that
 * catalogue's lookup function. The returned pointer shares ownership, so a test may keep it in a
 * variable or use it within one expression.
 */
#pragma once

#include <QString>
#include <memory>
#include <ostream>

#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qn::test {

// The 15 locale names in the order the message tables give them.
inline constexpr const char *kLanguageCodes[] = {"de", "en", "eo",    "es", "fi", "fr", "it", "ja",
                                                 "nl", "pl", "pt_BR", "pt", "ru", "tr", "uk"};

// Splits at the first underscore: "pt_BR" has it at index 2 and gives "pt" and "BR", while "de"
// has none and gives "de" with an empty second part.
inline LocaleId localeOf(const char *code) {
    const QString name = QString::fromLatin1(code);
    const qsizetype cut = name.indexOf(u'_');
    return cut < 0 ? LocaleId{name, {}} : LocaleId{name.left(cut), name.mid(cut + 1)};
}

inline std::shared_ptr<const AppLocalizations> app(const char *code) {
    return lookupAppLocalizations(localeOf(code));
}
inline std::shared_ptr<const QuillnestCoreLocalizations> core(const char *code) {
    return lookupQuillnestCoreLocalizations(localeOf(code));
}
inline std::shared_ptr<const HarbolinSyncLocalizations> sync(const char *code) {
    return lookupHarbolinSyncLocalizations(localeOf(code));
}
inline std::shared_ptr<const DesktopQnLocalizations> desktop(const char *code) {
    return lookupDesktopQnLocalizations(localeOf(code));
}
inline std::shared_ptr<const ComponentQnLocalizations> component(const char *code) {
    return lookupComponentQnLocalizations(localeOf(code));
}

} // namespace qn::test
