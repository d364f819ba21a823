/*
 * Exercises the entry editor against a test journal with time moved by hand. Events go in through
 * the controller's add(), settle() lets the editor's queue and the database worker finish, and the
 * checks then compare the editor's state with the stored rows. Advancing the timers only fires the
 * autosave; the write it queues needs a settle() before the journal can be checked. The first
 * tests cover text comparison, the serial queue and the real Qt timers without the fixture.
 */
#include "tests/editor/editor_fixture.h"

#include "app/editor/serial_queue.h"

namespace qn {
namespace {

using test::EditorFixture;

// Only white space at the end is ignored, on either side and including Unicode spaces. A leading
// space or a doubled one inside the text still counts as a change.
TEST(EditorText, TrailingWhiteSpaceAloneNeverMakesTextUnsaved) {
    struct Case {
        const char16_t *a;
        const char16_t *b;
        bool equal;
    } cases[] = {
        {u"Day", u"Day", true},        {u"Day", u"Day  ", true},           {u"Day", u"Day\n", true},
        {u"Day\t \r\n", u"Day", true}, {u"Day", u"Day\u00a0\u2003", true}, // no-break and em space
        {u"Day", u" Day", false},      {u"Day", u"Day.", false},           {u"", u" \n", true},
        {u"a b", u"a  b", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isTextEqualForSave(QString::fromUtf16(c.a), QString::fromUtf16(c.b)), c.equal)
            << QString::fromUtf16(c.a).toStdString() << "|"
            << QString::fromUtf16(c.b).toStdString();
    }
}

TEST(EditorQueue, RunsInOrderAndAFailureStopsNothing) {
    SerialQueue queue;
    QStringList order;
    // Holds the first job halfway, so the test can look at the queue while one job runs and
    // another waits.
    auto gate = makeCompleter<bool>();
    std::function<QCoro::Task<int>()> first = [&order, &gate]() -> QCoro::Task<int> {
        // The coroutine proper is an inner lambda without captures that takes pointers. Parameters
        // are kept in the coroutine frame, whereas captures live in the lambda object, which may
        // be gone when the coroutine resumes.
        return [](auto *order, auto *gate) -> QCoro::Task<int> {
            (*order) << QStringLiteral("first starts");
            co_await **gate;
            (*order) << QStringLiteral("first fails");
            throw std::runtime_error("disk full");
        }(&order, &gate);
    };
    std::function<QCoro::Task<int>()> second = [&order]() -> QCoro::Task<int> {
        return [](auto *order) -> QCoro::Task<int> {
            (*order) << QStringLiteral("second runs");
            co_return 2;
        }(&order);
    };
    QCoro::Task<int> a = queue.runSerially(first);
    QCoro::Task<int> b = queue.runSerially(second);
    // The job that is running counts as pending too, not just the one behind it.
    EXPECT_EQ(queue.pending(), 2);
    EXPECT_EQ(order, QStringList{QStringLiteral("first starts")}); // the second waits
    gate->complete(true);
    // The exception reaches whoever awaits the first job; the second still runs and returns its
    // value.
    EXPECT_THROW(test::waitFor(std::move(a)), std::runtime_error);
    EXPECT_EQ(test::waitFor(std::move(b)), 2);
    EXPECT_EQ(order, (QStringList{QStringLiteral("first starts"), QStringLiteral("first fails"),
                                  QStringLiteral("second runs")}));
    EXPECT_EQ(queue.pending(), 0);
}

TEST(EditorTimersQt, ACancelledTimerNeverFiresAndOneMayEndItselfWhileFiring) {
    QtEditorTimers timers;
    int cancelledFired = 0;
    auto cancelled = timers.singleShot(1, [&] { ++cancelledFired; });
    // Dropping the handle is the cancellation. This timer was due at 1 ms, before the 5 ms one
    // below, so a stray firing would have shown by the time the wait ends.
    cancelled.reset();
    std::unique_ptr<EditorTimer> self;
    int fired = 0;
    // The callback destroys the handle of the timer that is calling it, so the timer must survive
    // losing its owner in the middle of firing.
    self = timers.singleShot(5, [&] {
        ++fired;
        self.reset(); // what the autosave does when its save request cancels it
    });
    ASSERT_TRUE(test::waitUntil([&] { return fired == 1; }));
    // One more turn of the event loop gives a second or a cancelled firing the chance to show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelledFired, 0);
    EXPECT_EQ(fired, 1);
    EXPECT_GE(timers.elapsedMs(), 5);
}

// Each keystroke restarts the 600 ms wait. The last one comes at 400 ms, so the write is due at
// 1000: 400 + 599 = 999 still finds no row, and one more millisecond brings it.
TEST_F(EditorFixture, AutosaveWritesSixHundredMillisecondsAfterTheLastKeystroke) {
    openNew();
    ASSERT_EQ(st().status, EntryEditorStatus::ready);
    const std::size_t before = published.size();
    type(QStringLiteral("M"), QString());
    type(QStringLiteral("Mo"), QString());
    timers.advance(400);
    type(QStringLiteral("Mor"), QStringLiteral("ning"));
    settle();
    // Typing published the pending status once, not once per keystroke.
    ASSERT_EQ(published.size(), before + 1);
    EXPECT_EQ(published.back().save, EditorSaveStatus::pending);
    timers.advance(599);
    settle();
    EXPECT_EQ(count("entry_model"), 0);
    timers.advance(1);
    settle();
    ASSERT_EQ(count("entry_model"), 1);
    ASSERT_TRUE(st().entryId);
    EXPECT_EQ(row(*st().entryId)->title, QStringLiteral("Mor"));
    EXPECT_EQ(row(*st().entryId)->content, QStringLiteral("ning"));
    EXPECT_EQ(st().save, EditorSaveStatus::saved);
    // The entry has its row by now, yet the state goes on calling it new.
    EXPECT_TRUE(st().isNew);

    // Trailing white space only: nothing is written.
    const QString hlc = hlcOf("entry_model", *st().entryId);
    type(QStringLiteral("Mor  "), QStringLiteral("ning\n"));
    timers.advance(600);
    settle();
    // The row's stamp is compared because equal text alone would not reveal a write of the same
    // values.
    EXPECT_EQ(hlcOf("entry_model", *st().entryId), hlc);
    EXPECT_EQ(row(*st().entryId)->title, QStringLiteral("Mor"));
    EXPECT_EQ(st().save, EditorSaveStatus::saved);
}

// The status is pending as soon as something was typed, even if the text is empty again. The
// autosave then finds nothing worth a row and falls back to idle, not saved.
TEST_F(EditorFixture, ANewEntryTypedAndErasedWritesNothing) {
    openNew();
    type(QStringLiteral("x"), QString());
    type(QString(), QString());
    EXPECT_EQ(st().save, EditorSaveStatus::pending);
    timers.advance(600);
    settle();
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_EQ(st().save, EditorSaveStatus::idle);
}

TEST_F(EditorFixture, LeavingANewEmptyEntryLeavesNoRow) {
    // Never written.
    openNew();
    openNothing();
    EXPECT_EQ(st().status, EntryEditorStatus::none);
    EXPECT_EQ(count("entry_model"), 0);

    // Written, then emptied again: deleted on leaving, with its tombstone.
    openNew();
    type(QStringLiteral("Draft"), QString());
    timers.advance(600);
    settle();
    ASSERT_TRUE(st().entryId);
    // The id and uid are taken while the row exists: after leaving it is gone, and its tombstone
    // is looked up by uid.
    const std::int64_t id = *st().entryId;
    const QString uid = row(id)->uid;
    // Content of white space alone counts as empty.
    type(QString(), QStringLiteral("  "));
    openNothing();
    EXPECT_FALSE(row(id).has_value());
    EXPECT_TRUE(tombstone(QStringLiteral("entry"), uid).has_value());

    // Emptied, but it holds a photo: it stays.
    const std::int64_t withPhoto = newEntry(QStringLiteral("Photo day"));
    const StoredPhotoFile file{QStringLiteral("00112233445566778899aabbccddeeff"),
                               QStringLiteral("00112233445566778899aabbccddeeff.jpg"), 4, 3};
    test::waitFor(runner.runInTransaction([withPhoto, file, t = now](JournalTx &tx) {
        return JournalDao::insertPhoto(tx, withPhoto, file, t, 0);
    }));
    openEntry(withPhoto);
    type(QString(), QString());
    openNothing();
    ASSERT_TRUE(row(withPhoto).has_value());
    // The emptied text is still saved; the photo only keeps the row from being deleted.
    EXPECT_EQ(row(withPhoto)->title, QString());
}

// No timer is advanced here, so it is the open request that writes the pending text before the
// other entry is loaded, not the autosave.
TEST_F(EditorFixture, OpeningAnotherEntryWritesTheTextFirst) {
    const std::int64_t a = newEntry(QStringLiteral("A"));
    const std::int64_t b = newEntry(QStringLiteral("B"));
    openEntry(a);
    type(QStringLiteral("A, edited"), QStringLiteral("more"));
    openEntry(b);
    EXPECT_EQ(row(a)->title, QStringLiteral("A, edited"));
    EXPECT_EQ(st().entryId, b);
    // The state carries the serial of the request it has handled, which tells the sender that its
    // request is done.
    EXPECT_EQ(st().requestSerial, serial);
    EXPECT_EQ(st().draft->title, QStringLiteral("B"));
    EXPECT_EQ(st().save, EditorSaveStatus::idle);

    // A missing id gives none, not an error.
    open(424242);
    EXPECT_EQ(st().status, EntryEditorStatus::none);
}

TEST_F(EditorFixture, ANewEntryForAnotherDayTakesThatDayAtTheTimeOfDay) {
    // Built by hand because the fixture's open() takes no day. The serial is still raised, so it
    // stays in step with later requests.
    OpenEntryRequested request{std::nullopt, true, QDate(2024, 2, 29), ++serial};
    editor->add(request);
    settle();
    ASSERT_TRUE(st().draft);
    // The day comes from the request and the time from the fixture's clock: 15:09:26.535 becomes
    // 15:09:26, without its milliseconds.
    EXPECT_EQ(st().draft->entryAt, LocalDateTime(2024, 2, 29, 15, 9, 26));
    // Today still follows the clock and not the day asked for.
    EXPECT_EQ(st().today, QDateTime(QDate(2025, 3, 14), QTime(0, 0), Qt::LocalTime));
}

// The adoption matrix: what the stored text equals when the watch brings it, with and
// without edits of this computer.
struct AdoptionCase {
    const char *name;
    bool localEdits;
    // What the journal holds when the change arrives: the text now in the editor, the text the
    // editor last knew as stored, or something else.
    enum Stored { equalsCurrent, equalsSaved, neither } stored;
    const char *expectedText;   // in the editor afterwards
    const char *expectedStored; // in the journal afterwards
    bool notice;
    // Seen as textRevision rising by exactly one; otherwise it must not move, or the view would
    // reset what is being typed.
    bool textReplaced; // the view is given new text
    // Whether hasUnsavedText() still holds after the adoption.
    bool stillPending;
};

// TEST_P needs one class that is both the fixture and the source of parameters.
class AdoptionMatrix : public EditorFixture, public ::testing::WithParamInterface<AdoptionCase> {};

// No test time passes in this test, so the autosave can't fire. Whatever ends up in the journal
// was put there by the change elsewhere or by the adoption itself.
TEST_P(AdoptionMatrix, KeepsThisComputersTextAndNamesTheOtherDevice) {
    const AdoptionCase c = GetParam();
    const std::int64_t id = newEntry(QStringLiteral("Saved"));
    test::waitFor(
        entries.updateEntryText(id, QStringLiteral("Saved"), QStringLiteral("saved text"), now));
    openEntry(id);
    // Read after opening, so that only the adoption can account for a difference.
    const std::int64_t revision = st().textRevision;
    if (c.localEdits)
        type(QStringLiteral("Mine"), QStringLiteral("my text"));

    // For the row editsStoredIsNeither the journal first gets "Theirs", while the editor holds
    // "Mine" and last knew "Saved". The adoption keeps "Mine", writes it back and puts "Theirs"
    // into the notice.
    switch (c.stored) {
    case AdoptionCase::equalsCurrent:
        writeElsewhere(id, QStringLiteral("Mine"), QStringLiteral("my text"));
        break;
    case AdoptionCase::equalsSaved:
        moodElsewhere(id, QnMood::great); // the text stays, only the mood moves
        break;
    case AdoptionCase::neither:
        writeElsewhere(id, QStringLiteral("Theirs"), QStringLiteral("their text"));
        break;
    }
    settle();

    EXPECT_EQ(editor->currentTitle() + QLatin1Char('/') + editor->currentContent(),
              QString::fromUtf8(c.expectedText));
    EXPECT_EQ(row(id)->title + QLatin1Char('/') + row(id)->content,
              QString::fromUtf8(c.expectedStored));
    EXPECT_EQ(st().notice.has_value(), c.notice);
    // The notice carries the other device's whole text, because the journal no longer has it once
    // this computer's text is written back.
    if (c.notice) {
        EXPECT_EQ(st().notice->kind, EditorNoticeKind::changedElsewhere);
        EXPECT_EQ(st().notice->deviceName, QStringLiteral("Phone"));
        EXPECT_EQ(st().notice->title, QStringLiteral("Theirs"));
        EXPECT_EQ(st().notice->content, QStringLiteral("their text"));
    }
    EXPECT_EQ(st().textRevision, revision + (c.textReplaced ? 1 : 0));
    EXPECT_EQ(editor->hasUnsavedText(), c.stillPending);
    EXPECT_EQ(st().status, EntryEditorStatus::ready);
    // A change that leaves the text alone still brings its other fields in, with or without
    // unsaved typing.
    if (c.stored == AdoptionCase::equalsSaved)
        EXPECT_EQ(st().draft->mood, QnMood::great);
}

// Five rows rather than six: without local edits the current text and the saved text are the same,
// so one of the two cases would repeat the other.
INSTANTIATE_TEST_SUITE_P(
    Editor, AdoptionMatrix,
    ::testing::Values(AdoptionCase{"editsStoredIsCurrent", true, AdoptionCase::equalsCurrent,
                                   "Mine/my text", "Mine/my text", false, false, false},
                      AdoptionCase{"editsStoredIsSaved", true, AdoptionCase::equalsSaved,
                                   "Mine/my text", "Saved/saved text", false, false, true},
                      AdoptionCase{"editsStoredIsNeither", true, AdoptionCase::neither,
                                   "Mine/my text", "Mine/my text", true, false, false},
                      AdoptionCase{"noEditsStoredIsSaved", false, AdoptionCase::equalsSaved,
                                   "Saved/saved text", "Saved/saved text", false, false, false},
                      AdoptionCase{"noEditsStoredIsNeither", false, AdoptionCase::neither,
                                   "Theirs/their text", "Theirs/their text", false, true, false}),
    [](const ::testing::TestParamInfo<AdoptionCase> &info) {
        // The name becomes part of the test's name, so it must be unique within the suite and made
        // of letters, digits and underscores only.
        return std::string(info.param.name);
    });

TEST_F(EditorFixture, ADeletionElsewhereKeepsTheTextInTheNotice) {
    const std::int64_t id = newEntry(QStringLiteral("Trip"));
    openEntry(id);
    type(QStringLiteral("Trip"), QStringLiteral("unsaved words"));
    deleteElsewhere(id);
    settle();
    ASSERT_EQ(st().status, EntryEditorStatus::gone);
    ASSERT_TRUE(st().notice);
    EXPECT_EQ(st().notice->kind, EditorNoticeKind::deletedElsewhere);
    EXPECT_EQ(st().notice->deviceName, QStringLiteral("Phone"));
    // The typed words were never saved, so after the deletion the notice is where the user can
    // still find them.
    EXPECT_EQ(st().notice->content, QStringLiteral("unsaved words"));
    EXPECT_TRUE(deviceNames.lastStamp.has_value()); // the tombstone's stamp was asked about
    EXPECT_EQ(count("entry_model"), 0);             // nothing was written back

    // An open-nothing request keeps the notice; dismissing it empties the editor.
    timers.advance(1000);
    // A full second has passed, so the notice doesn't stay because it is too young to leave. It
    // stays because the request names no other entry.
    openNothing();
    EXPECT_EQ(st().status, EntryEditorStatus::gone);
    editor->add(NoticeDismissed{});
    // No settle() comes before this check: dismissing takes effect within add().
    EXPECT_EQ(st().status, EntryEditorStatus::none);
    EXPECT_FALSE(st().notice);
}

// A notice can't be left in its first second, so a click already on its way doesn't sweep it off
// unread. 999 ms is refused and 1000 ms is enough.
TEST_F(EditorFixture, AYoungNoticeRefusesToLeaveForOneSecond) {
    const std::int64_t id = newEntry(QStringLiteral("Saved"));
    const std::int64_t other = newEntry(QStringLiteral("Other"));
    openEntry(id);
    type(QStringLiteral("Mine"), QString());
    writeElsewhere(id, QStringLiteral("Theirs"), QStringLiteral("their text"));
    settle();
    ASSERT_TRUE(st().notice);

    timers.advance(999);
    openEntry(other);
    EXPECT_EQ(st().entryId, id);
    // The serial moves on although the entry stays, so a sender waiting for its request isn't left
    // hanging.
    EXPECT_EQ(st().requestSerial, serial); // refused, yet handled
    EXPECT_TRUE(st().notice);

    // Still watched after the refusal: a later change elsewhere is taken.
    writeElsewhere(id, QStringLiteral("Mine"), QStringLiteral("again"));
    settle();
    // The conflict ended with "Mine" stored, so the editor has no unsaved edits left and simply
    // takes the newer text.
    EXPECT_EQ(editor->currentContent(), QStringLiteral("again"));

    // The second runs from the first notice, 999 + 1 = 1000 ms; the change taken in between
    // doesn't start it again.
    timers.advance(1);
    openEntry(other);
    EXPECT_EQ(st().entryId, other);
    EXPECT_FALSE(st().notice);
}

TEST_F(EditorFixture, TheOtherDevicesNameIsAwaitedAtMostTwoSeconds) {
    deviceNames.hold = true;
    const std::int64_t id = newEntry(QStringLiteral("Saved"));
    openEntry(id);
    type(QStringLiteral("Mine"), QString());
    writeElsewhere(id, QStringLiteral("Theirs"), QString());
    // Time may move only after the lookup has begun. The manual timers fire what is armed already,
    // so an earlier advance would pass the two-second limit by before it exists.
    ASSERT_TRUE(test::waitUntil([&] { return deviceNames.calls > 0; }));
    EXPECT_FALSE(st().notice);
    timers.advance(2000);
    settle();
    ASSERT_TRUE(st().notice);
    // The notice comes without a name rather than not at all, and this computer's text is stored
    // just the same.
    EXPECT_FALSE(st().notice->deviceName.has_value());
    EXPECT_EQ(row(id)->title, QStringLiteral("Mine"));
}

TEST_F(EditorFixture, AFailedSaveKeepsTheTextAndOffersARetry) {
    const std::int64_t id = newEntry(QStringLiteral("Note"));
    openEntry(id);
    recorder.failEnqueue = true; // the database refuses every write
    type(QStringLiteral("Note"), QStringLiteral("precious"));
    timers.advance(600);
    settle();
    EXPECT_EQ(st().save, EditorSaveStatus::failed);
    // The log gets the type of the error and not its message, "editor: " in front.
    EXPECT_TRUE(logLines.contains(QStringLiteral("editor: falha ao gravar: std::runtime_error")))
        << logLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(editor->currentContent(), QStringLiteral("precious"));
    EXPECT_NE(row(id)->content, QStringLiteral("precious"));

    // Typing on keeps the failure shown; leaving is refused while nothing can be saved.
    type(QStringLiteral("Note"), QStringLiteral("precious words"));
    EXPECT_EQ(st().save, EditorSaveStatus::failed);
    // The flush reports false as long as the text can't be written, so a caller can tell that
    // quitting now would lose it.
    const bool flushed = test::waitFor(editor->flushEditor());
    EXPECT_FALSE(flushed);
    openNothing();
    // Leaving would drop the only copy of the text, so the open-nothing request leaves the entry
    // where it is.
    EXPECT_EQ(st().entryId, id);
    EXPECT_EQ(st().save, EditorSaveStatus::failed);

    recorder.failEnqueue = false;
    // A save request writes without waiting for the autosave; no time is advanced here.
    editor->add(SaveRequested{}); // the footer's retry
    settle();
    EXPECT_EQ(st().save, EditorSaveStatus::saved);
    EXPECT_EQ(row(id)->content, QStringLiteral("precious words"));
}

TEST_F(EditorFixture, MetaEditsWinOverARemoteChangeReadBeforeThem) {
    const std::int64_t id = newEntry(QStringLiteral("Walk"));
    openEntry(id);
    // The adoption starts reading the changed row; the mood change queues behind it.
    writeElsewhere(id, QStringLiteral("Walk in the rain"), QStringLiteral("wet"));
    // Sent by hand instead of waiting for the watch, which fixes the order of the two events: the
    // remote change first, the mood right behind it.
    editor->add(RemoteEntryChanged{});
    editor->add(MoodChanged{QnMood::good});
    EXPECT_EQ(st().draft->mood, QnMood::good); // shown at once
    settle();
    EXPECT_EQ(st().draft->mood, QnMood::good);
    EXPECT_EQ(row(id)->mood, moodStoredValue(QnMood::good));
    // Only the mood was edited here, so the remote text is taken while the local mood stays. The
    // two changes are merged field by field.
    EXPECT_EQ(editor->currentTitle(), QStringLiteral("Walk in the rain"));
    EXPECT_EQ(st().save, EditorSaveStatus::saved);

    // Choosing the mood that is set does nothing; clearing it writes none.
    const QString hlc = hlcOf("entry_model", id);
    editor->add(MoodChanged{QnMood::good});
    settle();
    // An unchanged stamp shows that the repeated choice wrote nothing.
    EXPECT_EQ(hlcOf("entry_model", id), hlc);
    editor->add(MoodChanged{std::nullopt});
    settle();
    EXPECT_FALSE(row(id)->mood.has_value());
}

// Day and time alone don't make an entry. They wait in the draft and reach the journal with the
// first text.
TEST_F(EditorFixture, ANewDraftWritesNothingForItsDayAndTimeAlone) {
    openNew();
    editor->add(DayTimeChanged{LocalDateTime(2025, 1, 2, 7, 30, 5, 999)});
    editor->add(PromptChanged{QStringLiteral("   ")});
    settle();
    EXPECT_EQ(count("entry_model"), 0);
    // The 999 milliseconds are cut off, not rounded up: 7:30:05.999 becomes 7:30:05.
    EXPECT_EQ(st().draft->entryAt, LocalDateTime(2025, 1, 2, 7, 30, 5));
    // A question of blanks only is stored as no question.
    EXPECT_FALSE(st().draft->promptText);

    type(QStringLiteral("Early"), QString());
    timers.advance(600);
    settle();
    ASSERT_TRUE(st().entryId);
    EXPECT_EQ(row(*st().entryId)->entryAt, LocalDateTime(2025, 1, 2, 7, 30, 5));
    openNothing();
    EXPECT_EQ(count("entry_model"), 1);
}

// A day with only a mood, a question or tags is an entry: a new draft is written as soon as
// it gets one, with the draft's day, and stays when left. Cleared again, with no text, it
// is empty and goes.
TEST_F(EditorFixture, AMoodQuestionOrTagsAloneMakeAnEntryThatStays) {
    const Tag b = test::waitFor(tags.insertTag(QStringLiteral("b"), now));
    const Tag a = test::waitFor(tags.insertTag(QStringLiteral("a"), now));
    // Each case pairs an event that fills one field with the one that empties it, and a check that
    // the field reached the journal.
    struct Case {
        const char *name;
        EditorEvent set;
        EditorEvent clear;
        std::function<bool(const EntryWithDetails &)> stored;
    };
    const Case cases[] = {
        {"mood", MoodChanged{QnMood::bad}, MoodChanged{std::nullopt},
         [](const EntryWithDetails &d) { return d.entry.mood == QnMood::bad; }},
        {"question", PromptChanged{QStringLiteral("Why?")}, PromptChanged{std::nullopt},
         [](const EntryWithDetails &d) { return d.entry.promptText == QStringLiteral("Why?"); }},
        {"tags", TagsChanged{{a.id, b.id}}, TagsChanged{{}},
         [](const EntryWithDetails &d) { return d.tags.size() == 2; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openNew();
        editor->add(DayTimeChanged{LocalDateTime(2025, 1, 2, 7, 30, 5)});
        editor->add(c.set);
        // A quit right now finds it written.
        EXPECT_TRUE(test::waitFor(editor->flushEditor()));
        // The row exists though no time was advanced, so these fields don't wait for the autosave
        // as typed text does.
        ASSERT_TRUE(st().entryId);
        const std::int64_t id = *st().entryId;
        const auto details = test::waitFor(entries.loadEntryDetails(id));
        ASSERT_TRUE(details);
        EXPECT_TRUE(c.stored(*details));
        EXPECT_EQ(details->entry.entryAt, LocalDateTime(2025, 1, 2, 7, 30, 5));
        settle();
        EXPECT_EQ(st().save, EditorSaveStatus::saved);
        EXPECT_EQ(st().tags, details->tags);
        openNothing();
        EXPECT_TRUE(row(id).has_value()) << "left with only its " << c.name;

        // Opened by its id this time, so it is an existing entry and no longer a new draft. Being
        // empty is enough to have it deleted on leaving.
        openEntry(id);
        editor->add(c.clear);
        settle();
        openNothing();
        EXPECT_FALSE(row(id).has_value()) << "nothing left in it";
    }
}

TEST_F(EditorFixture, FlushHookAndCloseWriteWhatIsUnsaved) {
    openNew();
    type(QStringLiteral("Before quitting"), QString());
    // The hook is a callable that can be run more than once; each run gives a task that ends with
    // whether everything is written.
    auto hook = editor->flushHook();
    const bool flushed = test::waitFor(hook());
    EXPECT_TRUE(flushed);
    ASSERT_EQ(count("entry_model"), 1);
    const std::int64_t id = *st().entryId;

    type(QStringLiteral("Before quitting"), QStringLiteral("last words"));
    test::waitFor(editor->closeEditor());
    EXPECT_TRUE(editor->isEditorClosed());
    EXPECT_EQ(row(id)->content, QStringLiteral("last words"));
    // A timer left armed after closing could fire into an editor that is shut.
    EXPECT_EQ(timers.armed(), 0); // no autosave left behind

    // A hook that outlives its editor has nothing to write.
    editor.reset();
    // True means that nothing stands in the way of quitting, so a hook without an editor must not
    // answer false.
    EXPECT_TRUE(test::waitFor(hook()));
}

TEST_F(EditorFixture, DeletingTheOpenEntry) {
    const std::int64_t id = newEntry(QStringLiteral("Gone soon"));
    openEntry(id);
    auto done = makeCompleter<bool>();
    // The completer travels inside the event, and the editor completes it with the result once the
    // deletion is through.
    editor->add(DeleteEntryRequested{done});
    const bool deleted = test::waitFor([](CompleterPtr<bool> d) -> QCoro::Task<bool> {
        const bool v = co_await *d;
        co_return v;
    }(done));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(st().status, EntryEditorStatus::none);
    EXPECT_FALSE(row(id).has_value());

    // A new draft without a row goes by the reset alone.
    openNew();
    auto again = makeCompleter<bool>();
    editor->add(DeleteEntryRequested{again});
    settle();
    // The completer must be completed without a row too, or whoever awaits it would wait for ever.
    EXPECT_TRUE(again->isCompleted());
    EXPECT_EQ(st().status, EntryEditorStatus::none);
}

// The fixture gives the editor no photo pipeline. The request must still be answered, with the
// count of photos in preparation back at zero, and no row may be made for photos that never came.
TEST_F(EditorFixture, PhotoRequestsAnswerCleanlyWithoutAPipeline) {
    openNew();
    auto done = makeCompleter<AddPhotosOutcome>();
    editor->add(
        AddPhotosRequested{{PhotoFileSource{QStringLiteral("/tmp/a.jpg"), false}}, serial, done});
    settle();
    ASSERT_TRUE(done->isCompleted());
    const AddPhotosOutcome outcome =
        test::waitFor([](CompleterPtr<AddPhotosOutcome> d) -> QCoro::Task<AddPhotosOutcome> {
            AddPhotosOutcome v = co_await *d;
            co_return v;
        }(done));
    EXPECT_EQ(outcome.status, PutPhotosStatus::failed);
    EXPECT_EQ(outcome.added, 0);
    EXPECT_EQ(st().preparingPhotos, 0);
    EXPECT_TRUE(logLines.contains(
        QStringLiteral("editor: falha ao pôr as fotos: PhotoPipelineMissingError")));
    EXPECT_EQ(count("entry_model"), 0);
}

// The home screen's side of the sign-out check, recorded.
struct Host final : EditorCloseHookHost {
    bool shown = true;
    std::int64_t revision = 0;
    std::function<void()> onClear;
    bool isHomeShown() const override { return shown; }
    void closePhotoViewer() override {}
    // The revision rises before onClear runs, so the callback sends the editor the new number and
    // not the old one.
    void clearSelection() override {
        ++revision;
        if (onClear)
            onClear();
    }
    std::int64_t openRevision() const override { return revision; }
};

TEST_F(EditorFixture, TheSignOutCheckWaitsAtMostTenSeconds) {
    const std::int64_t id = newEntry(QStringLiteral("Open"));
    openEntry(id);
    Host host;
    // Brings the host level with the last request the editor has handled, so the two agree before
    // the check begins.
    host.revision = serial;

    // The home screen passes the cleared selection on: the editor lets go.
    host.onClear = [&] {
        editor->add(OpenEntryRequested{std::nullopt, false, std::nullopt, host.revision});
    };
    // Clearing the selection reaches the editor through onClear, and the check says yes without
    // any time being advanced.
    EXPECT_TRUE(test::waitFor(editor->editorCloseHook(&host)));
    EXPECT_EQ(st().status, EntryEditorStatus::none);

    // Nothing reaches the editor: after 10 s the check says no.
    openEntry(id);
    host.revision = serial;
    host.onClear = {};
    // With onClear empty the host's revision rises but no request carries it to the editor, so
    // only the time limit can end the check.
    auto check = editor->closeHook(host);
    std::optional<bool> answer;
    // The answer and the hook are passed as pointers, since a coroutine must not lean on the
    // captures of a lambda that may be gone.
    auto run = [&answer, &check]() -> QCoro::Task<> {
        return [](auto *answer, auto *check) -> QCoro::Task<> {
            *answer = co_await (*check)();
        }(&answer, &check);
    };
    auto running = run();
    settle();
    EXPECT_FALSE(answer);
    // 9999 ms is still too early; one more makes 10000 and the check gives up with false.
    timers.advance(9999);
    settle();
    EXPECT_FALSE(answer);
    timers.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

} // namespace
} // namespace qn
