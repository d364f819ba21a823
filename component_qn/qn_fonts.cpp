/*
 * Registers the kit's font files from the resources with Qt's font database and remembers the
 * family name reported for them. Loading fills a static record per family, which
 * qnFontDatabaseFamily reads later, so load a family before building fonts from it. The record has
 * no lock.
 */
#include "component_qn/qn_fonts.h"

#include "component_qn/qn_resources.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QResource>

#include <optional>

namespace qn {

namespace {
constexpr const char *kPrefix = ":/component_qn/assets/fonts/";

struct Loaded {
    bool done = false;
    QString family;
};

// The lookup inserts an empty record on first use, so a family not yet loaded can be asked about.
// Do not hold the reference while asking for another family, as an insertion may move it.
Loaded &loadedOf(QnFontFamily family) {
    static QHash<int, Loaded> loaded;
    return loaded[static_cast<int>(family)];
}

// A font's bytes in the program, in place, when its resource is stored as it is. Added by
// its path instead, a font is copied out of the program into memory, and copied again for
// each face of it opened: 2 MB and 2.5 ms on the way to the first frame.
std::optional<QByteArray> bytesInPlace(const QString &path) {
    const QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return std::nullopt;
    // This array neither copies nor owns the bytes; they belong to the resource, which must stay
    // registered while they are in use.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                   qsizetype(resource.size()));
}
} // namespace

// The notoSans family, for example, starts with :/component_qn/assets/fonts/NotoSans-Regular.ttf.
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
        const std::optional<QByteArray> bytes = bytesInPlace(path);
        const int id = bytes ? QFontDatabase::addApplicationFontFromData(*bytes)
                             : QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            // One bad file does not stop the others, but it leaves done false, so the next call
            // goes through all four again.
            ok = false;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // The first name reported stands for the whole family; later files do not replace it.
        if (!families.isEmpty() && state.family.isEmpty())
            state.family = families.first();
    }
    state.done = ok;
    return ok;
}

std::vector<std::pair<const void *, std::size_t>> qnFontFaceBytes(QnFontFamily family) {
    ensureQnResources();
    std::vector<std::pair<const void *, std::size_t>> bytes;
    // The pointers outlive each temporary array because they lead into the resource itself.
    for (const QString &path : qnFontResourcePaths(family))
        if (const std::optional<QByteArray> inPlace = bytesInPlace(path))
            bytes.emplace_back(inPlace->constData(), std::size_t(inPlace->size()));
    return bytes;
}

bool loadAllQnFonts() {
    bool ok = true;
    // The load stands before && ok so that it still runs after an earlier family has failed.
    for (auto family : {QnFontFamily::notoSans, QnFontFamily::ibmPlexSans, QnFontFamily::manrope})
        ok = loadQnFontFamily(family) && ok;
    return ok;
}

QString qnFontDatabaseFamily(QnFontFamily family) {
    const Loaded &state = loadedOf(family);
    // The name can be set even when loading failed in part, since one registered file is enough;
    // without any, the display name is used.
    if (!state.family.isEmpty())
        return state.family;
    return qnFontDisplayName(family);
}

} // namespace qn
