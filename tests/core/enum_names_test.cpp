/*
 * Declares two enums with QN_ENUM and checks that members turn into text and back, with and
 * without the enum's name in front.
 */
#include <gtest/gtest.h>

#include "core/enum_names.h"

namespace qn {
namespace {

QN_ENUM(Weather, sunny, partlyCloudy,
        rain) // the list may run over lines and keep any spacing

QN_ENUM(Single, only)

} // namespace

TEST(EnumNames, EveryMemberIsNamedFromItsOwnList) {
    const struct {
        Weather member;
        const char *name;
    } cases[] = {{Weather::sunny, "sunny"},
                 {Weather::partlyCloudy, "partlyCloudy"},
                 {Weather::rain, "rain"}};
    // Counted at compile time, so a list split wrongly, say at its line break, stops the build.
    static_assert(qnEnumNames(Weather{}).size() == 3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enumName(c.member), QLatin1String(c.name));
        EXPECT_EQ(enumText(c.member), QStringLiteral("Weather.") + QLatin1String(c.name));
        // "Weather.rain" is cut at the dot by default, so this form and the bare "rain" below give
        // the same member.
        EXPECT_EQ(enumFromName<Weather>(enumText(c.member)), c.member);
        EXPECT_EQ(enumFromName<Weather>(QString::fromLatin1(c.name)), c.member);
    }
    EXPECT_EQ(enumText(Single::only), QStringLiteral("Single.only"));
}

TEST(EnumNames, ANameOfNoMemberIsNone) {
    EXPECT_EQ(enumFromName<Weather>(u"snow"), std::nullopt);
    EXPECT_EQ(enumFromName<Weather>(u""), std::nullopt);
    // The cut leaves an empty name, which matches no member.
    EXPECT_EQ(enumFromName<Weather>(u"Weather."), std::nullopt);
    // Without cutting at the dot only the bare name is a member's.
    EXPECT_EQ(enumFromName<Weather>(u"Weather.rain", false), std::nullopt);
    EXPECT_EQ(enumFromName<Weather>(u"rain", false), Weather::rain);
    // The whole name has to match; a prefix is not enough.
    EXPECT_EQ(enumFromName<Weather>(u"rai"), std::nullopt);
}

} // namespace qn
