#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/json_depth.h"

namespace qn {
namespace {

using Json = nlohmann::ordered_json;

std::string nested(int depth, const std::string &inner = {}) {
    return std::string(std::size_t(depth), '[') + inner + std::string(std::size_t(depth), ']');
}

// The scan counts what the parser builds: brackets inside strings, behind escaped
// quotes or after an escaped backslash are text, not nesting.
TEST(JsonDepth, TheScanCountsWhatTheParserBuilds) {
    const std::vector<std::string> texts = {
        "0",
        R"("[[[[")",
        "[]",
        "{}",
        R"({"a":[1,{"b":[]}]})",
        R"(["]]]]","[[[["])",
        R"(["\"[[[","\\",[]])",
        R"({"k\\":"\\\"{{{"})",
        R"([[["\u005b\u005b"]]])",
        nested(3, R"("]]]]]]")"),
        nested(5),
        R"({"x":[[[]],[[[[]]]]]})",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        const Json value = Json::parse(text);
        const int depth = jsonValueDepth(value, 1000);
        EXPECT_TRUE(jsonTextNestsWithin(text, depth));
        if (depth > 0)
            EXPECT_FALSE(jsonTextNestsWithin(text, depth - 1));
        EXPECT_EQ(parseBoundedJson<Json>(text, depth), value);
    }
}

TEST(JsonDepth, AValueAtTheBoundIsReadAndOneDeeperIsNot) {
    const std::string atBound = nested(kMaxJsonDepth);
    const Json read = parseBoundedJson<Json>(atBound);
    ASSERT_FALSE(read.is_discarded());
    EXPECT_EQ(jsonValueDepth(read, kMaxJsonDepth + 1), kMaxJsonDepth);
    EXPECT_TRUE(parseBoundedJson<Json>(nested(kMaxJsonDepth + 1)).is_discarded());
    EXPECT_TRUE(parseBoundedJson<Json>(R"({"a":)" + nested(kMaxJsonDepth) + "}").is_discarded());
    // No JSON is discarded too, whatever its nesting.
    EXPECT_TRUE(parseBoundedJson<Json>("[1,").is_discarded());
    EXPECT_TRUE(parseBoundedJson<Json>("").is_discarded());
}

// Neither the scan nor the depth of a value recurses: a nesting that would exhaust the
// stack of any recursive walk is measured and refused.
TEST(JsonDepth, AHostileNestingIsRefusedWithoutRecursion) {
    const std::string deep = R"({"error":"x","hint":)" + nested(200'000) + "}";
    EXPECT_FALSE(jsonTextNestsWithin(deep));
    EXPECT_TRUE(parseBoundedJson<Json>(deep).is_discarded());
    // An unclosed nesting as well.
    EXPECT_FALSE(jsonTextNestsWithin(std::string(200'000, '{')));

    // The parser builds and frees a deep value without recursing; only walking it would.
    const Json value = Json::parse(nested(200'000));
    EXPECT_EQ(jsonValueDepth(value, kMaxJsonDepth + 1), kMaxJsonDepth + 1);
    EXPECT_EQ(jsonValueDepth(Json(5), 10), 0);
    EXPECT_EQ(jsonValueDepth(Json::parse("[[1],[[2]]]"), 10), 3);
}

} // namespace
} // namespace qn
