#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

#include "core/enum_names.h"

namespace qn {

// How the app picks between its light and dark palette. Stored by member name.
QN_ENUM(QnThemeMode, light, dark, system, scheduled)

// The palette variants. standard serves both slots; ocean to mist are the
// light slot's choices, midnight to moss the dark slot's.
QN_ENUM(QnThemeVariant, standard, ocean, sage, lavender, peach, rose, mint, sand, sky, terracotta,
        mist, midnight, abyss, forest, wine, amethyst, amber, petrol, chocolate, slate, moss)

inline constexpr std::array<QnThemeMode, 4> kAllThemeModes{
    QnThemeMode::light, QnThemeMode::dark, QnThemeMode::system, QnThemeMode::scheduled};
inline constexpr int kThemeVariantCount = int(qnEnumNames(QnThemeVariant{}).size());

QString qnThemeModeName(QnThemeMode mode);
std::optional<QnThemeMode> qnThemeModeFromName(QStringView name);

QString qnThemeVariantName(QnThemeVariant variant);
std::optional<QnThemeVariant> qnThemeVariantFromName(QStringView name);

// Every variant in declaration order.
std::array<QnThemeVariant, kThemeVariantCount> allThemeVariants();
// Whether the variant is a choice of the light slot (standard and ocean to mist).
bool isLightThemeVariant(QnThemeVariant variant);
// Whether the variant is a choice of the dark slot (standard and midnight to moss).
bool isDarkThemeVariant(QnThemeVariant variant);

} // namespace qn
