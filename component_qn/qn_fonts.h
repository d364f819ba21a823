#pragma once

#include "component_qn/qn_font_family.h"

#include <QFont>
#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

namespace qn {

// Registers the family's four weights (400, 500, 600, 700) from the
// application's font resources with the font database; a family already
// loaded is not loaded again. Returns false when a file is missing or
// unreadable.
bool loadQnFontFamily(QnFontFamily family);
// Loads all three families.
bool loadAllQnFonts();
// Resource paths of the family's four files, in weight order.
QStringList qnFontResourcePaths(QnFontFamily family);
// The bytes of those files the program holds as they are, in place, for fontconfig to read
// ahead of their registration; a compressed file is left out.
std::vector<std::pair<const void *, std::size_t>> qnFontFaceBytes(QnFontFamily family);
// The family name the font database reports for the loaded files; the loader
// family name until it is loaded.
QString qnFontDatabaseFamily(QnFontFamily family);
// Resource paths of the three licence texts.
QStringList qnFontLicencePaths();

} // namespace qn
