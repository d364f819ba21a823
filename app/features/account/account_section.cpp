/*
 * Draws the account page of the settings and keeps it in step with the session and the sync
 * engine. Stream handlers and loader coroutines store what they learn in members, then call
 * rebuild, which throws the old page away and builds a new one from those members. The page
 * therefore holds no state of its own, and a change must reach a member before rebuild to be seen.
 * Loaders can finish after the view is gone or after a newer load began, so they check a weak
 * flag, and where needed a generation number, before touching members. Buttons start the account
 * flows and hold the view through a QPointer.
 */
#include "app/features/account/account_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/account/account_service.h"
#include "app/features/account/account_avatar.h"
#include "app/features/account/account_dialogs.h"
#include "app/features/account/account_flows.h"
#include "app/features/account/sync_status_indicator.h"
#include "app/features/settings/settings_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/sync/sync_engine.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_scope.h"
#include "component_qn/qn_shimmer.h"
#include "component_qn/theme_palette.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/dt_text_block.h"
#include "l10n_runtime/date_format.h"
#include "l10n_runtime/localization_scope.h"

namespace qn {

namespace {

// An unknown platform counts as not desktop, so a true result also promises that the optional
// holds a value.
bool isDesktopPlatform(const std::optional<DevicePlatform> &p) {
    return p && (*p == DevicePlatform::macos || *p == DevicePlatform::windows ||
                 *p == DevicePlatform::linux_);
}

constexpr int kStatusWidth = 240;

// A size of 0 keeps the body style; a positive size picks that size instead. Colours are looked up
// from the widget inside the callback, not fixed when the block is made.
DtTextBlock *plain(const QString &text, QWidget *parent, bool muted = false, double size = 0) {
    return new DtTextBlock(
        text,
        [muted, size](const QWidget *w) {
            QnTextStyle style = size > 0 ? dtTextStyle(w, size) : bodyStyle(w);
            style = style.withWrapping();
            return muted ? style.withColour(themePaletteOf(w).secondaryText) : style;
        },
        parent);
}

class Separator final : public QWidget {
public:
    explicit Separator(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const ThemePalette palette = themePaletteOf(this);
        p.fillRect(rect(),
                   palette.highContrast ? palette.highContrastBorder() : palette.separator());
    }
};

// A heading with its gap: 24 points and a separator, or 16 at the top of the page.
QWidget *sectionHeading(const QString &text, bool first, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    // For a heading that is not first, the 24 points are 12 of margin, 1 of separator and 11 of
    // spacing. Changing one of them means adjusting another to keep the sum.
    column->setContentsMargins(0, first ? 16 : 12, 0, 4);
    column->setSpacing(0);
    if (!first) {
        column->addWidget(new Separator(box));
        column->addSpacing(11);
    }
    auto *heading = settingsHeading(text, box);
    column->addWidget(heading);
    return box;
}

// The this-computer badge: weight 500 at 13 points on a faint accent, outlined in high
// contrast.
class DeviceBadge final : public QWidget {
public:
    DeviceBadge(QString text, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text)) {
        // The words are painted by hand, so without this name a screen reader would have no text
        // to read.
        setAccessibleName(m_text);
    }
    QSize sizeHint() const override {
        // The font must be the one paintEvent uses, 12 points at weight 500, or the measured width
        // no longer fits the words. The fixed parts add 2 + 6 + 6 + 2, so a text 70 wide asks for
        // 86.
        const QFontMetrics m(dtTextStyle(this, 12, std::nullopt, 500).font);
        return {kInset + kDot + kGap + m.horizontalAdvance(m_text) + kInset, m.height() + 8};
    }

protected:
    // A tag, not a pill: a dot and the words on the row's own surface, with no fill or
    // outline, so it never reads as one more of the row's buttons.
    void paintEvent(QPaintEvent *) override {
        const ThemePalette palette = themePaletteOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette.highContrast ? palette.text : palette.secondaryText;
        p.setPen(Qt::NoPen);
        p.setBrush(palette.highContrast ? palette.text : palette.accent);
        // Centred on the height: in a badge 24 high the dot starts at (24 - 6) / 2 = 9 and ends at
        // 15.
        p.drawEllipse(QRectF(kInset, (height() - kDot) / 2.0, kDot, kDot));
        const QnTextStyle style = dtTextStyle(this, 12, ink, 500);
        p.setFont(style.font);
        p.setPen(style.colour);
        // The left inset of 14 skips the margin, the dot and the gap, and the right one is 2,
        // which leaves exactly the text width that sizeHint allowed for.
        p.drawText(rect().adjusted(kInset + kDot + kGap, 0, -kInset, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    static constexpr int kInset = 2;
    static constexpr int kDot = 6;
    static constexpr int kGap = 6;
    QString m_text;
};

// The avatar that switches between the picture and the initial, with the focus ring.
class AvatarToggle final : public DtInteractive {
public:
    AvatarToggle(AccountAvatar *avatar, QWidget *parent)
        : DtInteractive(parent) {
        // The toggle takes ownership of the avatar, which is created without a parent. Moving it
        // by 2 and adding 4 to the size leaves a 2 pixel margin on each side for the focus ring:
        // an avatar of 48 gives a toggle of 52.
        avatar->setParent(this);
        avatar->move(2, 2);
        setFixedSize(avatar->sizeHint() + QSize(4, 4));
    }

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override {
        if (!states.testFlag(DtInteractionState::focused))
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(themePaletteOf(this).accent, 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide is centred on its path, so a path inset by 1 covers the outer 2 pixels. The
        // ring stays in the margin, where the avatar, a child painted over this widget, does not
        // hide it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }
};

} // namespace

AccountSectionView::AccountSectionView(AccountScreenParts services, QWidget *parent)
    : SettingsSectionView(parent)
    , m_services(services) {
    setObjectName(QStringLiteral("settings-account"));
    // The column must exist before the subscriptions below, because their handlers reach rebuild,
    // which adds the page to it.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // The current session and status are read up front, so the first page does not depend on a
    // stream event arriving.
    m_snapshot = m_services.account.sessionSnapshot();
    m_status = m_services.engine.status();
    m_snapshots = m_services.account.snapshotStream().subscribe(
        [this](const std::optional<AccountSessionSnapshot> &snapshot) {
            // Only a change of user reloads the devices. A new snapshot for the same user, such as
            // one with the photo hidden, just redraws the page.
            const auto before = m_snapshot ? std::optional(m_snapshot->user.id) : std::nullopt;
            m_snapshot = snapshot;
            const auto after = m_snapshot ? std::optional(m_snapshot->user.id) : std::nullopt;
            rebuild();
            if (before != after)
                auto load = loadDevices();
        });
    m_statuses = m_services.engine.statusStream().subscribe([this](const SyncStatus &status) {
        // This compares with the old status, so it must come before m_status is overwritten. Going
        // from syncing to needsUpdate ends a cycle; going into syncing does not.
        const bool cycleEnded =
            m_status.state == SyncState::syncing && status.state != SyncState::syncing;
        m_status = status;
        rebuild();
        // The count is read again on each status, while the refused entries are read again only
        // when a cycle has ended.
        auto count = loadUnsent();
        if (cycleEnded)
            auto load = loadUnsendable();
    });
    // Without a language yet (the dialog builds the body before placing it) this draws
    // nothing: the page comes when the section first stands in one.
    rebuild();
    // A QCoro task starts running as soon as it is called and goes on after its Task object is
    // dropped, so these locals only hold the result and nothing waits for the loads.
    auto load = loadDevices();
    auto unsendable = loadUnsendable();
    auto unsent = loadUnsent();
}

AccountSectionView::~AccountSectionView() {
    *m_alive = false;
}

QCoro::Task<> AccountSectionView::loadDevices() {
    // The number is raised even when nobody is signed in, so a load still running for the previous
    // session is dropped. If loads 4 and 5 overlap, load 4 finds the member at 5 on its return and
    // leaves the result to load 5.
    const int generation = ++m_loadGeneration;
    std::weak_ptr<bool> alive = m_alive;
    if (!m_services.account.currentSession()) {
        // With nothing to clear there is no rebuild, which spares the signed-out page a needless
        // redraw.
        if (m_devices || m_devicesFailed) {
            m_devices.reset();
            m_devicesFailed = false;
            rebuild();
        }
        co_return;
    }
    // No list and no failure together mean loading, which buildDevices draws as placeholders.
    m_devices.reset();
    m_devicesFailed = false;
    rebuild();
    std::optional<std::vector<AccountDevice>> loaded;
    try {
        loaded = co_await m_services.flows.loadDevices();
    } catch (const std::exception &e) {
        logError("conta: falha ao ler os aparelhos: ", e);
    }
    // The lifetime test has to come first: the generation is a member and cannot be read once the
    // view is gone.
    if (alive.expired() || generation != m_loadGeneration)
        co_return;
    // After an exception loaded is still empty, so the list stays unset and the failed flag turns
    // on. An empty vector is a success and leads to the no-devices text.
    m_devices = loaded;
    m_devicesFailed = !loaded;
    rebuild();
}

QCoro::Task<> AccountSectionView::loadUnsendable() {
    std::weak_ptr<bool> alive = m_alive;
    std::vector<UnsendableEntry> entries;
    try {
        entries = co_await m_services.flows.unsendableEntries();
    } catch (const std::exception &e) {
        logError("conta: falha ao ler os registros recusados: ", e);
        // A failed read keeps the lines already shown.
        co_return;
    }
    // An unchanged list is not worth a rebuild, which would replace every widget on the page, the
    // focused one included.
    if (alive.expired() || entries == m_unsendable)
        co_return;
    m_unsendable = std::move(entries);
    rebuild();
}

QCoro::Task<> AccountSectionView::loadUnsent() {
    // The status counts only waiting records; the page says the number the sign-out
    // and switch questions give, photos included, so one backlog has one number.
    const int generation = ++m_unsentGeneration;
    std::weak_ptr<bool> alive = m_alive;
    std::int64_t count = 0;
    try {
        count = co_await m_services.flows.unsentCount();
    } catch (const std::exception &e) {
        logError("conta: falha ao contar as mudanças não enviadas: ", e);
        co_return;
    }
    // Until the first count m_unsent is empty, and an empty optional differs from 0, so a first
    // count of 0 is still stored and takes over from the status's number.
    if (alive.expired() || generation != m_unsentGeneration || m_unsent == count)
        co_return;
    m_unsent = count;
    rebuild();
}

QCoro::Task<> AccountSectionView::syncNow() {
    std::weak_ptr<bool> alive = m_alive;
    // Set before the rebuild, so the new Sync now button gets no press handler while this request
    // runs.
    m_syncingNow = true;
    rebuild();
    co_await m_services.flows.syncNow();
    if (alive.expired())
        co_return;
    // This is reached after a failed sync too, since the flow catches and logs standard
    // exceptions; otherwise the button would stay without its handler.
    m_syncingNow = false;
    rebuild();
    // The devices are read again after the sync, so their last-seen times are fresh.
    co_await loadDevices();
}

void AccountSectionView::render() {
    if (!m_page)
        rebuild();
}

bool AccountSectionView::event(QEvent *event) {
    const QEvent::Type type = event->type();
    // The base class handles the event first, so its own response to a scope or parent change is
    // done before a page is built.
    const bool handled = SettingsSectionView::event(event);
    // This only covers the wait for the first page. Once one exists, later redraws come from the
    // streams and the loaders.
    if (!m_page && (type == kQnScopeChangedEvent || type == QEvent::ParentChange ||
                    type == QEvent::Show || type == QEvent::Polish))
        rebuild();
    return handled;
}

void AccountSectionView::rebuild() {
    // Both sets of texts are needed, since the builders use them without a check. Returning here
    // leaves m_page as it was, and while it is null the next scope, parent, show or polish event
    // tries again.
    if (!appLocalizationsOf(this) || !harbolinSyncLocalizationsOf(this))
        return;
    // Deletion is deferred because rebuild can run inside a press handler of a button on this very
    // page, as Sync now does. Deleting the page at once would destroy the button during its own
    // call.
    if (m_page)
        m_page->deleteLater();
    m_page = m_snapshot ? buildSignedIn() : buildSignedOut();
    m_column->addWidget(m_page);
}

QWidget *AccountSectionView::buildSignedOut() {
    const auto app = appLocalizationsOf(this);
    const auto sync = harbolinSyncLocalizationsOf(this);
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The intro in caption size, as every section's.
    auto *intro = settingsCaption(app->withHarbolinAccountYour(), page);
    intro->setObjectName(QStringLiteral("settings-account-intro"));
    column->addWidget(intro);
    auto *signIn = new DtButton(DtButtonKind::primary, sync->signInLabel(), page);
    signIn->setObjectName(QStringLiteral("settings-account-sign-in"));
    QPointer<AccountSectionView> self(this);
    signIn->setOnPressed([self] {
        // The view is checked at the press, not when the button is made, and its services are read
        // from it then.
        if (self)
            auto run = signInOver(self, self->m_services);
    });
    auto *row = new SettingsRow(app->accountLabel(), signIn, page);
    row->setDescription(sync->offLabel());
    column->addWidget(row);
    column->addStretch(1);
    return page;
}

QWidget *AccountSectionView::buildSignedIn() {
    const auto app = appLocalizationsOf(this);
    const auto sync = harbolinSyncLocalizationsOf(this);
    const AccountUser &user = m_snapshot->user;
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QPointer<AccountSectionView> self(this);

    // The account: the avatar, which hides or shows the picture, and the names.
    auto *header = new QWidget(page);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    auto *avatar = new AccountAvatar(m_services.account, m_services.account.photoCache(), 48);
    auto *toggle = new AvatarToggle(avatar, header);
    toggle->setObjectName(QStringLiteral("settings-account-avatar"));
    toggle->setSemanticLabel(sync->profileImage());
    toggle->setToolTip(sync->showPhotoOrInitial());
    // The value is fixed when the page is built, and a tap asks for its opposite. The next
    // snapshot rebuilds the page and with it this handler, so the following tap goes the other
    // way.
    const bool hidden = m_snapshot->photoHidden;
    toggle->setOnTap([self, hidden] {
        if (self)
            auto run = self->m_services.account.setPhotoHidden(!hidden);
    });
    headerRow->addWidget(toggle, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout();
    names->setSpacing(2);
    const QString name = user.displayName.value_or(QString()).trimmed();
    // A name made only of spaces counts as none, and the account label stands in. The e-mail line
    // below then stays out, since it is only added under a real name.
    const QString first = !name.isEmpty() ? name : accountLabel(user);
    auto *firstLine =
        new DtStyledLabel(first, [](const QWidget *w) { return headingStyle(w); }, header);
    // Plain text keeps characters such as < in a name from being read as markup.
    firstLine->setTextFormat(Qt::PlainText);
    names->addWidget(firstLine);
    if (!name.isEmpty() && user.email && !user.email->isEmpty()) {
        auto *email = new DtStyledLabel(
            *user.email,
            [](const QWidget *w) {
                return captionStyle(w).withColour(themePaletteOf(w).secondaryText);
            },
            header);
        email->setTextFormat(Qt::PlainText);
        names->addWidget(email);
    }
    headerRow->addLayout(names, 1);
    column->addWidget(header);
    column->addWidget(plain(app->whatYouWriteHere(), page, true));

    // Sync: the status line, and Sync now or the waiting switch.
    column->addWidget(sectionHeading(sync->sync(), false, page));
    auto *trailing = new QWidget(page);
    auto *trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    auto *statusText = plain(syncStatusText(*sync, m_status), trailing, true);
    statusText->setObjectName(QStringLiteral("settings-account-status"));
    statusText->setRole(DtTextBlock::Role::live);
    // The row keeps its control whole: a long status ("Synchronisierung
    // fehlgeschlagen. …") wraps instead of pushing the page past the dialog's edge.
    statusText->setMaximumWidth(kStatusWidth);
    trailingRow->addWidget(statusText, 1, Qt::AlignRight | Qt::AlignVCenter);
    // A waiting switch replaces Sync now with the button that settles it, so the page offers one
    // or the other, never both.
    if (m_status.state == SyncState::accountSwitchPending) {
        auto *resolve = new DtButton(DtButtonKind::primary, sync->decideNow(), trailing);
        resolve->setObjectName(QStringLiteral("settings-account-resolve"));
        resolve->setOnPressed([self] {
            if (!self)
                return;
            // The view is a parameter, not a capture: parameters are copied into the coroutine's
            // frame, while captures would go with the temporary lambda at the first suspension.
            // The QPointer is tested again after the wait because the view may have closed
            // meanwhile.
            [](QPointer<AccountSectionView> view) -> QCoro::Task<> {
                co_await confirmAccountSwitchOver(view, view->m_services);
                if (view)
                    co_await view->loadDevices();
            }(self);
        });
        trailingRow->addWidget(resolve);
    } else {
        auto *syncNow = new DtButton(DtButtonKind::secondary, app->syncNowLabel(), trailing);
        syncNow->setObjectName(QStringLiteral("settings-account-sync-now"));
        syncNow->setIcon(QnIcons::reload);
        // The button is still shown during a sync asked for here or when an update is needed, but
        // without a handler a press starts nothing.
        if (!m_syncingNow && m_status.state != SyncState::needsUpdate)
            syncNow->setOnPressed([self] {
                if (self)
                    auto run = self->syncNow();
            });
        trailingRow->addWidget(syncNow);
    }
    auto *syncRow = new SettingsRow(sync->status(), trailing, page);
    // The status's pending number serves until the first full count arrives. With 3 pending the
    // row says 3, and once photos bring the count to 5 it says 5. A count of 0 leaves the
    // description out.
    const std::int64_t unsent = m_unsent.value_or(m_status.pending);
    if (unsent > 0 && m_status.state != SyncState::accountSwitchPending)
        syncRow->setDescription(sync->changesToSend(unsent));
    column->addWidget(syncRow);
    // What can never go as it is, and why: the person can shorten it.
    if (!m_unsendable.empty()) {
        auto *refused = new QWidget(page);
        refused->setObjectName(QStringLiteral("settings-account-cannot-sync"));
        auto *lines = new QVBoxLayout(refused);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        for (const UnsendableEntry &entry : m_unsendable) {
            auto *line = plain(unsendableEntryLine(this, entry), refused);
            line->setRole(DtTextBlock::Role::live);
            lines->addWidget(line);
        }
        column->addWidget(refused);
    }

    // Devices.
    column->addWidget(sectionHeading(sync->devices(), false, page));
    column->addWidget(plain(sync->devicesWhereThisApp(), page, true));
    column->addSpacing(8);
    column->addWidget(buildDevices());

    // Signing out and deleting the account.
    column->addWidget(sectionHeading(sync->accountOptions(), false, page));
    auto *signOut = new DtButton(DtButtonKind::secondary, sync->signOutLabel(), page);
    signOut->setObjectName(QStringLiteral("settings-account-sign-out"));
    signOut->setOnPressed([self] {
        if (self)
            auto run = signOutOver(self, self->m_services);
    });
    auto *signOutRow = new SettingsRow(app->signOutOnThisComputer(), signOut, page);
    signOutRow->setDescription(app->yourJournalIsRemoved());
    column->addWidget(signOutRow);
    column->addSpacing(8);
    column->addWidget(new Separator(page));
    column->addSpacing(8);
    auto *remove = new DtButton(DtButtonKind::secondary, sync->deleteAccountLabel(), page);
    remove->setObjectName(QStringLiteral("settings-account-delete"));
    remove->setOnPressed([self] {
        if (self)
            auto run = deleteAccountOver(self, self->m_services);
    });
    auto *deleteRow = new SettingsRow(sync->deleteAccountLabel(), remove, page);
    deleteRow->setDescription(sync->deletesAccountAndEverything());
    column->addWidget(deleteRow);
    column->addStretch(1);
    return page;
}

QWidget *AccountSectionView::buildDevices() {
    const auto app = appLocalizationsOf(this);
    const auto sync = harbolinSyncLocalizationsOf(this);
    // The list has no parent yet; adding it to the page's layout in buildSignedIn gives it one.
    auto *list = new QWidget();
    list->setObjectName(QStringLiteral("settings-account-devices"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QPointer<AccountSectionView> self(this);
    // The failure is tested before the missing list because a failed load leaves m_devices unset
    // as well, and would otherwise show the loading placeholders for good.
    if (m_devicesFailed) {
        auto *retry = new DtButton(DtButtonKind::secondary, app->tryAgain(), list);
        retry->setObjectName(QStringLiteral("settings-account-devices-retry"));
        retry->setOnPressed([self] {
            if (self)
                auto run = self->loadDevices();
        });
        column->addWidget(new SettingsRow(app->couldntLoadYourDevices(), retry, list));
        return list;
    }
    if (!m_devices) {
        for (int i = 0; i < 2; ++i)
            column->addWidget(new QnSkeleton(std::nullopt, 28, list));
        return list;
    }
    if (m_devices->empty()) {
        column->addWidget(plain(sync->noDevices(), list, true));
        return list;
    }
    // The dates need a locale name even when no localization scope is found, so English is the
    // fallback.
    const auto scope = LocalizationScope::of(this);
    const QString localeName = scope ? localeIdName(scope->locale()) : QStringLiteral("en");
    const bool halfDay = timeFormatOf(this) == TimeFormat::half;
    for (const AccountDevice &device : *m_devices) {
        auto *row = new QWidget(list);
        // The id in the object name tells the rows apart, and the revoke buttons below follow the
        // same pattern.
        row->setObjectName(QStringLiteral("settings-account-device-") + device.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        // A device whose platform is unknown gets the phone icon, no platform name in its detail
        // line and, if it is the current one, the badge that says device and not computer.
        const bool desktop = isDesktopPlatform(device.platform);
        line->addWidget(
            new QnIcon(desktop ? QnIcons::laptop : QnIcons::phone, 24, std::nullopt, row), 0,
            Qt::AlignVCenter);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto *name =
            new DtStyledLabel(device.name, [](const QWidget *w) { return bodyStyle(w); }, row);
        name->setTextFormat(Qt::PlainText);
        texts->addWidget(name);
        const QDateTime seen = device.lastSeenAt.toLocalTime();
        // The program's own date and clock, as every other screen shows them.
        const QString when =
            formatDateSkeleton(seen.date(), QStringLiteral("yMd"), localeName) + u' ' +
            formatDatePattern(seen, halfDay ? QStringLiteral("hh:mm a") : QStringLiteral("HH:mm"),
                              localeName);
        QString detail = sync->seenOn(when);
        if (desktop) {
            // Inside this branch the platform is known to hold a value, and to be one of three, so
            // the last case can only be Linux. A new desktop platform in isDesktopPlatform would
            // need its own case here.
            const QString platform = *device.platform == DevicePlatform::macos     ? sync->mac()
                                     : *device.platform == DevicePlatform::windows ? sync->windows()
                                                                                   : sync->linux_();
            detail = app->dotJoin(platform, detail);
        }
        auto *detailLabel = new DtStyledLabel(
            detail,
            [](const QWidget *w) {
                return captionStyle(w).withColour(themePaletteOf(w).secondaryText);
            },
            row);
        detailLabel->setTextFormat(Qt::PlainText);
        texts->addWidget(detailLabel);
        line->addLayout(texts, 1);
        // The current device has a badge where the others have a button, so this list cannot sign
        // out the computer in use; the row further down the page does that.
        if (device.current) {
            auto *badge = new DeviceBadge(desktop ? sync->thisComputer() : sync->thisDevice(), row);
            badge->setObjectName(QStringLiteral("settings-account-this-device"));
            line->addWidget(badge, 0, Qt::AlignVCenter);
        } else {
            auto *revoke = new DtButton(DtButtonKind::secondary, sync->signOutAltLabel(), row);
            revoke->setObjectName(QStringLiteral("settings-account-revoke-") + device.id);
            // The device is copied into the handler, because a reload replaces the vector that the
            // loop's reference points into.
            revoke->setOnPressed([self, device] {
                if (!self)
                    return;
                [](QPointer<AccountSectionView> view, AccountDevice d) -> QCoro::Task<> {
                    // The flow takes a raw pointer, and this shared_ptr in the coroutine's frame
                    // keeps the prompts alive until the flow returns.
                    auto prompts = std::make_shared<WindowAccountPrompts>(view);
                    const bool done =
                        co_await view->m_services.flows.revokeDevice(prompts.get(), d);
                    // Only a completed sign-out reloads the list, which then no longer relies on
                    // the devices read before it. A refusal or failure leaves the rows as they
                    // are.
                    if (done && view)
                        co_await view->loadDevices();
                }(self, device);
            });
            line->addWidget(revoke, 0, Qt::AlignVCenter);
        }
        column->addWidget(row);
    }
    return list;
}

SettingsSectionParts accountSettingsSection(std::function<AccountScreenParts()> services) {
    SettingsSectionParts parts;
    // The services are asked for when a body is built, not when the section is registered, so each
    // new view gets the result of a fresh call.
    parts.buildBody = [services](SettingsScreen &) -> SettingsSectionView * {
        return new AccountSectionView(services());
    };
    return parts;
}

} // namespace qn
