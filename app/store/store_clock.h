#pragma once

#include <QDateTime>
#include <functional>

namespace qn {

// The app clock as the use cases see it: the current instant. The registry hands in the
// app's Clock; tests hand in a fixed time.
using StoreClock = std::function<QDateTime()>;

} // namespace qn
