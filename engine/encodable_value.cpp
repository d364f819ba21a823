/*
 * Reads a codec value by type, answering a mismatch or absent key with null or none instead of
 * throwing.
 */
#include "engine/encodable_value.h"

namespace qn {

const EncodableValue *EncodableValue::find(std::string_view key) const {
    const auto *map = as<EncodableMap>();
    if (!map)
        return nullptr;
    // Keys that are not strings are skipped; of duplicate keys the first written wins.
    for (const auto &[k, v] : *map) {
        if (const auto *text = k.as<std::string>(); text && *text == key)
            return &v;
    }
    return nullptr;
}

std::optional<std::int64_t> EncodableValue::asInteger() const {
    if (const auto *v = as<std::int32_t>())
        return *v;
    if (const auto *v = as<std::int64_t>())
        return *v;
    return std::nullopt;
}

} // namespace qn
