/*
 * Formats a failed condition with its place in the source and hands it to logText as one line.
 */
#include "core/assert.h"

#include "core/log.h"

namespace qn {

void logAssertion(const char *condition, const char *file, int line) {
    logText("afirmação falhou: ", QStringLiteral("\"%1\" em %2:%3")
                                      .arg(QString::fromUtf8(condition), QString::fromUtf8(file))
                                      .arg(line));
}

} // namespace qn
