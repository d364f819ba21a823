#include "component_qn/qn_fonts.h"

#include "component_qn/qn_resources.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QResource>

namespace qn {

namespace {
constexpr const char *kPrefix = ":/component_qn/assets/fonts/";

struct Loaded {
    bool done = false;
    QString family;
};

Loaded &loadedOf(QnFontFamily family) {
    static QHash<int, Loaded> loaded;
    return loaded[static_cast<int>(family)];
}
} // namespace

QStringList qnFontResourcePaths(QnFontFamily family) {
    const QString base = qnFontLoaderFamily(family);
    const QString ext =
        family == QnFontFamily::ibmPlexSans ? QStringLiteral(".woff2") : QStringLiteral(".ttf");
    QStringList paths;
    for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold"})
        paths << QString::fromLatin1(kPrefix) + base + QLatin1Char('-') + QLatin1String(weight) +
                     ext;
    return paths;
}

QStringList qnFontLicencePaths() {
    return {QString::fromLatin1(kPrefix) + QStringLiteral("OFL.txt"),
            QString::fromLatin1(kPrefix) + QStringLiteral("OFL-IBMPlexSans.txt"),
            QString::fromLatin1(kPrefix) + QStringLiteral("OFL-Manrope.txt")};
}

bool loadQnFontFamily(QnFontFamily family) {
    ensureQnResources();
    Loaded &state = loadedOf(family);
    if (state.done)
        return true;
    bool ok = true;
    for (const QString &path : qnFontResourcePaths(family)) {
        // Added by its path, a font is copied out of the program into memory, and copied
        // again for each face of it opened: 2 MB and 2.5 ms on the way to the first frame.
        // Stored as it is, its bytes in the program serve in place.
        const QResource resource(path);
        const int id =
            resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
                ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                      reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())))
                : QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            ok = false;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty() && state.family.isEmpty())
            state.family = families.first();
    }
    state.done = ok;
    return ok;
}

std::vector<std::pair<const void *, std::size_t>> qnFontFaceBytes(QnFontFamily family) {
    ensureQnResources();
    std::vector<std::pair<const void *, std::size_t>> bytes;
    for (const QString &path : qnFontResourcePaths(family)) {
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
            bytes.emplace_back(resource.data(), std::size_t(resource.size()));
    }
    return bytes;
}

bool loadAllQnFonts() {
    bool ok = true;
    for (auto family : {QnFontFamily::notoSans, QnFontFamily::ibmPlexSans, QnFontFamily::manrope})
        ok = loadQnFontFamily(family) && ok;
    return ok;
}

QString qnFontDatabaseFamily(QnFontFamily family) {
    const Loaded &state = loadedOf(family);
    if (!state.family.isEmpty())
        return state.family;
    return qnFontDisplayName(family);
}

} // namespace qn
