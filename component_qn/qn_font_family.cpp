/*
 * Keeps the names of each font family in one table that the functions search by family or by
 * member name.
 */
#include "component_qn/qn_font_family.h"

#include <array>

namespace qn {

namespace {
struct FamilyNames {
    QnFontFamily family;
    const char *member;
    const char *loader;
    const char *display;
};
// A new family needs a row here, or namesOf gives it the first row's names. The member text is
// what settings store, so changing it orphans saved choices.
constexpr std::array<FamilyNames, 3> kFamilies{{
    {QnFontFamily::notoSans, "notoSans", "NotoSans", "Noto Sans"},
    {QnFontFamily::ibmPlexSans, "ibmPlexSans", "IBMPlexSans", "IBM Plex Sans"},
    {QnFontFamily::manrope, "manrope", "Manrope", "Manrope"},
}};

const FamilyNames &namesOf(QnFontFamily family) {
    for (const auto &names : kFamilies)
        if (names.family == family)
            return names;
    return kFamilies[0];
}
} // namespace

QString qnFontFamilyName(QnFontFamily family) {
    return QString::fromLatin1(namesOf(family).member);
}

// The match is exact and case-sensitive, and unlike namesOf it has no default, so the caller
// decides what an unknown name means.
std::optional<QnFontFamily> qnFontFamilyFromName(QStringView name) {
    for (const auto &names : kFamilies)
        if (name == QLatin1String(names.member))
            return names.family;
    return std::nullopt;
}

QString qnFontLoaderFamily(QnFontFamily family) {
    return QString::fromLatin1(namesOf(family).loader);
}

QString qnFontDisplayName(QnFontFamily family) {
    return QString::fromLatin1(namesOf(family).display);
}

} // namespace qn
