#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "app/features/about/about_build.h"
#include "app/features/about/credits.h"
#include "app/features/about/licence_registry.h"
#include "app/l10n/localization_delegates.h"
#include "app/platform/platform_services.h"
#include "core/error.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_toast.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The shared objects a program file names as its direct dependencies.
QStringList neededLibraries(const QString &file) {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
    EXPECT_TRUE(readelf.waitForFinished(30000));
    QStringList out;
    static const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
    for (const QString &line : QString::fromUtf8(readelf.readAllStandardOutput()).split('\n'))
        if (const auto m = needed.match(line); m.hasMatch())
            out << m.captured(1);
    return out;
}

QString stem(const QString &soname) {
    return soname.section(QStringLiteral(".so"), 0, 0);
}

// What the system itself provides, or the program's own engine: never credited.
bool isSystemOrOwn(const QString &stemName) {
    static const QSet<QString> system{QStringLiteral("libc"),
                                      QStringLiteral("libm"),
                                      QStringLiteral("libstdc++"),
                                      QStringLiteral("libgcc_s"),
                                      QStringLiteral("ld-linux-x86-64"),
                                      QStringLiteral("libGLX"),
                                      QStringLiteral("libOpenGL"),
                                      QStringLiteral("libquillnest-engine")};
    return system.contains(stemName);
}

// Every credited library is one the program really links (or compiles in from its
// headers, then nothing links it), and every library it links is credited.
TEST(Credits, NameExactlyTheLibrariesTheProgramLinks) {
    QSet<QString> linked;
    for (const QString &file :
         {QStringLiteral(QN_APP_LIBRARY_FILE), QStringLiteral(QN_HOST_PROGRAM_FILE)})
        for (const QString &soname : neededLibraries(file))
            linked.insert(stem(soname));
    ASSERT_TRUE(linked.contains(QStringLiteral("libQt6Core"))) << "readelf read the program";
    QSet<QString> credited;
    for (const CreditedLibrary &library : creditedLibraries()) {
        EXPECT_FALSE(library.licence.isEmpty()) << library.name.toStdString();
        for (const QString &so : library.linkedAs) {
            EXPECT_TRUE(linked.contains(so))
                << library.name.toStdString() << " is credited as " << so.toStdString()
                << ", which the program does not link";
            credited.insert(so);
        }
    }
    for (const QString &so : linked)
        if (!isSystemOrOwn(so))
            EXPECT_TRUE(credited.contains(so)) << so.toStdString() << " is linked but not credited";
}

// The credits view: the program's own icon set, the three fonts, a row per library with its
// key and the licences button; every row opens its page through the launcher.
struct RecordingLauncher final : Launcher {
    bool answer = true;
    bool raise = false;
    QStringList opened;
    bool openLink(const QString &address) override {
        opened << address;
        if (raise)
            throw Error("refused");
        return answer;
    }
};

struct CreditsFixture : ::testing::Test {
    QWidget root;
    RecordingLauncher launcher;
    void SetUp() override {
        installLocalization(&root, LocaleId{QStringLiteral("en"), QString()});
        root.resize(600, 900);
        root.show();
        clearToasts();
    }
    void TearDown() override { clearToasts(); }
    static void clearToasts() {
        for (const DtToast &t : std::vector<DtToast>(toastService().visibleToasts()))
            toastService().dismissToast(t.id);
    }
    static QStringList toasts() {
        QStringList out;
        for (const DtToast &t : toastService().visibleToasts())
            out << t.message;
        return out;
    }
};

TEST_F(CreditsFixture, RowsNameTheIconSetFontsAndLibrariesAndOpenTheirPages) {
    auto *view = new CreditsView(launcher, &root);
    view->resize(560, 800);
    view->show();
    auto *icons = view->findChild<DtListRow *>(QStringLiteral("credits-icons"));
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->title(), QStringLiteral("Quillnest icons, drawn for this app"));
    icons->activate();
    EXPECT_EQ(launcher.opened.back(), aboutLinks().iconSet);
    QStringList fonts;
    for (DtListRow *row : view->findChildren<DtListRow *>())
        if (row->objectName().startsWith(QStringLiteral("credits-font-")))
            fonts << row->title();
    EXPECT_EQ(fonts, (QStringList{"Noto Sans", "IBM Plex Sans", "Manrope"}));
    for (const CreditedLibrary &library : creditedLibraries()) {
        auto *row = view->findChild<DtListRow *>(QStringLiteral("credit-") + library.name);
        ASSERT_TRUE(row) << library.name.toStdString();
        EXPECT_EQ(row->subtitle(), library.licence);
        row->activate();
        EXPECT_EQ(launcher.opened.back(), aboutLinks().packageRegistryPrefix + library.name);
    }
    EXPECT_NE(view->findChild<DtButton *>(QStringLiteral("credits-licenses")), nullptr);
    EXPECT_TRUE(toasts().isEmpty());
}

// A refused launch gives the error toast and no log line; one that raises gives both; a
// context gone before the answer gives no toast.
TEST_F(CreditsFixture, ARefusedLinkShowsTheToast) {
    launcher.answer = false;
    QStringList lines;
    setLogSink([&](const QString &line) { lines << line; });
    openWebsiteLink(&root, launcher);
    EXPECT_EQ(launcher.opened, QStringList{aboutLinks().website});
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Couldn't open the link.")});
    EXPECT_TRUE(lines.isEmpty());
    clearToasts();
    launcher.raise = true;
    openCommunityLink(&root, launcher);
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Couldn't open the link.")});
    EXPECT_EQ(lines, QStringList{QStringLiteral("configurações: falha ao abrir um link: Error")});
    setLogSink({});
    clearToasts();
    launcher.answer = true;
    launcher.raise = false;
    openWebsiteLink(&root, launcher);
    EXPECT_TRUE(toasts().isEmpty());
}

// The problem report's subject is the catalogue's, with this build's version, percent-
// encoded in the mail link; the contact link carries no subject.
TEST_F(CreditsFixture, MailLinksEncodeTheSubject) {
    installLocalization(&root, LocaleId{QStringLiteral("de"), QString()});
    reportProblemMail(&root, launcher);
    contactMail(&root, launcher);
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened[0], QStringLiteral("mailto:") + aboutLinks().contactAddress +
                                      QStringLiteral("?subject=Problem%20in%20Version%20") +
                                      appVersion() + QStringLiteral("%20melden"));
    EXPECT_EQ(launcher.opened[1], QStringLiteral("mailto:") + aboutLinks().contactAddress);
    EXPECT_EQ(mailLink(QStringLiteral("a@b.c"), QStringLiteral("Ä & ?")),
              QStringLiteral("mailto:a@b.c?subject=%C3%84%20%26%20%3F"));
}

// The licence list holds the fonts' licences in their order, and every library's; nothing
// is read until the list is gathered.
TEST(Licences, TheFontsAndLibrariesAreInTheList) {
    LicenceRegistry registry;
    bool read = false;
    registry.addCollector([&] {
        read = true;
        return std::vector<LicenceEntry>{};
    });
    registerFontLicences(registry);
    registerLibraryLicences(registry);
    EXPECT_FALSE(read);
    const std::vector<LicenceEntry> entries = registry.gather();
    EXPECT_TRUE(read);
    ASSERT_EQ(entries.size(), 3 + creditedLibraries().size());
    const QStringList fonts{"Noto Sans", "IBM Plex Sans", "Manrope"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[std::size_t(i)].packages, QStringList{fonts[i]});
        EXPECT_TRUE(entries[std::size_t(i)].text.contains(QStringLiteral("Open Font License"),
                                                          Qt::CaseInsensitive))
            << fonts[i].toStdString();
    }
    // The libraries' texts are their packages' copyright files, naming their licences.
    const LicenceEntry &qt = entries[3];
    EXPECT_EQ(qt.packages, QStringList{QStringLiteral("Qt 6")});
    EXPECT_TRUE(qt.text.contains(QStringLiteral("LGPL-3"))) << qt.text.left(200).toStdString();
}

} // namespace
} // namespace qn
