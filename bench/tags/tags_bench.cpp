// The tag lists with many tags, timed on the UI thread.
//   qn_bench_tags chooser N [K] the tag chooser: opening it, then each key of a query typed
//                              and erased, K keys at most (the popover painted after each)
//   qn_bench_tags sidebar N    the sidebar: the tags arriving until painted (what the start
//                              of the program spends on its tags), a scroll step, and the
//                              list arriving again (a journal change)
//   qn_bench_tags menu N       the timeline's tag chip: its options given, the menu opened,
//                              and arrow keys in it
//   qn_bench_tags shots DIR N  pictures of the three lists with N tags, for comparing looks
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/editor/editor_tag_field.h"
#include "app/home/sidebar_tags_controller.h"
#include "app/home/sidebar_view.h"
#include "app/l10n/localization_delegates.h"
#include "app/store/text_fold.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_popover.h"
#include "desktop_qn/dt_select.h"
#include "desktop_qn/dt_sidebar.h"
#include "desktop_qn/dt_text_field.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

// Tag names as people write them: words, some accented, some with a number or a second word.
std::vector<Tag> makeTags(int count) {
    const QStringList words =
        QStringLiteral("garden travel family work reading health music friends ideas dreams "
                       "café cats summer winter Berlin Lisboa project running cooking film "
                       "school market beach mountain city night morning birthday Kaffee 散歩")
            .split(QLatin1Char(' '));
    std::vector<Tag> tags;
    tags.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // The first 30 tags are the plain words. Later ones get a number, and every third a second
        // word as well: i = 30 gives "garden reading 1", i = 31 gives "travel 1". No two names are
        // equal, since the first word and the number together differ for each i.
        QString name = words[i % words.size()];
        if (i >= words.size())
            name += (i % 3 == 0 ? QStringLiteral(" ") + words[(i / 7) % words.size()] : QString()) +
                    QLatin1Char(' ') + QString::number(i / words.size());
        // Ids start at 1, which leaves 0 free for the "Any tag" option of the menu. The uid is the
        // id as 32 hex digits, so id 31 ends in "1f".
        tags.push_back(Tag{i + 1, QStringLiteral("%1").arg(i + 1, 32, 16, QLatin1Char('0')), name,
                           QDateTime::fromSecsSinceEpoch(1700000000)});
    }
    // In the journal's order, each name folded once.
    struct Keyed {
        // The sort keys are worked out once per tag instead of in every comparison, and sorting
        // moves these small records with an index rather than whole tags.
        QString folded, lower;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    for (std::size_t i = 0; i < tags.size(); ++i)
        keyed.push_back({foldText(tags[i].name), tags[i].name.toLower(), i});
    // Folded text decides first, then lower case, then the name as written. As the names are all
    // different, the order is the same on every run.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        if (const int c = QString::compare(a.folded, b.folded); c != 0)
            return c < 0;
        if (const int c = QString::compare(a.lower, b.lower); c != 0)
            return c < 0;
        return QString::compare(tags[a.index].name, tags[b.index].name) < 0;
    });
    // From here on a position says nothing about an id: tags[3].id need not be 4.
    std::vector<Tag> sorted;
    for (const Keyed &k : keyed)
        sorted.push_back(tags[k.index]);
    return sorted;
}

double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Everything the event loop has for now: layout requests, deferred deletes, paints.
void drain() {
    // One pass can post events for the next, as when a layout leads to a paint, so a single call
    // might leave some work behind.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Prints one line of figures, sorting its own copy of the samples. An empty list prints nothing,
// which happens to the later opens when only one round is run. The p50 is the upper middle value:
// of four samples it is the third.
void report(const char *what, std::vector<double> ms) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("  %s: n=%zu mean=%.2f ms p50=%.2f max=%.2f\n", what, ms.size(),
                sum / double(ms.size()), ms[ms.size() / 2], ms.back());
}

// Counts descendants at every depth, hidden ones too, but not the root itself.
std::size_t widgetCount(const QWidget *root) {
    return std::size_t(root->findChildren<QWidget *>().size());
}

// The shown top-level window that each mode puts its widgets in. It needs a living QApplication.
// If the window isn't exposed in time, a message goes to standard error and the run goes on.
struct Window {
    QnScope root;
    explicit Window(QSize size) {
        installLocalization(&root, LocaleId{"en", {}});
        root.resize(size);
        root.show();
        if (!QTest::qWaitForWindowExposed(&root))
            std::fprintf(stderr, "bench: the window did not show\n");
        drain();
    }
};

// --- the tag chooser ------------------------------------------------------------------

QWidget *openChooser(QWidget *root, const std::vector<Tag> &tags, QSet<std::int64_t> selected) {
    // The builder below sets this through a reference and the function returns it, so the popover
    // has to call the builder before openDtPopover returns. As a QPointer it turns null if the
    // content is deleted meanwhile.
    QPointer<QWidget> content;
    openDtPopover(root, QRect(root->mapToGlobal(QPoint(40, 40)), QSize(120, 28)),
                  [&](QWidget *context) -> QWidget * {
                      content = new EditorTagField(
                          selected, [](QSet<std::int64_t>) {},
                          [tags]() -> QCoro::Task<std::vector<Tag>> {
                              // The tags are handed to an inner coroutine as a parameter, because
                              // parameters live in the coroutine's own frame. Captures live in the
                              // lambda object, which may be gone when the coroutine resumes.
                              return [](auto tags) -> QCoro::Task<std::vector<Tag>> {
                                  std::vector<Tag> copy = tags;
                                  co_return copy;
                              }(tags);
                          },
                          [](QString) -> QCoro::Task<SaveTagResult> { co_return SaveTagResult{}; },
                          context);
                      return content;
                  },
                  {.semanticLabel = QStringLiteral("Tags…"), .width = 300, .maxHeight = 480});
    return content;
}

// Times opening the popover and then each key, over several rounds in one window. Every timer
// stops only after drain() and a synchronous repaint, so filtering, layout and painting are all
// included.
int chooser(int argc, char **argv, int count, int keyCount) {
    QApplication app(argc, argv);
    const std::vector<Tag> tags = makeTags(count);
    Window w(QSize(900, 800));
    std::printf("tag chooser, %d tags\n", count);
    std::vector<double> opens;
    std::vector<double> keys;
    std::size_t widgets = 0;
    // A first chooser loads the fonts and icons, once a process.
    closeDtPopover(openChooser(&w.root, makeTags(10), {}), QVariant());
    drain();
    // Lets the closed popover finish its work here, outside the first timed opening.
    QTest::qWait(300);
    // The variable only has to be set; its value is not looked at.
    const int rounds = std::getenv("QN_BENCH_ONCE") ? 1 : 3;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        // Opens with the fourth tag selected, so count must be at least 4.
        auto *field = qobject_cast<EditorTagField *>(openChooser(&w.root, tags, {tags[3].id}));
        drain();
        w.root.repaint();
        opens.push_back(msSince(t));
        // Taken while the popover is open; the last round's count is the one printed.
        widgets = widgetCount(&w.root);
        QLineEdit *edit = field->queryField()->lineEdit();
        const QString typed = QStringLiteral("garden");
        // "garden" has six letters, so at most 12 keys are sent: six typed, then six backspaces. A
        // keyCount of 8 types the word and erases two letters.
        for (int i = 0; i < std::min(keyCount, int(typed.size()) * 2); ++i) {
            QElapsedTimer k;
            k.start();
            if (i < typed.size())
                QTest::keyClick(edit, typed[i].toLatin1());
            else
                QTest::keyClick(edit, Qt::Key_Backspace);
            drain();
            w.root.repaint();
            keys.push_back(msSince(k));
        }
        closeDtPopover(field, QVariant());
        drain();
        QTest::qWait(300);
    }
    report("open (built, laid out, painted)", opens);
    report("keystroke (filtered, painted)", keys);
    std::printf("  widgets in the window while open: %zu\n", widgets);
    return 0;
}

// --- the sidebar ----------------------------------------------------------------------

struct TagSource {
    // Read anew at each listTags call, so a tag pushed here shows up at the next reload.
    TagList list;
    SidebarTagsParts services() {
        // The services hold a pointer to this object, so it must outlive the controller that uses
        // them. The journal callback is dropped, so no change notice comes from here; the bench
        // adds the refresh event itself.
        SidebarTagsParts s;
        s.watchJournal = [](std::function<void()>) { return Subscription(); };
        s.listTags = [this]() -> QCoro::Task<TagList> {
            // The pointer goes in as a parameter for the same reason as the chooser's tags: it
            // must be in the coroutine's frame, not in a lambda's capture.
            return [](auto *self) -> QCoro::Task<TagList> {
                TagList copy = self->list;
                co_return copy;
            }(this);
        };
        s.saveTag = [](SaveTagRequest) -> QCoro::Task<SaveTagResult> { co_return {}; };
        s.deleteTag = [](std::int64_t) -> QCoro::Task<bool> { co_return false; };
        return s;
    }
};

TagList tagList(int count) {
    TagList list;
    list.tags = makeTags(count);
    // Counts run from 0 to 39, so some tags have no entries: id 39 gets 39, id 40 gets 0 and id 41
    // gets 1.
    for (const Tag &tag : list.tags)
        list.counts[tag.id] = tag.id % 40;
    return list;
}

int sidebar(int argc, char **argv, int count) {
    QApplication app(argc, argv);
    TagSource source{tagList(count)};
    Window w(QSize(260, 900));
    std::printf("sidebar, %d tags\n", count);
    SidebarTagsController controller(source.services());
    auto *view = new SidebarView(controller, {}, &w.root);
    view->setGeometry(w.root.rect());
    view->show();
    // Settles the still empty sidebar first, so that the first timer covers only the tags'
    // arrival.
    drain();
    QElapsedTimer t;
    t.start();
    controller.add(SidebarTagsStarted{});
    test::waitUntil([&] { return controller.state().loaded; }, 600000);
    drain();
    w.root.repaint();
    report("tags arrive → painted", {msSince(t)});
    std::printf("  widgets in the sidebar: %zu\n", widgetCount(view));
    QScrollBar *bar = view->findChild<DtSidebar *>()->scrollArea()->verticalScrollBar();
    std::vector<double> steps;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer s;
        s.start();
        // The scroll bar stops at its maximum, so with a short list the later steps measure a
        // repaint without movement.
        bar->setValue(bar->value() + 32);
        drain();
        w.root.repaint();
        steps.push_back(msSince(s));
    }
    report("scroll by one row (painted)", steps);
    // A journal change reloads the list: one tag more.
    source.list.tags.push_back(Tag{count + 1, QStringLiteral("f").repeated(32),
                                   QStringLiteral("zz new"), QDateTime::fromSecsSinceEpoch(0)});
    QElapsedTimer r;
    r.start();
    controller.add(SidebarTagsRefreshed{});
    // Waits for the new size, since the loaded flag was already true after the first load.
    test::waitUntil([&] { return controller.state().tags->size() == std::size_t(count + 1); },
                    600000);
    drain();
    w.root.repaint();
    report("list again with one tag more → painted", {msSince(r)});
    // The view refers to the controller but is a child of the window, which was declared earlier
    // and so is destroyed later. Without this the view would outlive its controller.
    delete view;
    return 0;
}

// --- the timeline's tag chip ----------------------------------------------------------

int menu(int argc, char **argv, int count) {
    QApplication app(argc, argv);
    const std::vector<Tag> tags = makeTags(count);
    Window w(QSize(900, 800));
    std::printf("tag chip menu, %d tags\n", count);
    {
        // A first menu loads the fonts and icons, once a process, as the window's lists
        // have by the time anyone opens the menu: the tags' words, with the fallback
        // fonts their letters need.
        auto *small = new DtSelect<int>(&w.root);
        std::vector<DtSelectOption<int>> few;
        // Takes 60 names spread evenly over the sorted list: of 20,000 tags, positions 0, 333, 666
        // and so on up to 19,666. With fewer than 60 tags some names repeat.
        for (int i = 0; i < 60; ++i)
            few.push_back({i, tags[std::size_t(i) * tags.size() / 60].name, QnIcons::tags});
        small->setOptions(std::move(few));
        small->setOnChanged([](const int &) {});
        small->show();
        small->toggleSelectMenu();
        drain();
        small->toggleSelectMenu();
        delete small;
        QTest::qWait(300);
    }
    auto *chip = new DtSelect<std::int64_t>(&w.root);
    chip->move(40, 40);
    chip->show();
    QElapsedTimer o;
    // Started before the options are built, so the figure includes making the vector as well as
    // handing it to the chip.
    o.start();
    std::vector<DtSelectOption<std::int64_t>> options{{0, QStringLiteral("Any tag")}};
    for (const Tag &t : tags)
        options.push_back({t.id, t.name, QnIcons::tags});
    chip->setOptions(std::move(options));
    chip->setValue(0);
    chip->setOnChanged([](const std::int64_t &) {});
    chip->adjustSize();
    drain();
    report("options given (the timeline's tags changed)", {msSince(o)});
    std::vector<double> opens;
    std::vector<double> firstOpen;
    std::vector<double> built;
    std::vector<double> keys;
    std::size_t widgets = 0;
    const int rounds = std::getenv("QN_BENCH_ONCE") ? 1 : 3;
    for (int round = 0; round < rounds; ++round) {
        // Two readings come from one timer: the first covers the toggle call alone, the second
        // also the layout and painting after it. The first round's full time is kept apart from
        // the later ones.
        QElapsedTimer t;
        t.start();
        chip->toggleSelectMenu();
        built.push_back(msSince(t));
        drain();
        w.root.repaint();
        (round == 0 ? firstOpen : opens).push_back(msSince(t));
        widgets = widgetCount(&w.root);
        // Sends 39 Down keys and then End, so the last sample is the jump to the end of the list.
        // The focus widget is looked up before each key, as the one before may have moved it; with
        // no focus the round's keys stop.
        for (int i = 0; i < 40; ++i) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                break;
            QElapsedTimer k;
            k.start();
            QTest::keyClick(focus, i == 39 ? Qt::Key_End : Qt::Key_Down);
            drain();
            w.root.repaint();
            keys.push_back(msSince(k));
        }
        // A key may already have closed the menu, and toggling it then would open it again.
        if (chip->isMenuOpen())
            chip->toggleSelectMenu();
        drain();
        QTest::qWait(300);
    }
    report("first open (built, laid out, painted)", firstOpen);
    report("later opens (built, laid out, painted)", opens);
    report("of which built", built);
    report("arrow key in the menu (painted)", keys);
    std::printf("  widgets in the window while open: %zu\n", widgets);
    return 0;
}

// --- pictures -------------------------------------------------------------------------

void save(QWidget *w, const QString &path) {
    // Pending layout is finished before the grab, so the picture shows the settled state.
    drain();
    w->repaint();
    w->grab().save(path);
    std::printf("wrote %s\n", qPrintable(path));
}

// Writes the pictures of all three lists, each in a window of its own. The selections use tags[1]
// and tags[2], so count must be at least 3.
int shots(int argc, char **argv, const QString &dir, int count) {
    QApplication app(argc, argv);
    // The pictures are saved by plain path, so the directory has to exist first.
    QDir().mkpath(dir);
    const std::vector<Tag> tags = makeTags(count);
    {
        Window w(QSize(420, 620));
        auto *field = qobject_cast<EditorTagField *>(openChooser(&w.root, tags, {tags[1].id}));
        QTest::qWait(400);
        save(&w.root, dir + QStringLiteral("/chooser.png"));
        QTest::keyClicks(field->queryField()->lineEdit(), QStringLiteral("ca"));
        QTest::qWait(100);
        save(&w.root, dir + QStringLiteral("/chooser-ca.png"));
        // Replaces the "ca" typed above, where more key clicks would have added to it.
        field->queryField()->lineEdit()->setText(QStringLiteral("Berlin 1"));
        QTest::qWait(100);
        save(&w.root, dir + QStringLiteral("/chooser-create.png"));
        // The keyboard: Tab into the rows, down two, the second one toggled.
        QTest::keyClick(field->queryField()->lineEdit(), Qt::Key_Tab);
        // The focus is asked for again before each key, because the key before it may have moved
        // it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::qWait(300);
        save(&w.root, dir + QStringLiteral("/chooser-keys.png"));
    }
    {
        TagSource source{tagList(count)};
        Window w(QSize(260, 620));
        SidebarTagsController controller(source.services());
        auto *view = new SidebarView(controller, {}, &w.root);
        view->setGeometry(w.root.rect());
        view->show();
        // The selected tag is given by id before the list has loaded.
        view->setInputs(HomeSection::timeline, source.list.tags[2].id);
        controller.add(SidebarTagsStarted{});
        test::waitUntil([&] { return controller.state().loaded; }, 600000);
        QTest::qWait(300);
        save(&w.root, dir + QStringLiteral("/sidebar.png"));
        QScrollBar *bar = view->findChild<DtSidebar *>()->scrollArea()->verticalScrollBar();
        // Set only after loading and the wait, when the maximum reflects the full list.
        bar->setValue(bar->maximum());
        QTest::qWait(100);
        save(&w.root, dir + QStringLiteral("/sidebar-end.png"));
        // As in the timed sidebar, the view must go before the controller it refers to.
        delete view;
    }
    {
        Window w(QSize(420, 620));
        auto *chip = new DtSelect<std::int64_t>(&w.root);
        chip->move(20, 20);
        std::vector<DtSelectOption<std::int64_t>> options{{0, QStringLiteral("Any tag")}};
        for (const Tag &t : tags)
            options.push_back({t.id, t.name, QnIcons::tags});
        chip->setOptions(std::move(options));
        // Preselects the second tag, so the menu opens with a real tag chosen rather than "Any
        // tag".
        chip->setValue(tags[1].id);
        chip->setOnChanged([](const std::int64_t &) {});
        chip->adjustSize();
        chip->show();
        chip->toggleSelectMenu();
        QTest::qWait(500);
        save(&w.root, dir + QStringLiteral("/menu.png"));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::qWait(300);
        save(&w.root, dir + QStringLiteral("/menu-down.png"));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    // Handled before the count is read, since argument 2 is a directory in this mode and the count
    // comes third. With too few arguments it falls through to the usage text and exit code 2.
    if (std::strcmp(mode, "shots") == 0 && argc > 3)
        return shots(argc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    // Without a number the lists get 20,000 tags. atoi turns text that isn't a number into 0.
    const int count = argc > 2 ? std::atoi(argv[2]) : 20000;
    if (std::strcmp(mode, "chooser") == 0)
        return chooser(argc, argv, count, argc > 3 ? std::atoi(argv[3]) : 12);
    if (std::strcmp(mode, "sidebar") == 0)
        return sidebar(argc, argv, count);
    if (std::strcmp(mode, "menu") == 0)
        return menu(argc, argv, count);
    std::fprintf(stderr, "usage: qn_bench_tags chooser|sidebar|menu N | shots DIR N\n");
    return 2;
}
