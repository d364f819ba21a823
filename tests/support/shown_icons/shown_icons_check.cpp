/*
 * Fails the test program if an icon drawn during its run lacks the drawing it needs. A global
 * gtest environment installs record() as the drawing hook, and its TearDown() puts the collected
 * icons and sizes through shownIconFault().
 */
#include "tests/support/shown_icons/shown_icons_check.h"

#include <QtGlobal>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>

namespace qn::test {

std::optional<QString> shownIconFault(QnIcons icon, double size) {
    if (!qnIconIsDrawn(icon))
        return QStringLiteral("%1 has no drawing of its own: the neutral glyph stands in")
            .arg(qnIconText(icon));
    // The limit is inclusive: 16 and 12 need the 16 px drawing, 16.5 does not.
    if (!std::isnan(size) && size <= 16.0 && !qnIconHas16pxDrawing(icon))
        return QStringLiteral("%1 is drawn at %2 px but has no 16 px drawing")
            .arg(qnIconText(icon))
            .arg(size);
    return std::nullopt;
}

namespace {

// Each member and size drawn, with the first test that drew it.
std::map<std::pair<QnIcons, double>, std::string> &drawn() {
    // Built on first use, so it does not depend on the order of static initialisation.
    static std::map<std::pair<QnIcons, double>, std::string> map;
    return map;
}

void record(QnIcons icon, double size) {
    // Null while no test is running.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test =
        info ? std::string(info->test_suite_name()) + "." + info->name() : "set-up";
    drawn().try_emplace({icon, size}, test);
}

// Checks after the last test what every test of the program drew.
class ShownIconsCheck final : public ::testing::Environment {
public:
    void SetUp() override { setQnIconDrawnHook(&record); }
    void TearDown() override {
        // Unhooked first, so the map cannot grow while it is walked.
        setQnIconDrawnHook(nullptr);
        for (const auto &[key, test] : drawn())
            if (const auto fault = shownIconFault(key.first, key.second))
                ADD_FAILURE() << qPrintable(*fault) << " (drawn by " << test << ")";
    }
};

// Registered during static initialisation, before RUN_ALL_TESTS(); gtest owns and deletes the
// environment.
[[maybe_unused]] ::testing::Environment *const kCheck =
    ::testing::AddGlobalTestEnvironment(new ShownIconsCheck);

} // namespace
} // namespace qn::test
