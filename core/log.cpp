/*
 * Joins a UTF-8 prefix with an error's type name or a given text, and sends the line to the
 * installed sink or, without one, to standard output.
 */
#include "core/log.h"

#include <cstdio>

#include "core/error.h"

namespace qn {
namespace {

LogSink &sink() {
    // Built on first use, so logging during static initialisation finds it ready.
    static LogSink s;
    return s;
}

void write(const QString &line) {
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so a crash soon afterwards does not lose it.
    std::fflush(stdout);
}

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void logError(std::string_view prefix, const std::exception &error) {
    write(fromView(prefix) + QString::fromStdString(errorTypeName(error)));
}

void logError(std::string_view prefix, std::exception_ptr error) {
    write(fromView(prefix) + QString::fromStdString(errorTypeName(error)));
}

void logText(std::string_view prefix, const QString &text) {
    write(fromView(prefix) + text);
}

void setLogSink(LogSink s) {
    sink() = std::move(s);
}

} // namespace qn
