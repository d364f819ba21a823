/*
 * Settles on one locale and takes the translated texts of the page from it, so the language tag on
 * the page agrees with its words.
 */
#include "app/l10n/loopback_page_texts.h"

#include <QLocale>

#include "app/l10n/app_locale.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"

namespace qn {

LoopbackPageTexts loopbackPageTexts(const std::optional<LocaleId> &rootLocale,
                                    const LocaleId &systemLocale) {
    LocaleId locale = rootLocale.value_or(systemLocale);
    // The locale itself is replaced, not just the lookup, so the tag becomes "en" too.
    if (!catalogueSupports(locale))
        locale = LocaleId{QStringLiteral("en"), {}};
    const auto sync = lookupHarbolinSyncLocalizations(locale);
    const QString product = QStringLiteral("Quillnest");
    return {localeIdTag(locale), product, sync->done(product), sync->signInCanceledYou(product)};
}

LoopbackPageTexts loopbackPageTexts() {
    return loopbackPageTexts(installedAppLocale(), systemLocaleId());
}

LocaleId systemLocaleId() {
    const QString name = QLocale::system().name(); // "de_AT", "C"
    const qsizetype sep = name.indexOf(u'_');
    // "C" has no separator and becomes a language without a country.
    if (sep < 0)
        return {name, {}};
    return {name.left(sep), name.mid(sep + 1)};
}

} // namespace qn
