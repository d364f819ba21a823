/*
 * Serves build-time settings from macros, registers the about resources and composes mailto links.
 */
#include "app/features/about/about_build.h"

#include "core/app_version.h"

#include <QUrl>
#include <QtGlobal>

// Q_INIT_RESOURCE does not work inside a namespace, so the call sits out here.
static void initAboutResources() {
    Q_INIT_RESOURCE(about);
}

namespace qn {

void ensureAboutResources() {
    // The static's initialiser runs on the first call and not again.
    static const bool done = [] {
        initAboutResources();
        return true;
    }();
    (void)done;
}

QString appVersion() {
    return quillnestVersion();
}

QString appBuildNumber() {
    return QStringLiteral(QN_BUILD_NUMBER);
}

const AboutLinks &aboutLinks() {
    static const AboutLinks links{
        .website = QStringLiteral(QN_WEBSITE_URL),
        .community = QStringLiteral(QN_COMMUNITY_URL),
        .contactAddress = QStringLiteral(QN_CONTACT_ADDRESS),
        .iconSet = QStringLiteral(QN_ICON_SET_URL),
        .openFontLicence = QStringLiteral(QN_OPEN_FONT_LICENCE_URL),
        .packageRegistryPrefix = QStringLiteral(QN_PACKAGE_REGISTRY_PREFIX),
    };
    return links;
}

QString mailLink(const QString &address, const QString &subject) {
    QString link = QStringLiteral("mailto:") + address;
    // Encoding keeps the subject one value: "a b&c" becomes a%20b%26c, so the & cannot start
    // another field.
    if (!subject.isEmpty())
        link += QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject));
    return link;
}

} // namespace qn
