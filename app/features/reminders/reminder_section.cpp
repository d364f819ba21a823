/*
 * Builds the reminder part of the settings screen: switches, a time field, weekday chips, notices
 * and a test button. reminderSettingsSection hands the screen functions that create the form,
 * build the view and read the system's notification status. The view creates its widgets once with
 * placeholder values, and render() then copies the form's draft and the shared status into them.
 * User input goes the other way, as small edits applied to the draft. Work that awaits something
 * checks a shared alive flag before it touches the view again.
 */
#include "app/features/reminders/reminder_section.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "app/features/reminders/notification_permission_service.h"
#include "app/features/reminders/reminder_controller.h"
#include "app/features/reminders/reminder_replanner.h"
#include "app/features/reminders/reminder_settings_apply.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/settings/settings_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_preferences_controller.h"
#include "app/settings/settings_store.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/dt_switch.h"
#include "desktop_qn/dt_time_field.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "l10n_runtime/date_format.h"

namespace qn {
namespace {

// The gap above the days heading and the test button. The column already puts 8 between its items,
// so only 20 - 8 = 12 is added as extra spacing.
constexpr int kSectionGap = 20;
constexpr int kChipGap = 12;
constexpr int kChipRowGap = 4;
constexpr double kNoticeRadius = 8;

// A bordered box for the notifications-off notice.
class NoticeBox : public QWidget {
public:
    explicit NoticeBox(QWidget *parent)
        : QWidget(parent) {}

protected:
    //   ┌────────────────────────────────────┐  1 px control border, radius 8
    //   │ [!] Title                          │  padding 14
    //   │     Caption, wrapped      [button] │
    //   └────────────────────────────────────┘
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette palette = themePaletteOf(this);
        p.setPen(QPen(palette.controlBorder(), 1));
        p.setBrush(Qt::NoBrush);
        // A 1 px pen is drawn centred on its path, so half a pixel of inset keeps the whole line
        // inside the widget and on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kNoticeRadius,
                          kNoticeRadius);
    }
};

// An icon beside a wrapped caption.
QWidget *iconNote(QnIcons icon, DtStyledLabel *text, QWidget *parent) {
    auto *note = new QWidget(parent);
    auto *row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QnIcon(icon, 16, std::nullopt, note), 0, Qt::AlignTop);
    // The caption must be a direct child of the note: render() hides icon and text together
    // through the caption's parentWidget().
    text->setParent(note);
    row->addWidget(text, 1);
    return note;
}

// weekday runs from 1 for Monday to 7 for Sunday, so it can serve as the day of the month: 3 gives
// 3 January 2024, a Wednesday.
QString weekdayLabel(int weekday, const QString &localeName) {
    // 2024-01-01 was a Monday.
    return formatDatePattern(QDate(2024, 1, weekday), QStringLiteral("E"),
                             dateLocaleName(localeName));
}

constexpr int kChipHeight = 28;
// Half of the chip's height of 28, which makes both ends full half circles.
constexpr double kChipRadius = 14;
constexpr int kChipPaddingX = 12;
constexpr int kChipIconGap = 4;
constexpr double kChipIcon = 16;

} // namespace

ReminderDayChip::ReminderDayChip(const QString &label, QWidget *parent)
    : DtInteractive(parent)
    , m_label(label)
    , m_anim(this, tokens::kHoverMs)
    , m_halo(new DtFocusHalo(this, kChipRadius)) {
    setSemanticLabel(label);
    setExcludeContentSemantics(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Focus is drawn in two ways. A chosen chip uses the halo, whose strength follows the focus
// animation; for other chips the halo is held at 0 and paintContent draws a ring instead.
void ReminderDayChip::onStatesChanged(DtInteractionStates states) {
    m_anim.sync(states);
    if (m_halo)
        m_halo->setStrength(isSelected() ? m_anim.focused() : 0.0);
}

void ReminderDayChip::onScopeChanged() {
    m_anim.finish();
    if (m_halo)
        m_halo->sync();
}

// Room for the check is counted even when the chip isn't chosen, so choosing a day doesn't change
// its size. The fixed part is 12 * 2 + 16 + 4 = 44; a label 25.3 wide gives 69.3, rounded up to 70
// so that the text isn't cut.
QSize ReminderDayChip::sizeHint() const {
    const QFontMetricsF metrics(buttonLabelStyle(this).font);
    const double width =
        kChipPaddingX * 2 + kChipIcon + kChipIconGap + metrics.horizontalAdvance(m_label);
    return {static_cast<int>(std::ceil(width)), kChipHeight};
}

//   ╭──────────────╮  height 28, radius 14, padding 12
//   │ ✓  Mon       │  chosen: accent fill, check in the on-accent colour
//   ╰──────────────╯  not chosen: control border, the label centred in the same width
//                     focus: the ring on the chip, outside it past a gap when chosen
void ReminderDayChip::paintContent(QPainter &p, DtInteractionStates) {
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette palette = themePaletteOf(this);
    const QRectF box = QRectF(rect());
    const bool chosen = isSelected();
    if (chosen) {
        // In high contrast the filled chip also gets a 2 px outline in the text colour. The inset
        // of 1 below is half that pen, and the radius shrinks by the same amount to keep the curve
        // parallel to the box.
        p.setPen(palette.highContrast ? QPen(palette.text, 2.0) : Qt::NoPen);
        p.setBrush(palette.accent);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kChipRadius - 1, kChipRadius - 1);
    } else {
        paintStateTints(p, box, kChipRadius, palette, m_anim);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette.highContrast ? palette.text : palette.controlBorder(), 1.0));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius - 0.5, kChipRadius - 0.5);
    }
    const QColor ink = chosen ? palette.onAccent : palette.text;
    const QnTextStyle style = buttonLabelStyle(this).withColour(ink);
    if (chosen) {
        double x = box.left() + kChipPaddingX;
        paintQnIcon(p, QPointF(x, box.center().y() - kChipIcon / 2.0), kChipIcon, QnIcons::check,
                    ink, componentSettingsOf(this));
        // The label of a chosen chip starts at 12 + 16 + 4 = 32 from the left edge and ends 12
        // before the right one.
        x += kChipIcon + kChipIconGap;
        paintStyledText(p, QRectF(x, box.top(), box.right() - kChipPaddingX - x, box.height()),
                        m_label, style);
    } else {
        // The chip keeps the check's width, but the label sits in the middle.
        paintStyledText(p, box.adjusted(kChipPaddingX, 0, -kChipPaddingX, 0), m_label, style,
                        Qt::AlignCenter);
    }
    if (m_anim.focused() > 0.0 && !chosen)
        paintFocusRing(p, box, focusRing(this, kChipRadius));
}

// Only the order depends on the setting; the numbers keep their meaning, with 1 for Monday and 7
// for Sunday, as hasWeekday() expects them.
std::vector<int> reminderChipOrder(bool mondayFirst) {
    if (mondayFirst)
        return {1, 2, 3, 4, 5, 6, 7};
    return {7, 1, 2, 3, 4, 5, 6};
}

// Creates all widgets once. Captions left empty here, and the values of the switches and the time
// field, are placeholders until render() fills them in.
ReminderSectionView::ReminderSectionView(SettingsScreen &screen, ReminderForm &form,
                                         ReminderSectionParts deps,
                                         std::shared_ptr<ReminderSectionStatus> status,
                                         QWidget *parent)
    : SettingsSectionView(parent)
    , m_screen(screen)
    , m_form(form)
    , m_deps(std::move(deps))
    , m_status(std::move(status)) {
    const auto t = screen.texts();
    const auto dt = desktopQnLocalizationsOf(&screen);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(settingsCaption(t->oneReminderDayTo(), this));

    m_systemNote = settingsCaption(QString(), this);
    QWidget *systemNote = iconNote(QnIcons::info, m_systemNote, this);
    systemNote->setObjectName(QStringLiteral("settings-reminder-system-note"));
    column->addWidget(systemNote);

    m_denied = new NoticeBox(this);
    m_denied->setObjectName(QStringLiteral("settings-reminder-denied"));
    {
        auto *row = new QHBoxLayout(m_denied);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        row->addWidget(new QnIcon(QnIcons::warning, 20, std::nullopt, m_denied), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(settingsHeading(t->notificationsAreOff(), m_denied));
        m_deniedText = settingsCaption(QString(), m_denied);
        texts->addWidget(m_deniedText);
        row->addLayout(texts, 1);
        m_openSettings = new DtButton(DtButtonKind::secondary, QString(), m_denied);
        m_openSettings->setObjectName(QStringLiteral("settings-reminder-open-settings"));
        m_openSettings->setOnPressed([this, alive = m_alive] {
            // The coroutine takes the view and the flag as parameters because those are copied
            // into its frame. Captures live in the lambda object, which may be gone by the time
            // the coroutine resumes.
            [](ReminderSectionView *view, std::shared_ptr<bool> alive) -> QCoro::Task<> {
                auto permission = view->m_deps.permission();
                co_await permission->openSystemNotificationSettings();
                // The view may have been destroyed during the await, so the flag is checked before
                // m_screen is reached through it.
                if (*alive)
                    co_await view->m_screen.refreshSystemStatus();
            }(this, alive);
        });
        row->addWidget(m_openSettings, 0, Qt::AlignVCenter);
    }
    column->addWidget(m_denied);

    m_enabled = new DtSwitch(false, {}, t->remindMeOnThis(), this);
    m_enabled->setObjectName(QStringLiteral("settings-reminder-enabled"));
    auto *enabledRow = new SettingsRow(t->remindMeOnThis(), m_enabled, this);
    enabledRow->setDescription(t->timeAndDaysApply());
    column->addWidget(enabledRow);

    DtTimeField::Options options;
    const AppPreferencesController *prefs = screen.preferences();
    // With no preferences, or no time format chosen, the field falls back to the 24-hour clock.
    const auto format = prefs ? prefs->state().timeFormat : std::nullopt;
    options.use24Hour = format.value_or(TimeFormat::full) == TimeFormat::full;
    options.semanticLabel = t->time();
    if (dt)
        options.texts = {dt->hour(), dt->minutes(), dt->seconds(), dt->amOrPm()};
    m_time = new DtTimeField(DtTimeValue{21, 0, 0}, options, this);
    m_time->setObjectName(QStringLiteral("settings-reminder-time"));
    column->addWidget(new SettingsRow(t->time(), m_time, this));

    column->addSpacing(kSectionGap - 8);
    column->addWidget(settingsHeading(t->days(), this));
    // Without preferences the week starts on Sunday.
    const bool mondayFirst = prefs && prefs->state().weekFirstDay == QnWeekFirstDay::monday;
    const QString localeName = localeIdName(screen.locale());
    std::vector<ReminderDayChip *> chips;
    // Grows to the widest and tallest chip, so that all days share one tile size. The wrap needs
    // that size when it is created, which is why the chips are collected first and added in a
    // second loop.
    QSize tile(0, 0);
    for (const int day : reminderChipOrder(mondayFirst)) {
        auto *chip = new ReminderDayChip(weekdayLabel(day, localeName), this);
        chip->setObjectName(QStringLiteral("settings-reminder-day-%1").arg(day));
        tile = tile.expandedTo(chip->sizeHint());
        chips.push_back(chip);
        // Keyed by weekday number, so render() can match chips to the draft whatever order they
        // are shown in.
        m_days[day] = chip;
    }
    auto *wrap = new SettingsTileWrap(tile, kChipGap, kChipRowGap, this);
    wrap->setObjectName(QStringLiteral("settings-reminder-days"));
    for (ReminderDayChip *chip : chips)
        wrap->addTile(chip);
    column->addWidget(wrap);
    m_noDay = settingsCaption(t->chooseAtLeastOne(), this);
    m_noDay->setObjectName(QStringLiteral("settings-reminder-no-day"));
    column->addWidget(m_noDay);

    m_skip = new DtSwitch(true, {}, t->onlyIfIHavent(), this);
    m_skip->setObjectName(QStringLiteral("settings-reminder-skip"));
    auto *skipRow = new SettingsRow(t->onlyIfIHavent(), m_skip, this);
    skipRow->setDescription(t->onDayThatAlready());
    column->addWidget(skipRow);

    column->addSpacing(kSectionGap - 8);
    m_test = new DtButton(DtButtonKind::secondary, t->testReminder(), this);
    m_test->setObjectName(QStringLiteral("settings-reminder-test"));
    m_test->setIcon(QnIcons::alarmClock);
    m_test->setOnPressed([this] { sendTestReminder(); });
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(m_test);
    testRow->addStretch(1);
    column->addLayout(testRow);
}

// Can be called again at any time: it sets every changing value afresh and replaces the callbacks
// instead of adding to them.
void ReminderSectionView::render() {
    const auto &state = m_form.formState();
    // Without a draft there is nothing to show or edit, so the whole section stays hidden.
    setVisible(state.draft.has_value());
    if (!state.draft)
        return;
    const auto t = m_screen.texts();
    const ReminderSettings &draft = *state.draft;
    const bool editable = state.status != SettingsSaveStatus::saving;
    // The callbacks below capture the form and not the view, so the form must exist for as long as
    // the widgets can call them.
    ReminderForm *form = &m_form;

    ReminderController *controller = m_deps.controller ? m_deps.controller() : nullptr;
    // Without a controller the view acts as on Linux, which also keeps the button for the system's
    // settings hidden.
    const ReminderPlatform profile =
        controller ? controller->notifier().profile() : ReminderPlatform::linux_;
    // macOS gets no note. On Linux the note goes away only if keepsRunningWhenClosed is set and
    // returns true; a missing function counts as no.
    QString note;
    if (profile == ReminderPlatform::windows)
        note = t->onWindowsQuillnestSchedules();
    else if (profile == ReminderPlatform::linux_ &&
             !(m_deps.keepsRunningWhenClosed && m_deps.keepsRunningWhenClosed()))
        note = t->onLinuxReminderOnly();
    m_systemNote->setText(note);
    m_systemNote->parentWidget()->setVisible(!note.isEmpty());

    // A missing service shows the same box as a denied permission and takes precedence in the
    // text, since changing the permission wouldn't help there.
    const bool noService = m_status->service == NotificationService::missing;
    const bool denied = noService || m_status->permission == NotificationPermissionStatus::denied;
    m_denied->setVisible(denied);
    // A desktop without a notification service has no settings page to open.
    m_deniedText->setText(noService ? t->noNotificationService() : t->quillnestCantRemindYou());
    m_openSettings->setVisible(!noService && profile != ReminderPlatform::linux_);
    m_openSettings->setLabel(profile == ReminderPlatform::macos ? t->openSystemSettings()
                                                                : t->openWindowsSettings());

    m_enabled->setValue(draft.enabled);
    m_enabled->setEnabled(editable);
    // Each edit is a function from settings to settings that changes one field, so the other
    // fields keep whatever the draft holds when it is applied.
    m_enabled->setOnChanged([form](bool on) {
        form->edit([on](ReminderSettings s) {
            s.enabled = on;
            return s;
        });
    });
    // Splits minutes since midnight: 1290 becomes 21 and 30. The callback below joins them again
    // as 21 * 60 + 30 = 1290, and seconds are dropped.
    m_time->setValue(DtTimeValue{draft.minutes / 60, draft.minutes % 60, 0});
    m_time->setEnabled(editable);
    if (editable)
        m_time->setOnChanged([form](DtTimeValue v) {
            form->edit([v](ReminderSettings s) {
                s.minutes = v.hour * 60 + v.minute;
                return s;
            });
        });
    else
        m_time->setOnChanged({});
    for (auto &[day, chip] : m_days) {
        chip->setSelected(draft.hasWeekday(day));
        chip->setEnabled(editable);
        // While a save is running the chips lose their tap handler as well as being disabled, so
        // the draft can't change from here.
        if (editable)
            chip->setOnTap([form, d = day] {
                form->edit([d](ReminderSettings s) {
                    // A tap toggles the day. With 1 and 3 chosen, tapping 2 gives 1, 3, 2, and
                    // tapping 3 then gives 1, 2. The list isn't sorted, so code that needs an
                    // order must sort it, but a day is never added twice; the planner's test for
                    // seven entries relies on that.
                    const auto at = std::find(s.weekdays.begin(), s.weekdays.end(), d);
                    if (at == s.weekdays.end())
                        s.weekdays.push_back(d);
                    else
                        s.weekdays.erase(at);
                    return s;
                });
            });
        else
            chip->setOnTap(nullptr);
    }
    // An empty selection is allowed in the draft and only explained here; canSave is what keeps it
    // from being saved.
    m_noDay->setVisible(draft.weekdays.empty());
    m_skip->setValue(draft.skipIfWritten);
    m_skip->setEnabled(editable);
    m_skip->setOnChanged([form](bool on) {
        form->edit([on](ReminderSettings s) {
            s.skipIfWritten = on;
            return s;
        });
    });
}

// Asks for permission first and shows the test only if it was granted. The alive flag is copied up
// front, since m_alive can't be read once the view is gone.
QCoro::Task<> ReminderSectionView::sendTestReminder() {
    const auto alive = m_alive;
    const auto t = m_screen.texts();
    auto permission = m_deps.permission();
    const NotificationPermissionStatus status = co_await permission->ensurePermission();
    if (!*alive)
        co_return;
    ReminderReplanner *replanner = m_deps.replanner ? m_deps.replanner() : nullptr;
    if (status == NotificationPermissionStatus::granted && replanner)
        co_await replanner->showTestReminder();
    // Checked a second time because showing the test is another await during which the view may
    // have been closed.
    if (!*alive)
        co_return;
    // Stores the fresh answer in the shared status, so that render() shows or hides the notice at
    // once, without waiting for the next status refresh.
    m_status->permission = status;
    render();
    if (status == NotificationPermissionStatus::granted)
        showToast(this, t->testReminderWasSent(), DtToastKind::success);
}

SettingsSectionParts reminderSettingsSection(ReminderSectionParts deps) {
    // One status object is shared by the view and the refresh function. It belongs to the
    // section's functions and not to a view, so a view built later starts with the last known
    // status.
    auto status = std::make_shared<ReminderSectionStatus>();
    SettingsSectionParts parts;
    parts.makeForm = [deps](SettingsScreen &screen) -> std::unique_ptr<SettingsForm> {
        // The operations keep a plain pointer to the screen, so the form must not be used after
        // the screen is gone.
        SettingsScreen *s = &screen;
        ReminderForm::Operations ops;
        ops.load = [s]() -> QCoro::Task<ReminderSettings> {
            return [](auto s) -> QCoro::Task<ReminderSettings> {
                co_return loadReminderSettings(*s->makeSettingsStore());
            }(s);
        };
        // The first argument is ignored: applying needs only the new settings.
        ops.apply = [s, deps](ReminderSettings, ReminderSettings next) -> QCoro::Task<> {
            return [](auto s, auto deps, ReminderSettings next) -> QCoro::Task<> {
                // The store and the permission service are passed on as raw pointers, so these
                // locals keep them alive in the coroutine's frame until the apply has finished.
                std::shared_ptr<SettingsStore> store = s->makeSettingsStore();
                std::shared_ptr<NotificationPermissionService> permission = deps.permission();
                co_await applyReminderSettings(permission.get(), store.get(), &(*deps.controller()),
                                               next);
            }(s, deps, std::move(next));
        };
        // A reminder needs at least one day to be saved, even when it is switched off.
        ops.canSave = [](const ReminderSettings &draft) { return !draft.weekdays.empty(); };
        return std::make_unique<ReminderForm>(std::move(ops));
    };
    // Returns null if the screen has no reminder form, as the view can't work without one.
    parts.buildBody = [deps, status](SettingsScreen &screen) -> SettingsSectionView * {
        SettingsForm *form = screen.form(SettingsSectionId::reminder);
        return form ? new ReminderSectionView(screen, sectionFormAs<ReminderSettings>(*form), deps,
                                              status)
                    : nullptr;
    };
    parts.refreshSystemStatus = [deps, status](SettingsScreen &) -> QCoro::Task<> {
        return [](auto deps, auto status) -> QCoro::Task<> {
            std::shared_ptr<NotificationPermissionService> permission = deps.permission();
            const NotificationPermissionStatus read = co_await permission->permissionStatus();
            ReminderController *controller = deps.controller ? deps.controller() : nullptr;
            // Stays at available when there is no controller to ask, so the notice about a missing
            // service appears only after a real answer.
            NotificationService service = NotificationService::available;
            if (controller)
                service = co_await controller->notifier().notificationService();
            // Both fields are written after both awaits, so an error in either leaves the old
            // status untouched. Nothing is redrawn here; the view shows the new values at its next
            // render().
            status->permission = read;
            status->service = service;
        }(deps, status);
    };
    return parts;
}

} // namespace qn
