/*
 * Drives a DtInlineEditable with mouse, keys and focus changes in an active window and records
 * what it reports through its two callbacks. The fixture keeps committed texts in one vector and
 * editing on/off changes in another, so a test can check both the values and how often they came.
 * A second line edit in the same window gives the focus somewhere else to go. Tests that want a
 * commit to have a side effect set onCommit, which runs inside the control's own commit callback.
 */
#include "desktop_qn/dt_inline_editable.h"
#include "desktop_qn/dt_interactive.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qn {
namespace {

// The window owns the control and the line edit as child widgets, so nothing is deleted here. A
// test may delete the control early; Qt then takes it out of its parent's children.
class InlineEditing : public ::testing::Test {
protected:
    void SetUp() override {
        auto *layout = new QVBoxLayout(&window);
        editable = new DtInlineEditable(QStringLiteral("travel"),
                                        {[this](const QString &t) {
                                             // The text is recorded before onCommit runs, so a
                                             // handler that hides or deletes the control does not
                                             // lose the entry.
                                             commits.push_back(t);
                                             if (onCommit)
                                                 onCommit(t);
                                         },
                                         [this](bool e) { editing.push_back(e); },
                                         QStringLiteral("Tag name"),
                                         QStringLiteral("Double-click or press F2 to rename")});
        other = new QLineEdit;
        layout->addWidget(editable);
        layout->addWidget(other);
        window.resize(300, 120);
        window.show();
        window.activateWindow();
        // A widget has the focus only in an active window, so the hasFocus() checks depend on this
        // wait. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    void startByDoubleClick() {
        QTest::mouseDClick(editable->restingView(), Qt::LeftButton, {},
                           editable->restingView()->rect().center());
        QCoreApplication::processEvents();
        ASSERT_TRUE(editable->isEditing());
        ASSERT_TRUE(editable->field()->hasFocus());
    }

    QWidget window;
    DtInlineEditable *editable = nullptr;
    QLineEdit *other = nullptr;
    std::vector<QString> commits;
    std::vector<bool> editing;
    std::function<void(const QString &)> onCommit;
};

TEST_F(InlineEditing, EnterCommitsTheTrimmedTextOnceAndRefocuses) {
    startByDoubleClick();
    // The opened field has its whole text selected, so the typed characters replace "travel"
    // instead of joining it.
    EXPECT_EQ(editable->field()->selectedText(), QStringLiteral("travel"));
    QTest::keyClicks(editable->field(), QStringLiteral("  trips abroad  "));
    QTest::keyClick(editable->field(), Qt::Key_Return);
    EXPECT_EQ(commits, (std::vector<QString>{QStringLiteral("trips abroad")}));
    EXPECT_EQ(editing, (std::vector<bool>{true, false}));
    EXPECT_FALSE(editable->isEditing());
    QCoreApplication::processEvents();
    EXPECT_TRUE(editable->restingView()->hasFocus());
    // Giving the focus back to the resting view takes it from the field, and that loss must not
    // commit a second time.
    EXPECT_EQ(commits.size(), 1u);
}

TEST_F(InlineEditing, ActionSequencesGiveCallbacks) {
    const struct {
        const char *name;
        const char *typed; // replaces the selected text; null keeps it
        Qt::Key end;       // Return, Escape, or Tab (focus moves away)
        // An empty list means no commit, while a list with one empty string means a commit of
        // empty text: "   " is trimmed to that. A null QString compares equal to an empty one.
        std::vector<QString> commits;
    } rows[] = {
        {"unchanged", nullptr, Qt::Key_Return, {}},
        {"onlySpacesAdded", "  travel ", Qt::Key_Return, {}},
        {"escapeDrops", "other", Qt::Key_Escape, {}},
        {"focusLossCommits", "walks", Qt::Key_Tab, {QStringLiteral("walks")}},
        {"emptyIsHandedOver", "   ", Qt::Key_Tab, {QString()}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one control, so both records and the text go back to the start first.
        commits.clear();
        editing.clear();
        editable->setText(QStringLiteral("travel"));
        editable->restingView()->setFocus();
        QTest::keyClick(editable->restingView(), Qt::Key_F2);
        QCoreApplication::processEvents();
        ASSERT_TRUE(editable->field()->hasFocus());
        if (r.typed)
            QTest::keyClicks(editable->field(), QString::fromLatin1(r.typed));
        if (r.end == Qt::Key_Tab)
            other->setFocus(Qt::TabFocusReason);
        else
            QTest::keyClick(editable->field(), r.end);
        QCoreApplication::processEvents();
        EXPECT_EQ(commits, r.commits);
        EXPECT_EQ(editing, (std::vector<bool>{true, false}));
        EXPECT_FALSE(editable->isEditing());
        // The control hands the new text over without adopting it: after "walks" is committed,
        // text() is still "travel" until the owner calls setText().
        EXPECT_EQ(editable->text(), QStringLiteral("travel"));
        // Focus loss does not pull the focus back.
        EXPECT_EQ(other->hasFocus(), r.end == Qt::Key_Tab);
    }
}

TEST_F(InlineEditing, SingleClickOnlyFocusesAndF2SelectsAll) {
    QTest::mouseClick(editable->restingView(), Qt::LeftButton, {},
                      editable->restingView()->rect().center());
    EXPECT_TRUE(editable->restingView()->hasFocus());
    EXPECT_FALSE(editable->isEditing());
    EXPECT_TRUE(editing.empty());
    QTest::keyClick(editable->restingView(), Qt::Key_F2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editable->isEditing());
    EXPECT_EQ(editable->field()->selectedText(), QStringLiteral("travel"));
    // F2 again while editing changes nothing.
    editable->startEditing();
    EXPECT_EQ(editing, (std::vector<bool>{true}));
}

TEST_F(InlineEditing, HidingOrDeletingWhileCommittingCommitsOnce) {
    // The owner hides the whole row from its commit callback: the field's
    // focus loss that follows commits nothing more.
    onCommit = [this](const QString &) { editable->hide(); };
    startByDoubleClick();
    QTest::keyClicks(editable->field(), QStringLiteral("renamed"));
    QTest::keyClick(editable->field(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits.size(), 1u);
    EXPECT_EQ(editing, (std::vector<bool>{true, false}));

    // Hidden while editing: the lost focus commits once.
    editable->show();
    // The handler from the first part would hide the control again; this commit is only to be
    // recorded.
    onCommit = nullptr;
    commits.clear();
    editing.clear();
    startByDoubleClick();
    QTest::keyClicks(editable->field(), QStringLiteral("again"));
    editable->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, (std::vector<QString>{QStringLiteral("again")}));
    // Hiding has already ended the editing, so this call finds nothing left to commit.
    editable->finishEditing(true);
    EXPECT_EQ(commits.size(), 1u);

    // The owner deletes the control from its callback.
    editable->show();
    QPointer<DtInlineEditable> guard(editable);
    // This runs while the control is still handling Return, so the control may not touch its own
    // members after the callback. From here on `editable` dangles; only the guard, which turns
    // null on destruction, may be asked.
    onCommit = [this](const QString &) { delete editable; };
    startByDoubleClick();
    QTest::keyClicks(editable->field(), QStringLiteral("gone"));
    QTest::keyClick(editable->field(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(commits.back(), QStringLiteral("gone"));
    // The list was not cleared since the second part: "again" and "gone" make two.
    EXPECT_EQ(commits.size(), 2u);
}

TEST_F(InlineEditing, RestingViewSpeaksItsLabelAndHint) {
    DtInteractive *resting = editable->restingView();
    EXPECT_EQ(resting->objectName(), QStringLiteral("DtInlineEditable"));
    EXPECT_EQ(editable->field()->objectName(), QStringLiteral("DtInlineEditable campo"));
    EXPECT_EQ(resting->semanticLabel(), QStringLiteral("Tag name"));
    EXPECT_FALSE(resting->isButton());
    EXPECT_TRUE(resting->excludesContentSemantics());
    EXPECT_EQ(resting->accessibleDescription(),
              QStringLiteral("Double-click or press F2 to rename"));
    EXPECT_EQ(resting->cursor().shape(), Qt::IBeamCursor);
}

} // namespace
} // namespace qn
