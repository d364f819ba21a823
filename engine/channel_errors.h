#pragma once

#include <optional>
#include <string>

#include "core/error.h"
#include "engine/encodable_value.h"

namespace qn {

// The host answered with an error envelope.
class QN_ENGINE_EXPORT PlatformException : public Error {
public:
    PlatformException(std::string code, std::optional<std::string> message = std::nullopt,
                      EncodableValue details = {})
        : Error(message ? code + ": " + *message : code)
        , code(std::move(code))
        , message(std::move(message))
        , details(std::move(details)) {}
    const char *typeName() const noexcept override { return "PlatformException"; }
    std::string code;
    std::optional<std::string> message;
    EncodableValue details;
};

// Nobody serves the channel, or its handler does not know the method.
class QN_ENGINE_EXPORT MissingPluginException : public Error {
public:
    using Error::Error;
    const char *typeName() const noexcept override { return "MissingPluginException"; }
};

} // namespace qn
