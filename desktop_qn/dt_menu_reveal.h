#pragma once

// The reveal of pop-up menus (context menus, their submenus, the select's
// options), at progress t from 0 to 1.

namespace qn {

// The share of the rows' height shown: Cubic(0.05, 0.7, 0.1, 1.0) of t; 1 from t = 1 on.
double menuRevealHeightFactor(double t);
// The opacity of row index of count: Interval(s, s + 0.4) of t under
// Cubic(0.0, 0.0, 0.58, 1.0), with s = index × 0.6 / (count − 1), 0 for one row;
// 0 at t = 0 and 1 from t = 1 on.
double menuRevealItemOpacity(int index, int count, double t);
// The factor on the alpha of the panel's background, shadow and border: 3t, at most 1.
double menuRevealStyleFactor(double t);

} // namespace qn
