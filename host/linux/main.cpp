#include <QApplication>
#include <QDir>
#include <cstdio>

#include "engine/engine.h"
#include "engine/engine_view.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillnest");
    QApplication::setOrganizationName("Quillnest");
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));

    auto &engine = qn::Engine::instance();
    qn::EngineView view;
    view.setWindowTitle(QStringLiteral("Quillnest"));
    engine.setView(&view);

    QString error;
    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QN_APP_LIBRARY_NAME);
    if (!engine.loadApplication(library, &error)) {
        std::fprintf(stderr, "quillnest: %s\n", qPrintable(error));
        return 1;
    }
    view.show();
    return app.exec();
}
