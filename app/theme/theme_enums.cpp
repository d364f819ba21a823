#include "app/theme/theme_enums.h"

namespace qn {

namespace {
constexpr std::array<const char *, 4> kModeNames{"light", "dark", "system", "scheduled"};
constexpr std::array<const char *, kThemeVariantCount> kVariantNames{
    "standard", "ocean",    "sage",       "lavender", "peach",     "rose",  "mint",
    "sand",     "sky",      "terracotta", "mist",     "midnight",  "abyss", "forest",
    "wine",     "amethyst", "amber",      "petrol",   "chocolate", "slate", "moss"};
} // namespace

QString qnThemeModeName(QnThemeMode mode) {
    return QString::fromLatin1(kModeNames[static_cast<size_t>(mode)]);
}

std::optional<QnThemeMode> qnThemeModeFromName(QStringView name) {
    for (size_t i = 0; i < kModeNames.size(); ++i)
        if (name == QLatin1String(kModeNames[i]))
            return static_cast<QnThemeMode>(i);
    return std::nullopt;
}

QString qnThemeVariantName(QnThemeVariant variant) {
    return QString::fromLatin1(kVariantNames[static_cast<size_t>(variant)]);
}

std::optional<QnThemeVariant> qnThemeVariantFromName(QStringView name) {
    for (size_t i = 0; i < kVariantNames.size(); ++i)
        if (name == QLatin1String(kVariantNames[i]))
            return static_cast<QnThemeVariant>(i);
    return std::nullopt;
}

std::array<QnThemeVariant, kThemeVariantCount> allThemeVariants() {
    std::array<QnThemeVariant, kThemeVariantCount> all{};
    for (int i = 0; i < kThemeVariantCount; ++i)
        all[static_cast<size_t>(i)] = static_cast<QnThemeVariant>(i);
    return all;
}

bool isLightThemeVariant(QnThemeVariant variant) {
    return variant == QnThemeVariant::standard ||
           (variant >= QnThemeVariant::ocean && variant <= QnThemeVariant::mist);
}

bool isDarkThemeVariant(QnThemeVariant variant) {
    return variant == QnThemeVariant::standard || variant >= QnThemeVariant::midnight;
}

} // namespace qn
