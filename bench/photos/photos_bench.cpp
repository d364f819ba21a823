// Adding photos: one 12-megapixel JPEG through the whole pipeline (sniff, convert on the
// host's channel, store, attach) beside the same decode-resize-encode done directly with
// Qt, and ten photos at once. Peak memory is the process's high-water mark (VmHWM).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include "app/photos/photo_importer.h"
#include "app/photos/photo_use_cases.h"
#include "app/store/replan_requester.h"
#include "bench/support/camera_jpeg.h"
#include "engine/binary_messenger.h"
#include "host/linux/photos_channel.h"
#include "tests/store/journal_fixture.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;
using qn::bench::cameraJpeg;

struct Sources {
    QTemporaryDir dir;
    QStringList paths;
    Sources() {
        for (int i = 0; i < 10; ++i) {
            paths << dir.filePath(QStringLiteral("camera-%1.jpg").arg(i));
            QFile f(paths.last());
            f.open(QIODevice::WriteOnly);
            f.write(cameraJpeg(i));
        }
    }
};

Sources &sources() {
    static Sources s;
    return s;
}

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
        BinaryMessenger::pair(app, host);
        channel = std::make_unique<host::PhotosChannel>(host);
    }
    void add(const QStringList &paths) {
        std::vector<PhotoSource> list;
        for (const QString &p : paths)
            list.push_back(PhotoFileSource{p, false});
        PreparedPhotos prepared = test::waitFor(importer.preparePhotos(list, 10), 600000);
        const AddPhotosOutcome outcome =
            test::waitFor(storePreparedPhotos(importer, files, attach, prepared,
                                              draft(QStringLiteral("bench")), std::nullopt),
                          600000);
        if (outcome.added != paths.size())
            throw std::runtime_error("photos were not added");
    }
};

double peakRssMib() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void BM_AddOnePhoto_Pipeline(benchmark::State &state) {
    Sources &s = sources();
    Journal journal;
    for (auto _ : state)
        journal.add({s.paths.first()});
    state.counters["peak_rss_mib"] = peakRssMib();
}

void BM_AddOnePhoto_QtDirect(benchmark::State &state) {
    Sources &s = sources();
    QTemporaryDir out;
    for (auto _ : state) {
        QImageReader reader(s.paths.first());
        reader.setAllocationLimit(1024);
        QImage image = reader.read();
        image = image.scaled(2048, 1536, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImageWriter writer(out.filePath(QStringLiteral("out.jpg")), "jpeg");
        writer.setQuality(85);
        writer.write(image);
    }
}

void BM_AddTenPhotosAtOnce(benchmark::State &state) {
    Sources &s = sources();
    Journal journal;
    for (auto _ : state)
        journal.add(s.paths);
    state.counters["peak_rss_mib"] = peakRssMib();
}

BENCHMARK(BM_AddOnePhoto_Pipeline)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_AddOnePhoto_QtDirect)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_AddTenPhotosAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    sources();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
