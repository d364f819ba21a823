#pragma once

#include <qcoro/qcorotask.h>

namespace qn {

// The entry routine of App: brings everything the first frame needs into a known
// state, in a fixed order, then hands the application root to the view.
QCoro::Task<> startApplication();

} // namespace qn
