#include "component_qn/qn_icon.h"
#include "component_qn/qn_icons.h"
#include "tests/support/shown_icons/shown_icons_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPicture>
#include <QRegularExpression>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(Icons, FileNamesFollowTheRuleAndItsSixExceptions) {
    struct Row {
        QnIcons icon;
        const char *file;
    };
    const Row rows[] = {
        {QnIcons::calendarSchedule31, "calendar_schedule_31.svg"},
        {QnIcons::aIsForAutomatic, "a_is_for_automatic.svg"},
        {QnIcons::aspectRatio169, "aspect_ratio_169.svg"},
        {QnIcons::settings2, "settings_2.svg"},
        {QnIcons::cellphoneVibrationIntensity3, "cellphone_vibration_intensity_3.svg"},
        {QnIcons::textHeading1, "text_heading_1.svg"},
        {QnIcons::zeroOneZeroOne, "zero_one_zero_one.svg"},
        {QnIcons::accessibility, "accessibility.svg"},
        {QnIcons::template_, "template.svg"},
        // The six that keep older names.
        {QnIcons::calendarDate, "history_calendar_date.svg"},
        {QnIcons::calendarReturn, "history_calendar_return.svg"},
        {QnIcons::elpasedTime, "elapsed_time.svg"},
        {QnIcons::forward10, "forward10.svg"},
        {QnIcons::replay10, "replay10.svg"},
        {QnIcons::searchClose, "seach_close.svg"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(qnIconFileName(r.icon), QString::fromLatin1(r.file))
            << qPrintable(qnIconName(r.icon));
    EXPECT_EQ(qnIconFileNameByRule(u"forward10"), "forward_10.svg");
    EXPECT_EQ(qnIconFileNameByRule(u"searchClose"), "search_close.svg");

    int exceptions = 0;
    for (int i = 0; i < kQnIconCount; ++i) {
        const auto icon = static_cast<QnIcons>(i);
        if (qnIconFileName(icon) != qnIconFileNameByRule(qnIconName(icon)))
            ++exceptions;
    }
    EXPECT_EQ(exceptions, 6);
}

TEST(Icons, EnumerationHas413MembersWithUniqueNamesAndFiles) {
    EXPECT_EQ(static_cast<int>(QnIcons::zeroOneZeroOne) + 1, kQnIconCount);
    QSet<QString> names, files;
    for (int i = 0; i < kQnIconCount; ++i) {
        const auto icon = static_cast<QnIcons>(i);
        names.insert(qnIconName(icon));
        files.insert(qnIconFileName(icon));
        EXPECT_EQ(qnIconFromName(qnIconName(icon)), icon);
    }
    EXPECT_EQ(names.size(), kQnIconCount);
    EXPECT_EQ(files.size(), kQnIconCount);
    EXPECT_EQ(qnIconText(QnIcons::chevronRight), "QnIcons.chevronRight");
}

TEST(Icons, PathTableMapsBothFoldersBack) {
    EXPECT_EQ(qnIconForAssetPath(u"assets/icons/search.svg"), QnIcons::search);
    EXPECT_EQ(qnIconForAssetPath(u"assets/icons16/search.svg"), QnIcons::search);
    EXPECT_EQ(qnIconForAssetPath(u"assets/icons/seach_close.svg"), QnIcons::searchClose);
    EXPECT_FALSE(qnIconForAssetPath(u"assets/icons16/alien.svg")); // no drawing of its own
    EXPECT_FALSE(qnIconForAssetPath(u"assets/icons/nothing.svg"));
}

TEST(Icons, SmallDrawingsOnlyAtSixteenAndBelowWhenPreferred) {
    ComponentSettings small;
    small.preferSmallIcons = true;
    const ComponentSettings plain;
    ASSERT_TRUE(qnIconHas16pxDrawing(QnIcons::search));
    ASSERT_FALSE(qnIconHas16pxDrawing(QnIcons::alien));
    struct Row {
        QnIcons icon;
        std::optional<double> size;
        const ComponentSettings *settings;
        const char *path;
    };
    const Row rows[] = {
        {QnIcons::search, 16.0, &small, "assets/icons16/search.svg"},
        {QnIcons::search, 12.0, &small, "assets/icons16/search.svg"},
        {QnIcons::search, 16.5, &small, "assets/icons/search.svg"},
        {QnIcons::search, 24.0, &small, "assets/icons/search.svg"},
        {QnIcons::search, std::nan(""), &small, "assets/icons/search.svg"},
        {QnIcons::search, std::nullopt, &small, "assets/icons/search.svg"},
        {QnIcons::search, 16.0, &plain, "assets/icons/search.svg"},
        {QnIcons::alien, 16.0, &small, "assets/icons/alien.svg"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(qnIconAssetPathFor(r.icon, r.size, *r.settings), QString::fromLatin1(r.path))
            << qPrintable(qnIconName(r.icon)) << " at " << r.size.value_or(-1);
}

// The gallery shows every drawn member at 24 and at 16 px, as the screens show
// most of them: each drawing of the set comes in both sizes, and every file of
// the package belongs to a member.
TEST(Icons, EveryDrawnMemberHasItsSixteenPixelDrawing) {
    int drawn = 0;
    for (int i = 0; i < kQnIconCount; ++i) {
        const auto icon = static_cast<QnIcons>(i);
        EXPECT_EQ(qnIconHas16pxDrawing(icon), qnIconIsDrawn(icon)) << qPrintable(qnIconName(icon));
        drawn += qnIconIsDrawn(icon) ? 1 : 0;
        // A drawn member's paths are its own files, never the neutral glyph.
        for (const QString &asset : {qnIconAssetPath(icon), qnIcon16AssetPath(icon)}) {
            const QString path = qnIconResourcePath(asset);
            EXPECT_EQ(path.endsWith(QLatin1String("/") + qnIconFileName(icon)), qnIconIsDrawn(icon))
                << qPrintable(asset);
            EXPECT_TRUE(QFile::exists(path)) << qPrintable(path);
        }
    }
    EXPECT_GT(drawn, 0);
    for (const char *dir : {"assets/icons/", "assets/icons16/"}) {
        const QFileInfoList files = QDir(QStringLiteral(":/component_qn/") + QLatin1String(dir))
                                        .entryInfoList({QStringLiteral("*.svg")});
        EXPECT_FALSE(files.isEmpty()) << dir;
        for (const QFileInfo &info : files) {
            if (info.fileName() == "app_logo_glyph.svg" || info.fileName() == "neutral_glyph.svg")
                continue;
            EXPECT_TRUE(qnIconForAssetPath(QLatin1String(dir) + info.fileName()))
                << qPrintable(info.filePath());
        }
    }
    EXPECT_FALSE(qnIconIsDrawn(QnIcons::alien));
    EXPECT_TRUE(qnIconResourcePath(qnIconAssetPath(QnIcons::alien)).endsWith("neutral_glyph.svg"));
    // The community link's member is a drawing of its own (a conversation), not a logo.
    EXPECT_TRUE(qnIconIsDrawn(QnIcons::reddit));
    EXPECT_TRUE(qnIconHas16pxDrawing(QnIcons::reddit));
}

// The check that every program drawing screens runs over the icons its tests drew.
TEST(Icons, ShownIconCheckNamesAMemberThatHasOnlyTheNeutralGlyph) {
    EXPECT_EQ(test::shownIconFault(QnIcons::search, 16), std::nullopt);
    EXPECT_EQ(test::shownIconFault(QnIcons::search, 24), std::nullopt);
    const auto fault = test::shownIconFault(QnIcons::alien, 24);
    ASSERT_TRUE(fault);
    EXPECT_TRUE(fault->contains(QStringLiteral("QnIcons.alien"))) << qPrintable(*fault);
    EXPECT_TRUE(fault->contains(QStringLiteral("neutral glyph"))) << qPrintable(*fault);
}

// Kept images are told apart by everything that changes them: a second ask that
// differs in one of drawing, size, scale or colour gets that image, not the first one.
TEST(Icons, KeptImagesDifferByDrawingSizeScaleAndColour) {
    ComponentSettings regular;
    ComponentSettings small;
    small.preferSmallIcons = true;
    const QColor black(Qt::black);
    const QImage first = renderQnIconImage(QnIcons::search, 16, black, regular);
    EXPECT_NE(renderQnIconImage(QnIcons::search, 16, black, small), first);
    EXPECT_EQ(renderQnIconImage(QnIcons::search, 16, black, regular), first);
    EXPECT_NE(renderQnIconImage(QnIcons::search, 16, Qt::red, regular), first);
    EXPECT_NE(renderQnIconImage(QnIcons::plus, 16, black, regular), first);
    EXPECT_EQ(renderQnIconImage(QnIcons::search, 20, black, regular).size(), QSize(20, 20));
    EXPECT_EQ(renderQnIconImage(QnIcons::search, 16, black, regular, 2.0).size(), QSize(32, 32));
}

// A start renders what the last one's first frame showed on another thread. The first
// look-up of each takes it, the same image the UI thread would have rendered; lines that
// do not read back are skipped. The record lists each image rendered once, and once taken
// it ends: what is rendered ahead after that is not kept.
TEST(Icons, ImagesRenderedAheadServeTheFirstLookUpAndTheRecordReadsBack) {
    const auto bits = [](double v) { return QByteArray::number(std::bit_cast<quint64>(v), 16); };
    const auto line = [&](const char *name, const char *flags, double size, QRgb colour) {
        return QByteArray(name) + ' ' + flags + ' ' + bits(size) + ' ' + bits(1.0) + ' ' +
               QByteArray::number(colour, 16) + '\n';
    };
    const QColor colour(1, 2, 3);
    const QByteArray good = line("search", "0 1", 23, colour.rgba());
    const QByteArray lines = QByteArray("\n") + line("noSuchIcon", "0 1", 23, colour.rgba()) +
                             line("search", "2 1", 23, colour.rgba()) +
                             line("search", "0 1", std::nan(""), colour.rgba()) +
                             line("search", "0 1", 5000, colour.rgba()) + "search 0 1 zz\n" + good;
    ComponentSettings vector;
    vector.iconRendering = QnIconRendering::vector;
    const ComponentSettings raster;

    const int before = qnIconImagesServedAhead();
    prepareQnIconImages(lines);
    const QImage ahead = renderQnIconImage(QnIcons::search, 23, colour, vector);
    EXPECT_EQ(qnIconImagesServedAhead(), before + 1);
    // The same drawing, size and colour in the other cache, rendered on the spot.
    const QImage onTheSpot = renderQnIconImage(QnIcons::search, 23, colour, raster);
    EXPECT_EQ(qnIconImagesServedAhead(), before + 1);
    EXPECT_EQ(ahead, onTheSpot);
    EXPECT_EQ(renderQnIconImage(QnIcons::search, 23, colour, vector), ahead);
    EXPECT_EQ(qnIconImagesServedAhead(), before + 1);

    const QByteArray recorded = recordedQnIconImages();
    const QByteArrayList recordedLines = recorded.split('\n');
    // Fewer than the most kept, unless earlier cases in this process rendered many.
    if (recordedLines.size() <= 64) {
        EXPECT_EQ(recordedLines.count(good.chopped(1)), 1) << recorded.constData();
        EXPECT_EQ(recordedLines.count(line("search", "0 0", 23, colour.rgba()).chopped(1)), 1)
            << recorded.constData();
    }
    EXPECT_EQ(recordedQnIconImages(), recorded);
    const QColor later(4, 5, 6);
    prepareQnIconImages(line("search", "0 1", 23, later.rgba()));
    EXPECT_EQ(renderQnIconImage(QnIcons::search, 23, later, vector),
              renderQnIconImage(QnIcons::search, 23, later, raster));
    EXPECT_EQ(qnIconImagesServedAhead(), before + 1);
}

TEST(Icons, TintKeepsCoverageAndTakesTheColour) {
    for (auto rendering : {QnIconRendering::raster, QnIconRendering::vector}) {
        ComponentSettings settings;
        settings.iconRendering = rendering;
        const QColor red(200, 10, 20);
        const QImage image = renderQnIconImage(QnIcons::plus, 24, red, settings)
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(24, 24));
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 0)
                    continue;
                ++covered;
                // Source-in: every drawn pixel is the tint, at the drawing's coverage.
                EXPECT_NEAR(c.red(), red.red(), 2) << x << "," << y;
                EXPECT_NEAR(c.green(), red.green(), 2) << x << "," << y;
                EXPECT_NEAR(c.blue(), red.blue(), 2) << x << "," << y;
            }
        EXPECT_GT(covered, 20);
        // The cross of plus: centre covered, corner empty.
        EXPECT_GT(image.pixelColor(12, 12).alpha(), 100);
        EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    }
}

// Tinting paints every covered pixel in the tint, so a drawing cannot hollow a
// shape with a light fill: the dots of the timeline must be rings.
TEST(Icons, HollowShapesStayHollowWhenTinted) {
    ComponentSettings settings;
    settings.iconRendering = QnIconRendering::vector;
    const QImage image = renderQnIconImage(QnIcons::timeline, 48, Qt::black, settings)
                             .convertToFormat(QImage::Format_ARGB32);
    for (QPoint dot : {QPoint(14, 14), QPoint(14, 34)}) {
        EXPECT_LT(image.pixelColor(dot).alpha(), 40) << dot.x() << "," << dot.y();
        EXPECT_GT(image.pixelColor(dot + QPoint(0, 4)).alpha(), 100); // the ring itself
    }
    for (const char *dir : {":/component_qn/assets/icons", ":/component_qn/assets/icons16"}) {
        for (const QFileInfo &info : QDir(QString::fromLatin1(dir)).entryInfoList({"*.svg"})) {
            if (info.fileName() == "app_logo_glyph.svg")
                continue;
            QFile file(info.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString svg = QString::fromUtf8(file.readAll());
            static const QRegularExpression light(
                QStringLiteral(R"re(fill="(#fff|#ffffff|white)")re"),
                QRegularExpression::CaseInsensitiveOption);
            EXPECT_FALSE(svg.contains(light)) << qPrintable(info.fileName());
        }
    }
}

TEST(Icons, IconViewIsASquareOfItsSize) {
    QnIcon icon(QnIcons::search, 20);
    EXPECT_EQ(icon.sizeHint(), QSize(20, 20));
    QnIcon natural(QnIcons::calendarToday, nullptr);
    EXPECT_EQ(natural.sizeHint(), QSize(24, 24));
}

} // namespace
} // namespace qn

namespace qn {
namespace {

TEST(Icons, AppLogoGlyphIsAnUntintedPicture) {
    EXPECT_TRUE(QFile::exists(appLogoGlyphPath()));
    const QPicture picture = appLogoGlyph(24);
    EXPECT_FALSE(picture.isNull());
    EXPECT_FALSE(qnIconForAssetPath(u"assets/icons/app_logo_glyph.svg")); // not a member of the set
}

} // namespace
} // namespace qn
