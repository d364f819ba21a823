#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace qn {

// One licence of the licence list: the packages it covers and its text.
struct LicenceEntry {
    QStringList packages;
    QString text;
};

// The licences the licence list shows. Collectors are added at start-up and run only
// when the list is first gathered, so nothing is read before it is shown.
class LicenceRegistry {
public:
    using Collector = std::function<std::vector<LicenceEntry>()>;
    static LicenceRegistry &instance();
    void addCollector(Collector collector);
    // Every collector's entries, in the order the collectors were added; a collector
    // that raises passes its failure on.
    std::vector<LicenceEntry> gather() const;
    int collectorCount() const { return static_cast<int>(m_collectors.size()); }
    void clear() { m_collectors.clear(); }

private:
    std::vector<Collector> m_collectors;
};

// The fonts kept in the assets and their licence files, in the order the list shows them.
struct FontLicenceFile {
    QString font;
    QString file;
};
const std::vector<FontLicenceFile> &fontLicenceFiles();

// Adds the fonts' licences: one entry per font, its text read from the fonts folder of
// the component assets when the list is gathered.
void registerFontLicences(LicenceRegistry &registry = LicenceRegistry::instance());
// Adds the licences of the libraries the program links, from the texts the build keeps.
void registerLibraryLicences(LicenceRegistry &registry = LicenceRegistry::instance());

} // namespace qn
