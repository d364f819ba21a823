// The channel codec: any bytes either decode or throw CodecError, and what
// decodes encodes to bytes that decode to the same encoding.
#include "tests/fuzz/fuzz_check.h"

#include "engine/channel_errors.h"
#include "engine/standard_codec.h"

using namespace qn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        // Compared as bytes: a NaN double is never equal to itself.
        const QByteArray once = StandardMessageCodec::encode(StandardMessageCodec::decode(bytes));
        const QByteArray twice = StandardMessageCodec::encode(StandardMessageCodec::decode(once));
        QN_FUZZ_CHECK(once == twice);
    } catch (const CodecError &) {
    }
    try {
        const MethodCall call = StandardMethodCodec::decodeMethodCall(bytes);
        const QByteArray again = StandardMethodCodec::encodeMethodCall(call);
        QN_FUZZ_CHECK(StandardMethodCodec::encodeMethodCall(
                          StandardMethodCodec::decodeMethodCall(again)) == again);
    } catch (const CodecError &) {
    }
    try {
        StandardMethodCodec::decodeEnvelope(bytes);
    } catch (const CodecError &) {
    } catch (const PlatformException &) {
    }
    return 0;
}
