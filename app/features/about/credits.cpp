/*
 * Builds the credits view and the licence page, and opens the product's outside links. A tap on a
 * link row goes through openExternalLink() and launchOrToast() to the Launcher, so failures are
 * handled in one place. CreditsView fills itself again when its language scope or its parent
 * changes, and its button opens the licence page as a further dialog. The view holds the Launcher
 * by reference, so the Launcher has to outlive it.
 */
#include "app/features/about/credits.h"

#include "app/features/about/about_build.h"
#include "app/features/about/licence_registry.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_services.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_scope.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_scrollbar.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qn {

namespace {

// A text with the open-externally icon beside it; pressing it opens the link.
DtListRow *linkRow(QWidget *parent, const QString &title, std::function<void()> open) {
    auto *row = new DtListRow(title, parent);
    row->setTrailing({new QnIcon(QnIcons::openExternal, 16)});
    row->setOnTap(std::move(open));
    return row;
}

DtStyledLabel *heading(QWidget *parent, const QString &text) {
    auto *label = new DtStyledLabel(text, sectionTitleStyle, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// An entry gives the name used for links and object names, the title and licence shown in the row,
// shared library names and a distribution package name. A header-only library has no shared
// library to list, so its list is empty. The table is built on the first call and stays in place,
// so references to its entries remain valid.
const std::vector<CreditedLibrary> &creditedLibraries() {
    static const std::vector<CreditedLibrary> libraries{
        {QStringLiteral("qt6-base"),
         QStringLiteral("Qt 6"),
         QStringLiteral("LGPL-3.0"),
         {QStringLiteral("libQt6Core"), QStringLiteral("libQt6Gui"),
          QStringLiteral("libQt6Widgets"), QStringLiteral("libQt6DBus"),
          QStringLiteral("libQt6Concurrent"), QStringLiteral("libQt6Network")},
         QStringLiteral("libqt6core6")},
        {QStringLiteral("qt6-svg"),
         QStringLiteral("Qt SVG"),
         QStringLiteral("LGPL-3.0"),
         {QStringLiteral("libQt6Svg")},
         QStringLiteral("libqt6svg6")},
        {QStringLiteral("qt6-websockets"),
         QStringLiteral("Qt WebSockets"),
         QStringLiteral("LGPL-3.0"),
         {QStringLiteral("libQt6WebSockets")},
         QStringLiteral("libqt6websockets6")},
        {QStringLiteral("qcoro"),
         QStringLiteral("QCoro"),
         QStringLiteral("MIT"),
         {QStringLiteral("libQCoro6Core"), QStringLiteral("libQCoro6Network"),
          QStringLiteral("libQCoro6DBus")},
         QStringLiteral("libqcoro6core0")},
        {QStringLiteral("qtkeychain"),
         QStringLiteral("QtKeychain"),
         QStringLiteral("BSD-3-Clause"),
         {QStringLiteral("libqt6keychain")},
         QStringLiteral("libqt6keychain1")},
        {QStringLiteral("icu"),
         QStringLiteral("ICU"),
         QStringLiteral("Unicode-DFS-2016"),
         {QStringLiteral("libicuuc"), QStringLiteral("libicui18n")},
         QStringLiteral("libicu72")},
        {QStringLiteral("sqlite3"),
         QStringLiteral("SQLite"),
         QStringLiteral("blessing"),
         {QStringLiteral("libsqlite3")},
         QStringLiteral("libsqlite3-0")},
        {QStringLiteral("libheif"),
         QStringLiteral("libheif"),
         QStringLiteral("LGPL-3.0"),
         {QStringLiteral("libheif")},
         QStringLiteral("libheif1")},
        {QStringLiteral("libzip"),
         QStringLiteral("libzip"),
         QStringLiteral("BSD-3-Clause"),
         {QStringLiteral("libzip")},
         QStringLiteral("libzip4")},
        {QStringLiteral("pam"),
         QStringLiteral("Linux-PAM"),
         QStringLiteral("BSD-3-Clause"),
         {QStringLiteral("libpam")},
         QStringLiteral("libpam0g")},
        {QStringLiteral("nlohmann-json3"),
         QStringLiteral("JSON for Modern C++"),
         QStringLiteral("MIT"),
         {},
         QStringLiteral("nlohmann-json3-dev")},
    };
    return libraries;
}

// Prefix and name are joined as they are, so the prefix has to bring its own separator. For SQLite
// the part added is sqlite3.
QString creditLink(const CreditedLibrary &library) {
    return aboutLinks().packageRegistryPrefix + library.name;
}

void launchOrToast(QWidget *context, const std::function<bool()> &launch, const QString &error,
                   const char *failureLog) {
    // If launch() leads to the context being destroyed, the guard turns null and no toast is tried
    // on a dead widget.
    QPointer<QWidget> guard(context);
    // Stays false both when launch() throws and when it returns false, so the two failures end in
    // the same toast. An exception is logged as well.
    bool done = false;
    try {
        done = launch();
    } catch (const std::exception &e) {
        logError(failureLog, e);
    }
    // openExternalLink() passes an empty message when it finds no catalogue; the failure then
    // stays off the screen.
    if (!done && guard && !error.isEmpty())
        showToast(guard, error, DtToastKind::error);
}

void openExternalLink(QWidget *context, Launcher &launcher, const QString &link) {
    const auto app = appLocalizationsOf(context);
    // Capturing by reference works because launchOrToast() calls the function before it returns.
    launchOrToast(
        context, [&] { return launcher.openLink(link); }, app ? app->couldntOpenLink() : QString(),
        "configurações: falha ao abrir um link: ");
}

void openWebsiteLink(QWidget *context, Launcher &launcher) {
    openExternalLink(context, launcher, aboutLinks().website);
}

void openCommunityLink(QWidget *context, Launcher &launcher) {
    openExternalLink(context, launcher, aboutLinks().community);
}

void reportProblemMail(QWidget *context, Launcher &launcher) {
    const auto app = appLocalizationsOf(context);
    // Without a catalogue the subject is empty, and mailLink() then leaves out the ?subject= part.
    const QString subject = app ? app->reportIssueOnVersion(appVersion()) : QString();
    openExternalLink(context, launcher, mailLink(aboutLinks().contactAddress, subject));
}

void contactMail(QWidget *context, Launcher &launcher) {
    openExternalLink(context, launcher, mailLink(aboutLinks().contactAddress));
}

// ---- licence list ----------------------------------------------------------------------

void openLicencePage(QWidget *context) {
    const auto app = appLocalizationsOf(context);
    if (!app)
        return;
    // If gathering throws, the vector stays empty and the page still opens, with no rows and a
    // blank text.
    std::vector<LicenceEntry> entries;
    try {
        entries = LicenceRegistry::instance().gather();
    } catch (const std::exception &e) {
        logError("configurações: falha ao ler as licenças: ", e);
    }
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("licence-page"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new DtStyledLabel(QStringLiteral("Quillnest"), largeTitleStyle, content));
    column->addWidget(new DtStyledLabel(app->versionWithBuild(appVersion(), appBuildNumber()),
                                        captionStyle, content));
    column->addSpacing(8);
    auto *split = new QHBoxLayout;
    split->setSpacing(12);
    auto *listArea = new QScrollArea(content);
    listArea->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the area's width, fixed at 220 below, as there is no sideways
    // scroll bar to reach anything wider.
    listArea->setWidgetResizable(true);
    listArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listArea->setFixedWidth(220);
    dtKeepScrollCue(listArea);
    auto *list = new QWidget(listArea);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    listArea->setWidget(list);
    auto *text = new QPlainTextEdit(content);
    text->setObjectName(QStringLiteral("licence-text"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(captionStyle(content).font);
    // The licence text shows at rest that it runs on below.
    dtKeepScrollCue(text);
    // The handlers share one vector through this pointer. The first row's handler is made when the
    // vector holds one row, yet when tapped it sees the rows added later and can clear their
    // selection.
    auto rowsOf = std::make_shared<std::vector<DtListRow *>>();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An entry can cover several packages: a and b give the title "a, b".
        auto *row = new DtListRow(entries[i].packages.join(QStringLiteral(", ")), list);
        row->setObjectName(QStringLiteral("licence-%1").arg(i));
        rowsOf->push_back(row);
        // The text is copied into the handler because entries ends with this function, while the
        // rows live on in the dialog.
        row->setOnTap([row, rowsOf, text, body = entries[i].text] {
            for (DtListRow *r : *rowsOf)
                r->setSelected(r == row);
            text->setPlainText(body);
        });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    // Chooses the first entry up front, so that a licence is selected from the start. The check is
    // needed because front() on an empty vector is undefined.
    if (!rowsOf->empty())
        rowsOf->front()->activate();
    split->addWidget(listArea);
    split->addWidget(text, 1);
    column->addLayout(split, 1);
    content->setFixedHeight(440);
    const auto kit = desktopQnLocalizationsOf(context);
    // The values go in as parameters, which are kept in the coroutine's frame. Captures would live
    // in this temporary lambda, which is gone after the statement while the dialog is still open.
    // The task is not awaited, so openLicencePage() returns without waiting for the dialog to
    // close.
    [](QWidget *context, DtDialogSpec spec) -> QCoro::Task<> {
        co_await showDtDialog(context, std::move(spec));
    }(context, DtDialogSpec{.title = app->licenses(),
                            .content = content,
                            .actions = {DtDialogAction::closing(kit->close(), QVariant())},
                            .size = DtDialogSize::large});
}

void showCreditsDialog(QWidget *context, Launcher &launcher) {
    const auto app = appLocalizationsOf(context);
    if (!app)
        return;
    // The view gets context as its first parent so that the rebuild() in its constructor can find
    // a language scope. A later move to another parent brings a ParentChange event and a further
    // rebuild().
    auto *dialog =
        new DtDialog(DtDialogSpec{.title = app->credits(),
                                  .content = new CreditsView(launcher, context),
                                  .actions = {DtDialogAction::closing(
                                      desktopQnLocalizationsOf(context)->close(), QVariant())},
                                  .size = DtDialogSize::large},
                     context);
    dialog->setObjectName(QStringLiteral("credits-dialog"));
    // Starts the keyboard on the closing button rather than on a link, and has to be set before
    // the dialog opens.
    if (!dialog->actionButtons().empty())
        dialog->setInitialFocus(dialog->actionButtons().front());
    openDtDialog(context, dialog);
}

// ---- credits view ------------------------------------------------------------------------

CreditsView::CreditsView(Launcher &launcher, QWidget *parent)
    : QWidget(parent)
    , m_launcher(launcher) {
    setObjectName(QStringLiteral("credits"));
    // The layout installs itself on the widget, which is what layout() and the cast in rebuild()
    // rely on.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    rebuild();
}

// Either event can change which texts and colours the view finds: the scope itself changed, or the
// view moved under another parent. The event still goes on to QWidget afterwards.
bool CreditsView::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange)
        rebuild();
    return QWidget::event(event);
}

void CreditsView::rebuild() {
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Outside a language scope (on its way into a dialog) the view keeps what it shows.
    const auto app = appLocalizationsOf(this);
    // Has to stand before the clearing loop; returning after it would leave the view blank.
    if (!app)
        return;
    // Empties the column, so a rebuild does not add a second set of rows. Spacers have no widget,
    // and deleteLater() lets a row that is still inside its own handler finish first.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Captures by reference, including the local column, so it must not be kept beyond this call.
    auto section = [&](const QString &title) {
        column->addSpacing(12);
        column->addWidget(heading(this, title));
        column->addSpacing(4);
    };
    auto *intro = new DtStyledLabel(app->thisAppWouldntBe(), captionStyle, this);
    intro->setWordWrap(true);
    column->addWidget(intro);

    section(app->icons());
    // The address is read at the tap. The row is a child of this view, so its handler does not
    // outlive the pointer it captures.
    DtListRow *icons = linkRow(this, app->quillnestIcons(), [this] {
        openExternalLink(this, m_launcher, aboutLinks().iconSet);
    });
    icons->setObjectName(QStringLiteral("credits-icons"));
    column->addWidget(icons);

    section(app->fonts());
    // The font rows share one link, so their handler needs nothing from the loop variable.
    for (const FontLicenceFile &font : fontLicenceFiles()) {
        DtListRow *row = linkRow(this, font.font, [this] {
            openExternalLink(this, m_launcher, aboutLinks().openFontLicence);
        });
        row->setObjectName(QStringLiteral("credits-font-") + font.font);
        column->addWidget(row);
    }

    section(app->packagesUsed());
    for (const CreditedLibrary &library : creditedLibraries()) {
        // The link differs from row to row, so it is worked out now and stored by value in the
        // handler.
        DtListRow *row = linkRow(this, library.displayName, [this, link = creditLink(library)] {
            openExternalLink(this, m_launcher, link);
        });
        row->setSubtitle(library.licence);
        // Built from the entry's name and not its title: credit-qt6-svg for Qt SVG.
        row->setObjectName(QStringLiteral("credit-") + library.name);
        column->addWidget(row);
    }

    column->addSpacing(12);
    auto *licences = new DtButton(DtButtonKind::secondary, app->licenses(), this);
    licences->setObjectName(QStringLiteral("credits-licenses"));
    licences->setIcon(QnIcons::signDocument);
    // The view is the context, so the licence page takes its texts from the same scope as the
    // credits.
    licences->setOnPressed([this] { openLicencePage(this); });
    // AlignLeft keeps the button at its own width; without it the column could stretch it across
    // the view.
    column->addWidget(licences, 0, Qt::AlignLeft);
    // Takes up spare height, so the rows stay packed at the top.
    column->addStretch(1);
}

} // namespace qn
