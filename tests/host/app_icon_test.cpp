#include <gtest/gtest.h>

#include <QGuiApplication>

#include "host/linux/app_icon.h"

namespace qn {
namespace {

// The window's icon comes with the program, so a run from the build tree or from a
// prefix the desktop does not search still shows it.
// The drawing shown first, and the icon the theme lookup falls back to, which has none.
TEST(HostAppIcon, TheProgramCarriesItsIconAtTheUsualSizes) {
    const QIcon drawnFirst = host::drawnAppIcon();
    for (const QIcon &icon : {drawnFirst, host::themedAppIcon(drawnFirst)}) {
        ASSERT_FALSE(icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        // Drawn, not blank: the tile's corner is clear and its middle is the tile.
        const QImage drawn = icon.pixmap(QSize(64, 64)).toImage();
        EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(drawn.pixel(10, 32)), 255);
    }
}

} // namespace
} // namespace qn
