#include <sqlite3.h>

#include "tests/editor/editor_fixture.h"
#include "tests/support/wait.h"

namespace qn::test {
namespace {

// Every statement the connection runs while on, counted on the worker; triggers'
// inner statements are part of the statement that fired them.
class StatementLog {
public:
    explicit StatementLog(JournalDatabase &db)
        : m_db(db) {
        test::waitFor(m_db.run([this](db::Connection &c) {
            sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &StatementLog::seen, this);
            return 0;
        }));
    }
    ~StatementLog() { stop(); }
    QStringList stop() {
        if (m_on) {
            test::waitFor(m_db.run([](db::Connection &c) {
                sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
                return 0;
            }));
            m_on = false;
        }
        return m_statements;
    }

private:
    static int seen(unsigned, void *self, void *stmt, void *text) {
        const QString sql = QString::fromUtf8(static_cast<const char *>(text));
        if (!sql.startsWith(QLatin1String("--")))
            static_cast<StatementLog *>(self)->m_statements
                << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(stmt)));
        return 0;
    }
    JournalDatabase &m_db;
    QStringList m_statements;
    bool m_on = true;
};

} // namespace

// One autosave of one typed character, in an entry with tags and photos, from the timer
// to the editor at rest again (the watch's re-read of its own write included), reads
// each row it needs once.
TEST_F(EditorFixture, OneTypedCharacterSavesInAFewStatements) {
    const std::int64_t id = newEntry(QStringLiteral("Morning"));
    const Tag a = test::waitFor(tags.insertTag(QStringLiteral("a"), now));
    const Tag b = test::waitFor(tags.insertTag(QStringLiteral("b"), now));
    test::waitFor(runner.runInTransaction([id, a, b, t = now](JournalTx &tx) {
        JournalDao::replaceEntryTags(tx, id, {a.id, b.id});
        for (int i = 0; i < 2; ++i) {
            const QString uid = QStringLiteral("00112233445566778899aabbccddeef%1").arg(i);
            JournalDao::insertPhoto(tx, id,
                                    StoredPhotoFile{uid, uid + QStringLiteral(".jpg"), 4, 3}, t, i);
        }
    }));
    openEntry(id);
    ASSERT_EQ(st().status, EntryEditorStatus::ready);
    ASSERT_EQ(st().photos.size(), 2u);

    StatementLog log(db);
    type(QStringLiteral("Morning"), QStringLiteral("content of Morningx"));
    timers.advance(EntryEditorController::kAutosaveMs);
    settle();
    const QStringList statements = log.stop();

    EXPECT_EQ(row(id)->content, QStringLiteral("content of Morningx"));
    EXPECT_EQ(st().save, EditorSaveStatus::saved);
    EXPECT_FALSE(st().notice);
    EXPECT_LE(statements.size(), 12) << statements.join(QLatin1Char('\n')).toStdString();
}

} // namespace qn::test
