// Build tool: draws the program's icon as PNG files for the hicolor theme.
//   qn_icon_render ICON.svg OUTPUT_FOLDER SIZE...
// writes OUTPUT_FOLDER/SIZExSIZE/apps/<name of ICON>.png for each size.
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "host/linux/app_icon.h"

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: qn_icon_render ICON.svg OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString name = QFileInfo(svg).completeBaseName();
    for (int i = 3; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        const QImage image = qn::host::renderAppIcon(svg, size);
        const QString folder = out.filePath(QStringLiteral("%1x%1/apps").arg(size));
        if (image.isNull() || !QDir().mkpath(folder) ||
            !image.save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG")) {
            std::fprintf(stderr, "qn_icon_render: cannot draw %s at %d px\n", argv[1], size);
            return 1;
        }
    }
    return 0;
}
