/*
 * Follows one new entry through editorReport, from a closed editor through typing to the stored
 * row, using the fixture's editor and its hand-driven timers. Each report is a snapshot, so it is
 * taken again after every step.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/harness/dev_harness.h"
#include "tests/editor/editor_fixture.h"

namespace qn::test {
namespace {

TEST_F(EditorFixture, EditorReportFollowsANewEntryUntilItIsStored) {
    const QJsonObject closed = editorReport(*editor, nullptr);
    EXPECT_EQ(closed.value("status"), "none");
    EXPECT_TRUE(closed.value("entryId").isNull());
    EXPECT_TRUE(closed.value("mood").isNull());
    EXPECT_EQ(closed.value("hasPrompt"), false);
    EXPECT_TRUE(closed.value("notice").isNull());
    EXPECT_TRUE(closed.value("workspaceSerial").isNull());

    openNew();
    type(QStringLiteral("Título"), QStringLiteral("😀 text"));
    const QJsonObject typing = editorReport(*editor, nullptr);
    EXPECT_EQ(typing.value("status"), "ready");
    EXPECT_EQ(typing.value("isNew"), true);
    EXPECT_EQ(typing.value("save"), "pending");
    EXPECT_EQ(typing.value("pending"), true);
    // "Título" has 6 units; the accent does not add one.
    EXPECT_EQ(typing.value("titleLength"), 6);
    EXPECT_EQ(typing.value("contentLength"), 7); // the emoji is two UTF-16 units
    EXPECT_TRUE(typing.value("savedAt").isNull());

    // Saving waits on a timer, so the report stays pending until the clock is moved on by hand.
    // settle then lets the started work finish before the next report.
    timers.advance(600);
    settle();
    const QJsonObject saved = editorReport(*editor, nullptr);
    EXPECT_EQ(saved.value("save"), "saved");
    EXPECT_EQ(saved.value("pending"), false);
    // Asserted first because the next line uses the id to look up the row.
    ASSERT_TRUE(saved.value("entryId").isDouble());
    EXPECT_TRUE(row(saved.value("entryId").toInteger()).has_value());
    EXPECT_FALSE(saved.value("savedAt").toString().isEmpty());
    EXPECT_EQ(saved.value("requestSerial"), static_cast<qint64>(serial));
    // The report's keys in their order (it holds no nested object).
    QStringList keys;
    const QString text = QString::fromUtf8(encodeOrderedJson(saved));
    // The pattern contains a parenthesis followed by a quote, which would end a plain raw string;
    // the re delimiter prevents that.
    auto matches = QRegularExpression(R"re("(\w+)":)re").globalMatch(text);
    while (matches.hasNext())
        keys << matches.next().captured(1);
    EXPECT_EQ(keys, (QStringList{"status", "entryId", "isNew", "save", "savedAt", "pending",
                                 "titleLength", "contentLength", "mood", "hasPrompt", "tags",
                                 "photos", "notice", "noticeDevice", "textRevision",
                                 "requestSerial", "workspaceSerial", "textScale"}));
}

} // namespace
} // namespace qn::test
