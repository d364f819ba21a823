/*
 * Shows the More section as a column of rows whose taps open a dialog, hand a link or mail to the
 * launcher, or reveal the data folder. rebuild() makes all the rows; the constructor calls it once
 * and event() again when the language scope or the parent changes. The texts come from m_textsFrom
 * while that widget exists, else from the view itself. The launcher and the data folder are asked
 * for through m_services at the moment of a tap.
 */
#include "app/features/about/more_section.h"

#include "app/features/about/about_build.h"
#include "app/features/about/about_dialog.h"
#include "app/features/about/credits.h"
#include "app/features/about/release_notes.h"
#include "app/features/settings/settings_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_services.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "core/log.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/dt_toast.h"

#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace qn {

// Leading slashes go first, so a path of "/" leaves the host alone and "//a/b" on host h gives
// "h/a/b". Port, query and fragment are left out.
QString linkWithoutScheme(const QString &link) {
    const QUrl url(link);
    QString path = url.path();
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return path.isEmpty() ? url.host() : url.host() + u'/' + path;
}

void revealDataFolder(QWidget *context, Launcher &launcher, const QString &folder) {
    const auto app = appLocalizationsOf(context);
    launchOrToast(
        context, [&] { return launcher.revealFolder(folder); },
        app ? app->couldntOpenDataFolder() : QString(),
        "configurações: falha ao mostrar a pasta de dados: ");
}

SettingsSectionParts moreSettingsSection(MoreSectionParts services) {
    SettingsSectionParts parts;
    // The builder holds its own copy of services, so it can run long after this function returns.
    // The view gets the screen as its source of texts, not as its parent: whoever calls the
    // builder has to place it.
    parts.buildBody = [services](SettingsScreen &screen) -> SettingsSectionView * {
        return new MoreSectionView(services, &screen);
    };
    return parts;
}

MoreSectionView::MoreSectionView(MoreSectionParts services, QWidget *textsFrom, QWidget *parent)
    : SettingsSectionView(parent)
    , m_services(std::move(services))
    , m_textsFrom(textsFrom) {
    // The layout has to exist before rebuild(), which casts layout() to QVBoxLayout without a
    // check.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rebuild();
}

// Finds a row by the object name rebuild() gave it, null for an unknown key. A rebuild replaces
// the rows, so don't keep the pointer across one.
DtListRow *MoreSectionView::row(const QString &key) const {
    return findChild<DtListRow *>(key);
}

bool MoreSectionView::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange)
        rebuild();
    return SettingsSectionView::event(event);
}

void MoreSectionView::rebuild() {
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Outside a language scope (on its way into the dialog) the view keeps what it shows.
    const auto app = appLocalizationsOf(m_textsFrom ? m_textsFrom.data() : this);
    // This has to stay ahead of the clearing loop, or the view would lose its rows with no texts
    // to make new ones.
    if (!app)
        return;
    // takeAt() hands over the item but not its widget, so both are disposed of here. deleteLater()
    // waits for the event loop, so a row that is still handling an event is not destroyed under
    // its own code. Spacings have no widget.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const AboutLinks &links = aboutLinks();
    auto add = [&](const char *key, QnIcons icon, const QString &title,
                   std::optional<QString> subtitle, std::function<void()> action) {
        auto *row = new DtListRow(title, this);
        row->setObjectName(QString::fromLatin1(key));
        row->setLeadingIcon(icon);
        if (subtitle)
            row->setSubtitle(std::move(subtitle));
        row->setOnTap(std::move(action));
        column->addWidget(row);
    };
    // Actions copy this lambda, so the launcher is looked up on each tap. m_services.launcher has
    // to be set by then: calling an empty std::function throws. dataFolder may be empty, which
    // gives an empty path.
    auto launcher = [this]() -> Launcher & { return m_services.launcher(); };
    // Version "1.2.3" with build "45" goes into the label as "1.2.3 (45)".
    add("settings-more-about", QnIcons::info, app->aboutQuillnest(),
        app->versionWithBuildLabel(appVersion() + QStringLiteral(" (") + appBuildNumber() + u')'),
        [this] { showAboutDialog(this); });
    add("settings-more-release-notes", QnIcons::notes, app->releaseNotes(), std::nullopt,
        [this] { showReleaseNotesDialog(this); });
    add("settings-more-credits", QnIcons::packages, app->credits(), std::nullopt,
        [this, launcher] { showCreditsDialog(this, launcher()); });
    add("settings-more-licenses", QnIcons::signDocument, app->licenses(), std::nullopt,
        [this] { openLicencePage(this); });
    column->addSpacing(12);
    add("settings-more-contact", QnIcons::at, app->contact(), links.contactAddress,
        [this, launcher] { contactMail(this, launcher()); });
    add("settings-more-report", QnIcons::bug, app->reportIssue(), std::nullopt,
        [this, launcher] { reportProblemMail(this, launcher()); });
    add("settings-more-reddit", QnIcons::reddit, app->reddit(), linkWithoutScheme(links.community),
        [this, launcher] { openCommunityLink(this, launcher()); });
    add("settings-more-site", QnIcons::globe, app->harbolinWebsite(), QUrl(links.website).host(),
        [this, launcher] { openWebsiteLink(this, launcher()); });
    column->addSpacing(12);
    add("settings-more-data-folder", QnIcons::folder, app->showDataFolder(), std::nullopt,
        [this, launcher] {
            revealDataFolder(this, launcher(),
                             m_services.dataFolder ? m_services.dataFolder() : QString());
        });
    column->addSpacing(8);
    auto *caption = new DtStyledLabel(app->whereQuillnestKeepsThis(), captionStyle, this);
    caption->setObjectName(QStringLiteral("settings-more-caption"));
    caption->setWordWrap(true);
    caption->setContentsMargins(32, 0, 0, 0);
    column->addWidget(caption);
    // Takes up the spare height, so the rows stay together at the top.
    column->addStretch(1);
}

} // namespace qn
