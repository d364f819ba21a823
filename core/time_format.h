#pragma once

#include <array>

namespace qn {

// 12-hour ("hh:mm a") or 24-hour ("HH:mm") clock: a setting, and how entry texts and
// views write times.
enum class TimeFormat { half, full };
inline constexpr std::array<const char *, 2> kTimeFormatNames = {"half", "full"};

} // namespace qn
