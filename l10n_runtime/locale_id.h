#pragma once

#include <QString>

namespace qn {

// A locale as language and optional country code, compared exactly: the catalogue
// lookup must tell "BR" from "br", which QLocale would normalise away.
struct LocaleId {
    QString language;
    QString country;
    friend bool operator==(const LocaleId &, const LocaleId &) = default;
};

// "pt_BR" for language and country, "de" for a language alone.
QString localeIdName(const LocaleId &locale);
// The language tag of a locale: "pt-BR", "en".
QString localeIdTag(const LocaleId &locale);

} // namespace qn
