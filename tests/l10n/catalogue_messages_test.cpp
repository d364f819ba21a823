#include <gtest/gtest.h>

#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {
namespace {

std::shared_ptr<const AppLocalizations> app(const char *language, const char *country = "") {
    return lookupAppLocalizations(LocaleId{language, country});
}

TEST(CatalogueMessages, BrazilianPortugueseFallsBackMessageByMessage) {
    EXPECT_EQ(app("pt", "BR")->photoCopied(), "Foto copiada.");
    EXPECT_EQ(app("pt")->photoCopied(), "Fotografia copiada.");
    const auto brazil = lookupComponentQnLocalizations(LocaleId{"pt", "BR"});
    EXPECT_EQ(brazil->percentValue(40), lookupComponentQnLocalizations(LocaleId{"pt", ""})->percentValue(40));
    EXPECT_EQ(lookupDesktopQnLocalizations(LocaleId{"pt", "BR"})->file(), "Arquivo");
    EXPECT_EQ(lookupDesktopQnLocalizations(LocaleId{"pt", ""})->file(), "Ficheiro");
}

TEST(CatalogueMessages, PercentValueSpacing) {
    struct Row {
        const char *language;
        const char *text;
    } rows[] = {{"en", "1000%"}, {"tr", "%1000"}, {"uk", "1000 %"}};
    for (const auto &row : rows)
        EXPECT_EQ(lookupComponentQnLocalizations(LocaleId{row.language, ""})->percentValue(1000), row.text);
}

} // namespace
} // namespace qn
