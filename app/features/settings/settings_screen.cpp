/*
 * Builds and runs the content of the settings dialog, and opens that dialog over a window. The
 * constructor makes the sections' forms, subscribes to them, starts their loads and then builds
 * the list with the current section's body and footer. From there a form's published change comes
 * back through onFormChanged, which knows a finished save by its revision and renders the section
 * on screen again. Leaving a section or closing with a dirty draft goes through
 * confirmLeaveSection. The coroutines here copy the shared alive flag and test it after each wait,
 * because the screen can be destroyed meanwhile.
 */
#include "app/features/settings/settings_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/features/settings/made_in_line.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_preferences_controller.h"
#include "app/settings/settings_store.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_nav_item.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_settings_dialog.h"
#include "desktop_qn/dt_settings_layout.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {

namespace {
// One count for the whole process. The constructor raises it and lowerOpenCount takes it down, so
// openSettings can refuse a second dialog without searching for the first.
int &openDialogs() {
    static int count = 0;
    return count;
}

// Falls back to English when there is no widget or no localization scope is found for it.
LocaleId localeOf(const QWidget *context) {
    if (context)
        if (const auto scope = LocalizationScope::of(context))
            return scope->locale();
    return LocaleId{QStringLiteral("en"), {}};
}

// The label is a pointer to a member function, not a text, so one entry serves every language:
// buildSections calls it on the localizations of the current locale.
struct SectionLook {
    QString (AppLocalizations::*label)() const;
    QnIcons icon;
};

SectionLook lookOf(SettingsSectionId id) {
    switch (id) {
    case SettingsSectionId::appearance:
        return {&AppLocalizations::presentation, QnIcons::colorDesignProfile};
    case SettingsSectionId::home:
        return {&AppLocalizations::startScreen, QnIcons::home};
    case SettingsSectionId::journal:
        return {&AppLocalizations::journal, QnIcons::notes};
    case SettingsSectionId::reminder:
        return {&AppLocalizations::reminder, QnIcons::alarmClock};
    case SettingsSectionId::privacy:
        return {&AppLocalizations::privacy, QnIcons::lock};
    case SettingsSectionId::account:
        return {&AppLocalizations::accountLabel, QnIcons::person};
    case SettingsSectionId::data:
        return {&AppLocalizations::data, QnIcons::exportData};
    case SettingsSectionId::more:
        return {&AppLocalizations::more, QnIcons::info};
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {&AppLocalizations::more, QnIcons::info};
}
} // namespace

SettingsScreen::SettingsScreen(SettingsScreenParts deps, SettingsSectionId section,
                               QWidget *context, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_current(section)
    , m_context(context)
    , m_locale(localeOf(context)) {
    setObjectName(QStringLiteral("SettingsScreen"));
    ++openDialogs();
    m_counted = true;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_context)
        m_context->installEventFilter(this);

    for (SettingsSectionId id : kAllSettingsSections) {
        SettingsSectionParts parts = settingsSectionParts(id);
        if (parts.makeForm) {
            // makeForm may give null. Such a section has no entry in m_forms, just like one
            // without makeForm, and so gets no Update button.
            if (std::unique_ptr<SettingsForm> made = parts.makeForm(*this)) {
                // Noted before any change can arrive, so a form that starts at a revision other
                // than 0 does not have its first load taken for a finished save.
                m_seenRevision[id] = made->revision();
                m_subscriptions.push_back(made->listenChanges([this, id] { onFormChanged(id); }));
                m_forms[id] = std::move(made);
            }
        }
        m_parts[id] = std::move(parts);
    }
    // Every new preferences state loads the forms that show preferences again; a
    // dirty or saving form keeps its draft.
    if (m_deps.preferences)
        m_subscriptions.push_back(m_deps.preferences->listen([this](const AppState &) {
            for (auto &[id, form] : m_forms)
                if (m_parts[id].reloadsWithPreferences)
                    form->load();
        }));
    // Runs after the loop above, so an opened hook can reach the forms of later sections too.
    for (auto &[id, parts] : m_parts)
        if (parts.opened)
            parts.opened(*this);
    // The returned tasks are not waited for: the sections are built at once, and a loaded value
    // arrives later as a change of its form.
    for (auto &[id, form] : m_forms)
        form->load();
    buildSections();
    showCurrentSection();
    refreshSystemStatus();
    // The layer moves the keyboard focus itself: the section's scroll follows it, so
    // the focused control is always in view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        QScrollArea *scroll = m_layout ? m_layout->contentScroll() : nullptr;
        if (now && scroll && scroll->widget() && scroll->widget()->isAncestorOf(now))
            scroll->ensureWidgetVisible(now, 16, 16);
    });
}

SettingsScreen::~SettingsScreen() {
    *m_alive = false;
    lowerOpenCount();
    // The listeners go before the forms close, so nothing published from here on reaches
    // onFormChanged of a half-destroyed screen.
    m_subscriptions.clear();
    for (auto &[id, form] : m_forms)
        form->closeForm();
    if (m_context)
        m_context->removeEventFilter(this);
}

int SettingsScreen::openCount() {
    return openDialogs();
}

// Both the layer's closed signal and the destructor call this. The exchange makes the second call
// do nothing, so the count goes from 1 to 0 and not on to -1.
void SettingsScreen::lowerOpenCount() {
    if (std::exchange(m_counted, false))
        --openDialogs();
}

SettingsForm *SettingsScreen::form(SettingsSectionId id) const {
    const auto found = m_forms.find(id);
    return found == m_forms.end() ? nullptr : found->second.get();
}

// A factory given in the deps goes before the registry. The caller owns the store it gets.
std::unique_ptr<SettingsStore> SettingsScreen::makeSettingsStore() const {
    if (m_deps.settingsStore)
        return m_deps.settingsStore();
    return ServiceRegistry::instance().makeService<SettingsStore>();
}

// Looks up by m_locale, not by the context's scope, so the texts change only when
// onLocaleMaybeChanged sets a new locale.
std::shared_ptr<const AppLocalizations> SettingsScreen::texts() const {
    return lookupAppLocalizations(m_locale);
}

void SettingsScreen::buildSections() {
    const auto t = texts();
    const auto desktop = lookupDesktopQnLocalizations(m_locale);
    // On a rebuild the old layout is hidden at once but deleted only from the event loop, so a
    // handler of one of its controls that is still running keeps its object.
    if (m_layout) {
        m_layout->hide();
        m_layout->deleteLater();
    }
    // The callbacks are handed to the layout, so they hold a guarded pointer and do nothing once
    // the screen is gone.
    QPointer<SettingsScreen> self(this);
    m_layout = new DtSettingsLayout({t->settingsLabel(),
                                     [self](const QString &id) {
                                         if (self)
                                             self->selectSettingsSection(id);
                                     },
                                     [self] {
                                         if (self)
                                             self->requestClose();
                                     },
                                     desktop->close(), 220},
                                    this);
    m_layout->setObjectName(QStringLiteral("settings-dialog"));
    layout()->addWidget(m_layout);
    std::vector<DtSettingsSection> sections;
    for (SettingsSectionId id : kAllSettingsSections) {
        const SectionLook look = lookOf(id);
        sections.push_back({settingsSectionName(id), ((*t).*look.label)(), look.icon, true, {}});
    }
    m_layout->setSections(std::move(sections));
    if (auto *dialog = qobject_cast<DtSettingsDialog *>(parentWidget()))
        dialog->setAccessibleName(t->settingsLabel());
}

// Needs buildSections to have run, since m_layout is used without a test. The body and footer are
// made anew on each call, for a section change as well as after a rebuild.
void SettingsScreen::showCurrentSection() {
    m_layout->setSelectedId(settingsSectionName(m_current));
    const SettingsSectionParts &parts = m_parts[m_current];
    m_body = parts.buildBody ? parts.buildBody(*this) : nullptr;
    if (m_body)
        m_body->setObjectName(QStringLiteral("settings-section-") + settingsSectionName(m_current));
    m_layout->setContent(m_body);
    if (m_body)
        m_body->render();

    QWidget *footer = nullptr;
    // Cleared first, because only the form branch makes a button. Otherwise updateFooter could go
    // on setting the handler of the previous section's button.
    m_update = nullptr;
    if (form(m_current)) {
        footer = new QWidget;
        auto *row = new QHBoxLayout(footer);
        // Room round the button for its focus ring, which the footer would clip.
        const int ring = int(tokens::kFocusRingWidth + tokens::kFocusRingGap);
        row->setContentsMargins(ring, ring, ring, ring);
        row->addStretch(1);
        m_update = new DtButton(DtButtonKind::primary, texts()->update(), footer);
        m_update->setObjectName(QStringLiteral("settings-update"));
        row->addWidget(m_update);
    } else if (m_current == SettingsSectionId::more) {
        footer = buildMadeInLine(texts()->quillnestIsMadeIn());
    }
    m_layout->setFooter(footer);
    updateFooter();
}

// The button has a handler only while the form can be updated, so this must run after each change
// of the draft or status. An edit that makes the draft differ from the saved value attaches it;
// editing back to the saved value takes it away.
void SettingsScreen::updateFooter() {
    if (!m_update)
        return;
    SettingsForm *f = form(m_current);
    if (f && f->canUpdate()) {
        QPointer<SettingsScreen> self(this);
        // The handler keeps the id rather than the form's pointer and looks the form up at the
        // press.
        const SettingsSectionId id = m_current;
        m_update->setOnPressed([self, id] {
            if (self)
                if (SettingsForm *f = self->form(id))
                    f->save();
        });
    } else {
        m_update->setOnPressed(nullptr);
    }
}

void SettingsScreen::renderSection() {
    if (m_body)
        m_body->render();
    updateFooter();
}

void SettingsScreen::onFormChanged(SettingsSectionId id) {
    SettingsForm *f = form(id);
    if (!f)
        return;
    // Only a finished save raises the revision. With 0 seen, the change to saving still carries 0
    // and is passed over; the change to saved or failed carries 1 and gives one notice. onSaved is
    // therefore called for failed saves too and has to look at the status.
    if (f->revision() != m_seenRevision[id]) {
        // Stored before the hook runs, so a change handled from inside it is not taken for the
        // same save again.
        m_seenRevision[id] = f->revision();
        if (m_parts[id].onSaved)
            m_parts[id].onSaved(*this, *f);
        else
            afterSectionSaved(*f);
    }
    // A form that is not on screen can change as well, for instance when new preferences reload
    // it; there is nothing to draw for it.
    if (id == m_current)
        renderSection();
}

QCoro::Task<> SettingsScreen::selectSettingsSection(QString id) {
    const std::optional<SettingsSectionId> next = settingsSectionFromName(id);
    if (!next || *next == m_current)
        co_return;
    const auto alive = m_alive;
    const bool leave = co_await confirmLeaveSection();
    // The alive flag comes first, because m_open is a member and cannot be read after the screen
    // is destroyed. The dialog may also have closed while the question was up.
    if (!*alive || !leave || !m_open)
        co_return;
    m_current = *next;
    showCurrentSection();
    emit sectionChanged();
}

QCoro::Task<bool> SettingsScreen::confirmLeaveSection() {
    SettingsForm *f = currentForm();
    if (!f || !f->isDirty())
        co_return true;
    // A second request while the question is showing is refused, so there is one question at a
    // time and its answer serves the first request.
    if (m_leaveShowing)
        co_return false;
    m_leaveShowing = true;
    const auto alive = m_alive;
    // Noted before the wait, so the draft thrown away is the one the question was about.
    const SettingsSectionId id = m_current;
    const bool leave = co_await confirmDiscardChanges(this);
    if (!*alive)
        co_return false;
    m_leaveShowing = false;
    if (leave)
        if (SettingsForm *left = form(id))
            left->discard();
    co_return leave;
}

QCoro::Task<> SettingsScreen::closeSettings() {
    const auto alive = m_alive;
    const bool leave = co_await confirmLeaveSection();
    if (!*alive || !leave || !m_open)
        co_return;
    if (auto *dialog = qobject_cast<DtSettingsDialog *>(parentWidget()))
        dialog->close(QVariant());
}

void SettingsScreen::requestClose() {
    SettingsForm *f = currentForm();
    // A dirty draft takes the path that asks first. A clean form, or a section without one, closes
    // within this call.
    if (f && f->isDirty()) {
        closeSettings();
        return;
    }
    if (auto *dialog = qobject_cast<DtSettingsDialog *>(parentWidget()); dialog && m_open)
        dialog->close(QVariant());
}

void SettingsScreen::afterSectionSaved(const SettingsForm &form,
                                       std::optional<AppLanguages> language) {
    const SettingsSaveStatus status = form.status();
    if (status != SettingsSaveStatus::saved && status != SettingsSaveStatus::failed)
        return;
    const bool saved = status == SettingsSaveStatus::saved;
    // The screen may still be in the old locale just after a language is saved, so the toast takes
    // its texts from the saved language. A failed save uses the screen's own texts.
    const auto t =
        saved && language ? lookupAppLocalizations(localeForLanguage(*language)) : texts();
    // Asked for after a failed save too, since an apply that threw midway may have written some
    // values. A form that is still dirty keeps its draft when the new state reloads it.
    if (m_deps.preferences)
        m_deps.preferences->add(AppRefreshRequested{});
    if (saved)
        showToast(this, t->settingsUpdated(), DtToastKind::success);
    else
        showToast(this, t->couldntSaveSettings(), DtToastKind::error);
}

QCoro::Task<> SettingsScreen::refreshSystemStatus() {
    const auto alive = m_alive;
    for (SettingsSectionId id : kAllSettingsSections) {
        // Copied into the coroutine, so the function object outlives the wait even if m_parts is
        // destroyed with the screen.
        auto refresh = m_parts[id].refreshSystemStatus;
        if (!refresh)
            continue;
        co_await refresh(*this);
        // Tested inside the loop, because the next turn reads m_parts.
        if (!*alive)
            co_return;
    }
    if (*alive && m_open)
        renderSection();
}

void SettingsScreen::onLocaleMaybeChanged() {
    const LocaleId now = localeOf(m_context);
    if (now == m_locale)
        return;
    // Set before the rebuild, which reads its texts through it.
    m_locale = now;
    // The layer keeps the texts it was opened with: it takes the new ones, and the
    // dialog is built again in them.
    if (DtOverlayLayer *layer = DtOverlayHost::layerOf(this))
        LocalizationScope::install(layer, LocalizationScope::of(m_context));
    // Taken before the rebuild, because the focused control goes away with the old layout. A
    // control without an object name leaves this empty, and the focus is then not moved back.
    const QString focused =
        focusWidget() && isAncestorOf(focusWidget()) ? focusWidget()->objectName() : QString();
    buildSections();
    showCurrentSection();
    if (!focused.isEmpty())
        if (auto *again = findChild<QWidget *>(focused); again && again->isVisible())
            again->setFocus(Qt::OtherFocusReason);
}

bool SettingsScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_context && event->type() == kQnScopeChangedEvent && m_open)
        onLocaleMaybeChanged();
    // The event is passed on even when it was used here, so the context still gets it.
    return QWidget::eventFilter(watched, event);
}

void openSettings(QWidget *context, SettingsScreenParts deps, SettingsSectionId section) {
    if (!context || SettingsScreen::openCount() >= 1)
        return;
    SettingsScreen *screen = nullptr;
    // The builder captures locals by reference and sets screen, so it has to run before this
    // function goes on to use screen. It moves deps away and can serve only one call.
    auto *dialog = new DtSettingsDialog(
        [&](DtSettingsDialog &frame) {
            screen = new SettingsScreen(std::move(deps), section, context, &frame);
            return screen;
        },
        lookupAppLocalizations(localeOf(context))->settingsLabel());
    // The frame itself is no stop of Tab: the keyboard goes round the list and the form.
    dialog->setFocusPolicy(Qt::ClickFocus);
    DtOverlayLayer *layer = openDtSettingsDialog(context, dialog);
    if (!layer) {
        // Deleting the frame takes its child screen along, whose destructor lowers the count
        // again, so a later call can open a dialog.
        delete dialog;
        return;
    }
    // The keyboard starts at the shown section in the list.
    if (DtNavItem *item = screen->settingsLayout()->navItem(settingsSectionName(section)))
        item->setFocus(Qt::OtherFocusReason);
    // Tab goes from the list into the section's form, the close button last.
    QPointer<DtSettingsLayout> frameLayout(screen->settingsLayout());
    layer->setTabOrder([frameLayout](std::vector<QWidget *> chain) {
        return frameLayout ? frameLayout->orderTabStops(chain) : chain;
    });
    // Only the dialog's own controls close it, after asking about unsaved changes.
    layer->setBarrierDismissible(false);
    QPointer<SettingsScreen> guarded(screen);
    layer->setOnEscape([guarded] {
        if (guarded)
            guarded->requestClose();
        return true;
    });
    // Lowers the count when the layer closes instead of waiting for the destructor, so a new
    // dialog can open while the old widgets still exist.
    QObject::connect(layer, &DtOverlayLayer::closed, screen, [guarded] {
        if (!guarded)
            return;
        guarded->m_open = false;
        guarded->lowerOpenCount();
    });
}

SettingsScreen *shownSettingsScreen(QWidget *context) {
    if (!context)
        return nullptr;
    // A closed screen may still be among the window's children until it is deleted, so the open
    // flag decides.
    for (SettingsScreen *screen : context->window()->findChildren<SettingsScreen *>())
        if (screen->isOpen())
            return screen;
    return nullptr;
}

} // namespace qn
