#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/desktop_app.h"
#include "app/editor/editor_page.h"
#include "app/editor/editor_screen.h"
#include "app/editor/editor_text_field.h"
#include "app/editor/photo_viewer_page.h"
#include "app/home/home_window.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/shell/window_controller.h"
#include "app/start_application.h"
#include "app/store/entry_repository.h"
#include "app/store/journal_database.h"
#include "app/store/tag_repository.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "engine/binary_messenger.h"
#include "tests/support/statement_log.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// A journal of a few weeks, the entry to type in with two tags, like the ones around it.
QCoro::Task<std::int64_t> fillJournal() {
    auto &r = ServiceRegistry::instance();
    auto tags = r.makeService<TagRepository>();
    auto entries = r.makeService<EntryRepository>();
    const QDateTime now = QDateTime::currentDateTime();
    QSet<std::int64_t> tagIds;
    for (const char *name : {"walks", "rain"})
        tagIds.insert((co_await tags->insertTag(QString::fromLatin1(name), now)).id);
    std::int64_t open = 0;
    for (int i = 0; i < 30; ++i) {
        EntryDraft draft;
        draft.entryAt = LocalDateTime(QDate::currentDate().addDays(-i), QTime(9, 0));
        draft.title = QStringLiteral("Entry %1").arg(i);
        draft.content = QStringLiteral("A paragraph of the day.");
        draft.tagIds = tagIds;
        const std::int64_t id = co_await entries->insertEntry(draft, now);
        if (i == 3)
            open = id;
    }
    co_return open;
}

// Until the worker has nothing queued and the window nothing left to do, several rounds
// in a row: a change's readers read on the worker and publish on the UI thread, and may
// read again.
void settle(JournalDatabase &db, const test::StatementLog &log) {
    int calm = 0;
    int seen = log.count();
    for (int round = 0; calm < 5; ++round) {
        ASSERT_LT(round, 400) << "the window never came to rest";
        test::waitFor(db.run([](db::Connection &) { return 0; }));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        calm = log.count() == seen ? calm + 1 : 0;
        seen = log.count();
    }
}

// One typed character in the whole program: the editor's autosave, the journal's write,
// and every reader the change reaches (the editor's watch, the timeline, the calendar,
// the sidebar) until the window is at rest again.
TEST(WholeProgramSave, OneTypedCharacterSavesInAFewStatements) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir prefs;
    PreferenceStore::useFileForProcess(prefs.filePath("prefs.ini"));
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QStringList logLines;
    setLogSink([&logLines](const QString &line) { logLines << line; });
    registerServices(ServiceRegistry::instance());

    BinaryMessenger messenger;
    WindowController window{[]() -> NativeWindow * { return nullptr; }, messenger};
    std::int64_t id = 0;
    DesktopAppRoot root(DesktopApp{StartupSeeds{}, DtWindowLayout{}, &window, nullptr},
                        [&id]() -> QCoro::Task<> {
                            return [](std::int64_t *into) -> QCoro::Task<> {
                                co_await prepareJournalSteps();
                                *into = co_await fillJournal();
                            }(&id);
                        });
    root.resize(1100, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
    auto *home = root.findChild<HomeWindow *>();
    ASSERT_NE(home, nullptr);
    JournalDatabase &db = ServiceRegistry::instance().locateService<JournalDatabase>();

    home->layout().setSection(HomeSection::timeline);
    home->layout().openEntry(id);
    EditorTextField *text = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        auto *editor = root.findChild<EditorScreen *>();
        text = editor ? editor->page()->textField() : nullptr;
        return text && text->isVisible() &&
               text->text() == QStringLiteral("A paragraph of the day.");
    }));
    {
        test::StatementLog opening(db);
        settle(db, opening);
    }
    text->setFocus();
    QTextCursor end = text->textCursor();
    end.movePosition(QTextCursor::End);
    text->setTextCursor(end);

    test::StatementLog log(db);
    QTest::keyClick(text, Qt::Key_X);
    // The autosave's own timer writes it.
    ASSERT_TRUE(
        test::waitUntil([&] { return log.contains(QStringLiteral("UPDATE entry_model")); }, 10000));
    settle(db, log);
    const QStringList statements = log.stop();

    auto entries = ServiceRegistry::instance().makeService<EntryRepository>();
    EXPECT_EQ(test::waitFor(entries->findEntryRowById(id))->content,
              QStringLiteral("A paragraph of the day.x"));
    RecordProperty("statementsPerAutosave", static_cast<int>(statements.size()));
    // The save's transaction (5) and the clock (1); then the rows alone, as no tag or photo
    // changed: the editor's watch (1), the timeline's splice (1), the calendar's day (1); the
    // calendar's month (1), and the checks that the footer's count and the timeline's day
    // index are current (2).
    EXPECT_LE(statements.size(), 12) << statements.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join(QLatin1Char('\n')).toStdString();
    setLogSink({});
}

} // namespace
} // namespace qn
