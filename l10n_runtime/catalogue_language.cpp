/*
 * Maps a locale to one of the message catalogues' languages and lists what they cover. A lookup
 * first replaces a deprecated language code, then compares the result with kCodes, with Brazilian
 * Portuguese decided apart from that table. The throwing lookup builds on the optional one, while
 * the support check uses the code list made from the same table, so their answers agree. All
 * tables are constant or built once, and no call has to come before another.
 */
#include "l10n_runtime/catalogue_language.h"

namespace qn {
namespace {

struct Replacement {
    const char *from;
    const char *to;
};

// The deprecated-language replacements of the IANA subtag registry, as locale
// canonicalisation applies them; none of them yields a language we ship.
constexpr Replacement kLanguageReplacements[] = {
    {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
    {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"},
    {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"},
    {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"},
    {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
    {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"},
    {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
    {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
    {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
    {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
    {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
    {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
    {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
};

// None of these yields "BR", the one region the lookup compares with, so they don't affect which
// catalogue is chosen.
constexpr Replacement kRegionReplacements[] = {
    {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
};

// ptBr has no row: its language code is "pt" too, and a second "pt" row would never be reached.
struct LanguageRow {
    CatalogueLanguage language;
    const char *code;
};

// The order of the comparison in the lookup.
constexpr LanguageRow kCodes[] = {
    {CatalogueLanguage::de, "de"}, {CatalogueLanguage::en, "en"}, {CatalogueLanguage::eo, "eo"},
    {CatalogueLanguage::es, "es"}, {CatalogueLanguage::fi, "fi"}, {CatalogueLanguage::fr, "fr"},
    {CatalogueLanguage::it, "it"}, {CatalogueLanguage::ja, "ja"}, {CatalogueLanguage::nl, "nl"},
    {CatalogueLanguage::pl, "pl"}, {CatalogueLanguage::pt, "pt"}, {CatalogueLanguage::ru, "ru"},
    {CatalogueLanguage::tr, "tr"}, {CatalogueLanguage::uk, "uk"},
};

// Makes a single pass and doesn't look the result up again, so each entry must lead straight to
// the final code. The comparison is exact: "iw" becomes "he", but "IW" comes back unchanged.
QString replaced(QStringView code, const Replacement *begin, const Replacement *end) {
    for (auto r = begin; r != end; ++r) {
        if (code == QLatin1String(r->from))
            return QString::fromLatin1(r->to);
    }
    return code.toString();
}

} // namespace

// Joins the parts as they stand, without replacing deprecated codes: "pt" with "BR" gives "pt_BR",
// and an empty country leaves no trailing separator.
QString localeIdName(const LocaleId &locale) {
    return locale.country.isEmpty() ? locale.language : locale.language + u'_' + locale.country;
}

QString localeIdTag(const LocaleId &locale) {
    return locale.country.isEmpty() ? locale.language : locale.language + u'-' + locale.country;
}

QString canonicalLanguageCode(QStringView code) {
    return replaced(code, std::begin(kLanguageReplacements), std::end(kLanguageReplacements));
}

QString canonicalRegionCode(QStringView code) {
    return replaced(code, std::begin(kRegionReplacements), std::end(kRegionReplacements));
}

QString catalogueLocaleName(CatalogueLanguage language) {
    // Handled before the loop, since without a row ptBr would fall through to "en".
    if (language == CatalogueLanguage::ptBr)
        return QStringLiteral("pt_BR");
    for (const auto &row : kCodes) {
        if (row.language == language)
            return QString::fromLatin1(row.code);
    }
    // Every enumerator but ptBr has a row, so this serves only a value outside the enumeration, or
    // a new one not yet in kCodes.
    return QStringLiteral("en");
}

std::optional<CatalogueLanguage> catalogueLanguageFor(const LocaleId &locale) {
    const QString language = canonicalLanguageCode(locale.language);
    // Must precede the loop, where the "pt" row would take Brazil as well. Any other country is
    // ignored: "pt_PT" gives pt and "de_AT" gives de, while "iw" becomes "he", finds no row and
    // gives none.
    if (language == u"pt" && canonicalRegionCode(locale.country) == u"BR")
        return CatalogueLanguage::ptBr;
    for (const auto &row : kCodes) {
        if (language == QLatin1String(row.code))
            return row.language;
    }
    return std::nullopt;
}

CatalogueLanguage catalogueLanguageOrThrow(const LocaleId &locale, const char *catalogueName) {
    if (auto found = catalogueLanguageFor(locale))
        return *found;
    // The text shows the locale as it was passed, not its canonical form, so "iw_IL" appears as
    // such. Both values go into one arg() call, so a "%2" inside the first would not be
    // substituted.
    const QString text = QStringLiteral("%1.delegate failed to load unsupported locale \"%2\". The "
                                        "catalogues cover the 15 interface languages only; please "
                                        "report this as a fault of Quillnest.")
                             .arg(QLatin1String(catalogueName), localeIdName(locale));
    throw UnsupportedLocaleError(text.toStdString());
}

// True exactly when catalogueLanguageFor finds a language; "pt_BR" passes through its "pt" code.
bool catalogueSupports(const LocaleId &locale) {
    const QString language = canonicalLanguageCode(locale.language);
    return supportedCatalogueLanguages().contains(language);
}

bool englishFrameworkTextsSupport(const LocaleId &locale) {
    return canonicalLanguageCode(locale.language) == u"eo";
}

const QStringList &supportedCatalogueLanguages() {
    // Built from kCodes on the first call, so a new row there extends this list and
    // catalogueSupports with it. The returned reference stays valid while the program runs.
    static const QStringList codes = [] {
        QStringList list;
        for (const auto &row : kCodes)
            list << QString::fromLatin1(row.code);
        return list;
    }();
    return codes;
}

const QList<LocaleId> &supportedAppLocales() {
    // Written out by hand rather than derived from kCodes, so a new language must be added here as
    // well.
    static const QList<LocaleId> locales = {
        {"de", {}}, {"en", {}},   {"eo", {}}, {"es", {}}, {"fi", {}},
        {"fr", {}}, {"it", {}},   {"ja", {}}, {"nl", {}}, {"pl", {}},
        {"pt", {}}, {"pt", "BR"}, {"ru", {}}, {"tr", {}}, {"uk", {}},
    };
    return locales;
}

} // namespace qn
