/*
 * Runs the photo converter on generated files and checks what it writes, what it refuses and how
 * much memory it reckons with. The tests store bytes in a temporary folder, then call
 * convertToJpeg, which returns a size and a failure kind, or conversionFootprint, which answers in
 * bytes. Many inputs are little more than a header with a claimed size, so the refusal has to come
 * from the claim. Two tests also call the host channel's transcode directly and read its reply.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include "host/linux/photos_channel.h"
#include "imaging/image_claims.h"
#include "imaging/photo_converter.h"
#include "tests/photos/photo_images.h"

namespace qn {
namespace {

// The pixel limit leaves room for camera photos: 4032 by 3024 is 12,192,768 pixels. The target is
// one fixed path, so an output must be examined before the next conversion replaces it.
struct Converter : ::testing::Test {
    QTemporaryDir dir;
    ConversionLimits limits{.maxSide = 2048, .quality = 85, .maxPixels = 50'000'000};
    QString source(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        test::writeFile(path, bytes);
        return path;
    }
    QString target() const { return dir.filePath("out.jpg"); }
};

TEST_F(Converter, OrientationIsAppliedAndTheLongSideFitted) {
    // Stored wide, turned upright by its EXIF tag, like a phone photo held upright.
    QImage wide = test::gradient(4032, 3024);
    const QString path = source("upright.jpg", test::jpegWithOrientation(wide, 6));
    // Turned upright the photo is 3024 by 4032. The long side becomes 2048 and the short one 3024
    // * 2048 / 4032 = 1536.
    const JpegConversion done = convertToJpeg(path, target(), limits);
    EXPECT_EQ(done, (JpegConversion{1536, 2048, ConversionFailure::none}));
    QImageReader reader(target());
    EXPECT_EQ(reader.format(), "jpeg");
    reader.setAutoTransform(false);
    EXPECT_EQ(reader.size(), QSize(1536, 2048)); // turned in the pixels, no tag left
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
}

TEST_F(Converter, TransparencyBecomesWhiteAndSmallImagesKeepTheirSize) {
    const QString path = source("clear.png", test::encode(test::gradient(800, 600, true), "png"));
    EXPECT_EQ(convertToJpeg(path, target(), limits),
              (JpegConversion{800, 600, ConversionFailure::none}));
    const QImage out(target());
    ASSERT_FALSE(out.hasAlphaChannel());
    // This pixel lies in the transparent half. JPEG is lossy, so near white is accepted instead of
    // exactly 255.
    const QColor clear = out.pixelColor(50, 300);
    EXPECT_GT(clear.red(), 245);
    EXPECT_GT(clear.green(), 245);
    EXPECT_GT(clear.blue(), 245);
    // Green grows downwards and is only about 4 of 255 at row 10 of 600, so a low value shows the
    // picture and not the white backing.
    EXPECT_LT(out.pixelColor(780, 10).green(), 60); // the opaque half is kept
}

TEST_F(Converter, EveryReadableKindConverts) {
    const QImage image = test::gradient(300, 200);
    for (const char *format : {"png", "jpeg", "bmp", "tiff", "webp"}) {
        SCOPED_TRACE(format);
        const QString path = source(QStringLiteral("in.") + format, test::encode(image, format));
        EXPECT_EQ(convertToJpeg(path, target(), limits),
                  (JpegConversion{300, 200, ConversionFailure::none}));
    }
    EXPECT_EQ(convertToJpeg(source("in.gif", test::tinyGif()), target(), limits),
              (JpegConversion{1, 1, ConversionFailure::none}));
    // Bytes after a JPEG's end, and a whole thumbnail inside its EXIF block, are no harm.
    const QImage photo = test::gradient(640, 480);
    const QByteArray trailed = test::encode(photo, "jpeg") + QByteArray(500, 'x');
    EXPECT_EQ(convertToJpeg(source("trailed.jpg", trailed), target(), limits),
              (JpegConversion{640, 480, ConversionFailure::none}));
    EXPECT_EQ(convertToJpeg(source("thumb.jpg", test::jpegWithThumbnail(photo)), target(), limits),
              (JpegConversion{640, 480, ConversionFailure::none}));
}

TEST_F(Converter, AFileThatEndsEarlyIsNoImage) {
    // A copy or download cut short: decoders fill in what is missing and call it a picture.
    const QByteArray camera = test::encode(test::gradient(4000, 3000), "jpeg");
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // A progressive JPEG stores the whole picture coarsely first and refines it in later
        // scans, so half the file can still decode to something that looks complete.
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(test::gradient(800, 600)));
    }
    const QByteArray thumbnailed = test::jpegWithThumbnail(test::gradient(800, 600));
    const QByteArray bmp = test::encode(test::gradient(300, 200), "bmp");
    // The file unended.jpg lacks just the two-byte end marker. A cut file with a thumbnail can
    // still contain the thumbnail's own end marker, which must not pass for the photo's.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"camera.jpg", camera.left(20'000)},
        {"unended.jpg", camera.left(camera.size() - 2)},
        {"progressive.jpg", progressive.left(progressive.size() / 2)},
        {"thumbnailed.jpg", thumbnailed.left(thumbnailed.size() * 2 / 3)},
        {"cut.bmp", bmp.left(bmp.size() / 2)},
        {"cut.gif", test::tinyGif().left(32)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convertToJpeg(source(c.name, c.bytes), target(), limits),
                  (JpegConversion{0, 0, ConversionFailure::notImage}));
    }
}

// Only the 2400 by 1200 source exceeds the side limit; its short side becomes 1200 * 2048 / 2400 =
// 1024.
TEST_F(Converter, PhoneFormatsDecodeThroughLibheif) {
    // The gradient's left half is transparent where the source has alpha.
    const struct {
        const char *name;
        bool avif;
        QSize size;
        bool alpha;
        QSize out;
    } cases[] = {
        {"in.heic", false, {640, 480}, false, {640, 480}},
        {"clear.heic", false, {2400, 1200}, true, {2048, 1024}},
        {"clear.avif", true, {640, 480}, true, {640, 480}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes =
            test::heifFile(test::gradient(c.size.width(), c.size.height(), c.alpha), c.avif);
        if (bytes.isEmpty()) {
            ADD_FAILURE() << "no libheif encoder on this machine";
            continue;
        }
        EXPECT_EQ(convertToJpeg(source(c.name, bytes), target(), limits),
                  (JpegConversion{c.out.width(), c.out.height(), ConversionFailure::none}));
        const QImage out(target());
        ASSERT_EQ(out.size(), c.out);
        // Red grows to the right, green downwards, blue stays at half.
        const QColor right = out.pixelColor(c.out.width() * 15 / 16, c.out.height() / 16);
        // The sample sits at 15/16 of the width and 1/16 of the height: 255 * 15 / 16 is about
        // 239, and 255 / 16 about 16. The tolerance absorbs two lossy encodings and any scaling.
        EXPECT_NEAR(right.red(), 239, 12);
        EXPECT_NEAR(right.green(), 16, 12);
        EXPECT_NEAR(right.blue(), 128, 12);
        const QColor left = out.pixelColor(c.out.width() / 16, c.out.height() * 15 / 16);
        // At 1/16 of the width the sample is inside the transparent half, so with alpha it must be
        // white. Without alpha, red and green swap their values from the first sample.
        if (c.alpha) {
            EXPECT_GT(left.red(), 240);
            EXPECT_GT(left.green(), 240);
            EXPECT_GT(left.blue(), 240);
        } else {
            EXPECT_NEAR(left.red(), 16, 12);
            EXPECT_NEAR(left.green(), 239, 12);
        }
    }
}

TEST_F(Converter, AConversionsFootprintIsReadFromItsHeader) {
    const ConversionLimits host{.maxSide = 2048, .quality = 85, .maxPixels = 100'000'000};
    const QImage camera = test::gradient(4000, 3000);
    // Four bytes a pixel make 48,000,000 bytes. Fitted, the picture is 2048 by 1536, and two such
    // copies take 25,165,824.
    const qint64 decoded = 4000 * 3000 * 4;
    const qint64 fittedCopies = 2 * 2048 * 1536 * 4;
    const qint64 png = conversionFootprint(source("camera.png", test::encode(camera, "png")), host);
    const qint64 jpeg =
        conversionFootprint(source("camera.jpg", test::encode(camera, "jpeg")), host);
    // There is no picture data here, yet the depth must count: 4000 * 3000 * 8 is 96,000,000 bytes
    // decoded.
    const qint64 deep =
        conversionFootprint(source("deep.png", test::pngHeaderOnly(4000, 3000, 16)), host);
    EXPECT_GE(png, decoded + fittedCopies);
    // A JPEG decodes at a fraction of its size on the way to the fitted one.
    EXPECT_LT(jpeg, decoded);
    EXPECT_GT(jpeg, fittedCopies);
    EXPECT_GT(deep, png); // eight bytes a pixel

    // A HEIC's size comes from its metadata; libheif also holds the file whole.
    const QByteArray heic = test::heifFile(test::gradient(64, 48), false);
    ASSERT_FALSE(heic.isEmpty());
    const qint64 phone =
        conversionFootprint(source("phone.heic", test::heifClaiming(heic, 6000, 4000)), host);
    // The claimed size has to count, not the 64 by 48 pixels really encoded: 6000 * 4000 * 4 is
    // 96,000,000 bytes, and the file's own size comes on top.
    EXPECT_GT(phone, qint64(6000) * 4000 * 4 + heic.size());
    EXPECT_LT(phone, qint64(6000) * 4000 * 8);
    EXPECT_GT(conversionFootprint(source("small.heic", heic), host), 64 * 48 * 4);

    // What is refused before decoding takes nothing. A HEIC whose metadata cannot be
    // read, or claims more than the limits, is taken at the most one decode may hold.
    EXPECT_EQ(conversionFootprint(source("bomb.png", test::pngHeaderOnly(100000, 100000)), host),
              0);
    EXPECT_EQ(conversionFootprint(source("text.jpg", "not an image at all"), host), 0);
    EXPECT_EQ(conversionFootprint(dir.filePath("missing.png"), host), 0);
    // The second file claims 1,600,000,000 pixels against a limit of 100,000,000. The expected
    // floor equals that limit at four bytes a pixel.
    for (const QByteArray &unknown : {heic.left(40), test::heifClaiming(heic, 40000, 40000)})
        EXPECT_GE(conversionFootprint(source("unknown.heic", unknown), host), qint64(400'000'000));
}

TEST_F(Converter, HostileFilesAreRefusedWithoutDecoding) {
    struct Case {
        const char *name;
        QByteArray bytes;
        ConversionFailure failure;
    };
    const QByteArray jpeg = test::encode(test::gradient(64, 64), "jpeg");
    // The sizes probe the arithmetic too. 10000 by 6000 is 60,000,000 pixels, just over the limit
    // of 50,000,000. 0xffffffff squared wraps to 1 in 32 bits and would then look tiny. Bytes 6 to
    // 9 of a GIF hold its screen width and height, so huge.gif claims 65535 by 65535. A side of
    // zero is no image, not a too large one.
    const Case cases[] = {
        {"empty.jpg", {}, ConversionFailure::notImage},
        {"text.jpg", "not an image at all", ConversionFailure::notImage},
        {"cut.jpg", jpeg.left(40), ConversionFailure::notImage},
        // Pixel bombs: the header claims more than the limit, nothing else is there.
        {"bomb.png", test::pngHeaderOnly(100000, 100000), ConversionFailure::tooLarge},
        {"wide.png", test::pngHeaderOnly(10000, 6000), ConversionFailure::tooLarge},
        {"zero.png", test::pngHeaderOnly(0, 10), ConversionFailure::notImage},
        // Claims beyond what the decoders themselves take are still too large.
        {"endless.png", test::pngHeaderOnly(0x7fffffff, 0x7fffffff), ConversionFailure::tooLarge},
        {"line.png", test::pngHeaderOnly(0x7fffffff, 1), ConversionFailure::tooLarge},
        {"wrapping.png", test::pngHeaderOnly(0xffffffff, 0xffffffff), ConversionFailure::tooLarge},
        {"huge.jpg", test::jpegClaiming(65535, 65535), ConversionFailure::tooLarge},
        {"huge.bmp", test::bmpClaiming(100000, 100000), ConversionFailure::tooLarge},
        {"huge.gif", test::tinyGif().replace(6, 4, QByteArray(4, '\xff')),
         ConversionFailure::tooLarge},
        // A one-pixel screen whose frame lies far outside it: the decoder's canvas grows.
        {"far.gif", test::tinyGif().replace(20, 4, QByteArray(4, '\xff')),
         ConversionFailure::tooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convertToJpeg(source(c.name, c.bytes), target(), limits).failure, c.failure);
    }
    // A folder exists under a photo's name but cannot be read as a file, so it gets the same
    // answer as a missing one.
    QDir(dir.path()).mkdir("folder.jpg");
    EXPECT_EQ(convertToJpeg(dir.filePath("folder.jpg"), target(), limits).failure,
              ConversionFailure::notImage);
    EXPECT_EQ(convertToJpeg(dir.filePath("missing.jpg"), target(), limits).failure,
              ConversionFailure::notImage);
}

// What the image readers said while a test ran.
QStringList g_readerMessages;
// Qt takes a plain function pointer as its message handler, which cannot capture anything, so the
// messages go to a global list.
void keepReaderMessage(QtMsgType, const QMessageLogContext &, const QString &message) {
    g_readerMessages.append(message);
}

TEST_F(Converter, APngChunkThatClaimsMoreThanTheFileHoldsIsRefusedBeforeDecoding) {
    const QByteArray png = test::encode(test::gradient(16, 16), "png");
    // The offsets below rest on this. IEND takes 12 bytes, four each for length, type and
    // checksum, so it starts at size - 12. The signature is 8 bytes and the header chunk 25: 4 + 4
    // + 13 + 4.
    ASSERT_TRUE(png.endsWith(QByteArray("IEND\xAE\x42\x60\x82", 8)));
    const qsizetype afterHeader = 8 + 25;
    const qsizetype iend = png.size() - 12;
    // A chunk's length and type, with a few bytes of its data: libpng would take a
    // buffer of the claimed length for a text chunk before reading it.
    const auto claiming = [](quint32 length, const char *type) {
        char be[4];
        qToBigEndian(length, be);
        return QByteArray(be, 4) + QByteArray(type) + QByteArray(400, 'x');
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        bool fits;
    };
    // Cutting at iend - 5 removes the previous chunk's four-byte checksum and one byte of its
    // data. Cutting at iend + 6 leaves 6 of the 8 bytes of a chunk's length and type. 0x80000010
    // would be negative as a signed 32-bit length.
    const Case cases[] = {
        {"whole", png, true},
        {"with bytes after its end", png + QByteArray(64, '\0'), true},
        {"without an end chunk", png.left(iend), true},
        {"cut inside a chunk", png.left(iend - 5), false},
        {"cut inside a chunk's header", png.left(iend + 6), false},
        {"a text chunk of 1.78 GB before the picture",
         png.left(afterHeader) + claiming(1'780'000'000, "tEXt"), false},
        {"a compressed text of 1.78 GB after the picture",
         png.left(iend) + claiming(1'780'000'000, "zTXt"), false},
        {"a length past 31 bits", png.left(afterHeader) + claiming(0x80000010u, "iTXt"), false},
    };
    // The handler applies to the whole process until it is reset after the loop. An ASSERT inside
    // the loop could return early and leave it in place for later tests.
    qInstallMessageHandler(keepReaderMessage);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pngChunksFit(c.bytes), c.fits);
        if (c.fits)
            continue;
        g_readerMessages.clear();
        const QString path = source(QStringLiteral("chunk.png"), c.bytes);
        EXPECT_EQ(conversionFootprint(path, limits), 0);
        EXPECT_EQ(convertToJpeg(path, target(), limits).failure, ConversionFailure::notImage);
        EXPECT_EQ(g_readerMessages, QStringList()) << "no decoder saw the file";
    }
    qInstallMessageHandler(nullptr);
    // The intact file still converts, so the refusals above come from the damaged chunks and not
    // from the picture.
    EXPECT_EQ(convertToJpeg(source(QStringLiteral("whole.png"), png), target(), limits),
              (JpegConversion{16, 16, ConversionFailure::none}));
}

TEST_F(Converter, DecodingStaysWithinItsMemoryBound) {
    // A pixel limit raised by the caller does not lift the bound on what one decode holds.
    const ConversionLimits generous{.maxSide = 2048, .quality = 85, .maxPixels = 1'000'000'000};
    // 30000 by 30000 is 900,000,000 pixels, under the raised limit, but 3,600,000,000 bytes at
    // four a pixel.
    const QString claim = source("claim.png", test::pngHeaderOnly(30000, 30000));
    EXPECT_EQ(convertToJpeg(claim, target(), generous).failure, ConversionFailure::tooLarge);
    const EncodableValue reply =
        host::PhotosChannel::transcode(claim, target(), 2048, 0.85, 4'000'000'000);
    ASSERT_NE(reply.find("error"), nullptr);
    EXPECT_EQ(*reply.find("error")->as<std::string>(), "tooLarge");
    // Within the pixel limit, but sixteen bits a channel take twice the memory.
    const QString deep = source("deep.png", test::pngHeaderOnly(7000, 7000, 16, 6));
    EXPECT_EQ(convertToJpeg(deep, target(), limits).failure, ConversionFailure::tooLarge);

    const QByteArray heic = test::heifFile(test::gradient(64, 48), false);
    if (heic.isEmpty())
        GTEST_SKIP() << "no libheif encoder on this machine";
    // 20000 squared is 400,000,000 pixels, within the limit, so only the memory bound can refuse
    // it. The two larger sides exceed the pixel limit as well.
    for (const quint32 side : {20000u, 40000u, 0x7fffffffu}) {
        SCOPED_TRACE(side);
        const QString path = source("claim.heic", test::heifClaiming(heic, side, side));
        EXPECT_EQ(convertToJpeg(path, target(), generous).failure, ConversionFailure::tooLarge);
    }
}

TEST_F(Converter, AFullDiskIsAWriteFailureAndTheJpegIsPrivate) {
    const QString path = source("in.png", test::encode(test::gradient(100, 100), "png"));
    // On Linux /dev/full can be opened, but writing to it fails as on a full disk, so this covers
    // a failure after opening.
    EXPECT_EQ(convertToJpeg(path, "/dev/full", limits).failure, ConversionFailure::write);
    ASSERT_EQ(convertToJpeg(path, target(), limits).failure, ConversionFailure::none);
    EXPECT_EQ(test::fileMode(target()), 0600);
}

TEST_F(Converter, HostLimitIsInclusiveAndAnUnwritableTargetIsAWriteFailure) {
    const QString path = source("in.png", test::encode(test::gradient(100, 100), "png"));
    // 100 * 100 is exactly 10000 pixels: a limit equal to that admits the file, and 9999 refuses
    // it.
    const ConversionLimits exact{.maxSide = 2048, .quality = 85, .maxPixels = 10000};
    EXPECT_EQ(convertToJpeg(path, target(), exact).failure, ConversionFailure::none);
    const ConversionLimits under{.maxSide = 2048, .quality = 85, .maxPixels = 9999};
    EXPECT_EQ(convertToJpeg(path, target(), under).failure, ConversionFailure::tooLarge);
    EXPECT_EQ(convertToJpeg(path, dir.filePath("no/such/folder/out.jpg"), limits).failure,
              ConversionFailure::write);
    // The third argument bounds the longer side, so 100 by 100 comes out as 50 by 50.
    const EncodableValue reply =
        host::PhotosChannel::transcode(path, target(), 50, 0.85, 100000000);
    // The pointer from as is checked before it is read, so an ok value that is not a bool counts
    // as false and fails the expectation.
    EXPECT_EQ(reply.find("ok")->as<bool>() ? *reply.find("ok")->as<bool>() : false, true);
    EXPECT_EQ(reply.find("width")->asInteger(), 50);
    EXPECT_EQ(reply.find("height")->asInteger(), 50);
}

} // namespace
} // namespace qn
