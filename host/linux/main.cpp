#include <QApplication>
#include <QDir>
#include <cstdio>
#include <unistd.h>

#include "engine/engine.h"
#include "engine/engine_view.h"
#include "host/linux/activity_channel.h"
#include "host/linux/appearance_channel.h"
#include "host/linux/photos_channel.h"
#include "host/linux/window_channel.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillnest");
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // Closing the window hides it; the process ends only when the app agrees to quit.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch brings the running instance's window back instead.
    const QString instanceName = QStringLiteral("quillnest-%1").arg(getuid());
    if (qn::host::WindowChannel::askRunningInstanceToReopen(instanceName))
        return 0;

    auto &engine = qn::Engine::instance();
    qn::EngineView view;
    view.setWindowTitle(QStringLiteral("Quillnest"));
    // Without a size the layout would shrink the window to nothing, and an empty
    // window is never mapped; the app's window set-up sizes and shows it.
    view.resize(1280, 820);
    engine.setView(&view);

    // The host's channels are served before App starts, as it asks them at once.
    qn::host::AppearanceChannel appearance(engine.hostMessenger());
    qn::host::ActivityChannel activity(engine.hostMessenger());
    qn::host::PhotosChannel photos(engine.hostMessenger());
    qn::host::WindowChannel window(engine.hostMessenger());
    window.listen(instanceName);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [&window] {
        [](qn::host::WindowChannel *w) -> QCoro::Task<> {
            const bool exit = co_await w->askExit();
            if (exit)
                QCoreApplication::quit();
        }(&window);
    });

    QString error;
    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QN_APP_LIBRARY_NAME);
    if (!engine.loadApplication(library, &error)) {
        std::fprintf(stderr, "quillnest: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
