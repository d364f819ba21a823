#pragma once

#include <array>

#include "core/enum_names.h"
#include "core/time_format.h"

namespace qn {

enum class QnWeekFirstDay { sunday, monday };
inline constexpr std::array<const char *, 2> kWeekFirstDayNames = {"sunday", "monday"};

enum class HomeView { calendar, timeline };
inline constexpr std::array<const char *, 2> kHomeViewNames = {"calendar", "timeline"};

enum class HomeBarAction { search, filter };
inline constexpr std::array<const char *, 2> kHomeBarActionNames = {"search", "filter"};

} // namespace qn
