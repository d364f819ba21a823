#pragma once

#include <QWidget>
#include <vector>

namespace qn {

// Whether Tab may land on the widget: it takes Tab focus, is shown and enabled,
// and passes its focus to no proxy.
bool isDtTabStop(const QWidget *widget);

// The widgets in reading order of their places on screen: the topmost one first,
// then, of those beside it (overlapping it vertically), the leftmost; a widget
// before the widgets inside it when they start at the same point.
std::vector<QWidget *> dtReadingOrder(std::vector<QWidget *> widgets);

// The Tab stops of groups laid side by side (a window's panes), a group's stops
// together in reading order, the groups in the order given. Hidden groups have none.
std::vector<QWidget *> dtTabStops(const std::vector<QWidget *> &groups);

// Tab and Backtab over the groups' stops, from the focused widget; past the last
// stop it wraps to the first. A focus outside every group goes to the first stop
// (the last for Backtab). The stop is scrolled into view in its scroll areas.
// False when there is no stop at all.
bool dtMoveFocusInReadingOrder(const std::vector<QWidget *> &groups, bool next);

} // namespace qn
