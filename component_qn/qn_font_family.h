#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace qn {

// The three font families of the application's assets. Stored in settings by
// member name.
enum class QnFontFamily { notoSans, ibmPlexSans, manrope };

// The member name ("notoSans", "ibmPlexSans", "manrope").
QString qnFontFamilyName(QnFontFamily family);
// The member of a stored name; nullopt for anything else.
std::optional<QnFontFamily> qnFontFamilyFromName(QStringView name);
// The family name the font loader registers ("NotoSans", "IBMPlexSans", "Manrope").
QString qnFontLoaderFamily(QnFontFamily family);
// The name shown to the user ("Noto Sans", "IBM Plex Sans", "Manrope").
QString qnFontDisplayName(QnFontFamily family);

} // namespace qn
