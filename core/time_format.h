#pragma once

#include "core/enum_names.h"

namespace qn {

// 12-hour ("hh:mm a") or 24-hour ("HH:mm") clock: a setting, and how entry texts and
// views write times.
QN_ENUM(TimeFormat, half, full)

} // namespace qn
