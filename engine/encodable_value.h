#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine_export.h"

namespace qn {

struct EncodableValue;
using EncodableList = std::vector<EncodableValue>;
// Insertion-ordered: the codec keeps the order a map was written in.
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;

using EncodableVariant =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                 std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                 std::vector<double>, EncodableList, EncodableMap>;

// One value of the standard method codec.
struct QN_ENGINE_EXPORT EncodableValue : EncodableVariant {
    using EncodableVariant::EncodableVariant;
    using EncodableVariant::operator=;
    EncodableValue() = default;
    EncodableValue(const char *text)
        : EncodableVariant(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    template <class T> bool is() const { return std::holds_alternative<T>(*this); }
    template <class T> const T *as() const { return std::get_if<T>(this); }

    // Map lookup by string key; null when this is no map or the key is absent.
    const EncodableValue *find(std::string_view key) const;
    // An int32 or int64, widened; none for anything else.
    std::optional<std::int64_t> asInteger() const;

    friend bool operator==(const EncodableValue &a, const EncodableValue &b) {
        return static_cast<const EncodableVariant &>(a) == static_cast<const EncodableVariant &>(b);
    }
};

} // namespace qn
