#include <QApplication>
#include <QDir>
#include <cstdio>

#include "engine/engine.h"
#include "engine/engine_view.h"
#include "host/linux/activity_channel.h"
#include "host/linux/appearance_channel.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillnest");
    QApplication::setOrganizationName("Quillnest");
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));

    auto &engine = qn::Engine::instance();
    qn::EngineView view;
    view.setWindowTitle(QStringLiteral("Quillnest"));
    engine.setView(&view);

    // The host's channels are served before App starts, as it asks them at once.
    qn::host::AppearanceChannel appearance(engine.hostMessenger());
    qn::host::ActivityChannel activity(engine.hostMessenger());

    QString error;
    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QN_APP_LIBRARY_NAME);
    if (!engine.loadApplication(library, &error)) {
        std::fprintf(stderr, "quillnest: %s\n", qPrintable(error));
        return 1;
    }
    // Shown without a size the layout would shrink the window to nothing, and an
    // empty window is never mapped; the app's window set-up moves it later.
    view.resize(1280, 820);
    view.show();
    return app.exec();
}
