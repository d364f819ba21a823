#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace qn {

// The deepest that a JSON text from outside (a reply of the cloud or of the identity
// provider, a live message, a stored session) may nest arrays and objects. Copying,
// comparing and printing a value walk it recursively, so a hostile nesting must never
// become a value; the service's own documents stay far below this.
inline constexpr int kMaxJsonDepth = 128;

// Whether the text nests arrays and objects at most maxDepth deep (a scalar is 0, [] is
// 1). A linear scan that keeps no stack; for a text a parser accepts it counts exactly
// what the parser would build.
bool jsonTextNestsWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

// A JSON text as an nlohmann value, or a discarded value when it is no JSON or nests
// deeper than maxDepth. Never throws for the text.
template <class Json> Json parseBoundedJson(std::string_view text, int maxDepth = kMaxJsonDepth) {
    if (!jsonTextNestsWithin(text, maxDepth))
        return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, false);
}

// The depth of an nlohmann value (a scalar is 0), counted without recursion; it stops
// at limit, so the answer is min(depth, limit).
template <class Json> int jsonValueDepth(const Json &value, int limit) {
    int deepest = 0;
    std::vector<std::pair<const Json *, int>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        const int inner = depth + 1;
        if (inner > deepest)
            deepest = inner;
        if (deepest >= limit)
            return limit;
        for (const Json &child : *node)
            pending.emplace_back(&child, inner);
    }
    return deepest;
}

} // namespace qn
