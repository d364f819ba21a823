#pragma once

#include <QString>

namespace qn {

// The program's version, as the build's project version gives it.
QString quillnestVersion();

} // namespace qn
