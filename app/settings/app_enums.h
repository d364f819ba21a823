#pragma once

#include <array>

#include "core/enum_names.h"

namespace qn {

// 12-hour ("hh:mm a") or 24-hour ("HH:mm") clock.
enum class TimeFormat { half, full };
inline constexpr std::array<const char *, 2> kTimeFormatNames = {"half", "full"};

enum class QnWeekFirstDay { sunday, monday };
inline constexpr std::array<const char *, 2> kWeekFirstDayNames = {"sunday", "monday"};

enum class HomeView { calendar, timeline };
inline constexpr std::array<const char *, 2> kHomeViewNames = {"calendar", "timeline"};

enum class HomeBarAction { search, filter };
inline constexpr std::array<const char *, 2> kHomeBarActionNames = {"search", "filter"};

} // namespace qn
