#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "engine/icon_cache_style.h"

namespace qn {
namespace {

QImage picture(const QIcon &icon, int size, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(size, size), 1.0, mode).toImage();
}

const QStyle::StandardPixmap kPickerIcons[] = {
    QStyle::SP_ArrowBack,
    QStyle::SP_ArrowForward,
    QStyle::SP_FileDialogToParent,
    QStyle::SP_FileDialogNewFolder,
    QStyle::SP_FileDialogListView,
    QStyle::SP_FileDialogDetailedView,
    QStyle::SP_DialogOkButton,
    QStyle::SP_DialogOpenButton,
    QStyle::SP_DialogSaveButton,
    QStyle::SP_DialogCancelButton,
    QStyle::SP_DirIcon,
    QStyle::SP_DirHomeIcon,
    QStyle::SP_ComputerIcon,
    QStyle::SP_DriveHDIcon,
    QStyle::SP_FileIcon,
};

// The second time an icon is asked for, the one made the first time comes back, and its
// pictures at every size and in every mode are those of the style it wraps.
TEST(IconCacheStyle, givesThePickersIconsOnceMadeWithTheWrappedStylesPictures) {
    IconCacheStyle cached(QStringLiteral("Fusion"));
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(plain);
    ASSERT_TRUE(cached.baseStyle()->inherits("QFusionStyle"));
    for (const QStyle::StandardPixmap icon : kPickerIcons) {
        SCOPED_TRACE(int(icon));
        const QIcon first = cached.standardIcon(icon);
        const QIcon again = cached.standardIcon(icon);
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first.cacheKey(), again.cacheKey());
        const QIcon own = plain->standardIcon(icon);
        EXPECT_EQ(first.availableSizes(), own.availableSizes());
        for (const int size : {16, 24, 32, 64})
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
                EXPECT_EQ(picture(again, size, mode), picture(own, size, mode));
    }
}

// An icon asked for with an option, and one the pickers never show, is made each time as
// the wrapped style makes it.
TEST(IconCacheStyle, makesAnIconWithAnOptionOrOutsideThePickersEachTime) {
    IconCacheStyle cached(QStringLiteral("Fusion"));
    QStyleOption option;
    EXPECT_NE(cached.standardIcon(QStyle::SP_DirIcon, &option).cacheKey(),
              cached.standardIcon(QStyle::SP_DirIcon, &option).cacheKey());
    EXPECT_NE(cached.standardIcon(QStyle::SP_TitleBarCloseButton).cacheKey(),
              cached.standardIcon(QStyle::SP_TitleBarCloseButton).cacheKey());
    EXPECT_NE(cached.standardIcon(QStyle::SP_MessageBoxWarning).cacheKey(),
              cached.standardIcon(QStyle::SP_MessageBoxWarning).cacheKey());
}

// The back and forward arrows turn round in a right-to-left layout, and the kept ones
// with them.
TEST(IconCacheStyle, keepsTheArrowsOfEachLayoutDirectionApart) {
    IconCacheStyle cached(QStringLiteral("Fusion"));
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    const QImage leftToRight = picture(cached.standardIcon(QStyle::SP_ArrowBack), 16);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QImage rightToLeft = picture(cached.standardIcon(QStyle::SP_ArrowBack), 16);
    EXPECT_EQ(rightToLeft, picture(plain->standardIcon(QStyle::SP_ArrowBack), 16));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_NE(leftToRight, rightToLeft);
    EXPECT_EQ(picture(cached.standardIcon(QStyle::SP_ArrowBack), 16), leftToRight);
}

// Qt's own file picker, made twice under the application's style with its icons kept, is
// drawn pixel for pixel as under the plain style.
TEST(IconCacheStyle, drawsQtsFilePickerAsThePlainStyleDoes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Qt's picker settings (its sidebar, its history) are read and written there.
    qputenv("HOME", folder.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(folder.path()).filePath(QStringLiteral(".config")).toUtf8());
    for (const char *name : {"a.zip", "b.txt"}) {
        QFile file(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir(folder.path()).mkdir(QStringLiteral("Sub"));
    const auto drawn = [&](QFileDialog::AcceptMode mode) {
        QFileDialog dialog(nullptr, QString(), folder.path(), QStringLiteral("ZIP (*.zip)"));
        dialog.setAcceptMode(mode);
        dialog.selectFile(QStringLiteral("backup.zip"));
        dialog.resize(760, 480);
        dialog.show();
        // The folder and its files' icons are read on a thread of the model's own: drawn
        // once the folder's two names are in and the picture has stayed the same a while.
        const auto waitFor = [](int ms) {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < ms)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        };
        auto *model = dialog.findChild<QFileSystemModel *>();
        QElapsedTimer waited;
        waited.start();
        while (model && model->rowCount(model->index(folder.path())) < 2 &&
               waited.elapsed() < 10000)
            waitFor(20);
        QImage last = dialog.grab().toImage();
        for (;;) {
            waitFor(150);
            QImage now = dialog.grab().toImage();
            if (now == last || waited.elapsed() > 10000)
                return now;
            last = std::move(now);
        }
    };
    // No caret that blinks between two pictures.
    QApplication::setCursorFlashTime(0);
    const QString style = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The first picker, with no settings of a picker before it, selects its sidebar's
    // folder; the ones after it do not.
    drawn(QFileDialog::AcceptSave);
    const QImage saveBefore = drawn(QFileDialog::AcceptSave);
    const QImage openBefore = drawn(QFileDialog::AcceptOpen);
    QApplication::setStyle(new IconCacheStyle(QStringLiteral("Fusion")));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(drawn(QFileDialog::AcceptSave), saveBefore);
        EXPECT_EQ(drawn(QFileDialog::AcceptOpen), openBefore);
    }
    // The tests after this one in the same process find the style they started with.
    QApplication::setStyle(QStyleFactory::create(style));
}

// Installed, the application's style is its own style wrapped, once.
TEST(IconCacheStyle, installsOverTheApplicationsStyleOnce) {
    const QString name = QApplication::style()->name();
    installIconCacheStyle();
    auto *style = dynamic_cast<IconCacheStyle *>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), name.toLower());
    installIconCacheStyle();
    EXPECT_EQ(QApplication::style(), style);
}

} // namespace
} // namespace qn
