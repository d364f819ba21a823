// Adding 24-megapixel camera photos, JPEG and HEIC, one and ten at once, through the whole
// pipeline (sniff, convert on the host's channel, store, attach), beside the same photos
// converted one after another straight through libheif and Qt. Each case reports the
// process's peak resident memory while it ran (VmHWM, reset at its start).
//
// The sources are made at start, in a process of their own: ten of each kind, about a
// minute for the HEIC ones. QN_BENCH_PHOTOS names a folder that keeps them between runs.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <libheif/heif.h>
#include <map>

#include "app/photos/photo_importer.h"
#include "app/photos/photo_use_cases.h"
#include "app/store/replan_requester.h"
#include "bench/support/camera_heic.h"
#include "bench/support/camera_jpeg.h"
#include "engine/binary_messenger.h"
#include "host/linux/photos_channel.h"
#include "tests/store/journal_fixture.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

// Selects the encoder, the file extension and the decoding path; the same words label the
// registered cases below.
enum Kind { jpeg = 0, heic = 1 };
constexpr QSize kCameraSize(6000, 4000);
constexpr int kSources = 10;

QString sourceFolder() {
    // Static, so repeated calls in one process name the same folder, and it lasts until the
    // process exits and is then removed. A folder named by the variable is created if needed and
    // stays.
    static QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("QN_BENCH_PHOTOS");
    if (kept.isEmpty())
        return temporary.path();
    QDir().mkpath(kept);
    return kept;
}

QString sourcePath(Kind kind, int index) {
    // Index 0 of the HEIC kind gives camera-0-6000x4000.heic. With the size in the name, a kept
    // folder holding pictures of another size is not mistaken for these sources.
    return QDir(sourceFolder())
        .filePath(QStringLiteral("camera-%1-%2x%3.%4")
                      .arg(index)
                      .arg(kCameraSize.width())
                      .arg(kCameraSize.height())
                      .arg(kind == heic ? "heic" : "jpg"));
}

QStringList sources(Kind kind, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << sourcePath(kind, i);
    return paths;
}

void makeSources(const QString &folder) {
    for (const Kind kind : {jpeg, heic})
        for (int i = 0; i < kSources; ++i) {
            // Takes just the file name from sourcePath: without QN_BENCH_PHOTOS, sourceFolder() in
            // this process is a different temporary folder from the one passed in.
            const QString path = QDir(folder).filePath(QFileInfo(sourcePath(kind, i)).fileName());
            if (QFile::exists(path))
                continue;
            // Written under a .part name and renamed when complete, so a run stopped halfway
            // leaves nothing that the exists() check above would accept as a finished source.
            QFile f(path + QStringLiteral(".part"));
            if (!f.open(QIODevice::WriteOnly) ||
                !f.write(kind == heic ? bench::cameraHeic(i, kCameraSize)
                                      : bench::cameraJpeg(i, kCameraSize)) ||
                !f.rename(path))
                throw std::runtime_error("cannot write a bench source");
        }
}

// A test fixture used as a plain object, which the empty TestBody allows. Member order matters:
// attach is built from files and replans, and importer from transcoder and tmp, so each must be
// declared after what it uses.
struct Journal : test::JournalFixture {
    void TestBody() override {}
    RecordedReplanRequests replans;
    PhotoFileStore files{[this] { return dir.path(); }};
    AttachPhotosToEntry attach{runner, files, replans, [this] { return now; }};
    BinaryMessenger app, host;
    HostPhotoTranscoder transcoder{app};
    std::unique_ptr<host::PhotosChannel> channel;
    QTemporaryDir tmp;
    PhotoImporter importer{transcoder, TemporaryFolders{tmp.path(), tmp.path()}, nullptr};
    Journal() {
        // The two messengers are joined before the channel is put on the host end, so what the
        // transcoder sends on app reaches it inside this one process.
        BinaryMessenger::pair(app, host);
        channel = std::make_unique<host::PhotosChannel>(host);
    }
    void add(const QStringList &paths) {
        std::vector<PhotoSource> list;
        for (const QString &p : paths)
            list.push_back(PhotoFileSource{p, false});
        PreparedPhotos prepared = test::waitFor(importer.preparePhotos(list, 10), 600000);
        const AddPhotosOutcome outcome =
            test::waitFor(storePreparedPhotos(&importer, &files, &attach, prepared,
                                              draft(QStringLiteral("bench")), std::nullopt),
                          600000);
        // A photo that was refused or lost would make the case look faster than it is, so a short
        // count ends the run.
        if (outcome.added != paths.size())
            throw std::runtime_error("photos were not added");
    }
};

// Reads one kB line of the process status as MiB: for "VmHWM:  204800 kB" it cuts the field name,
// trims, takes 204800 and returns 200. The field is passed with its colon; when no line starts
// with it the result is 0.
double statusMib(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The high-water mark starts again from what is resident now.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        throw std::runtime_error("cannot reset the peak resident memory");
}

void reportPeak(benchmark::State &state, double residentAtStart) {
    // Read straight after the loop, so the peak covers all iterations since resetPeak(). With 180
    // MiB resident at the start and a peak of 900, the second counter shows 720.
    const double peak = statusMib("VmHWM:");
    state.counters["peak_rss_mib"] = peak;
    state.counters["peak_over_start_mib"] = peak - residentAtStart;
}

QSize fitted(QSize size) {
    // 6000x4000 becomes 2048x1365. An 800x600 picture would first grow to 2048x1536, and boundedTo
    // brings it back to 800x600, so nothing is enlarged.
    return size.scaled(2048, 2048, Qt::KeepAspectRatio).boundedTo(size);
}

void writeJpeg(const QImage &image, const QString &target) {
    QImageWriter writer(target, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image))
        throw std::runtime_error("cannot write the JPEG");
}

// The plain way: decode the whole picture, scale it, write it.
void convertDirectly(Kind kind, const QString &source, const QString &target) {
    if (kind == jpeg) {
        QImageReader reader(source);
        // The limit is in megabytes. A 6000x4000 picture at four bytes a pixel needs about 92,
        // well within it.
        reader.setAllocationLimit(1024);
        const QImage image = reader.read();
        writeJpeg(
            image.scaled(fitted(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            target);
        return;
    }
    heif_context *context = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    // The order is fixed: each call needs what the one before it filled in, and the first failure
    // skips the rest.
    if (heif_context_read_from_file(context, QFile::encodeName(source).constData(), nullptr).code !=
            heif_error_Ok ||
        heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok ||
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
                .code != heif_error_Ok)
        throw std::runtime_error("cannot decode the HEIC");
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    // Wraps libheif's pixels without copying them, so image must stay alive until writeJpeg has
    // returned. The stride is passed on because rows may be padded beyond the 18000 bytes that
    // 6000 RGB pixels take.
    const QImage view(plane, heif_image_get_width(image, heif_channel_interleaved),
                      heif_image_get_height(image, heif_channel_interleaved), stride,
                      QImage::Format_RGB888);
    writeJpeg(view.scaled(fitted(view.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
              target);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
}

void BM_AddPhotosAtOnce(benchmark::State &state, Kind kind) {
    const QStringList paths = sources(kind, int(state.range(0)));
    // Built before the loop and the peak reset, so its set-up is not timed. The iterations share
    // it: the same paths are added again each time, and the journal grows as the case runs.
    Journal journal;
    const double start = statusMib("VmRSS:");
    resetPeak();
    for (auto _ : state)
        journal.add(paths);
    reportPeak(state, start);
}

void BM_ConvertOneAfterAnother(benchmark::State &state, Kind kind) {
    const QStringList paths = sources(kind, int(state.range(0)));
    QTemporaryDir out;
    const double start = statusMib("VmRSS:");
    resetPeak();
    // One picture is decoded at a time and each result overwrites out.jpg, so the peak should
    // reflect a single conversion rather than the number of photos.
    for (auto _ : state)
        for (const QString &path : paths)
            convertDirectly(kind, path, out.filePath(QStringLiteral("out.jpg")));
    reportPeak(state, start);
}

void timed(benchmark::internal::Benchmark *b) {
    // Three fixed iterations, so the ten-photo case handles 30 photos in all. Real time is
    // reported because add() waits for its results, and the waiting thread's CPU time would miss
    // work done on other threads.
    b->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

// Named by kind, with the number of photos.
BENCHMARK_CAPTURE(BM_AddPhotosAtOnce, jpeg, jpeg)->Apply(timed);
// The first heic is the label in the case's name, the second the Kind value handed to the
// function.
BENCHMARK_CAPTURE(BM_AddPhotosAtOnce, heic, heic)->Apply(timed);
BENCHMARK_CAPTURE(BM_ConvertOneAfterAnother, jpeg, jpeg)->Apply(timed);
BENCHMARK_CAPTURE(BM_ConvertOneAfterAnother, heic, heic)->Apply(timed);

} // namespace

int main(int argc, char **argv) {
    // Set before QGuiApplication picks its platform plugin, so no display is needed; the child
    // process inherits it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The child's branch: it fills the folder chosen by its parent and leaves before any case
    // runs.
    if (argc == 3 && qstrcmp(argv[1], "--make-sources") == 0) {
        makeSources(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    // Made in a process of their own, so the encoders' memory is not the cases'.
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--make-sources"), sourceFolder()}) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
