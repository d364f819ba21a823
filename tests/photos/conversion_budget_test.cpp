/*
 * Checks that photo conversions run only as far as a shared byte budget allows. A conversion asks
 * for its footprint in bytes, waits for a ticket, and gives the bytes back when that ticket is
 * reset. The first test drives the budget with bare tickets; the second sends real JPEGs through
 * the host channel and through the in-process transcoder. The budget's own counters show how many
 * ran, waited and overlapped.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "app/photos/photo_importer.h"
#include "engine/binary_messenger.h"
#include "host/linux/photos_channel.h"
#include "imaging/conversion_budget.h"
#include "tests/photos/photo_images.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

using Ticket = ConversionBudget::Ticket;

// Holds its ticket from admission on, as a conversion does while it runs.
QCoro::Task<> hold(ConversionBudget *budget, qint64 footprint, std::optional<Ticket> *slot) {
    *slot = co_await budget->admit(footprint);
}

// The paths are taken by value because the coroutine can suspend, and references to a caller's
// temporaries could dangle by then. The outcome pointer must stay valid until the task finishes.
QCoro::Task<> convert(PhotoTranscoder *transcoder, QString source, QString target,
                      std::optional<TranscodeOutcome> *outcome) {
    *outcome = co_await transcoder->transcode(source, target);
}

struct ConversionAdmission : ::testing::Test {
    QTemporaryDir dir;
    const ConversionLimits hostLimits{.maxSide = 2048, .quality = 85, .maxPixels = 100'000'000};
    QString photo(const QString &name) {
        const QString path = dir.filePath(name);
        test::writeFile(path, test::encode(test::gradient(1200, 900), "jpeg"));
        return path;
    }
};

TEST_F(ConversionAdmission, ConversionsAreAdmittedWhileTheirFootprintsFitInTheOrderTheyAsked) {
    const qint64 footprint = conversionFootprint(photo("a.jpg"), hostLimits);
    // The decoded picture alone is 4,320,000 bytes. A footprint of zero would let everything in
    // and prove nothing.
    ASSERT_GT(footprint, 1200 * 900 * 4);
    // With a footprint F, two tickets take 2F and fit in 2.5F, while a third would need 3F.
    ConversionBudget budget(footprint * 5 / 2);
    std::optional<Ticket> small[5];
    std::vector<QCoro::Task<>> tasks;
    for (auto &slot : small)
        tasks.push_back(hold(&budget, footprint, &slot));
    // Two fit; the rest wait, taking nothing.
    EXPECT_TRUE(small[0] && small[1]);
    EXPECT_EQ(budget.running(), 2);
    EXPECT_EQ(budget.waiting(), 3);
    EXPECT_EQ(budget.taken(), 2 * footprint);

    small[0].reset();
    // The freed bytes pass to the next in line during the reset itself, so the count is already
    // back at 2. The waiting coroutine may resume later, hence the wait for its slot.
    EXPECT_EQ(budget.running(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return small[2].has_value(); }));

    // Larger than the whole budget: it waits until nothing runs, and what asks after it
    // waits behind it, even what would fit.
    std::optional<Ticket> large, tiny;
    tasks.push_back(hold(&budget, budget.bytes() + 1, &large));
    small[1].reset();
    small[2].reset();
    ASSERT_TRUE(test::waitUntil([&] { return small[3] && small[4]; }));
    small[3].reset();
    // One byte would fit beside small[4], which takes F of 2.5F, but the large request is ahead in
    // the queue.
    tasks.push_back(hold(&budget, 1, &tiny));
    EXPECT_EQ(budget.running(), 1);
    EXPECT_EQ(budget.waiting(), 2);
    small[4].reset();
    ASSERT_TRUE(test::waitUntil([&] { return large.has_value(); }));
    EXPECT_EQ(budget.running(), 1); // alone
    EXPECT_FALSE(tiny.has_value());
    large.reset();
    ASSERT_TRUE(test::waitUntil([&] { return tiny.has_value(); }));
    tiny.reset();

    EXPECT_EQ(budget.running(), 0);
    EXPECT_EQ(budget.taken(), 0);
    EXPECT_EQ(budget.mostRunning(), 2);
}

// Real conversions through each transcoder: every one waits behind a ticket that holds
// the whole budget, so all are waiting when it is given back, and how many then run at
// once is the budget's doing alone.
TEST_F(ConversionAdmission, NoMoreConversionsRunAtOnceThanTheBudgetAllows) {
    // With 2.5 footprints two conversions fit at once. With 0.5 none fits, so each has to run
    // alone, which gives 1.
    const struct {
        const char *name;
        int photos;
        double budgetInFootprints;
        int mostAtOnce;
    } cases[] = {
        {"two fit", 6, 2.5, 2},
        {"each larger than the whole budget", 3, 0.5, 1},
    };
    for (const bool viaHost : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(viaHost ? "host: " : "in process: ") + c.name);
            QStringList sources;
            for (int i = 0; i < c.photos; ++i)
                sources << photo(QStringLiteral("p%1.jpg").arg(i));
            const qint64 footprint = conversionFootprint(sources[0], hostLimits);
            ConversionBudget budget(qint64(double(footprint) * c.budgetInFootprints));
            BinaryMessenger app, host;
            BinaryMessenger::pair(app, host);
            host::PhotosChannel channel(host, budget);
            HostPhotoTranscoder hostTranscoder(app);
            InProcessPhotoTranscoder inProcess(budget);
            PhotoTranscoder &transcoder =
                viaHost ? static_cast<PhotoTranscoder &>(hostTranscoder) : inProcess;

            std::optional<Ticket> blocker;
            // Nothing else runs, so a request for exactly the whole budget is admitted before hold
            // suspends; the assert relies on that.
            auto blocking = hold(&budget, budget.bytes(), &blocker);
            ASSERT_TRUE(blocker.has_value());
            // Sized up front: each task keeps a pointer to its element, and growing the vector
            // would move them.
            std::vector<std::optional<TranscodeOutcome>> outcomes(size_t(c.photos));
            std::vector<QCoro::Task<>> tasks;
            QStringList targets;
            for (int i = 0; i < c.photos; ++i) {
                targets << dir.filePath(QStringLiteral("out%1.jpg").arg(i));
                // The cases share one folder, and an out0.jpg from the case before would look like
                // a conversion that started early.
                QFile::remove(targets.last());
                tasks.push_back(convert(&transcoder, sources[i], targets[i], &outcomes[size_t(i)]));
            }
            ASSERT_TRUE(test::waitUntil([&] { return budget.waiting() == c.photos; }));
            for (const QString &target : targets)
                EXPECT_FALSE(QFileInfo::exists(target));

            blocker.reset();
            ASSERT_TRUE(test::waitUntil([&] {
                return std::all_of(outcomes.begin(), outcomes.end(),
                                   [](const auto &o) { return o.has_value(); });
            }));
            for (int i = 0; i < c.photos; ++i) {
                EXPECT_EQ(*outcomes[size_t(i)], (TranscodeOutcome{1200, 900, std::nullopt}));
                EXPECT_EQ(QImage(targets[i]).size(), QSize(1200, 900));
            }
            // Equality also shows that the budget is used: six photos must really reach two at
            // once. The blocker counts as one at most, so it cannot make up the two.
            EXPECT_EQ(budget.mostRunning(), c.mostAtOnce);
            EXPECT_EQ(budget.running(), 0);
            EXPECT_EQ(budget.taken(), 0);
        }
    }
}

} // namespace
} // namespace qn
