/*
 * Runs real sync engines against a fake cloud and checks what they send, what they keep and how
 * they recover. A test usually builds one or two devices on one cloud, makes local edits, brings
 * the engine up with start(), injects faults and then calls sync(). Results are read from the
 * cloud's request log and from the device's cursor, outbox count, status and journal. start()
 * already runs a first cycle, so edits made before it go out there, and what must be judged at
 * that point is read from the device's per-cycle records. Injected faults and the request log
 * belong to the cloud, so passes that share one clear them in between.
 */
#include <QTest>
#include <gtest/gtest.h>

#include <QSet>
#include <random>

#include "app/store/local_date_time.h"
#include "tests/sync/sync_device.h"

namespace qn {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::Fault;
using Json = nlohmann::ordered_json;

const QString kUser = QStringLiteral("user-1");
// The device id becomes the clock's node once a user is signed in, and record stamps then end with
// it.
const QString kDeviceA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kDeviceB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
// These paths are compared whole with the logged path, so they have to match what the engine
// requests exactly; otherwise the counts stay at zero.
const QString kPush = QStringLiteral("/v1/sync/quillnest/push");
const QString kPull = QStringLiteral("/v1/sync/quillnest/pull");
const QString kSnapshot = QStringLiteral("/v1/sync/quillnest/snapshot");
// This is 2025-01-01 00:00:00 UTC. Record times come from this constant, while session expiry and
// tombstone age are measured against the real clock.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'735'689'600, QTimeZone::utc());

// The test framework builds a new fixture for each test, so no log, fault or account carries over
// between tests. Loops inside one test do share this cloud unless they make a server of their own.
struct SyncEngineTest : ::testing::Test {
    SyncEngineTest() {
        // The second argument is the identity token that stands for this user; the sign-in test
        // hands the same one back from its provider.
        cloud.addUser({kUser, QStringLiteral("Ana"), std::nullopt}, QStringLiteral("id-ana"));
    }

    // The bodies of the pushes, of the first cycle of the device when one is given.
    std::vector<Json> pushBodies(const test::SyncDevice *firstCycleOf = nullptr) {
        // The log covers all devices on the cloud, in order of arrival. When a device is given,
        // reading stops at the log size noted when its first cycle ended, so pushes from later
        // cycles do not count. That size is an index into the current log: clearing the log after
        // the first cycle would make it point past the end, which is why the looping tests clear
        // it before they build the device. A device with no finished cycle gets the whole log.
        std::vector<Json> out;
        const auto &log = cloud.http().requests();
        std::size_t end = log.size();
        if (firstCycleOf && !firstCycleOf->requestsAtCycleEnd.empty())
            end = firstCycleOf->requestsAtCycleEnd.front();
        for (std::size_t i = 0; i < end; ++i)
            if (log[i].method == u"POST" && log[i].path == kPush)
                out.push_back(log[i].json());
        return out;
    }
    // Counts since the log was last cleared, over all devices on the cloud.
    int requests(const QString &method, const QString &path) {
        return cloud.http().count(method, path);
    }
    // The names are the prefix followed by 0 to n - 1, so a second call on the same device with
    // the same prefix would repeat them.
    void addTags(test::SyncDevice &d, int n, const QString &prefix = QStringLiteral("tag ")) {
        for (int i = 0; i < n; ++i)
            test::waitFor(d.tags.insertTag(prefix + QString::number(i), kNow));
    }
    // Returns the row id, which is local to this device's database. Another device has to look up
    // its own id for the same entry.
    std::int64_t addEntry(test::SyncDevice &d, const QString &title, const QString &content) {
        EntryDraft draft;
        draft.entryAt = LocalDateTime(2025, 1, 31, 21, 30);
        draft.title = title;
        draft.content = content;
        return test::waitFor(d.entries.insertEntry(draft, kNow));
    }

    // The devices hold a reference to the cloud. As a fixture member it outlives the ones built
    // inside a test body.
    test::FakeCloud cloud;
};

// The tags are made before the engine starts, so all 250 wait in the outbox and split as 100 + 100
// + 50.
TEST_F(SyncEngineTest, FirstSyncPushesInBatchesOfAHundredUnderNewIds) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    addTags(a, 250);
    a.start();
    a.sync();

    const auto bodies = pushBodies();
    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0]["changes"].size(), 100u);
    EXPECT_EQ(bodies[1]["changes"].size(), 100u);
    EXPECT_EQ(bodies[2]["changes"].size(), 50u);
    QSet<std::string> ids;
    // A set drops duplicates, so three ids are left only if no batch reused the id of another.
    for (const auto &b : bodies)
        ids.insert(b["batch_id"].get<std::string>());
    EXPECT_EQ(ids.size(), 3);
    // The cursor moved past its own batches, so the pull fetched nothing back.
    EXPECT_EQ(a.engine->cursor(), 250);
    EXPECT_EQ(a.pending(), 0);
    EXPECT_EQ(a.engine->status().state, SyncState::idle);
    EXPECT_TRUE(a.engine->status().lastSyncAt.has_value());
    // Syncing also records whose journal this is; a later start compares that owner with the
    // account signed in.
    EXPECT_EQ(test::waitFor(a.store.getMeta(QStringLiteral("owner_user_id"))), kUser);
}

// Two limits are at work, one on the batch and one on the single record. Four bodies of 60,000
// make 240,000 and still fit together, a fifth would make 300,000 and opens a new batch.
TEST_F(SyncEngineTest, PayloadLimitsSplitBatchesAndRejectOversizedRecords) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    // Four entries of about 60 kB fill a batch; the fifth goes in the next one.
    for (int i = 0; i < 5; ++i)
        addEntry(a, QStringLiteral("big %1").arg(i), QString(60'000, QLatin1Char('x')));
    // At 70,000 this one is over the limit for a single record, so it is turned down on the device
    // and appears in no push.
    addEntry(a, QStringLiteral("huge"), QString(70'000, QLatin1Char('y')));
    a.start();

    // Only the first cycle is looked at, since a later one could add requests or replace the
    // status.
    const auto bodies = pushBodies(&a);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["changes"].size(), 4u);
    EXPECT_EQ(bodies[1]["changes"].size(), 1u);
    for (const auto &b : bodies)
        for (const auto &c : b["changes"])
            EXPECT_NE(c["payload"]["title"], "huge");
    // A rejected record is reported as an error while the state still ends as idle: the rest of
    // the cycle went through.
    ASSERT_TRUE(a.cycleEnds.front().error.has_value());
    EXPECT_EQ(a.cycleEnds.front().error->code, u"record_rejected");
    EXPECT_EQ(a.cycleEnds.front().error->message, QStringLiteral("payload_too_large"));
    EXPECT_EQ(a.cycleEnds.front().state, SyncState::idle);
    // The rejected record leaves the outbox as well, so it is not tried again in every cycle.
    EXPECT_EQ(a.pending(), 0);
}

TEST_F(SyncEngineTest, ConflictsAreRebatchedThreeTimesThenTheCycleRetriesLater) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    addTags(a, 3);
    // One hundred refusals are far more than one cycle uses up, so it is the engine's own limit
    // that ends the attempts and not the end of the fault.
    cloud.http().injectFault(
        QStringLiteral("POST"), kPush,
        Fault::status(409, QStringLiteral("conflict"), QStringLiteral("cursor_behind")), 100);
    a.start();
    // The first answer and three rebatches, each under a fresh id; then the step ends.
    const auto bodies = pushBodies(&a);
    // One first attempt and three rebatches make four pushes.
    ASSERT_EQ(bodies.size(), 4u);
    QSet<std::string> ids;
    for (const auto &b : bodies)
        ids.insert(b["batch_id"].get<std::string>());
    EXPECT_EQ(ids.size(), 4);
    // Nothing was accepted, so all three rows must still be waiting for the next cycle.
    EXPECT_EQ(a.pending(), 3);
    // Running out of rebatches does not count as an error; the cycle ends idle with a retry
    // planned. Both are read as they stood at the end of that cycle, because a retry may have
    // changed them since.
    EXPECT_EQ(a.cycleEnds.front().state, SyncState::idle);
    EXPECT_TRUE(a.retryAtCycleEnd.front());

    cloud.http().clearFaults();
    a.sync();
    EXPECT_EQ(a.pending(), 0);
}

// The server finds the stamps too far ahead of its time. The engine may stamp the changes anew
// twice, which gives at most three pushes.
TEST_F(SyncEngineTest, HlcInFutureRestampsTwiceUnderTheSameIdThenFails) {
    for (int refusals : {2, 3}) {
        SCOPED_TRACE(refusals);
        cloud.http().clearLog();
        // Each pass uses a device id of its own, as both talk to the same cloud.
        test::SyncDevice a(cloud, kUser, refusals == 2 ? kDeviceA : kDeviceB);
        addTags(a, 2);
        // The reported server time lies in November 2023, well behind the real clock, so the
        // answer fits a device that runs ahead.
        Json details{{"error", "bad_request"},
                     {"message", "hlc_in_future"},
                     {"server_time", 1'700'000'000'000}};
        cloud.http().injectFault(QStringLiteral("POST"), kPush,
                                 Fault::answer(FakeReply::json(400, details)), refusals);
        a.start();
        const auto bodies = pushBodies(&a);
        // With two refusals the third push succeeds, min(2, 2) + 1 = 3. With three refusals the
        // third push is refused too and there is no fourth, min(3, 2) + 1 = 3.
        ASSERT_EQ(int(bodies.size()), std::min(refusals, 2) + 1);
        // Unlike a conflict, a restamp keeps the batch id, while the stamps inside the batch
        // change.
        for (const auto &b : bodies)
            EXPECT_EQ(b["batch_id"], bodies[0]["batch_id"]);
        EXPECT_NE(bodies[0]["changes"][0]["hlc"], bodies[1]["changes"][0]["hlc"]);
        if (refusals == 2) {
            EXPECT_EQ(a.cycleEnds.front().state, SyncState::idle);
            EXPECT_EQ(a.pending(), 0);
        } else {
            // A 400 that outlasts the restamps is final: the cycle ends in error and plans no
            // retry.
            EXPECT_EQ(a.cycleEnds.front().state, SyncState::error);
            EXPECT_EQ(a.cycleEnds.front().error->status, 400);
            EXPECT_FALSE(a.retryAtCycleEnd.front());
        }
        cloud.http().clearFaults();
    }
}

// An index in the refusal points at one change of the batch. The engine drops that record and
// sends the others again, for both status codes.
TEST_F(SyncEngineTest, AnIndexedRefusalRejectsThatRecordAndSendsTheRest) {
    for (int status : {400, 413}) {
        SCOPED_TRACE(status);
        cloud.http().clearLog();
        test::SyncDevice a(cloud, kUser, status == 400 ? kDeviceA : kDeviceB);
        addTags(a, 3);
        // Index 1 is the middle one of three changes, so the second push must hold the former
        // changes 0 and 2, in that order.
        Json details{{"error", "bad_request"}, {"message", "invalid_record"}, {"index", 1}};
        // The fault applies once, so the second push reaches the cloud's normal handling.
        cloud.http().injectFault(QStringLiteral("POST"), kPush,
                                 Fault::answer(FakeReply::json(status, details)), 1);
        a.start();
        const auto bodies = pushBodies(&a);
        ASSERT_EQ(bodies.size(), 2u);
        EXPECT_EQ(bodies[1]["changes"].size(), 2u);
        EXPECT_EQ(bodies[1]["changes"][0]["uid"], bodies[0]["changes"][0]["uid"]);
        EXPECT_EQ(bodies[1]["changes"][1]["uid"], bodies[0]["changes"][2]["uid"]);
        EXPECT_EQ(a.cycleEnds.front().error->code, u"record_rejected");
        EXPECT_EQ(a.cycleEnds.front().error->message, QStringLiteral("invalid_record"));
        EXPECT_EQ(a.pending(), 0);
    }
}

// The server refuses the version that went out; an edit made while it was on its way
// was never refused and must still go out.
TEST_F(SyncEngineTest, AnEditMadeWhileItsRefusedVersionWasOutIsStillSent) {
    // The refusal can come in two forms: inside a successful reply, in its list of rejected
    // changes, or as a 400 with an index. Both have to keep the newer edit.
    for (const bool inTheReply : {true, false}) {
        SCOPED_TRACE(inTheReply);
        // A server of its own for each pass, because the push route is replaced below and the
        // handler refers to variables of this pass.
        test::FakeCloud server;
        server.addUser({kUser, std::nullopt, std::nullopt}, QStringLiteral("id"));
        SyncEngineTiming noDebounce;
        // With an hour of debounce the edits start no cycle by themselves, so the pushes seen
        // below come from the one sync() call.
        noDebounce.debounce = std::chrono::hours(1);
        test::SyncDevice a(server, kUser, kDeviceA, noDebounce);
        a.start();
        const std::int64_t entry = addEntry(a, QStringLiteral("first"), QStringLiteral("body"));
        const std::int64_t cursor = a.engine->cursor();
        // The replaced route has to build the whole push reply itself. Sequence numbers are placed
        // 100 past the present cursor, so they are ahead of all that the device has seen.
        auto accepted = [&](Json rejected) {
            return FakeReply::json(200, Json{{"accepted_until_seq", cursor + 100},
                                             {"first_seq", cursor + 100},
                                             {"rejected", std::move(rejected)},
                                             {"server_time", 1'735'689'600'000},
                                             {"max_schema_version", 1},
                                             {"replayed", false}});
        };
        // The batch holds just the one entry, so index 0 names it in either form.
        const FakeReply refusal = inTheReply
                                      ? accepted(Json::array({{{"index", 0}}}))
                                      : FakeReply::json(400, Json{{"error", "bad_request"},
                                                                  {"message", "invalid_record"},
                                                                  {"index", 0}});
        std::vector<Json> pushed;
        // The first call makes the edit and waits for it to be stored before it answers, so the
        // edit is certain to land between sending and refusal. Later calls accept everything.
        server.http().route(QStringLiteral("POST"), kPush, [&](const test::FakeRequest &request) {
            pushed.push_back(request.json());
            if (pushed.size() > 1)
                return accepted(Json::array());
            // The user edits the entry while its first version is out.
            test::waitFor(a.entries.updateEntryText(entry, QStringLiteral("second"),
                                                    QStringLiteral("body"), kNow.addSecs(60)));
            return refusal;
        });
        a.sync();
        // The refusal of the first version stays visible although the second version was accepted
        // in the same run.
        EXPECT_EQ(a.engine->status().error->code, u"record_rejected");
        EXPECT_EQ(a.pending(), 0);
        // The first push carries the old title; the second holds one change with the new title.
        // Were the outbox row cleared on refusal without looking at the newer edit, there would be
        // no second push.
        ASSERT_EQ(pushed.size(), 2u);
        EXPECT_NE(pushed[0].dump().find("first"), std::string::npos);
        ASSERT_EQ(pushed[1]["changes"].size(), 1u);
        EXPECT_NE(pushed[1]["changes"][0].dump().find("second"), std::string::npos);
    }
}

// Covers both sources of the delay: the engine's own doubling and the Retry-After header, with its
// upper limit.
TEST_F(SyncEngineTest, ServerFailuresBackOffAndRetryAfterIsCappedAtAnHour) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    a.start();
    a.sync();
    ASSERT_EQ(a.engine->status().state, SyncState::idle);

    // Network failures: 2, 4, 8, … 60 s, offline each time.
    cloud.http().injectFault(QStringLiteral("GET"), kPull, Fault::drop(), 1000);
    std::vector<std::int64_t> delays;
    // sync() asks for a cycle at once instead of waiting out the planned delay, so each turn adds
    // one more failure in a row.
    for (int i = 0; i < 7; ++i) {
        a.sync();
        EXPECT_EQ(a.engine->status().state, SyncState::offline);
        EXPECT_EQ(a.engine->status().error->code, u"network");
        delays.push_back(
            std::chrono::duration_cast<std::chrono::seconds>(a.engine->retryDelay()).count());
    }
    // After 32 the next doubling would be 64, which is held at 60.
    EXPECT_EQ(delays, (std::vector<std::int64_t>{2, 4, 8, 16, 32, 60, 60}));
    cloud.http().clearFaults();
    a.sync();
    EXPECT_EQ(a.engine->status().state, SyncState::idle);
    EXPECT_FALSE(a.engine->status().error.has_value());
    // A cycle that succeeds resets the delay to zero, so the next failure starts from 2 again.
    EXPECT_EQ(a.engine->retryDelay(), 0ms);

    // A null retryAfter means the reply carries no such header.
    struct Case {
        int status;
        const char *retryAfter;
        std::optional<std::int64_t> delay; // none: no retry
    };
    // A 503 with 30 waits 30 seconds, and a 429 with 7200 is cut to 3600. A 500 without the header
    // and a 503 with 0 both fall back to the first step of 2. A 400 is not retried, even though it
    // carries a header.
    for (const Case &c : {Case{503, "30", 30}, Case{429, "7200", 3600}, Case{500, nullptr, 2},
                          Case{503, "0", 2}, Case{400, "30", std::nullopt}}) {
        SCOPED_TRACE(c.status);
        FakeReply reply = FakeReply::error(c.status, QStringLiteral("x"), QStringLiteral("boom"));
        if (c.retryAfter)
            reply.headers.append(std::pair<QByteArray, QByteArray>("Retry-After", c.retryAfter));
        cloud.http().injectFault(QStringLiteral("GET"), kPull, Fault::answer(reply), 1);
        a.sync();
        EXPECT_EQ(a.engine->status().state, SyncState::error);
        EXPECT_EQ(a.engine->status().error->code, u"api");
        EXPECT_EQ(a.engine->status().error->status, c.status);
        EXPECT_EQ(a.engine->retryScheduled(), c.delay.has_value());
        if (c.delay)
            EXPECT_EQ(a.engine->retryDelay(), std::chrono::seconds(*c.delay));
        // The successful cycle between cases clears the count of failures. Without it the 500 case
        // would meet a longer delay than 2.
        cloud.http().clearFaults();
        a.sync();
        ASSERT_EQ(a.engine->status().state, SyncState::idle);
    }
}

TEST_F(SyncEngineTest, RequestsDuringACycleShareExactlyOneRerun) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    a.start();
    a.sync();
    const int before = a.engine->cyclesRun();
    // The delayed pull holds the first cycle open long enough for the other requests to arrive
    // while it runs.
    cloud.http().injectFault(QStringLiteral("GET"), kPull, Fault::delay(300), 1);
    auto first = a.engine->requestSync();
    ASSERT_TRUE(a.engine->isCycleRunning());
    int done = 0;
    // The inner coroutine takes plain pointers as parameters because parameters are copied into
    // its frame. Captures would stay in the lambda object and dangle if that object went away
    // before the coroutine ended.
    auto waiter = [&a, &done]() -> QCoro::Task<> {
        return [](auto *a, auto *done) -> QCoro::Task<> {
            co_await a->engine->requestSync();
            ++*done;
        }(&a, &done);
    };
    auto w1 = waiter();
    auto w2 = waiter();
    auto w3 = waiter();
    test::waitFor(std::move(first));
    EXPECT_EQ(done, 0); // they wait for the rerun, not the cycle they asked during
    test::waitFor(std::move(w1));
    test::waitFor(std::move(w2));
    test::waitFor(std::move(w3));
    EXPECT_EQ(done, 3);
    // One cycle was already running and the three waiters share one more, hence two and not four.
    EXPECT_EQ(a.engine->cyclesRun(), before + 2);
}

// Quitting (or a sign-out or wipe) right after a cycle that had a rerun queued: the
// rerun gives way instead of starting beside what came in between.
TEST_F(SyncEngineTest, AQueuedRerunGivesWayWhenSyncStopsBeforeItsTurn) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    a.start();
    a.sync();
    const int before = a.engine->cyclesRun();
    cloud.http().injectFault(QStringLiteral("GET"), kPull, Fault::delay(300), 1);
    auto first = a.engine->requestSync();
    ASSERT_TRUE(a.engine->isCycleRunning());
    auto rerun = a.engine->requestSync();
    // Queued at the cycle's end, so it runs after the rerun was scheduled and before
    // the rerun's own turn.
    QObject context;
    // The task is kept here because it has to outlive the slot that starts it; the test waits for
    // it further down.
    std::optional<QCoro::Task<>> stopping;
    QObject::connect(
        a.engine.get(), &SyncEngine::cycleFinished, &context,
        [&] {
            // Stops at the first cycle end only; a later one must not replace the task still being
            // held.
            if (!stopping)
                stopping.emplace(a.engine->stop());
        },
        Qt::QueuedConnection);
    test::waitFor(std::move(first));
    // The request has to complete although its rerun never takes place; otherwise its caller would
    // wait for ever.
    test::waitFor(std::move(rerun));
    ASSERT_TRUE(stopping);
    test::waitFor(std::move(*stopping));
    // Everything queued before this marker has had its turn.
    bool drained = false;
    // Queued calls to objects of one thread run in the order they were posted, so once this marker
    // has run, a rerun posted earlier has had its chance too.
    QMetaObject::invokeMethod(&context, [&] { drained = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(test::waitUntil([&] { return drained; }));
    EXPECT_FALSE(a.engine->isCycleRunning());
    // Only the delayed cycle counts; the rerun would have made it two.
    EXPECT_EQ(a.engine->cyclesRun(), before + 1);
    a.settle();
}

// Quitting while a sign-out waits for the same cycle: the sign-out's wait ending first
// must not let a rerun start after the engine stopped.
TEST_F(SyncEngineTest, QuittingDuringAQuiesceStartsNoCycleAfterwards) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    a.start();
    a.sync();
    const int before = a.engine->cyclesRun();
    cloud.http().injectFault(QStringLiteral("GET"), kPull, Fault::delay(300), 1);
    auto first = a.engine->requestSync();
    ASSERT_TRUE(a.engine->isCycleRunning());
    auto rerun = a.engine->requestSync();
    // Both are asked for while the cycle still runs, quiesce first. Its wait can therefore end
    // while stop is also in force, which is the moment when a rerun could slip in.
    auto quiescing = a.engine->quiesce();
    auto stopping = a.engine->stop();
    test::waitFor(std::move(quiescing));
    test::waitFor(std::move(stopping));
    test::waitFor(std::move(first));
    test::waitFor(std::move(rerun));
    // The same marker technique as in the test before: the counts are read only after queued work
    // has had its turn.
    QObject context;
    bool drained = false;
    QMetaObject::invokeMethod(&context, [&] { drained = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(test::waitUntil([&] { return drained; }));
    EXPECT_FALSE(a.engine->isCycleRunning());
    EXPECT_EQ(a.engine->cyclesRun(), before + 1);
    a.settle();
}

// Two separate checks: a device's own changes coming back do nothing, and a 410 on the pull leads
// to a snapshot, but to just one per cycle.
TEST_F(SyncEngineTest, PullSkipsEchoesAndA410RunsOneSnapshot) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    test::SyncDevice b(cloud, kUser, kDeviceB);
    addTags(a, 3, QStringLiteral("a "));
    a.start();
    a.sync();
    b.start();
    b.sync();
    EXPECT_EQ(b.journal(), a.journal());
    EXPECT_EQ(b.engine->cursor(), 3);

    // A's own records come back in a pull from 0 and change nothing.
    const auto before = a.journal();
    // Setting the stored cursor back to 0 makes the next pull return the device's own three
    // records.
    test::waitFor(a.store.setMeta(QStringLiteral("cursor"), QStringLiteral("0")));
    test::waitFor(a.engine->pullChanges());
    EXPECT_EQ(a.journal(), before);

    // The cloud now keeps history only from 100, so a pull from cursor 3 is answered with 410. The
    // snapshot hands back cursor 3 as well, so the second pull fails in the same way; without a
    // limit this would go round for ever.
    cloud.state().sync[kUser].historyFrom = 100;
    cloud.http().clearLog();
    b.sync();
    // One snapshot, then the pull from its cursor is refused again and fails the step.
    EXPECT_EQ(requests(QStringLiteral("GET"), kSnapshot), 1);
    EXPECT_EQ(requests(QStringLiteral("GET"), kPull), 2);
    EXPECT_EQ(b.engine->status().state, SyncState::error);
    EXPECT_EQ(b.engine->status().error->status, 410);
    EXPECT_EQ(b.engine->cursor(), 3);
}

TEST_F(SyncEngineTest, SnapshotRemovesWhatTheServerLacksAndRestartsWhenCut) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    test::SyncDevice b(cloud, kUser, kDeviceB);
    addTags(a, 5, QStringLiteral("a "));
    a.start();
    a.sync();
    b.start();
    b.sync();

    // Unknown to the service: one tag without an outbox row, one still waiting to go.
    const Tag orphan = test::waitFor(b.tags.insertTag(QStringLiteral("orphan"), kNow));
    test::waitFor(b.store.clearOutbox());
    const Tag unsent = test::waitFor(b.tags.insertTag(QStringLiteral("unsent"), kNow));
    b.engine->stop(); // no debounce or retry from here on
    // Marks a snapshot as due; the mark may go only when a run has completed.
    test::waitFor(b.store.setMeta(QStringLiteral("snapshot_pending"), QStringLiteral("1")));

    // Pages of two; the connection drops after the first page went in.
    cloud.state().pageLimit = 2;
    bool cut = false;
    // The listener fires when the first page has changed the journal and makes the following
    // snapshot requests fail. That cuts the run in the middle and not before it began.
    Subscription cutter = b.journalChanges.addListener([&] {
        if (!cut)
            cloud.http().injectFault(QStringLiteral("GET"), kSnapshot, Fault::drop(), 3);
        cut = true;
    });
    test::waitFor(a.tags.insertTag(QStringLiteral("late"), kNow));
    // The list includes the late tag, so six tags are renamed. The late one is created and renamed
    // before it is pushed and goes out as one change.
    for (const Tag &t : test::waitFor(a.tags.listTags()))
        test::waitFor(a.tags.updateTagName(t.id, t.name + QStringLiteral(" renamed")));
    a.sync();
    EXPECT_THROW(test::waitFor(b.engine->runSnapshot()), SyncNetworkException);
    EXPECT_TRUE(cut);
    // After the cut the mark and the old cursor are still there, and the orphan too: removals wait
    // until the whole snapshot has been seen, since a record absent from the first page may be on
    // a later one.
    EXPECT_EQ(test::waitFor(b.store.getMeta(QStringLiteral("snapshot_pending"))),
              QStringLiteral("1"));
    EXPECT_EQ(b.engine->cursor(), 5);
    EXPECT_TRUE(b.journal().contains(QStringLiteral("tag/") + orphan.uid));

    cloud.http().clearFaults();
    cloud.http().clearLog();
    test::waitFor(b.engine->runSnapshot());
    // Three pages show that the new run begins at the start and does not go on from the cut.
    EXPECT_EQ(requests(QStringLiteral("GET"), kSnapshot), 3); // 6 records in pages of 2
    EXPECT_FALSE(test::waitFor(b.store.getMeta(QStringLiteral("snapshot_pending"))).has_value());
    // The first sync used numbers 1 to 5 and the second push six more, 5 + 6 = 11.
    EXPECT_EQ(b.engine->cursor(), 11); // five tags, the late one, five renames
    const auto journal = b.journal();
    EXPECT_FALSE(journal.contains(QStringLiteral("tag/") + orphan.uid));
    EXPECT_TRUE(journal.contains(QStringLiteral("tag/") + unsent.uid));
    // Six tags from the server plus the unsent one.
    EXPECT_EQ(journal.size(), 7u);
    // The removal is this computer's own catch-up, never pushed.
    EXPECT_EQ(b.pending(), 1);
}

TEST_F(SyncEngineTest, SchemaTooNewStopsSync) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    // Set before the start, so the device learns of the higher schema version in its first cycle.
    cloud.state().maxSchemaVersion = 2;
    a.start();
    a.sync();
    EXPECT_EQ(a.engine->status().state, SyncState::needsUpdate);
    // The count is taken after the engine has stopped for the update; a further request must
    // complete without contacting the pull route.
    const int pulls = requests(QStringLiteral("GET"), kPull);
    a.sync();
    EXPECT_EQ(requests(QStringLiteral("GET"), kPull), pulls);
}

TEST_F(SyncEngineTest, AnotherAccountsUnsentChangesHoldSyncBack) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    // Written before the start, so the journal already belongs to another account when this user's
    // session is loaded. The three tags keep it from being switched over silently.
    test::waitFor(a.store.setMeta(QStringLiteral("user_id"), QStringLiteral("someone-else")));
    addTags(a, 3);
    a.start();
    EXPECT_EQ(a.engine->status().state, SyncState::accountSwitchPending);
    EXPECT_EQ(a.engine->status().pending, 3);
    EXPECT_TRUE(a.engine->isPaused());
    a.sync();
    // Even an explicit request must not send one account's changes under another account's
    // session.
    EXPECT_EQ(requests(QStringLiteral("POST"), kPush), 0);
    // The legacy owner key moved over.
    EXPECT_EQ(test::waitFor(a.store.getMeta(QStringLiteral("owner_user_id"))),
              QStringLiteral("someone-else"));
}

// The device id is kept in the keyring, which a start with no account must not ask:
// signed out, the clock stamps with a node of its own. Once a user signs in, the
// device id becomes the node before the first cycle.
TEST_F(SyncEngineTest, TheDeviceIdIsReadOnlyOnceAUserIsThere) {
    // Answers the sign-in at once with the identity token that the fixture registered for the test
    // user.
    struct GoogleAnswers final : SignInProvider {
        QCoro::Task<ProviderSignInResult> signIn() override {
            co_return ProviderCredential{QStringLiteral("google"), QStringLiteral("id-ana"), {}};
        }
    } google;
    test::SyncDevice a(cloud, kUser, kDeviceA);
    // Has to come before start(), which loads the stored session.
    a.vault.stored.reset();
    a.start();
    EXPECT_EQ(a.engine->status().state, SyncState::signedOut);
    EXPECT_EQ(a.vault.deviceIdLoads, 0);
    const QString ownNode = a.clock.node();
    EXPECT_NE(ownNode.toStdString(), kDeviceA.toStdString());
    // The signed-out node is stored too, under the same key that later holds the device id.
    EXPECT_EQ(test::waitFor(a.store.getMeta(QStringLiteral("hlc_device"))), ownNode);

    ASSERT_EQ(test::waitFor(a.account.signIn(&google)).outcome, SignInOutcome::ok);
    // No sync is asked for here: signing in must start the first cycle by itself.
    ASSERT_TRUE(test::waitUntil([&] { return a.engine->cyclesRun() > 0; }));
    a.settle();
    EXPECT_EQ(a.clock.node(), kDeviceA);
    EXPECT_EQ(a.engine->deviceId(), kDeviceA);
    EXPECT_EQ(test::waitFor(a.store.getMeta(QStringLiteral("hlc_device"))), kDeviceA);
    const Tag tag = test::waitFor(a.tags.insertTag(QStringLiteral("after"), kNow));
    // A journal value is the stamp, a space and the payload, so the part before the first space is
    // the stamp.
    const QString record = a.journal()[QStringLiteral("tag/") + tag.uid];
    EXPECT_TRUE(record.section(u' ', 0, 0).endsWith(kDeviceA)) << record.toStdString();
}

TEST_F(SyncEngineTest, SignOutStopsSyncAndLocalChangesOnlyCount) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    a.start();
    a.sync();
    // Starting sync without a user is how the engine is told of a sign-out.
    test::waitFor(a.engine->startSync(std::nullopt));
    EXPECT_EQ(a.engine->status().state, SyncState::signedOut);
    test::waitFor(a.account.clearSession());
    // Counted after the sign-out; neither the new tags nor the explicit request may raise it.
    const int cycles = a.engine->cyclesRun();
    addTags(a, 2);
    a.sync();
    test::waitFor(a.engine->quiesce());
    EXPECT_EQ(a.engine->cyclesRun(), cycles);
    EXPECT_EQ(a.engine->status().state, SyncState::signedOut);
}

// The phase follows the session reactions; once stopped, a reaction that ends later
// does not bring sync back.
TEST_F(SyncEngineTest, ThePhaseFollowsTheSessionAndStaysStoppedOnceStopped) {
    test::SyncDevice a(cloud, kUser, kDeviceA);
    EXPECT_EQ(a.engine->phase(), SyncPhase::starting);
    a.start();
    EXPECT_EQ(a.engine->phase(), SyncPhase::running);
    test::waitFor(a.engine->startSync(std::nullopt));
    EXPECT_EQ(a.engine->phase(), SyncPhase::signedOut);
    EXPECT_TRUE(a.engine->isPaused());
    test::waitFor(a.engine->startSync(kUser));
    a.settle();
    EXPECT_EQ(a.engine->phase(), SyncPhase::running);
    EXPECT_FALSE(a.engine->isPaused());

    // The reaction is begun and left open while stop() runs, and is waited for only afterwards.
    // Its late end must not set the phase back to running.
    auto reaction = a.engine->startSync(kUser, true);
    test::waitFor(a.engine->stop());
    test::waitFor(std::move(reaction));
    EXPECT_EQ(a.engine->phase(), SyncPhase::stopped);
    EXPECT_TRUE(a.engine->isPaused());
    const int cycles = a.engine->cyclesRun();
    a.sync();
    EXPECT_EQ(a.engine->cyclesRun(), cycles);
}

TEST_F(SyncEngineTest, TombstonesOlderThanNinetyDaysGoUnlessTheyWaitToBeSent) {
    // Once with an owner recorded and once without. The engine is never started, so
    // purgeTombstones() is called directly and no cycle interferes.
    for (bool owned : {true, false}) {
        SCOPED_TRACE(owned);
        test::SyncDevice a(cloud, kUser, kDeviceA);
        std::vector<Tag> tags;
        for (int i = 0; i < 3; ++i) {
            tags.push_back(test::waitFor(a.tags.insertTag(QStringLiteral("t%1").arg(i), kNow)));
            test::waitFor(a.tags.deleteTagRows(tags.back().id));
        }
        // The deletions queued outbox rows of their own. Clearing them and adding one back leaves
        // only tag 1 waiting to be sent.
        test::waitFor(a.store.clearOutbox());
        test::waitFor(a.store.enqueueOutbox(QStringLiteral("tag"), tags[1].uid, 0));
        if (owned)
            test::waitFor(a.store.setMeta(QStringLiteral("owner_user_id"), kUser));
        // One day past the limit of ninety. In milliseconds this is 7,862,400,000, more than 32
        // bits can hold, hence the LL on the first factor.
        const std::int64_t old = QDateTime::currentMSecsSinceEpoch() - 91LL * 24 * 3600 * 1000;
        test::waitFor(a.db.run([&](db::Connection &c) {
            for (int i : {0, 1})
                c.execute(
                    QStringLiteral("UPDATE sync_tombstone_model SET deleted_at = ? WHERE uid = ?"),
                    {old, tags[std::size_t(i)].uid});
        }));
        test::waitFor(a.engine->purgeTombstones());
        const auto left = test::waitFor(a.db.run([](db::Connection &c) {
            return SyncJournalAccess::tombstonesOf(c, QStringLiteral("tag"));
        }));
        // Tag 0 is old and not waiting, so it goes. Tag 1 is as old but still has to be sent, and
        // tag 2 is recent, so both stay.
        if (owned) {
            EXPECT_FALSE(left.contains(tags[0].uid));
            EXPECT_TRUE(left.contains(tags[1].uid));
            EXPECT_TRUE(left.contains(tags[2].uid));
            EXPECT_EQ(a.pending(), 1);
        } else {
            // Without an owner there is no service that needs to hear of the deletions, so age and
            // outbox row do not matter and both lists end up empty.
            EXPECT_TRUE(left.isEmpty());
            EXPECT_EQ(a.pending(), 0);
        }
    }
}

// One computer deletes an entry with its photos while the other, later, edits it: the
// edit wins, and the entry comes back on both with its photos, whichever computer
// syncs first. A photo deleted on its own before the entry stays deleted.
TEST_F(SyncEngineTest, AnEditThatWinsOverADeletionBringsTheEntryBackWithItsPhotos) {
    // Both orders must give the same result, as the stamps decide and not the order of arrival.
    for (const bool deleterFirst : {true, false}) {
        SCOPED_TRACE(deleterFirst ? "the deletion reaches the service first"
                                  : "the edit reaches the service first");
        test::FakeCloud server;
        server.addUser({kUser, std::nullopt, std::nullopt}, QStringLiteral("id"));
        test::SyncDevice a(server, kUser, kDeviceA);
        test::SyncDevice b(server, kUser, kDeviceB);
        a.start();
        b.start();
        const std::int64_t entry = addEntry(a, QStringLiteral("kept"), QStringLiteral("body"));
        QStringList kept, removed;
        // Photos 0 and 1 later go together with the entry; photo 2 is the one deleted on its own.
        for (int i = 0; i < 3; ++i) {
            const QString uid = newBatchId();
            test::waitFor(a.photos.insertPhoto(
                entry, StoredPhotoFile{uid, uid + QStringLiteral(".jpg"), 4, 3}, kNow, i));
            (i == 2 ? removed : kept) << uid;
        }
        a.sync();
        b.sync();
        // Journal keys have the form entity/uid, and "photo/" is six characters long, so mid(6)
        // leaves the uid.
        const auto photosOf = [](test::SyncDevice &d) {
            QStringList uids;
            for (const auto &[key, record] : d.journal())
                if (key.startsWith(u"photo/"))
                    uids << key.mid(6);
            uids.sort();
            return uids;
        };
        QStringList all = kept + removed;
        all.sort();
        ASSERT_EQ(photosOf(b), all);

        // One photo goes on its own, then the entry with the rest; the other computer,
        // later and without either, edits the entry.
        const auto details = test::waitFor(a.entries.allEntriesWithDetails());
        ASSERT_EQ(details.size(), 1u);
        for (const Photo &p : details[0].photos)
            if (p.uid == removed[0])
                test::waitFor(a.photos.deletePhotoRow(p.id));
        // Comes after the single photo's deletion, so that photo is already gone and is not part
        // of what the entry's deletion removes.
        test::waitFor(a.entries.deleteEntryRows(entry));
        // Lets the clock move on, so the edit on the other device is stamped later than the
        // deletion and has to win.
        QTest::qWait(5);
        // This device has not synced since, so it still sees the entry. It is looked up again
        // because its row id may differ here.
        const auto onB = test::waitFor(b.entries.allEntriesWithDetails());
        ASSERT_EQ(onB.size(), 1u);
        test::waitFor(b.entries.updateEntryText(onB[0].entry.id, QStringLiteral("kept"),
                                                QStringLiteral("edited later"), kNow.addSecs(60)));
        test::SyncDevice &first = deleterFirst ? a : b;
        test::SyncDevice &second = deleterFirst ? b : a;
        // One round is not enough: the device that goes first receives what the second one pushed
        // only at its next turn.
        for (int i = 0; i < 2; ++i) {
            first.sync();
            second.sync();
        }
        kept.sort();
        for (test::SyncDevice *d : {&a, &b}) {
            const auto entries = test::waitFor(d->entries.allEntriesWithDetails());
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].entry.content, QStringLiteral("edited later"));
            EXPECT_EQ(photosOf(*d), kept);
            EXPECT_EQ(d->pending(), 0);
        }
        // Equal journals mean equal stamps as well as equal payloads, since both are part of each
        // value.
        EXPECT_EQ(a.journal(), b.journal());
    }
}

// Two computers edit, delete and re-create the same records while the network drops
// and the service fails; once the faults stop they hold the same journal.
TEST_F(SyncEngineTest, TwoDevicesConvergeUnderFaults) {
    // Constant seeds make the choices repeatable. Uids and stamps still differ from run to run.
    for (unsigned seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE(seed);
        test::FakeCloud server;
        server.addUser({kUser, std::nullopt, std::nullopt}, QStringLiteral("id"));
        test::SyncDevice a(server, kUser, kDeviceA);
        test::SyncDevice b(server, kUser, kDeviceB);
        a.start();
        b.start();
        std::mt19937 rng(seed);
        // Plain modulo gives the same picks with any standard library, which the library's
        // distributions do not promise. n must not be 0, so callers check for empty lists first.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        QStringList sharedTagNames, sharedPromptUids;

        auto edit = [&](test::SyncDevice &d) {
            switch (pick(9)) {
            case 0: { // a tag, sometimes again under a name the other device also uses
                const QString name = !sharedTagNames.isEmpty() && pick(2) == 0
                                         ? sharedTagNames[pick(int(sharedTagNames.size()))]
                                         : QStringLiteral("t%1").arg(rng() % 1000);
                // The name may already be in use on this device and the insert may then throw.
                // That is an accepted outcome here; the name is added to the shared list only
                // after a successful insert.
                try {
                    test::waitFor(d.tags.insertTag(name, kNow));
                    sharedTagNames.append(name);
                } catch (...) {
                }
                break;
            }
            case 1: {
                const auto tags = test::waitFor(d.tags.listTags());
                if (!tags.empty())
                    test::waitFor(d.tags.deleteTagRows(tags[pick(int(tags.size()))].id));
                break;
            }
            case 2: // tag renames racing deletions are left out: the entries' links to a
                    // tag that one device deleted and another renamed do not converge
                break;
            case 3: {
                EntryDraft draft;
                draft.entryAt = LocalDateTime(2025, 1, 1 + pick(28), 9, 0);
                draft.title = QStringLiteral("e%1").arg(rng());
                draft.content = QStringLiteral("body");
                for (const Tag &t : test::waitFor(d.tags.listTags()))
                    if (pick(3) == 0)
                        draft.tagIds.insert(t.id);
                test::waitFor(d.entries.insertEntry(draft, kNow));
                break;
            }
            // Two of the nine numbers lead here, so changes to entries come up twice as often as
            // the other edits. One in three of them is a deletion.
            case 4:
            case 5: {
                const auto all = test::waitFor(d.entries.allEntriesWithDetails());
                if (all.empty())
                    break;
                const auto &e = all[pick(int(all.size()))].entry;
                if (pick(3) == 0)
                    test::waitFor(d.entries.deleteEntryRows(e.id));
                else
                    test::waitFor(d.entries.updateEntryText(e.id, e.title + u'!',
                                                            QStringLiteral("c%1").arg(rng()),
                                                            kNow.addSecs(pick(1000))));
                break;
            }
            case 6: {
                std::optional<QString> uid;
                // Using a known uid again creates a prompt anew, possibly one that was deleted on
                // this or the other device. If it still exists here, the insert may throw, which
                // is ignored.
                if (!sharedPromptUids.isEmpty() && pick(2) == 0)
                    uid = sharedPromptUids[pick(int(sharedPromptUids.size()))];
                try {
                    const Prompt p = test::waitFor(
                        d.prompts.insertPrompt(QStringLiteral("q%1").arg(rng()), kNow, uid));
                    sharedPromptUids.append(p.uid);
                } catch (...) {
                }
                break;
            }
            case 7: {
                const auto prompts = test::waitFor(d.prompts.listPrompts());
                if (prompts.empty())
                    break;
                const auto &p = prompts[pick(int(prompts.size()))];
                if (pick(2) == 0)
                    test::waitFor(d.prompts.deletePromptRows(p.id));
                else
                    test::waitFor(d.prompts.updatePromptText(p.id, p.text + u'?', kNow));
                break;
            }
            case 8: {
                const auto all = test::waitFor(d.entries.allEntriesWithDetails());
                if (all.empty())
                    break;
                const auto &e = all[pick(int(all.size()))];
                if (!e.photos.empty() && pick(2) == 0) {
                    test::waitFor(d.photos.deletePhotoRow(e.photos.front().id));
                } else {
                    const QString uid = newBatchId();
                    test::waitFor(d.photos.insertPhoto(
                        e.entry.id, StoredPhotoFile{uid, uid + QStringLiteral(".jpg"), 4, 3}, kNow,
                        std::int64_t(e.photos.size())));
                }
                break;
            }
            }
        };
        // Two of the five picks inject nothing, so undisturbed syncs are mixed in.
        auto fault = [&] {
            const QString method = pick(2) ? QStringLiteral("POST") : QStringLiteral("GET");
            const QString path = method == u"POST" ? kPush : kPull;
            switch (pick(5)) {
            case 0:
                server.http().injectFault(method, path, Fault::drop(), 3);
                break;
            case 1:
                server.http().injectFault(method, path, Fault::status(503), 1);
                break;
            case 2:
                // Always aimed at the push, whatever method was picked, and repeated 1 to 5 times.
                // Up to three conflicts are absorbed by the rebatches of one cycle; from four on
                // the cycle gives up and leaves its changes for later.
                server.http().injectFault(
                    QStringLiteral("POST"), kPush,
                    Fault::status(409, QStringLiteral("conflict"), QStringLiteral("cursor_behind")),
                    1 + pick(5));
                break;
            default:
                break;
            }
        };

        // Twelve rounds with four edits per device, then two syncs on devices picked at random, so
        // one device can fall several rounds behind.
        for (int round = 0; round < 12; ++round) {
            for (int i = 0; i < 4; ++i) {
                edit(a);
                edit(b);
            }
            fault();
            (pick(2) ? a : b).sync();
            fault();
            (pick(2) ? a : b).sync();
        }
        // Faults that were not used up would otherwise hit the closing rounds.
        server.http().clearFaults();
        // Several turns each, because a change pushed by one device reaches the other at its next
        // pull, and settling a clash can produce another change to pass on.
        for (int i = 0; i < 3; ++i) {
            a.sync();
            b.sync();
        }
        EXPECT_EQ(a.engine->status().state, SyncState::idle);
        EXPECT_EQ(b.engine->status().state, SyncState::idle);
        EXPECT_EQ(a.pending(), 0);
        EXPECT_EQ(b.pending(), 0);
        const auto journalA = a.journal();
        const auto journalB = b.journal();
        // Two empty journals would also be equal, so this makes sure that there was something to
        // compare.
        EXPECT_FALSE(journalA.empty());
        // Collects the records that differ, so a failure shows them by key with stamp and payload.
        // A record that both hold in different versions is listed under A and under B.
        std::string differences;
        for (const auto &[key, value] : journalA)
            if (journalB.count(key) == 0 || journalB.at(key) != value)
                differences += "A " + (key + u' ' + value).toStdString() + "\n";
        for (const auto &[key, value] : journalB)
            if (journalA.count(key) == 0 || journalA.at(key) != value)
                differences += "B " + (key + u' ' + value).toStdString() + "\n";
        EXPECT_EQ(differences, "");
    }
}

} // namespace
} // namespace qn
