#pragma once

#include <QString>

namespace qn {

// The version and build number this program was built with (from the build, the same
// that `quillnest --version` prints), and the versions of its two control kits.
QString appVersion();
QString appBuildNumber();
inline constexpr const char *kDesktopKitVersion = "1.18.0";
inline constexpr const char *kComponentKitVersion = "2.16.1";

// The outside addresses of the product, settings of the build.
struct AboutLinks {
    QString website;
    QString community;
    QString contactAddress;
    QString iconSet;
    QString openFontLicence;
    // A library's page is this prefix followed by its name.
    QString packageRegistryPrefix;
};
const AboutLinks &aboutLinks();

// The release notes and licence texts kept in the program.
void ensureAboutResources();

// "mailto:" + address, with "?subject=" and the subject percent-encoded as a URI
// component (UTF-8, a blank as %20) when one is given.
QString mailLink(const QString &address, const QString &subject = {});

} // namespace qn
