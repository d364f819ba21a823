/*
 * Builds the licence list from collectors that the register functions put into the registry.
 * Registering reads nothing: the font and library texts are opened when gather() runs the
 * collectors, each of which first calls the function that readies its resources. gather() keeps no
 * result, so every call reads the files again.
 */
#include "app/features/about/licence_registry.h"

#include "app/features/about/about_build.h"
#include "app/features/about/credits.h"
#include "component_qn/qn_fonts.h"
#include "component_qn/qn_resources.h"
#include "core/error.h"

#include <QFile>

namespace qn {

namespace {

QN_ERROR_TYPE(LicenceTextError, Error);

// Raises with the path and Qt's reason. gather() does not catch it, so one unreadable file means
// no list at all, not a shorter one.
QString readText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw LicenceTextError(path.toStdString() + ": " + file.errorString().toStdString());
    return QString::fromUtf8(file.readAll());
}

} // namespace

LicenceRegistry &LicenceRegistry::instance() {
    static LicenceRegistry registry;
    return registry;
}

void LicenceRegistry::addCollector(Collector collector) {
    m_collectors.push_back(std::move(collector));
}

std::vector<LicenceEntry> LicenceRegistry::gather() const {
    std::vector<LicenceEntry> out;
    // The vector a collector returns lives until the inner loop ends, so its entries can be moved
    // out of it.
    for (const Collector &collect : m_collectors)
        for (LicenceEntry &entry : collect())
            out.push_back(std::move(entry));
    return out;
}

const std::vector<FontLicenceFile> &fontLicenceFiles() {
    static const std::vector<FontLicenceFile> files{
        {QStringLiteral("Noto Sans"), QStringLiteral("OFL.txt")},
        {QStringLiteral("IBM Plex Sans"), QStringLiteral("OFL-IBMPlexSans.txt")},
        {QStringLiteral("Manrope"), QStringLiteral("OFL-Manrope.txt")},
    };
    return files;
}

void registerFontLicences(LicenceRegistry &registry) {
    registry.addCollector([] {
        ensureQnResources();
        std::vector<LicenceEntry> entries;
        // A missing font file raises here; a missing library text falls back to the licence's
        // name.
        for (const FontLicenceFile &font : fontLicenceFiles())
            entries.push_back(
                {{font.font},
                 readText(QStringLiteral(":/component_qn/assets/fonts/") + font.file)});
        return entries;
    });
}

void registerLibraryLicences(LicenceRegistry &registry) {
    registry.addCollector([] {
        ensureAboutResources();
        std::vector<LicenceEntry> entries;
        // Libraries with the same licencePackage each get an entry, with the same text.
        for (const CreditedLibrary &library : creditedLibraries()) {
            const QString path = QStringLiteral(":/assets/licences/") + library.licencePackage +
                                 QStringLiteral(".txt");
            // A build machine without the package's copyright file keeps the licence's name.
            entries.push_back(
                {{library.displayName}, QFile::exists(path) ? readText(path) : library.licence});
        }
        return entries;
    });
}

} // namespace qn
