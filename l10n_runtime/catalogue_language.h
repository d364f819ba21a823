#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "core/error.h"
#include "l10n_runtime/locale_id.h"

namespace qn {

// The 15 implementations every message catalogue has.
enum class CatalogueLanguage { de, en, eo, es, fi, fr, it, ja, nl, pl, pt, ptBr, ru, tr, uk };

inline constexpr CatalogueLanguage kAllCatalogueLanguages[] = {
    CatalogueLanguage::de, CatalogueLanguage::en, CatalogueLanguage::eo, CatalogueLanguage::es,
    CatalogueLanguage::fi, CatalogueLanguage::fr, CatalogueLanguage::it, CatalogueLanguage::ja,
    CatalogueLanguage::nl, CatalogueLanguage::pl, CatalogueLanguage::pt, CatalogueLanguage::ptBr,
    CatalogueLanguage::ru, CatalogueLanguage::tr, CatalogueLanguage::uk,
};

// Raised by a lookup for a locale outside the 15; no path of the product reaches it.
QN_ERROR_TYPE(UnsupportedLocaleError, Error);

// Deprecated language and region codes replaced by their current ones ("iw" -> "he",
// "ZR" -> "CD"); anything else is returned as given, case included.
QString canonicalLanguageCode(QStringView code);
QString canonicalRegionCode(QStringView code);

// "de", …, "pt", "pt_BR", …: the locale name each implementation is created under.
QString catalogueLocaleName(CatalogueLanguage language);

// The implementation chosen for a locale: canonical language, Brazil first, then an
// exact comparison with the 14 language codes. None for any other locale.
std::optional<CatalogueLanguage> catalogueLanguageFor(const LocaleId &locale);
// The same, or UnsupportedLocaleError whose text names the catalogue and the locale.
CatalogueLanguage catalogueLanguageOrThrow(const LocaleId &locale, const char *catalogueName);

// What every catalogue's delegate answers: the canonical language is one of the 14
// codes; the country is not looked at.
bool catalogueSupports(const LocaleId &locale);
// The toolkit's own texts come in English under Esperanto, which they lack.
bool englishFrameworkTextsSupport(const LocaleId &locale);

// The 14 language codes the catalogues serve, in their fixed order.
const QStringList &supportedCatalogueLanguages();
// The 15 locales the application root declares as supported, in their fixed order.
const QList<LocaleId> &supportedAppLocales();

} // namespace qn
