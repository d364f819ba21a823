#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <string_view>

namespace qn {

// The one log line format: an area prefix and what failed (already ending in ": "),
// then the error's type name. To standard output; no time stamp, no level.
void logError(std::string_view prefix, const std::exception &error);
void logError(std::string_view prefix, std::exception_ptr error);
// The few lines that carry the error's own text (or a code) instead of its type.
void logText(std::string_view prefix, const QString &text);

// Tests capture the lines; an empty sink restores standard output.
using LogSink = std::function<void(const QString &line)>;
void setLogSink(LogSink sink);

} // namespace qn
