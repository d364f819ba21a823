/*
 * Converts the two theme enums to and from their member names and sorts the variants into light
 * and dark by their position in the declaration, so reordering the members changes the answers
 * given here.
 */
#include "app/theme/theme_enums.h"

namespace qn {

QString qnThemeModeName(QnThemeMode mode) {
    return enumName(mode);
}

std::optional<QnThemeMode> qnThemeModeFromName(QStringView name) {
    return enumFromName<QnThemeMode>(name, /*cutAtDot=*/false);
}

QString qnThemeVariantName(QnThemeVariant variant) {
    return enumName(variant);
}

std::optional<QnThemeVariant> qnThemeVariantFromName(QStringView name) {
    return enumFromName<QnThemeVariant>(name, /*cutAtDot=*/false);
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

// Open-ended upward, unlike the light test: a member added after moss counts as dark without a
// change here.
bool isDarkThemeVariant(QnThemeVariant variant) {
    return variant == QnThemeVariant::standard || variant >= QnThemeVariant::midnight;
}

} // namespace qn
