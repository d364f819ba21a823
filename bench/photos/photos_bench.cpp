// Adding photos: one 12-megapixel JPEG through the whole pipeline (sniff, convert on the
// host's channel, store, attach) beside the same decode-resize-encode done directly with
// Qt, and ten photos at once. Peak memory is the process's high-water mark (VmHWM).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "app/photos/photo_importer.h"
#include "app/photos/photo_use_cases.h"
#include "app/store/replan_requester.h"
#include "engine/binary_messenger.h"
#include "host/linux/photos_channel.h"
#include "tests/store/journal_fixture.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

// A camera-like 4000 × 3000 picture: smooth areas with sensor noise, so JPEG has work.
QByteArray cameraJpeg(int seed) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator rng{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(24));
            line[x] =
                qRgb((x / 16 + seed * 7) % 256 ^ n, (y / 12) % 256 ^ n, ((x + y) / 24) % 256 ^ n);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(image);
    return bytes;
}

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
