/*
 * Ties the interface languages to their stored names and locale codes through one table. A tag
 * from a preference list and a process locale name are each cut into a language and a country
 * first, and both then go through languageFromLocale, which makes the choice. Finding a name or
 * code scans the table, while going from a language to its row is a direct index.
 */
#include "app/l10n/app_languages.h"

#include <QRegularExpression>

namespace qn {
namespace {

struct LanguageRow {
    AppLanguages member;
    const char *name;
    const char *language;
    const char *country;
};

// The rows must stand in the order of the enum, since row() uses the enum value as the index:
// deutsch has the value 5 and the sixth row.
constexpr LanguageRow kLanguages[] = {
    {AppLanguages::portuguese, "portuguese", "pt", ""},
    {AppLanguages::brazillianPortuguese, "brazillianPortuguese", "pt", "BR"},
    {AppLanguages::english, "english", "en", ""},
    {AppLanguages::french, "french", "fr", ""},
    {AppLanguages::spanish, "spanish", "es", ""},
    {AppLanguages::deutsch, "deutsch", "de", ""},
    {AppLanguages::esperanto, "esperanto", "eo", ""},
    {AppLanguages::italian, "italian", "it", ""},
    {AppLanguages::dutch, "dutch", "nl", ""},
    {AppLanguages::turkish, "turkish", "tr", ""},
    {AppLanguages::finnish, "finnish", "fi", ""},
    {AppLanguages::polish, "polish", "pl", ""},
    {AppLanguages::russian, "russian", "ru", ""},
    {AppLanguages::ukrainian, "ukrainian", "uk", ""},
    {AppLanguages::japanese, "japanese", "ja", ""},
};

const LanguageRow &row(AppLanguages language) {
    return kLanguages[static_cast<int>(language)];
}

} // namespace

QString appLanguageName(AppLanguages language) {
    return QString::fromLatin1(row(language).name);
}

std::optional<AppLanguages> tryAppLanguageFromName(QStringView text) {
    // "AppLanguages.french" is compared as "french", and text without a dot is compared whole. The
    // comparison is case-sensitive, and text that ends in a dot leaves an empty name that matches
    // no row.
    const qsizetype dot = text.lastIndexOf(u'.');
    const QStringView name = dot < 0 ? text : text.mid(dot + 1);
    for (const auto &r : kLanguages) {
        if (name == QLatin1String(r.name))
            return r.member;
    }
    return std::nullopt;
}

AppLanguages appLanguageFromName(QStringView text) {
    if (auto found = tryAppLanguageFromName(text))
        return *found;
    throw ArgumentError(("no language is named " + text.toString()).toStdString());
}

std::optional<AppLanguages> languageFromLocale(const LocaleId &locale) {
    const QString language = canonicalLanguageCode(locale.language.toLower()).toLower();
    // Portuguese is the one language with two rows, so the country decides: BR gives the Brazilian
    // one, and another country or none gives portuguese.
    if (language == u"pt") {
        const QString country = canonicalRegionCode(locale.country.toUpper()).toUpper();
        return country == u"BR" ? AppLanguages::brazillianPortuguese : AppLanguages::portuguese;
    }
    for (const auto &r : kLanguages) {
        if (r.member != AppLanguages::brazillianPortuguese && language == QLatin1String(r.language))
            return r.member;
    }
    return std::nullopt;
}

std::optional<AppLanguages> languageFromLocaleList(const QStringList &locales) {
    // The first tag with a known language wins: {"sv-SE", "de-AT"} gives deutsch, as no row has
    // Swedish.
    for (const QString &tag : locales) {
        const QStringList parts = tag.split(QRegularExpression(QStringLiteral("[-_]")));
        LocaleId id{parts.value(0), {}};
        // A script subtag ("zh-Hant-TW") stands before the region.
        for (int i = 1; i < parts.size(); ++i) {
            // A region is two characters, or three that begin with a digit: "es-419" gives "419",
            // while the four letters of "Hant" are passed over.
            if (parts[i].size() == 2 || (parts[i].size() == 3 && parts[i][0].isDigit())) {
                id.country = parts[i];
                break;
            }
        }
        if (auto found = languageFromLocale(id))
            return found;
    }
    return std::nullopt;
}

std::optional<AppLanguages> languageFromPosixLocale(QStringView name) {
    // The name ends at the first "." or "@", so "pt_BR.UTF-8" is read as "pt_BR".
    qsizetype end = name.size();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == u'.' || name[i] == u'@') {
            end = i;
            break;
        }
    }
    const QString rest = name.left(end).toString();
    const QStringList parts = rest.split(QRegularExpression(QStringLiteral("[-_]")));
    if (parts.isEmpty() || parts.first().isEmpty())
        return std::nullopt;
    LocaleId id{parts.first().toLower(), {}};
    if (parts.size() > 1 && !parts[1].isEmpty())
        id.country = parts[1].toUpper();
    return languageFromLocale(id);
}

LocaleId localeForLanguage(AppLanguages language) {
    const auto &r = row(language);
    return {QString::fromLatin1(r.language), QString::fromLatin1(r.country)};
}

} // namespace qn
