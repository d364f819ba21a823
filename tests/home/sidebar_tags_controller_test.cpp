/*
 * Drives the sidebar's tag controller against a test journal: events go in through add, and the
 * results are read from its state once they have arrived. Work is asynchronous, so each step waits
 * with settle before it checks. Rename and delete requests answer with a feedback value and a
 * revision that goes up by one, while the list and its counts follow separately through the change
 * stream. Seeing the feedback therefore doesn't mean that the list is already up to date.
 */
#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"
#include "tests/home/panes_fixture.h"

namespace qn {
namespace {

// The controller is null until start() runs, so tags, entries and failures set up before it are
// what the first load meets.
struct SidebarTagsTest : test::PanesJournal {
    std::unique_ptr<SidebarTagsController> sidebar;
    // Returns once the first load has ended, whether it succeeded or failed, since loaded becomes
    // true in both cases.
    void start() {
        sidebar = std::make_unique<SidebarTagsController>(sidebarServices());
        sidebar->add(SidebarTagsStarted{});
        ASSERT_TRUE(test::settle([&] { return sidebar->state().loaded; }));
    }
    const SidebarTagsState &s() const { return sidebar->state(); }
    // Waits for an exact revision, counted from the controller's creation. The value of the
    // feedback can't serve for this, as two requests in a row may end the same way.
    void awaitRevision(int revision) {
        ASSERT_TRUE(test::settle([&] { return s().feedbackRevision == revision; }));
    }
};

TEST_F(SidebarTagsTest, AFailedFirstLoadIsAnEmptyLoadedList) {
    test::LogLines log;
    // With a tag in the journal, an empty list can only come from the failed read.
    addTag(QStringLiteral("trips"));
    failTags = true;
    start();
    EXPECT_TRUE(s().tags->empty());
    EXPECT_TRUE(log.lines.contains("barra lateral: falha ao ler as etiquetas: std::runtime_error"));
}

// A state that only gives feedback hands its listeners the same lists, not copies: with
// 20,000 tags each copy of the list and its counts took milliseconds.
TEST_F(SidebarTagsTest, FeedbackStatesShareTheListAndItsCounts) {
    const auto trips = addTag(QStringLiteral("trips"));
    addTag(QStringLiteral("work"));
    start();
    // Holding these pointers keeps the old lists alive, so an equal address later means the same
    // object and not a new one in reused memory.
    const auto tags = s().tags;
    const auto counts = s().counts;
    std::vector<SidebarTagsState> heard;
    // Declared after the vector it fills, so the subscription is destroyed first.
    const Subscription listening =
        sidebar->listen([&heard](const SidebarTagsState &state) { heard.push_back(state); });
    // "Work" differs from the existing "work" only in case and is refused, which yields a state
    // with feedback and no change to the tags.
    sidebar->add(SidebarTagRenameRequested{trips, QStringLiteral("Work")});
    awaitRevision(1);
    // The listener may hear of the state later than the state itself can be read, hence a wait of
    // its own.
    ASSERT_TRUE(test::settle([&] { return !heard.empty(); }));
    EXPECT_EQ(s().feedback, SidebarTagsFeedback::nameTaken);
    EXPECT_EQ(s().tags.get(), tags.get());
    EXPECT_EQ(s().counts.get(), counts.get());
    EXPECT_EQ(heard.back().tags.get(), tags.get()) << "the listener's copy shares them too";
    EXPECT_EQ(heard.back().counts.get(), counts.get());
}

TEST_F(SidebarTagsTest, RenameOutcomesAreFeedbackEvenTwiceTheSame) {
    const auto trips = addTag(QStringLiteral("trips"));
    addTag(QStringLiteral("work"));
    addEntry(LocalDateTime(2026, 3, 1, 8, 0), QStringLiteral("e"), std::nullopt, {trips});
    start();
    ASSERT_EQ(s().tags->size(), 2u);
    EXPECT_EQ(s().counts->at(trips), 1);

    sidebar->add(SidebarTagRenameRequested{trips, QStringLiteral("  ")});
    awaitRevision(1);
    EXPECT_EQ(s().feedback, SidebarTagsFeedback::nameRequired);
    sidebar->add(SidebarTagRenameRequested{trips, QStringLiteral("Work")});
    awaitRevision(2);
    EXPECT_EQ(s().feedback, SidebarTagsFeedback::nameTaken);
    // The outcome is the same as for "Work", and only the step from revision 2 to 3 shows that a
    // second answer came.
    sidebar->add(SidebarTagRenameRequested{trips, QStringLiteral("WORK")});
    awaitRevision(3);
    EXPECT_EQ(s().feedback, SidebarTagsFeedback::nameTaken);
    sidebar->add(SidebarTagRenameRequested{trips, QStringLiteral("journeys")});
    awaitRevision(4);
    EXPECT_EQ(s().feedback, SidebarTagsFeedback::renamed);
    // The list follows through the change stream.
    ASSERT_TRUE(test::settle([&] {
        return std::any_of(s().tags->begin(), s().tags->end(),
                           [](const Tag &t) { return t.name == "journeys"; });
    }));
    // No tag has this id, so the rename is answered with failed.
    sidebar->add(SidebarTagRenameRequested{9999, QStringLiteral("ghost")});
    awaitRevision(5);
    EXPECT_EQ(s().feedback, SidebarTagsFeedback::failed);
}

TEST_F(SidebarTagsTest, DeletionsHereAndElsewhereReloadTheList) {
    const auto trips = addTag(QStringLiteral("trips"));
    const auto work = addTag(QStringLiteral("work"));
    start();
    sidebar->add(SidebarTagDeleteRequested{trips});
    awaitRevision(1);
    EXPECT_EQ(s().feedback, SidebarTagsFeedback::deleted);
    ASSERT_TRUE(test::settle([&] { return s().tags->size() == 1; }));
    // Removed by another writer (sync, another device): the change stream reloads it.
    qn::test::waitFor(tags.deleteTagRows(work));
    ASSERT_TRUE(test::settle([&] { return s().tags->empty(); }));
    // The removal by the other writer gave no feedback, so this request makes revision 2. It fails
    // because the tag is already gone.
    sidebar->add(SidebarTagDeleteRequested{work});
    awaitRevision(2);
    EXPECT_EQ(s().feedback, SidebarTagsFeedback::failed);
    EXPECT_EQ(sidebarTagsFeedbackText(SidebarTagsFeedback::nameTaken),
              "SidebarTagsFeedback.nameTaken");
}

// With thousands of tags, a save that writes no tag reads no tag list: only changes to
// the tag tables (a link, a name) read it again, with its counts.
TEST_F(SidebarTagsTest, OnlyChangesToTheTagTablesReadTheListAgain) {
    const auto trips = addTag(QStringLiteral("trips"));
    start();
    // Taken after the first load, so only later reads count.
    const int reads = tagListReads;
    addEntry(LocalDateTime(2026, 3, 9, 8, 0), QStringLiteral("no tags"));
    // The condition never holds, so this just lets events run until the time limit.
    test::settle([] { return false; }, 100); // a reload would have come by now
    EXPECT_EQ(tagListReads, reads);
    addEntry(LocalDateTime(2026, 3, 9, 9, 0), QStringLiteral("tagged"), std::nullopt, {trips});
    // The count is looked up first because at() throws for a tag that has none yet.
    ASSERT_TRUE(
        test::settle([&] { return s().counts->count(trips) && s().counts->at(trips) == 1; }));
    EXPECT_EQ(tagListReads, reads + 1);
    addTag(QStringLiteral("work"));
    ASSERT_TRUE(test::settle([&] { return s().tags->size() == 2; }));
}

} // namespace
} // namespace qn
