/*
 * Checks how a device is named and described to the cloud. deviceLabel() prefers the computer's
 * name, falls back to a tidied host name and then to a word for the platform, and deviceJson()
 * applies the same limit of 80 code units. The functions are called directly and share no state;
 * several expectations hold only when running on Linux.
 */
#include <gtest/gtest.h>

#include "app/account/device_descriptor.h"

using namespace qn;

TEST(DeviceDescriptor, NameTable) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one code point, two code units
    // A computer that is absent and one that is only blanks both lead to the host name.
    struct Case {
        std::optional<QString> computer;
        QString host;
        QString expect;
    };
    // For host names, ".local" is cut in any case and runs of "-" and "_" become one space. The
    // emoji row has 78 + 1 + 2 = 81 units. The "w" row shrinks from 84 to exactly 80 by folding
    // and stays whole; the "v" row has 81 and loses its "l".
    const std::vector<Case> cases = {
        {QStringLiteral("  Ana's   laptop \t "), QStringLiteral("ignored"),
         QStringLiteral("Ana's laptop")},
        {std::nullopt, QStringLiteral("ana-macbook_pro.LOCAL"), QStringLiteral("ana macbook pro")},
        {QStringLiteral("   "), QStringLiteral(" desk--top__7.local "),
         QStringLiteral("desk top 7")},
        {std::nullopt, QStringLiteral("studio"), QStringLiteral("studio")},
        {std::nullopt, QString(), QStringLiteral("Linux")},
        {std::nullopt, QStringLiteral(".local"), QStringLiteral("Linux")},
        {QString(81, u'x'), QString(), QString(80, u'x')},
        {QString(80, u'y'), QString(), QString(80, u'y')},
        // The 80th and 81st code units are one emoji: it is left out, then the blank trimmed.
        {QString(78, u'z') + u' ' + emoji, QString(), QString(78, u'z')},
        // Blanks are folded before the length is measured.
        {QString(75, u'w') + QStringLiteral("     ") + QStringLiteral("tail"), QString(),
         QString(75, u'w') + QStringLiteral(" tail")},
        {QString(76, u'v') + QStringLiteral(" tail"), QString(),
         QString(76, u'v') + QStringLiteral(" tai")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deviceLabel(c.computer, c.host, DevicePlatform::linux_), c.expect)
            << c.computer.value_or(QStringLiteral("<none>")).toStdString() << " / "
            << c.host.toStdString();
    // The word for a nameless computer follows the running system, never "Mac" here.
    EXPECT_EQ(deviceLabel(std::nullopt, QString(), DevicePlatform::macos), u"Mac");
    // Without a platform argument the running one is used.
    EXPECT_EQ(deviceLabel(std::nullopt, QString()), u"Linux");
}

TEST(DeviceDescriptor, PlatformNames) {
    EXPECT_EQ(devicePlatformByName(QStringLiteral("macos")), DevicePlatform::macos);
    EXPECT_EQ(devicePlatformByName(QStringLiteral("linux")), DevicePlatform::linux_);
    // Names match by exact case.
    EXPECT_FALSE(devicePlatformByName(QStringLiteral("macOS")));
    EXPECT_FALSE(devicePlatformByName(QStringLiteral("")));
    EXPECT_EQ(runningPlatform(), DevicePlatform::linux_);
    EXPECT_EQ(devicePlatformName(DeviceDescriptor{}.platform), u"linux");
}

TEST(DeviceDescriptor, DeviceJsonKeysInOrder) {
    DeviceDescriptor d;
    d.name = QString(90, u'n');
    const auto json = deviceJson(d, QStringLiteral("0123456789abcdef0123456789abcdef"));
    // Comparing the dumped text also fixes the order of the keys, and the 90-character name comes
    // out cut to 80.
    EXPECT_EQ(
        json.dump(),
        R"({"id":"0123456789abcdef0123456789abcdef","app_id":"quillnest","platform":"linux","name":")" +
            std::string(80, 'n') + R"(","app_version":"0.1.0"})");
}
