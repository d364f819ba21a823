// The keyboard's way through the home window as the application builds it: Tab
// visits every control once, pane by pane from the left and by lines inside a pane,
// each with a ring the user sees, and the arrows move inside the calendar and the lists.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/desktop_app.h"
#include "app/editor/editor_screen.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/photo_viewer_page.h"
#include "app/home/calendar_controller.h"
#include "app/home/calendar_pane.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/home/month_calendar.h"
#include "app/home/sidebar_tags_controller.h"
#include "app/home/timeline_list_view.h"
#include "app/platform/platform_services.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/shell/window_controller.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_focus_order.h"
#include "desktop_qn/dt_grid_navigation.h"
#include "desktop_qn/keyboard_mode.h"
#include "engine/binary_messenger.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

QString nameOf(const QWidget *w) {
    if (!w)
        return QStringLiteral("(none)");
    QString name = QString::fromLatin1(w->metaObject()->className());
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            return name + QLatin1Char('#') + p->objectName() +
                   (p == w ? QString() : QStringLiteral(" (inside)"));
    return name;
}

// Every process-wide thing the application root reads, once per process.
QTemporaryDir &processDir() {
    static QTemporaryDir dir;
    return dir;
}

class FocusWalk : public ::testing::Test {
protected:
    // The window with three entries written today, the middle one open.
    void SetUp() override {
        static int run = 0;
        const QString data = processDir().filePath(QStringLiteral("data-%1").arg(++run));
        PreferenceStore::useFileForProcess(processDir().filePath(QStringLiteral("prefs.ini")));
        ServiceRegistry &registry = ServiceRegistry::instance();
        registry.teardown();
        if (!registry.isRegistered<AppSupportFolder>())
            registerServices(registry);
        registry.withReassignment([&] {
            registry.registerLazySingleton<AppSupportFolder>(
                [data] { return std::make_unique<AppSupportFolder>(data); });
        });
        {
            std::unique_ptr<EntryEditorController> writer =
                registry.makeService<EntryEditorController>();
            for (int i = 0; i < 3; ++i) {
                writer->add(OpenEntryRequested{std::nullopt, true, std::nullopt, i + 1});
                ASSERT_TRUE(test::waitUntil([&] {
                    return writer->state().status == EntryEditorStatus::ready &&
                           writer->state().requestSerial == i + 1;
                }));
                writer->add(EditorTextChanged{QStringLiteral("Walk %1").arg(i),
                                              QStringLiteral("through the woods")});
                ASSERT_TRUE(test::waitFor(writer->flushEditor()));
                ASSERT_TRUE(writer->state().entryId);
                ids.push_back(*writer->state().entryId);
            }
            test::waitFor(writer->closeEditor());
        }
        root = std::make_unique<DesktopAppRoot>(
            DesktopApp{StartupSeeds{}, DtWindowLayout{}, &window, nullptr},
            []() -> QCoro::Task<> { co_return; });
        root->resize(1400, 900);
        root->show();
        QApplication::setActiveWindow(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        ASSERT_TRUE(test::waitUntil([&] { return root->status() == DesktopAppStatus::ready; }));
        home = root->findChild<HomeWindow *>();
        ASSERT_TRUE(home);
        screen = qobject_cast<HomeScreen *>(home->screen());
        ASSERT_TRUE(screen);
        home->layout().openEntry(ids[1]);
        ASSERT_TRUE(test::waitUntil([&] {
            const CalendarState &c = screen->calendar().state();
            return screen->editor().state().status == EntryEditorStatus::ready &&
                   screen->editor().state().entryId == ids[1] && c.loadedDay == c.selectedDay &&
                   c.dayEntries->size() == 3 && screen->sidebarTags().state().loaded;
        }));
    }
    // The editor closes after the window, over the journal: the journal waits for it.
    void TearDown() override {
        const std::weak_ptr<EntryEditorController> editor =
            screen ? screen->editorLife() : std::weak_ptr<EntryEditorController>();
        // The last entry the keys opened is loaded before the window goes.
        if (screen)
            EXPECT_TRUE(test::waitUntil([&] {
                const EntryEditorState &s = screen->editor().state();
                return s.requestSerial == home->layout().openRevision() &&
                       s.status != EntryEditorStatus::loading;
            }));
        root.reset();
        EXPECT_TRUE(test::waitUntil([&] { return editor.expired(); }));
        ServiceRegistry::instance().teardown();
    }

    void show(HomeSection section) {
        home->showSection(section);
        // Shown with its list of rows.
        ASSERT_TRUE(test::waitUntil([&] {
            return section == HomeSection::timeline
                       ? screen->timelineView() && screen->timelineView()->list()->isVisible()
                       : screen->calendarPane() && screen->calendarPane()->dayList()->isVisible();
        }));
    }

    // Tab (or Shift+Tab) from the window's own focus until the focus comes back to the
    // first stop; the stops in the order met.
    std::vector<QWidget *> walk(bool forward) {
        home->focusArea()->setFocus(Qt::OtherFocusReason);
        std::vector<QWidget *> stops;
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget *now = QApplication::focusWidget();
            if (!stops.empty() && now == stops.front())
                return stops;
            stops.push_back(now);
        }
        ADD_FAILURE() << "Tab never came back to its first stop";
        return stops;
    }

    // Tab until the widget of that name has the focus.
    QWidget *tabTo(const QString &name) {
        home->focusArea()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() && QApplication::focusWidget()->objectName() == name)
                return QApplication::focusWidget();
        }
        return nullptr;
    }

    int paneOf(const QWidget *w) const {
        const QWidget *panes[] = {home->sidebarPlace(), home->listPlace(), home->detailPlace()};
        for (int i = 0; i < 3; ++i)
            if (panes[i]->isAncestorOf(w))
                return i;
        return -1;
    }

    QRect placeOf(const QWidget *w) const {
        return QRect(w->mapTo(root.get(), QPoint(0, 0)), w->size());
    }

    // Pixels around the widget that change when the focus moves onto it from the window,
    // with the keyboard in use or after a click.
    int ringPixels(QWidget *stop, bool keyboard = true) {
        ensureKeyboardModeObservers().setValue(keyboard);
        home->focusArea()->setFocus(Qt::OtherFocusReason);
        const QImage before = root->grab().toImage();
        stop->setFocus(Qt::TabFocusReason);
        const QImage after = root->grab().toImage();
        const QRect area =
            placeOf(stop).adjusted(-5, -5, 5, 5).intersected(QRect(QPoint(0, 0), before.size()));
        int changed = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                changed += before.pixel(x, y) != after.pixel(x, y);
        return changed;
    }

    BinaryMessenger messenger;
    WindowController window{[]() -> NativeWindow * { return nullptr; }, messenger};
    std::unique_ptr<DesktopAppRoot> root;
    HomeWindow *home = nullptr;
    HomeScreen *screen = nullptr;
    std::vector<std::int64_t> ids; // in writing order: ids[2] is the newest
};

TEST_F(FocusWalk, TabVisitsEveryControlOnceInReadingOrderEachWithARing) {
    struct Case {
        HomeSection section;
        QStringList mustReach;
    };
    const Case cases[] = {
        {HomeSection::calendar,
         {"sidebar-calendar", "calendário", "calendar-day-list", "editor-date-time",
          "editor-prompt", "editor-title", "editor-content"}},
        {HomeSection::timeline,
         {"sidebar-timeline", "busca", "timeline-list", "editor-date-time", "editor-prompt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section == HomeSection::calendar ? "calendar" : "timeline");
        show(c.section);
        // Laid out: every control that takes Tab is on screen, none squeezed to nothing.
        EXPECT_TRUE(test::waitUntil([&] {
            for (QWidget *w :
                 dtTabStops({home->sidebarPlace(), home->listPlace(), home->detailPlace()}))
                if (w->visibleRegion().isEmpty())
                    return false;
            return true;
        }));
        const std::vector<QWidget *> stops = walk(true);
        ASSERT_FALSE(stops.empty());
        EXPECT_TRUE(ensureKeyboardModeObservers().value());

        QStringList names;
        for (QWidget *s : stops)
            names << s->objectName();
        for (const QString &name : c.mustReach)
            EXPECT_TRUE(names.contains(name)) << "Tab never reaches " << name.toStdString();

        int pane = 0;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            QWidget *s = stops[i];
            const std::string what = nameOf(s).toStdString();
            EXPECT_EQ(std::count(stops.begin(), stops.end(), s), 1) << what;
            EXPECT_TRUE(s->isVisible()) << what;
            // Pane by pane from the left: the sidebar, the list, the editor.
            const int here = paneOf(s);
            EXPECT_GE(here, pane) << what << " comes after a stop of a pane to its right";
            if (here > pane)
                pane = here;
            // Inside a pane by lines: on the line of the one before it and to its right,
            // or below it.
            if (i > 0 && paneOf(stops[i - 1]) == here) {
                const QRect a = placeOf(stops[i - 1]);
                const QRect b = placeOf(s);
                const bool sameLine = b.top() <= a.bottom() && b.bottom() >= a.top();
                EXPECT_TRUE(sameLine ? b.left() >= a.left() : b.top() > a.bottom())
                    << what << " at " << b.x() << "," << b.y() << " comes after "
                    << nameOf(stops[i - 1]).toStdString() << " at " << a.x() << "," << a.y();
            }
        }

        // Each stop shows where the keys act, and only while the keyboard is in use; a
        // text field has its caret either way.
        for (QWidget *s : stops) {
            EXPECT_GT(ringPixels(s), 8) << nameOf(s).toStdString() << " shows no focus";
            if (!s->inherits("QTextEdit") && !s->inherits("QPlainTextEdit") &&
                !s->inherits("QLineEdit"))
                EXPECT_EQ(ringPixels(s, false), 0)
                    << nameOf(s).toStdString() << " shows a ring after a click";
        }
        ensureKeyboardModeObservers().setValue(true);

        // Shift+Tab walks the same way back.
        std::vector<QWidget *> back = walk(false);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, stops);
    }
}

TEST_F(FocusWalk, ArrowsMoveByDayAndWeekInTheCalendarAndByRowInTheLists) {
    const QDate today = screen->calendar().state().today;
    struct Step {
        Qt::Key key;
        int dayOffset;    // the calendar's selected day, from the case's first day
        int openPosition; // in the lists, newest first: ids[2], ids[1], ids[0]
    };
    struct Case {
        HomeSection section;
        const char *stop;
        QDate first;
        std::vector<Step> steps;
    };
    // The grid's arrows stay inside the month shown, and no day after today is chosen: the
    // calendar's walk starts mid-month a month back, where a week either way stays in it
    // whatever today is.
    const QDate midMonth = QDate(today.year(), today.month(), 15).addMonths(-1);
    const Case cases[] = {
        {HomeSection::calendar,
         "calendário",
         midMonth,
         {{Qt::Key_Left, -1, 1},
          {Qt::Key_Up, -8, 1},
          {Qt::Key_Down, -1, 1},
          {Qt::Key_Right, 0, 1}}},
        {HomeSection::calendar,
         "calendar-day-list",
         today,
         {{Qt::Key_Down, 0, 2},
          {Qt::Key_Up, 0, 1},
          {Qt::Key_Up, 0, 0},
          {Qt::Key_End, 0, 2},
          {Qt::Key_Home, 0, 0}}},
        {HomeSection::timeline,
         "timeline-list",
         today,
         {{Qt::Key_Down, 0, 2},
          {Qt::Key_Up, 0, 1},
          {Qt::Key_Up, 0, 0},
          {Qt::Key_End, 0, 2},
          {Qt::Key_Home, 0, 0}}},
    };
    const std::int64_t newestFirst[] = {ids[2], ids[1], ids[0]};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stop);
        // Today's entries first, for the section to show its list of them.
        screen->calendar().add(CalendarDaySelected{QDateTime(today, QTime(0, 0))});
        show(c.section);
        home->layout().openEntry(ids[1]);
        screen->calendar().add(CalendarDaySelected{QDateTime(c.first, QTime(0, 0))});
        ASSERT_TRUE(test::waitUntil([&] {
            const CalendarState &s = screen->calendar().state();
            const bool listShown =
                c.first != today ||
                (c.section == HomeSection::calendar ? screen->calendarPane()->dayList()->isVisible()
                                                    : screen->timelineView()->list()->isVisible());
            return s.loadedDay == s.selectedDay && s.selectedDay == c.first && listShown;
        }));
        QWidget *stop = tabTo(QString::fromUtf8(c.stop));
        ASSERT_TRUE(stop) << "Tab never reaches " << c.stop;
        for (const Step &step : c.steps) {
            QTest::keyClick(QApplication::focusWidget(), step.key);
            EXPECT_TRUE(test::waitUntil([&] {
                const CalendarState &s = screen->calendar().state();
                const auto days = monthGridDays(s.month, s.weekStart);
                const auto shown = screen->calendarPane()
                                       ? screen->calendarPane()->gridNavigation()->currentIndex()
                                       : std::nullopt;
                // The calendar is drawn for the day before the next key comes.
                const bool drawn = c.section != HomeSection::calendar ||
                                   (shown && days[std::size_t(*shown)] == s.selectedDay);
                return s.selectedDay == c.first.addDays(step.dayOffset) && drawn &&
                       home->layout().openEntryId() == newestFirst[step.openPosition];
            })) << "after key "
                << QKeySequence(step.key).toString().toStdString() << " day "
                << screen->calendar().state().selectedDay.toString().toStdString() << " open "
                << home->layout().openEntryId().value_or(-1);
            EXPECT_EQ(QApplication::focusWidget(), stop) << "the keys stay where they act";
        }
    }
}

} // namespace
} // namespace qn
