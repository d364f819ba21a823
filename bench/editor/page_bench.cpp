// Opening an entry with ten 12-megapixel photos in the editor page: the time until every
// tile has its picture, and the longest the UI thread went without running its event
// loop meanwhile (a 1 ms timer measures the gaps). Stored photos are 2048 px on the long
// side; raw camera files (4000 × 3000) are the worst case a tile could meet.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include "app/editor/editor_page.h"
#include "app/editor/editor_timers.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/photo_tile.h"
#include "app/platform/platform_services.h"
#include "bench/support/camera_jpeg.h"

namespace {

using namespace qn;
using qn::bench::cameraJpeg;

struct Folder {
    QTemporaryDir dir;
    std::vector<Photo> photos;
    explicit Folder(QSize size) {
        for (int i = 0; i < 10; ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(i);
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(cameraJpeg(i, size));
            photos.push_back(Photo{i + 1, QStringLiteral("u%1").arg(i), 7, name, i, size.width(),
                                   size.height()});
        }
    }
};

class FixedClock final : public Clock {};

void openEntryWithTenPhotos(benchmark::State &state, QSize size) {
    // Both folders are made on the first call, before the loop, so encoding the twenty JPEGs is
    // not part of a timing and later calls reuse them.
    static Folder stored(QSize(2048, 1536));
    static Folder camera(QSize(4000, 3000));
    Folder &folder = size.width() == 4000 ? camera : stored;
    FixedClock clock;
    QtEditorTimers timers;
    double worstStall = 0;
    for (auto _ : state) {
        EntryEditorParts s;
        s.clock = &clock;
        s.timers = &timers;
        // A new controller and page each round, so no tile starts with a picture from the round
        // before. The state is made by hand and given straight to the page, so the controller gets
        // only a clock and timers.
        EntryEditorController editor(std::move(s));
        QWidget root;
        root.resize(900, 800);
        // root owns the page and is declared after the editor, so the page is deleted while the
        // controller it was given still exists.
        auto *page = new EditorPage(editor, {}, nullptr, &root);
        page->resize(root.size());
        root.show();
        EntryEditorState st;
        st.status = EntryEditorStatus::ready;
        st.entryId = 7;
        st.textRevision = 1;
        st.draft = EntryDraft{};
        st.photos = folder.photos;
        st.photosFolder = folder.dir.path();

        QElapsedTimer clockTimer;
        QElapsedTimer sinceTick;
        double stall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // Gaps are counted whole, so even an idle loop shows about 1 ms. The first one starts
            // before showState and takes in its work.
            stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        clockTimer.start();
        sinceTick.start();
        ticker.start(1);
        page->showState(st);
        // An empty tile list also counts as drawn, so the tiles have to exist when showState
        // returns.
        const auto drawn = [&] {
            for (PhotoTile *t : page->photoTiles())
                if (!t->hasImage())
                    return false;
            return true;
        };
        while (!drawn())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // repaint() paints at once and not on a later event, so the time includes drawing the
        // pictures.
        page->repaint();
        state.SetIterationTime(double(clockTimer.nsecsElapsed()) / 1e9);
        ticker.stop();
        // The last gap has no tick to close it, so it is added by hand; otherwise the final
        // repaint would be missing from the stall.
        stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
        worstStall = std::max(worstStall, stall);
    }
    state.counters["longest_ui_stall_ms"] = worstStall;
}

void BM_OpenEntryTenStoredPhotos(benchmark::State &state) {
    openEntryWithTenPhotos(state, QSize(2048, 1536));
}
void BM_OpenEntryTenCameraPhotos(benchmark::State &state) {
    openEntryWithTenPhotos(state, QSize(4000, 3000));
}
BENCHMARK(BM_OpenEntryTenStoredPhotos)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_OpenEntryTenCameraPhotos)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin when the QApplication is built, so this must come first. A
    // platform set by the caller is kept; without one the benchmark needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
