#include "tests/editor/editor_fixture.h"
#include "tests/support/statement_log.h"
#include "tests/support/wait.h"

namespace qn::test {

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
    EXPECT_LE(statements.size(), 7) << statements.join(QLatin1Char('\n')).toStdString();
}

} // namespace qn::test
