/*
 * Writes and reads a tagged binary format for values, method calls and reply envelopes. Writer
 * appends a type byte and then the payload, recursing through lists and maps; Reader walks the
 * same layout with a moving position and throws CodecError once the bytes do not fit. The two must
 * change together, padding included, since only the position tells Reader what comes next. Each
 * codec function at the end uses one Writer or Reader for the whole message, so alignment counts
 * from the message's first byte.
 */
#include "engine/standard_codec.h"

#include <cstring>
#include <limits>

#include "engine/channel_errors.h"

namespace qn {
namespace {

// These numbers are the wire format: changing one makes messages unreadable to a peer that still
// uses the old number. A tag without a case in Reader::value is refused there as an unknown type.
enum Type : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kLargeInt = 5,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

// Nesting deeper than this is refused rather than risking the stack on hostile input.
constexpr int kMaxDepth = 512;

class Writer {
public:
    QByteArray bytes;

    void byte(std::uint8_t b) { bytes.append(static_cast<char>(b)); }
    // Copies the value in the machine's own byte order and without padding, so both ends have to
    // share that order.
    template <class T> void raw(T value) {
        char buf[sizeof(T)];
        std::memcpy(buf, &value, sizeof(T));
        bytes.append(buf, sizeof(T));
    }
    // Pads to a multiple counted from the start of `bytes`, not from the value's tag. In a success
    // envelope holding a double, the flag is byte 0 and the tag byte 1, so six zeros follow and
    // the number fills bytes 8 to 15.
    void align(int alignment) {
        while (bytes.size() % alignment != 0)
            byte(0);
    }
    // Sizes up to 253 take one byte; 254 and 255 announce a 16-bit or a 32-bit number. A size of
    // 300 becomes the byte 254 and two bytes holding 300, and 254 itself already needs that longer
    // form.
    void size(std::size_t n) {
        if (n < 254) {
            byte(static_cast<std::uint8_t>(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw(static_cast<std::uint16_t>(n));
        } else {
            byte(255);
            raw(static_cast<std::uint32_t>(n));
        }
    }
    template <class T> void typedList(std::uint8_t type, const std::vector<T> &list) {
        byte(type);
        size(list.size());
        // Done for an empty list too, because Reader::typedList aligns whatever the count is.
        align(sizeof(T));
        if (!list.empty())
            bytes.append(reinterpret_cast<const char *>(list.data()),
                         static_cast<qsizetype>(list.size() * sizeof(T)));
    }

    // A type added to the variant needs a branch here and a case in Reader::value; without a
    // branch it would write nothing, not even a tag, and the values after it would be read out of
    // place.
    void value(const EncodableValue &v) {
        std::visit(
            [this](const auto &x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    byte(kNull);
                } else if constexpr (std::is_same_v<T, bool>) {
                    byte(x ? kTrue : kFalse);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    byte(kInt32);
                    raw(x);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    byte(kInt64);
                    raw(x);
                } else if constexpr (std::is_same_v<T, double>) {
                    byte(kFloat64);
                    // Among the single numbers only a double is padded; an int32 or int64 follows
                    // its tag directly.
                    align(8);
                    raw(x);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    byte(kString);
                    // The size counts bytes, not characters.
                    size(x.size());
                    bytes.append(x.data(), static_cast<qsizetype>(x.size()));
                } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                    typedList(kUint8List, x);
                } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
                    typedList(kInt32List, x);
                } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
                    typedList(kInt64List, x);
                } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                    typedList(kFloat64List, x);
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    byte(kList);
                    size(x.size());
                    for (const auto &item : x)
                        value(item);
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    byte(kMap);
                    size(x.size());
                    // A key is written as a full value with its own tag, and the size above counts
                    // pairs, not values.
                    for (const auto &[k, item] : x) {
                        value(k);
                        value(item);
                    }
                }
            },
            static_cast<const EncodableVariant &>(v));
    }
};

class Reader {
public:
    explicit Reader(const QByteArray &bytes)
        : m_bytes(bytes) {}

    bool atEnd() const { return m_pos == m_bytes.size(); }

    std::uint8_t byte() {
        need(1);
        return static_cast<std::uint8_t>(m_bytes[m_pos++]);
    }
    // Copies instead of casting the pointer, since the position need not suit T: an int32 at the
    // start of a message has its tag at byte 0 and its number at byte 1.
    template <class T> T raw() {
        need(sizeof(T));
        T value;
        std::memcpy(&value, m_bytes.constData() + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }
    // Mirrors Writer::align. At position 2 with an alignment of 8, six bytes are skipped; they
    // must be there, but their content is not looked at.
    void align(int alignment) {
        const qsizetype mod = m_pos % alignment;
        if (mod != 0) {
            need(alignment - mod);
            m_pos += alignment - mod;
        }
    }
    std::size_t size() {
        const std::uint8_t b = byte();
        if (b < 254)
            return b;
        if (b == 254)
            return raw<std::uint16_t>();
        return raw<std::uint32_t>();
    }
    template <class T> std::vector<T> typedList() {
        const std::size_t n = size();
        align(sizeof(T));
        // Dividing what is left, before anything is allocated, means a huge count can neither
        // overflow a product nor claim memory. With 9 bytes left, an int32 list may hold 2
        // elements but not 3.
        if (n > static_cast<std::size_t>(remaining()) / sizeof(T))
            throw CodecError("message truncated");
        std::vector<T> list(n);
        if (n)
            std::memcpy(list.data(), m_bytes.constData() + m_pos, n * sizeof(T));
        m_pos += static_cast<qsizetype>(n * sizeof(T));
        return list;
    }

    // Reads one value and leaves the position just after it. The outermost value has depth 0 and
    // each list or map around a value adds one, so a value at depth 512 is still read and one at
    // 513 is refused.
    EncodableValue value(int depth = 0) {
        if (depth > kMaxDepth)
            throw CodecError("message nested too deeply");
        const std::uint8_t type = byte();
        switch (type) {
        case kNull:
            return {};
        case kTrue:
            return true;
        case kFalse:
            return false;
        case kInt32:
            return raw<std::int32_t>();
        case kInt64:
            return raw<std::int64_t>();
        case kFloat64:
            align(8);
            return raw<double>();
        case kString: {
            const std::size_t n = size();
            if (n > static_cast<std::size_t>(remaining()))
                throw CodecError("message truncated");
            // The bytes are taken as they stand, with no check that they are valid UTF-8.
            std::string text(m_bytes.constData() + m_pos, n);
            m_pos += static_cast<qsizetype>(n);
            return text;
        }
        case kUint8List:
            return typedList<std::uint8_t>();
        case kInt32List:
            return typedList<std::int32_t>();
        case kInt64List:
            return typedList<std::int64_t>();
        case kFloat64List:
            return typedList<double>();
        case kList: {
            const std::size_t n = size();
            // Every element takes at least one byte, so a larger count is a lie.
            if (n > static_cast<std::size_t>(remaining()))
                throw CodecError("message truncated");
            EncodableList list;
            list.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                list.push_back(value(depth + 1));
            return list;
        }
        case kMap: {
            const std::size_t n = size();
            // A pair takes at least two bytes, a tag for its key and one for its item, so 7 bytes
            // left allow at most 3 pairs.
            if (n > static_cast<std::size_t>(remaining()) / 2)
                throw CodecError("message truncated");
            EncodableMap map;
            map.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                // Key and item are read in separate statements because the order in which a call's
                // arguments are evaluated is not fixed, and the key comes first in the message.
                // Pairs are appended as they come, with no check for a repeated key.
                EncodableValue key = value(depth + 1);
                EncodableValue item = value(depth + 1);
                map.emplace_back(std::move(key), std::move(item));
            }
            return map;
        }
        default:
            throw CodecError("unknown value type " + std::to_string(type));
        }
    }

private:
    qsizetype remaining() const { return m_bytes.size() - m_pos; }
    // Whatever moves the position checks the length first, here or against remaining(), so
    // remaining() never goes negative; the casts to std::size_t above rely on that.
    void need(qsizetype n) {
        if (remaining() < n)
            throw CodecError("message truncated");
    }

    // A reference, not a copy: the byte array has to outlive the Reader and stay unchanged while
    // it reads.
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray StandardMessageCodec::encode(const EncodableValue &value) {
    Writer w;
    w.value(value);
    return w.bytes;
}

EncodableValue StandardMessageCodec::decode(const QByteArray &message) {
    // No bytes at all read as null, the same value that `encode` writes as a single tag byte.
    if (message.isEmpty())
        return {};
    Reader r(message);
    EncodableValue value = r.value();
    if (!r.atEnd())
        throw CodecError("trailing bytes after the value");
    return value;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call) {
    Writer w;
    w.value(EncodableValue(call.method));
    w.value(call.arguments);
    return w.bytes;
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray &message) {
    Reader r(message);
    EncodableValue method = r.value();
    const auto *name = method.as<std::string>();
    if (!name)
        throw CodecError("method call without a method name");
    // A message that ends after the name gives null arguments, although `encodeMethodCall` writes
    // a null out.
    MethodCall call{*name, r.atEnd() ? EncodableValue() : r.value()};
    if (!r.atEnd())
        throw CodecError("trailing bytes after the method call");
    return call;
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue &result) {
    Writer w;
    w.byte(0);
    w.value(result);
    return w.bytes;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const MethodError &error) {
    Writer w;
    w.byte(1);
    w.value(EncodableValue(error.code));
    // A missing message is written as null rather than left out, since `decodeEnvelope` reads
    // exactly three values after the flag.
    w.value(error.message ? EncodableValue(*error.message) : EncodableValue());
    w.value(error.details);
    return w.bytes;
}

// Returns only for a success envelope; an error envelope leaves as a PlatformException, and
// malformed bytes, an empty envelope among them, as a CodecError.
EncodableValue StandardMethodCodec::decodeEnvelope(const QByteArray &envelope) {
    Reader r(envelope);
    const std::uint8_t flag = r.byte();
    if (flag == 0) {
        EncodableValue result = r.value();
        if (!r.atEnd())
            throw CodecError("trailing bytes after the result");
        return result;
    }
    if (flag != 1)
        throw CodecError("invalid envelope");
    EncodableValue code = r.value();
    EncodableValue message = r.value();
    EncodableValue details = r.value();
    // Checked before the parts are looked at, so an error with extra bytes is reported as
    // malformed and not as the error it carries.
    if (!r.atEnd())
        throw CodecError("trailing bytes after the error");
    const auto *codeText = code.as<std::string>();
    if (!codeText)
        throw CodecError("error envelope without a code");
    // Stays empty when the message is null; a message that is neither null nor a string is
    // refused.
    std::optional<std::string> text;
    if (const auto *m = message.as<std::string>())
        text = *m;
    else if (!message.isNull())
        throw CodecError("error envelope with an invalid message");
    throw PlatformException(*codeText, text, std::move(details));
}

} // namespace qn
