/*
 * Declares the week-start, home-view and home-bar choices as named enums.
 */
#pragma once

#include "core/enum_names.h"
#include "core/time_format.h"

namespace qn {

QN_ENUM(QnWeekFirstDay, sunday, monday)

QN_ENUM(HomeView, calendar, timeline)

QN_ENUM(HomeBarAction, search, filter)

} // namespace qn
