/*
 * Shows a month calendar above the chosen day's date and that day's entries, and turns clicks and
 * keys into messages to the controller or calls on the home layout. Input does not change the
 * display directly: it goes to CalendarController, whose state comes back through listen() into
 * render(), while the open entry lives in HomeLayout and comes back through its changed signal
 * into renderDayList(). The day area is a stack of a blank page, the rows and an empty-day page,
 * picked by comparing loadedDay with selectedDay and then looking at dayEntries. That comparison
 * has to come before dayEntries is read. Changes of scope or parent go through retext(), which
 * rebuilds the localised parts and ends in a full render.
 */
#include "app/home/calendar_pane.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/home/home_layout.h"
#include "app/home/home_pane_services.h"
#include "app/home/month_calendar.h"
#include "app/home/timeline_pieces.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "component_qn/design_tokens.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_empty_state.h"
#include "desktop_qn/dt_grid_navigation.h"
#include "desktop_qn/keyboard_mode.h"

namespace qn {

namespace {

// One line that shows all of its text while it fits and ends in an ellipsis only when
// the pane is truly narrower than it; measured again at every width, so a title set
// before the pane was laid out is not left cut.
class ElidedLine final : public QLabel {
public:
    explicit ElidedLine(QWidget *parent)
        : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        // Ignored keeps the width of the text out of the layout's sums, so a long date cannot push
        // the pane wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // The full text is kept apart from the label's own text, which may already be cut; otherwise a
    // line once shortened could not grow back when the pane widens.
    void setFullText(const QString &text) {
        m_full = text;
        elide();
    }
    // The base hint would ask for room for the text now shown. Reporting just the margins as the
    // width lets the layout shrink the line, and elide() then cuts it to fit.
    QSize minimumSizeHint() const override {
        return {contentsMargins().left() + contentsMargins().right(),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent *event) override {
        QLabel::changeEvent(event);
        // A new font changes how wide the same text is without any resize, so the cut has to be
        // measured again here.
        if (event->type() == QEvent::FontChange)
            elide();
    }

private:
    void elide() {
        const QString shown = QFontMetrics(font()).elidedText(m_full, Qt::ElideRight,
                                                              std::max(0, contentsRect().width()));
        // setText() makes the label ask for a new layout, and elide() also runs inside
        // resizeEvent(), so text that has not changed is not set again.
        if (shown != text())
            setText(shown);
    }
    QString m_full;
};

} // namespace

MonthDayDot moodDot(QnMood mood, bool dark) {
    return {.colour = moodColour(mood, dark),
            .form = mood == QnMood::great ? MonthDayDotForm::ring : MonthDayDotForm::filled};
}

// --- entry row -----------------------------------------------------------------------

EntryRowWidget::EntryRowWidget(EntryWithDetails entry, int height, std::function<void()> onTap,
                               QWidget *parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("calendar-entry-%1").arg(m_entry.entry.id));
    setFixedHeight(height);
    setAttribute(Qt::WA_Hover);
    const auto app = appLocalizationsOf(parent);
    const auto component = componentQnLocalizationsOf(parent);
    // The accessible name is worked out once, here. A change of language reaches it because
    // retext() has the rows built anew.
    if (app && component)
        setAccessibleName(
            entryRowAccessibleLabel(m_entry,
                                    entryRowTexts(m_entry, app->untitled(), app->localeName(),
                                                  timeFormatOf(parent) == TimeFormat::half),
                                    *app, *component));
}

void EntryRowWidget::setSelected(bool selected) {
    // renderDayList() calls this on every row each time it shows the list, so the early return
    // spares rows whose state stays the same a repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void EntryRowWidget::setFocusRing(bool ring) {
    if (ring == m_focusRing)
        return;
    m_focusRing = ring;
    update();
}

void EntryRowWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const auto app = appLocalizationsOf(this);
    // The texts are made afresh at each paint, so a changed language or time format shows at the
    // next repaint without a new row.
    paintEntryRow(p, this, QRectF(rect()), m_entry,
                  entryRowTexts(m_entry, app ? app->untitled() : QString(),
                                app ? app->localeName() : QString(),
                                timeFormatOf(this) == TimeFormat::half),
                  {m_selected, m_hovered, m_focusRing});
}

void EntryRowWidget::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_onTap)
        m_onTap();
}

void EntryRowWidget::contextMenuEvent(QContextMenuEvent *event) {
    const auto app = appLocalizationsOf(this);
    if (!app)
        return;
    // A new list of entries deletes the rows, which can happen before the menu's action runs, so
    // the callback checks that the row still exists.
    QPointer<EntryRowWidget> self(this);
    auto entries = entryContextMenu(this, *app, m_entry.entry.id, [self] {
        if (self && self->m_onTap)
            self->m_onTap();
    });
    openDtContextMenu(this, std::move(entries), event->pos());
}

void EntryRowWidget::enterEvent(QEnterEvent *) {
    m_hovered = true;
    update();
}

void EntryRowWidget::leaveEvent(QEvent *) {
    m_hovered = false;
    update();
}

// --- day list ------------------------------------------------------------------------

namespace {

// The day's rows in one Tab stop: the arrow keys move between the rows, and the ring
// shows on the open row, or round the list while none of its rows is open.
class DayListArea final : public QScrollArea {
public:
    DayListArea(CalendarPane *pane, QWidget *parent)
        : QScrollArea(parent)
        , m_pane(pane) {
        // Tab reaches the list; a click on a row leaves the focus where it is.
        setFocusPolicy(Qt::TabFocus);
    }
    bool ringRoundList = false;

protected:
    // The base handler is not called, so the arrows do not also scroll the area. A key the pane
    // declines is ignored and travels on to the parent widget.
    void keyPressEvent(QKeyEvent *event) override {
        if (m_pane->handleDayListKey(event))
            event->accept();
        else
            event->ignore();
    }
    void focusInEvent(QFocusEvent *event) override {
        QScrollArea::focusInEvent(event);
        // The ring is worked out from hasFocus(), which already gives the new answer when a focus
        // event arrives.
        m_pane->updateDayListRing();
    }
    void focusOutEvent(QFocusEvent *event) override {
        QScrollArea::focusOutEvent(event);
        m_pane->updateDayListRing();
    }
    void scrollContentsBy(int dx, int dy) override {
        QScrollArea::scrollContentsBy(dx, dy);
        // The ring round the list stays put while the rows move under it.
        if (ringRoundList)
            viewport()->update();
    }
    void paintEvent(QPaintEvent *event) override {
        QScrollArea::paintEvent(event);
        if (!ringRoundList)
            return;
        // A scroll area's paint event is for its viewport, so the painter must be opened there. In
        // a viewport of 200 by 100 the ring's box starts at (2, 1) and measures 196 by 98.
        QPainter p(viewport());
        paintFocusRing(p, QRectF(viewport()->rect()).adjusted(2, 1, -2, -1),
                       focusRing(this, tokens::kControlRadius));
    }

private:
    CalendarPane *m_pane;
};

} // namespace

// --- pane ----------------------------------------------------------------------------

CalendarPane::CalendarPane(CalendarController &controller, HomeLayout &layout, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_layout(layout) {
    setObjectName(QStringLiteral("calendar-pane"));
    // Started before any day can be clicked, because daySelected() reads the elapsed time from it.
    m_tapWatch.start();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    MonthCalendar::Callbacks callbacks;
    // Clicks go through daySelected() and its double-tap test. Moves by key, below, send the day
    // straight to the controller, so fast arrow presses do not count as a double tap.
    callbacks.onDaySelected = [this](QDate day) { daySelected(day); };
    callbacks.onMonthChanged = [this](QDate month) { m_controller.add(CalendarMonthShown{month}); };
    callbacks.onToday = [this] { m_controller.add(CalendarTodayRequested{}); };
    m_calendar = new MonthCalendar(std::move(callbacks));
    DtGridNavigation::Callbacks grid;
    // The grid knows cells by number only. The day is found with the same monthGridDays() call
    // that render() uses to set the cell count and the current index, and the two must stay in
    // step.
    grid.onMove = [this](int index, bool) {
        const auto days = monthGridDays(m_controller.state().month, m_controller.state().weekStart);
        if (index >= 0 && index < static_cast<int>(days.size()))
            m_controller.add(CalendarDaySelected{QDateTime(days[std::size_t(index)], QTime(0, 0))});
    };
    grid.onActivate = [this](int) {
        const CalendarState &s = m_controller.state();
        // Until loadedDay matches, dayEntries is not the selected day's list, so the match is
        // tested first and nothing opens while the day is loading.
        if (s.loadedDay == s.selectedDay && !s.dayEntries->empty())
            m_layout.openEntry(s.dayEntries->front().entry.id);
    };
    m_grid = new DtGridNavigation(m_calendar, grid, this);
    m_grid->setObjectName(QStringLiteral("calendário"));
    m_grid->setFocusPolicy(Qt::StrongFocus);
    // As a filter on the grid the pane gets its keys first; the filter on the calendar is there
    // for mouse presses.
    m_grid->installEventFilter(this);
    m_calendar->installEventFilter(this);
    auto *calendarBox = new QWidget(this);
    auto *calendarPad = new QVBoxLayout(calendarBox);
    calendarPad->setContentsMargins(8, 4, 8, 4);
    calendarPad->addWidget(m_grid);
    column->addWidget(calendarBox);

    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("calendar-divider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_dayTitle = new ElidedLine(this);
    m_dayTitle->setObjectName(QStringLiteral("calendar-day-title"));
    m_dayTitle->setContentsMargins(12, 8, 12, 4);
    column->addWidget(m_dayTitle);

    auto *dayArea = new QWidget(this);
    m_dayStack = new QStackedLayout(dayArea);
    // The first widget added to a stacked layout becomes the current one, so this blank page shows
    // until a render picks another.
    m_loading = new QWidget(dayArea);
    m_dayStack->addWidget(m_loading);
    auto *scroll = new DayListArea(this, dayArea);
    scroll->setObjectName(QStringLiteral("calendar-day-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget(scroll);
    rows->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_dayRows = new QVBoxLayout(rows);
    m_dayRows->setContentsMargins(4, 0, 4, 0);
    m_dayRows->setSpacing(0);
    // This stretch stays the last item and holds the rows at the top. renderDayList() counts on it
    // when it clears the layout.
    m_dayRows->addStretch(1);
    scroll->setWidget(rows);
    // The rows lie on the pane's colour, with the keyboard ring beneath them: setWidget
    // gives them a background of their own.
    rows->setAutoFillBackground(false);
    m_dayList = scroll;
    m_dayStack->addWidget(m_dayList);
    column->addWidget(dayArea, 1);

    // Opening an entry elsewhere changes which row is selected but not the month, so the day list
    // alone is drawn again.
    connect(&m_layout, &HomeLayout::changed, this, [this] { renderDayList(m_controller.state()); });
    // The rings show while the user works with the keyboard.
    connect(&ensureKeyboardModeObservers(), &KeyboardMode::changed, this, [this] {
        update();
        updateDayListRing();
    });
    QPointer<CalendarPane> self(this);
    // The state handed over is left unused: the controller is asked for its present one, so a late
    // delivery still draws what is current.
    m_states = m_controller.listen([self](const CalendarState &) {
        if (self)
            self->render(self->m_controller.state());
    });
    // Comes last because it ends in render(), which uses the calendar, grid, title and day stack
    // made above.
    retext();
}

CalendarPane::~CalendarPane() {
    // Ends the subscription before the child widgets that render() works on are destroyed.
    m_states.cancel();
}

QWidget *CalendarPane::focusArea() const {
    return m_grid;
}

QWidget *CalendarPane::currentDayContent() const {
    return m_dayStack->currentWidget();
}

void CalendarPane::retext() {
    const auto app = appLocalizationsOf(this);
    if (m_emptyDay) {
        m_dayStack->removeWidget(m_emptyDay);
        // deleteLater() keeps the old page alive until control is back in the event loop, in case
        // this call came from within one of its own handlers.
        m_emptyDay->deleteLater();
        m_emptyDay = nullptr;
    }
    if (app) {
        auto *write = new DtButton(DtButtonKind::secondary, app->writeOnThisDay());
        write->setObjectName(QStringLiteral("calendar-write-on-day"));
        // The day is read when the button is pressed, not when it is built, so one button serves
        // whichever day is selected.
        write->setOnPressed([this] {
            if (const HomeActions *actions = readHomeActions(this); actions && actions->newEntry)
                actions->newEntry(m_controller.state().selectedDay);
        });
        auto *wrap = new QWidget();
        auto *v = new QVBoxLayout(wrap);
        v->setContentsMargins(0, 16, 0, 0);
        auto *empty =
            new DtEmptyState(app->nothingWrittenOnThis(), std::nullopt, std::nullopt, {write});
        empty->setObjectName(QStringLiteral("calendar-empty-day"));
        v->addWidget(empty, 0, Qt::AlignHCenter | Qt::AlignTop);
        v->addStretch(1);
        m_emptyDay = wrap;
        m_dayStack->addWidget(m_emptyDay);
    }
    // Forgetting the shown list makes renderDayList() rebuild its rows even for the same entries,
    // since their height and accessible names are fixed when they are made.
    m_shownEntries.reset();
    render(m_controller.state());
}

void CalendarPane::render(const CalendarState &s) {
    MonthCalendarInputs in;
    in.month = s.month;
    in.selectedDay = s.selectedDay;
    in.today = s.today;
    // Today is also the last day that can be selected.
    in.lastSelectableDay = s.today;
    in.weekStart = s.weekStart;
    const bool dark = themePaletteOf(this).isDark();
    for (const auto &[day, moods] : s.moodsByDay) {
        std::vector<MonthDayDot> dots;
        for (QnMood m : moods)
            dots.push_back(moodDot(m, dark));
        in.moodColours[day] = std::move(dots);
    }
    m_calendar->setInputs(std::move(in));
    const auto days = monthGridDays(s.month, s.weekStart);
    m_grid->setCellCount(static_cast<int>(days.size()));
    const auto at = std::find(days.begin(), days.end(), s.selectedDay);
    // The selected day may lie outside the month on show, and the grid then has no current cell.
    // If the days run on from 1 June, 10 June gets index 9.
    m_grid->setCurrentIndex(at == days.end() ? std::nullopt
                                             : std::optional<int>(int(at - days.begin())));

    const auto app = appLocalizationsOf(this);
    const ThemePalette palette = themePaletteOf(this);
    m_dayTitle->setFont(bodyStrongStyle(this).font);
    QPalette pal = m_dayTitle->palette();
    pal.setColor(QPalette::WindowText, palette.text);
    m_dayTitle->setPalette(pal);
    if (app) {
        const QString title = formatLongDate(s.selectedDay, s.today, app->localeName());
        static_cast<ElidedLine *>(m_dayTitle)->setFullText(title);
        // Carries the whole date, since the visible text may be cut.
        m_dayTitle->setAccessibleName(title);
    }
    renderDayList(s);
    update();
}

void CalendarPane::renderDayList(const CalendarState &s) {
    // While the two days differ the entries belong to another day. The blank page hides them, and
    // the old rows are left as they are.
    if (s.loadedDay != s.selectedDay) {
        m_dayStack->setCurrentWidget(m_loading);
        return;
    }
    if (s.dayEntries->empty()) {
        if (m_emptyDay)
            m_dayStack->setCurrentWidget(m_emptyDay);
        return;
    }
    // This compares the pointers, not the entries: a new list object rebuilds the rows even if its
    // contents are equal. Holding the shared pointer also keeps the old list alive, so a new one
    // cannot turn up at the same address and pass for it.
    if (m_shownEntries != s.dayEntries) {
        m_shownEntries = s.dayEntries;
        // Stops at one item to leave the stretch. takeAt() hands over the layout item but does not
        // delete its widget, so both are deleted, the widget first because it is reached through
        // the item.
        while (m_dayRows->count() > 1) {
            QLayoutItem *item = m_dayRows->takeAt(0);
            delete item->widget();
            delete item;
        }
        const int height = static_cast<int>(dayListMetrics(this, 1.0).entryRowHeight);
        int i = 0;
        for (const EntryWithDetails &e : *s.dayEntries) {
            const std::int64_t id = e.entry.id;
            // The list is passed as parent so that the constructor can look up localisations from
            // it; insertWidget() then moves the row under the widget that holds the layout.
            auto *row =
                new EntryRowWidget(e, height, [this, id] { m_layout.openEntry(id); }, m_dayList);
            // Inserting at a rising index keeps the entries' order and the stretch behind them:
            // three entries take places 0 to 2 and the stretch is at 3.
            m_dayRows->insertWidget(i++, row);
        }
    }
    // The stretch has no widget, and the cast of null gives null, so the loop passes over it. With
    // no entry open, no id matches and every row is deselected.
    for (int i = 0; i < m_dayRows->count(); ++i)
        if (auto *row = qobject_cast<EntryRowWidget *>(m_dayRows->itemAt(i)->widget()))
            row->setSelected(m_layout.openEntryId() == row->entry().entry.id);
    m_dayStack->setCurrentWidget(m_dayList);
    // Must follow the loop above, since the ring goes by which row is selected.
    updateDayListRing();
}

void CalendarPane::updateDayListRing() {
    // Both focus and keyboard mode are needed. With both, the ring is on the open row if this day
    // has it, otherwise round the list; without either one, there is no ring at all.
    const bool keyboard = m_dayList->hasFocus() && ensureKeyboardModeObservers().value();
    bool onRow = false;
    for (int i = 0; i < m_dayRows->count(); ++i)
        if (auto *row = qobject_cast<EntryRowWidget *>(m_dayRows->itemAt(i)->widget())) {
            row->setFocusRing(keyboard && row->isSelected());
            onRow = onRow || (keyboard && row->isSelected());
        }
    auto *area = static_cast<DayListArea *>(m_dayList);
    // The viewport is repainted only when the ring round the list appears or goes.
    if (area->ringRoundList != (keyboard && !onRow)) {
        area->ringRoundList = keyboard && !onRow;
        area->viewport()->update();
    }
    // The open row comes into sight as the keys move to it.
    if (onRow)
        for (int i = 0; i < m_dayRows->count(); ++i)
            if (auto *row = qobject_cast<EntryRowWidget *>(m_dayRows->itemAt(i)->widget());
                row && row->isSelected())
                area->ensureWidgetVisible(row, 0, 0);
}

// Returns true when the key was used; false lets the list pass it on.
bool CalendarPane::handleDayListKey(const QKeyEvent *event) {
    if (event->type() != QEvent::KeyPress ||
        (event->modifiers() & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const CalendarState &s = m_controller.state();
    if (s.loadedDay != s.selectedDay || s.dayEntries->empty())
        return false;
    const auto &entries = *s.dayEntries;
    const int last = static_cast<int>(entries.size()) - 1;
    const auto open = m_layout.openEntryId();
    // The place of the open entry in this day, or -1 if none is open or it belongs to another day.
    int d = -1;
    for (int i = 0; open && i <= last; ++i)
        if (entries[std::size_t(i)].entry.id == *open)
            d = i;
    switch (event->key()) {
    case Qt::Key_Down:
        // With nothing open, Down and Up both start at the first row. Otherwise they stop at the
        // ends: of three entries with the last open, Down gives min(3, 2), which is 2 again.
        d = d < 0 ? 0 : std::min(d + 1, last);
        break;
    case Qt::Key_Up:
        d = d < 0 ? 0 : std::max(d - 1, 0);
        break;
    case Qt::Key_Home:
        d = 0;
        break;
    case Qt::Key_End:
        d = last;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter without an open row has nothing to edit, so the key is left for others.
        if (d < 0)
            return false;
        if (const HomeActions *actions = readHomeActions(this); actions && actions->focusEditor)
            actions->focusEditor();
        return true;
    default:
        return false;
    }
    const std::int64_t id = entries[std::size_t(d)].entry.id;
    // An empty optional differs from every id, so the first key press opens a row, while a press
    // at either end does not open the same entry again.
    if (id != open)
        m_layout.openEntry(id);
    return true;
}

void CalendarPane::daySelected(const QDate &day, std::optional<qint64> elapsedUs) {
    // Counted in microseconds, the unit of kDoubleTapUs.
    const qint64 t = elapsedUs.value_or(m_tapWatch.nsecsElapsed() / 1000);
    // Both clicks must fall on one day, less than 300,000 apart: clicks at 1,000,000 and 1,250,000
    // make a pair, while a second one at 1,300,000 is a new first click.
    if (m_lastTapTime && m_lastTapDay == day && t - *m_lastTapTime < kDoubleTapUs) {
        // The pair is used up, so a third quick click starts a new count instead of asking for
        // another entry.
        m_lastTapTime.reset();
        // A double click writes on that day.
        if (const HomeActions *actions = readHomeActions(this); actions && actions->newEntry)
            actions->newEntry(day);
    } else {
        m_lastTapTime = t;
        m_lastTapDay = day;
    }
    // The day is selected in both cases, so the first click of a pair already shows it.
    m_controller.add(CalendarDaySelected{QDateTime(day, QTime(0, 0))});
}

bool CalendarPane::handlePaneKey(const QKeyEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    if (event->modifiers() & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // Page Up goes one month back and Page Down one month on.
        m_controller.add(CalendarMonthStepped{event->key() == Qt::Key_PageUp ? -1 : 1});
        return true;
    }
    return false;
}

bool CalendarPane::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier))
            return false; // leave it to the shortcuts, not to the grid
        // True stops the event here, so the grid does not act on the page keys as well.
        if (handlePaneKey(key))
            return true;
    }
    // The grid's ring is painted by the pane, partly outside the grid's own box, so the pane has
    // to repaint when the grid's focus changes.
    if (watched == m_grid &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // Lets the arrow keys carry on from a click in the month. The press is not consumed, so the
    // calendar still handles it.
    if (watched == m_calendar && event->type() == QEvent::MouseButtonPress)
        m_grid->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}

bool CalendarPane::event(QEvent *event) {
    // Texts and theme are looked up from where the pane sits in the widget tree, so a new parent
    // can change them just as a changed scope can.
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange)
        retext();
    return QWidget::event(event);
}

void CalendarPane::paintEvent(QPaintEvent *) {
    const ThemePalette palette = themePaletteOf(this);
    QPainter p(this);
    // The divider only reserves a strip one pixel high; its colour is painted here at its place.
    // It is found by the object name given in the constructor, so the two names must agree.
    if (QWidget *divider = findChild<QWidget *>(QStringLiteral("calendar-divider")))
        p.fillRect(QRect(0, divider->y(), width(), 1),
                   palette.highContrast ? palette.highContrastBorder() : palette.separator());
    if (m_grid->hasFocus() && ensureKeyboardModeObservers().value())
        paintFocusRing(p, gridRingRect(), focusRing(this, tokens::kControlRadius));
}

QRectF CalendarPane::gridRingRect() const {
    // The grid lies inside a padded box, so its own position is relative to that box and has to be
    // mapped to the pane. In a pane 300 wide that it fills, the grid starts at (8, 4) and is 284
    // wide; the ring's box then starts at (6, 2) and is 288 wide, within the padding.
    const QRect r(m_grid->mapTo(this, QPoint(0, 0)), m_grid->size());
    return QRectF(r).adjusted(-2, -2, 2, 2);
}

} // namespace qn
