#pragma once

#include <QByteArray>
#include <string>

#include "core/error.h"
#include "engine/encodable_value.h"
#include "engine/engine_export.h"

namespace qn {

// A message that does not decode: truncated, an unknown type byte, trailing bytes.
class QN_ENGINE_EXPORT CodecError : public Error {
public:
    using Error::Error;
    const char *typeName() const noexcept override { return "CodecError"; }
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;
    friend bool operator==(const MethodCall &, const MethodCall &) = default;
};

// The error envelope of a reply.
struct MethodError {
    std::string code;
    std::optional<std::string> message;
    EncodableValue details;
    friend bool operator==(const MethodError &, const MethodError &) = default;
};

// The standard message codec: little-endian, sizes in 1, 3 or 5 bytes,
// numbers and typed lists aligned to their element size.
class QN_ENGINE_EXPORT StandardMessageCodec {
public:
    static QByteArray encode(const EncodableValue &value);
    static EncodableValue decode(const QByteArray &message);
};

class QN_ENGINE_EXPORT StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    static MethodCall decodeMethodCall(const QByteArray &message);
    static QByteArray encodeSuccessEnvelope(const EncodableValue &result);
    static QByteArray encodeErrorEnvelope(const MethodError &error);
    // The result of a success envelope; throws PlatformException for an error envelope.
    static EncodableValue decodeEnvelope(const QByteArray &envelope);
};

} // namespace qn
