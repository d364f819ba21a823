/*
 * Turns moods into names and stored values back into moods; both readers end in the integer
 * overload, which gives none for a number outside kAllMoods.
 */
#include "app/store/qn_mood.h"

namespace qn {

QString moodName(QnMood m) {
    switch (m) {
    case QnMood::awful:
        return QStringLiteral("awful");
    case QnMood::bad:
        return QStringLiteral("bad");
    case QnMood::okay:
        return QStringLiteral("okay");
    case QnMood::good:
        return QStringLiteral("good");
    case QnMood::great:
        return QStringLiteral("great");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString moodText(QnMood m) {
    return QStringLiteral("QnMood.") + moodName(m);
}

std::optional<QnMood> moodFromValue(const MoodInput &value) {
    // The explicit optional picks the other overload, as a bare integer would convert to either
    // parameter type.
    if (auto i = std::get_if<std::int64_t>(&value))
        return moodFromValue(std::optional<std::int64_t>(*i));
    return std::nullopt;
}

std::optional<QnMood> moodFromValue(std::optional<std::int64_t> value) {
    if (!value)
        return std::nullopt;
    for (QnMood m : kAllMoods)
        if (moodStoredValue(m) == *value)
            return m;
    return std::nullopt;
}

} // namespace qn
