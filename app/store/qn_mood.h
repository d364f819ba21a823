#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace qn {

// The five moods in the order the interface lists them. The enumerator values are the
// integers stored in the database, in backups and on the wire; 0 is never a mood.
enum class QnMood : int { awful = 1, bad = 2, okay = 3, good = 4, great = 5 };

inline constexpr std::array<QnMood, 5> kAllMoods = {QnMood::awful, QnMood::bad, QnMood::okay,
                                                    QnMood::good, QnMood::great};

inline int moodStoredValue(QnMood m) {
    return static_cast<int>(m);
}
inline int moodIndex(QnMood m) {
    return static_cast<int>(m) - 1;
}
QString moodName(QnMood m);
// "QnMood." and the member name.
QString moodText(QnMood m);

// A value read from a column or a payload: nothing, an integer, a real or a text.
using MoodInput = std::variant<std::monostate, std::int64_t, double, QString>;
// The member whose stored integer equals the value; none for anything else (0, 6, 3.0, "3").
std::optional<QnMood> moodFromValue(const MoodInput &value);
std::optional<QnMood> moodFromValue(std::optional<std::int64_t> value);

} // namespace qn
