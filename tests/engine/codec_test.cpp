/*
 * Checks the binary message codec and the method-call codec built on it, by round trips and by
 * hand-written bytes. Good values must come back equal, while bytes that are cut short, of unknown
 * type, followed by extra data or nested too deeply must end in a CodecError.
 */
#include <gtest/gtest.h>
#include <limits>

#include "engine/channel_errors.h"
#include "engine/standard_codec.h"

namespace qn {
namespace {

EncodableValue roundTrip(const EncodableValue &v) {
    return StandardMessageCodec::decode(StandardMessageCodec::encode(v));
}

TEST(StandardCodec, RoundTripsEveryKind) {
    // The long strings force wider size fields: 300 does not fit in one byte, nor 70000 in two.
    const std::vector<EncodableValue> values = {
        EncodableValue(),
        true,
        false,
        std::int32_t{-7},
        std::int64_t{std::numeric_limits<std::int64_t>::min()},
        std::int64_t{1} << 40,
        3.25,
        std::string("olá, 日本語 ✓"),
        std::string(300, 'x'),   // two-byte size
        std::string(70000, 'y'), // four-byte size
        std::vector<std::uint8_t>{0, 1, 255},
        std::vector<std::int32_t>{-1, 2},
        std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max()},
        std::vector<double>{0.5, -1e300},
        std::vector<std::uint8_t>{},
        EncodableList{},
        EncodableMap{},
        EncodableList{std::int32_t{1}, "two", EncodableList{3.0}},
        EncodableMap{{"a", EncodableMap{{"b", EncodableList{std::int64_t{5}, EncodableValue()}}}},
                     {std::int32_t{2}, "int key"}},
    };
    for (const auto &v : values)
        EXPECT_EQ(roundTrip(v), v);
}

TEST(StandardCodec, AlignsDoublesToEightBytes) {
    // Three bytes come first, so five of padding and eight for the double make 16.
    const QByteArray bytes = StandardMessageCodec::encode(EncodableList{1.0});
    // list tag, size, float tag, then padding to offset 8.
    ASSERT_EQ(bytes.size(), 16);
    EXPECT_EQ(bytes[2], 6);
    EXPECT_EQ(bytes[3], 0);
}

// A container sorted by key would put "a" first, so finding "z" in front shows that the order
// written is the order read.
TEST(StandardCodec, MapKeepsInsertionOrder) {
    EncodableMap m{{"z", 1}, {"a", 2}};
    auto back = roundTrip(m);
    ASSERT_TRUE(back.is<EncodableMap>());
    EXPECT_EQ(*back.as<EncodableMap>()->front().first.as<std::string>(), "z");
    EXPECT_EQ(back.find("a")->asInteger(), 2);
}

TEST(StandardCodec, MalformedMessagesAreRejected) {
    // Lengths are passed explicitly because some messages contain zero bytes, which would end a C
    // string. The literals are split before "ab" and "a" because those letters are hex digits and
    // would be absorbed into the escape. The first row claims five characters and supplies two.
    const std::vector<QByteArray> bad = {
        QByteArray("\x07\x05"
                   "ab",
                   4),                             // string shorter than its size
        QByteArray("\x63", 1),                     // unknown type
        QByteArray("\x03\x01", 2),                 // truncated int32
        QByteArray("\x0c\xff\xff\xff\xff\x7f", 6), // list claiming 2^31 elements
        QByteArray("\x0d\x02\x07\x01"
                   "a",
                   5),             // map missing its values
        QByteArray("\x00\x00", 2), // trailing byte
        QByteArray("\x0b\x02", 2), // float list without room for data
    };
    for (const auto &b : bad)
        EXPECT_THROW(StandardMessageCodec::decode(b), CodecError) << b.toHex().toStdString();
}

// Lists of one element inside each other, a null at the bottom: complete and
// well-formed at every depth, so only the depth can make it fail.
QByteArray nestedLists(int levels) {
    // Each level adds a list tag and a size of one: two levels give 0c 01 0c 01 00.
    QByteArray bytes;
    for (int i = 0; i < levels; ++i)
        bytes.append("\x0c\x01", 2);
    bytes.append('\x00');
    return bytes;
}

TEST(StandardCodec, AWellFormedMessageNestedTooDeepIsRefused) {
    // Starts as null, matching the innermost byte, and each pass wraps it in one more list.
    EncodableValue expected;
    for (int i = 0; i < 100; ++i)
        expected = EncodableList{expected};
    EXPECT_EQ(StandardMessageCodec::decode(nestedLists(100)), expected);
    EXPECT_EQ(StandardMessageCodec::encode(expected), nestedLists(100));

    // A depth of 100 has to work and 5000 has to fail, so the limit may lie anywhere between.
    for (int levels : {5000, 100000}) {
        try {
            StandardMessageCodec::decode(nestedLists(levels));
            ADD_FAILURE() << levels << " levels were accepted";
        } catch (const CodecError &e) {
            // The text is compared too, so that a rejection for some other reason does not pass.
            EXPECT_STREQ(e.what(), "message nested too deeply");
        }
    }
}

TEST(StandardMethodCodec, CallsAndEnvelopes) {
    MethodCall call{"begin", EncodableMap{{"reason", "Quillnest: backup"}}};
    EXPECT_EQ(StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call)),
              call);
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(
                  StandardMethodCodec::encodeSuccessEnvelope(std::int32_t{42})),
              EncodableValue(std::int32_t{42}));
    // The code, message and details each have to come back from the envelope, so the exception is
    // inspected by hand.
    try {
        StandardMethodCodec::decodeEnvelope(
            StandardMethodCodec::encodeErrorEnvelope({"denied", "no", EncodableList{1}}));
        FAIL();
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code, "denied");
        EXPECT_EQ(e.message, "no");
        EXPECT_EQ(e.details, EncodableValue(EncodableList{1}));
    }
    // An envelope's first byte tells success from error, and 2 is neither.
    EXPECT_THROW(StandardMethodCodec::decodeEnvelope(QByteArray("\x02", 1)), CodecError);
    // These bytes are a complete int32 of value 1, refused because a call must begin with a
    // string, its method name.
    EXPECT_THROW(StandardMethodCodec::decodeMethodCall(QByteArray("\x03\x01\x00\x00\x00", 5)),
                 CodecError);
}

} // namespace
} // namespace qn
