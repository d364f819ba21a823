/*
 * Runs byte sequences through photoKindOf and small files through isImageFile. A kind is
 * recognised from the leading bytes alone, so each signature stands beside a near miss that must
 * give nullopt. The file test then shows that content decides and the extension does not.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "imaging/photo_kind.h"
#include "tests/photos/photo_images.h"

namespace qn {
namespace {

// Gives the start of an ftyp box: four size bytes, the tag and the brand, 12 bytes in all. The
// length 8 must be spelled out because the literal starts with zero bytes, where a plain C string
// would end. A size of 11 cuts the last letter off the brand.
QByteArray ftyp(const char *brand, int size = 12) {
    QByteArray b("\x00\x00\x00\x18"
                 "ftyp",
                 8);
    b += QByteArray(brand);
    return b.left(size);
}

TEST(PhotoKind, SniffsFirstBytes) {
    struct Case {
        QByteArray bytes;
        std::optional<PhotoKind> kind;
    };
    // Rows holding zero bytes carry an explicit length for the same reason. The BM rows mark a
    // boundary: 2 + 11 = 13 bytes are refused, 2 + 12 = 14 are accepted.
    const Case cases[] = {
        {QByteArray("\xFF\xD8\xFF\xE0", 4), PhotoKind::jpeg},
        {QByteArray("\xFF\xD8", 2), std::nullopt},
        {QByteArray("\x89PNG\r\n\x1A\n", 8), PhotoKind::png},
        {QByteArray("\x89PNG\r\n\x1A", 7), std::nullopt},
        {"GIF87a", PhotoKind::gif},
        {"GIF89a", PhotoKind::gif},
        {"GIF90a", std::nullopt},
        {QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), PhotoKind::webp},
        {QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16), std::nullopt},
        {QByteArray("BM") + QByteArray(11, '\0'), std::nullopt},
        {QByteArray("BM") + QByteArray(12, '\0'), PhotoKind::bmp},
        {QByteArray("II\x2A\x00", 4), PhotoKind::tiff},
        {QByteArray("MM\x00\x2A", 4), PhotoKind::tiff},
        {QByteArray("MM\x2A\x00", 4), std::nullopt},
        {ftyp("heic"), PhotoKind::heic},
        {ftyp("mif1"), PhotoKind::heic},
        {ftyp("hevx"), PhotoKind::heic},
        {ftyp("msf1"), PhotoKind::heic},
        {ftyp("avif"), PhotoKind::avif},
        {ftyp("avis"), PhotoKind::avif},
        {ftyp("mp42"), std::nullopt},
        {ftyp("heic", 11), std::nullopt},
        {QByteArray(), std::nullopt},
        {"plain text, not an image", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(photoKindOf(c.bytes), c.kind) << c.bytes.toHex().toStdString();
}

TEST(PhotoKind, ImageFilesAreRegularFilesWithImageBytes) {
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("a.txt");
    test::writeFile(jpeg, test::encode(test::gradient(8, 8), "jpeg"));
    const QString text = dir.filePath("b.jpg");
    test::writeFile(text, "hello");
    // A folder with an image name must fail, while a link counts as the file it leads to.
    QDir(dir.path()).mkdir("c.jpg");
    const QString link = dir.filePath("link.jpg");
    QFile::link(jpeg, link);
    EXPECT_TRUE(isImageFile(jpeg)); // the name does not matter
    EXPECT_FALSE(isImageFile(text));
    EXPECT_FALSE(isImageFile(dir.filePath("c.jpg")));
    EXPECT_TRUE(isImageFile(link));
    EXPECT_FALSE(isImageFile(dir.filePath("missing.jpg")));
    EXPECT_EQ(photoKindText(PhotoKind::heic), QStringLiteral("PhotoKind.heic"));
    EXPECT_EQ(imageFileExtensions().first(), QStringLiteral("jpg"));
    EXPECT_EQ(imageFileExtensions().size(), 10);
}

} // namespace
} // namespace qn
