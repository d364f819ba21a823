// Times what the host waits for between its QApplication and App's start: the App
// library's load, with the engine's hints, and its entry point. The whole-process start-up
// bench has App's code built in, so it never pays this step. Prints the wait and the time
// from main() until App is loaded, in ms.
//   qn_bench_load_app LIBRARY beside   as the host does: App loads beside the QApplication
//   qn_bench_load_app LIBRARY after    the load only after the QApplication
#include <QApplication>
#include <QElapsedTimer>
#include <QLibrary>
#include <QMainWindow>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/linux/app_library_preload.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qn_bench_load_app LIBRARY beside|after\n");
        return 2;
    }
    QElapsedTimer sinceMain;
    sinceMain.start();
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::unique_ptr<qn::host::AppLibraryPreload> preload;
    if (std::strcmp(argv[2], "beside") == 0)
        preload = std::make_unique<qn::host::AppLibraryPreload>(path);
    // The host's libraries and the platform plugin are loaded by now, as in the host.
    QApplication app(argc, argv);
    QMainWindow window;
    QElapsedTimer timer;
    timer.start();
    if (preload)
        preload->wait();
    QLibrary library(path);
    library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (!library.load()) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    const bool resolved = library.resolve("quillnest_start_application") != nullptr;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!resolved) {
        std::fprintf(stderr, "bench: no entry point in %s\n", argv[1]);
        return 1;
    }
    // The wait, and the time from main() until App is loaded, which a load beside the
    // QApplication could stretch instead.
    std::printf("%.2f %.2f\n", ms, double(sinceMain.nsecsElapsed()) / 1e6);
    // App's static objects are left alone: the process ends without running them down.
    std::fflush(stdout);
    std::_Exit(0);
}
