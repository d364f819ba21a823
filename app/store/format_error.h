#pragma once

#include <QString>

#include "core/error.h"

namespace qn {

// A text that does not have the form it must have (a day key, a clock stamp).
// what() is the fixed message; source() the text that was refused.
class FormatError : public Error {
public:
    FormatError(const std::string &message, QString source)
        : Error(message)
        , m_source(std::move(source)) {}
    const char *typeName() const noexcept override { return "FormatError"; }
    const QString &source() const { return m_source; }

private:
    QString m_source;
};

} // namespace qn
