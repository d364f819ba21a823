#pragma once

#include "component_qn/qn_icons.h"

#include <QString>
#include <optional>

namespace qn::test {

// What is wrong with a member as a screen shows it at a size: no drawing of its
// own, so the neutral glyph stands in, or no 16 px drawing for a size of 16 or
// less. Nothing when the set has the drawings it needs.
std::optional<QString> shownIconFault(QnIcons icon, double size);

} // namespace qn::test
