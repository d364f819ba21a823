/*
 * Records metrics through DevMetrics and checks both the values in memory and the JSON file, which
 * is up to date after each call without a separate save.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/harness/dev_metrics.h"
#include "core/log.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

TEST(DevMetrics, TheFileHoldsEveryValueInRecordingOrderIndentedByTwo) {
    QTemporaryDir dir;
    DevMetrics metrics(dir.filePath("metrics.json"));
    metrics.recordMetric("zeta", 3);
    metrics.recordMetric("alpha", QJsonObject{{"n", 1}});
    metrics.recordMetric("zeta", 4); // rewritten in place, keeps its position
    QFile file(metrics.file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text, "{\n  \"zeta\": 4,\n  \"alpha\": {\n    \"n\": 1\n  }\n}");
    EXPECT_EQ(QJsonDocument::fromJson(text).object().value("alpha").toObject().value("n"), 1);
}

// The missing folder makes the write fail. The failure goes to the log and not to the caller, and
// the value stays in memory.
TEST(DevMetrics, AFileThatCannotBeWrittenIsLoggedAndTheValueKept) {
    QTemporaryDir dir;
    QStringList lines;
    setLogSink([&lines](const QString &line) { lines << line; });
    DevMetrics metrics(dir.filePath("missing-folder/metrics.json"));
    metrics.recordMetric("openToFirstPageMs", 120);
    // The sink refers to the local lines, so it must be removed before the test ends.
    setLogSink({});
    ASSERT_EQ(metrics.values().size(), 1u);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("medidas: falha ao gravar: "));
}

TEST(DevMetrics, TheFirstPageIsRecordedOnce) {
    QTemporaryDir dir;
    DevMetrics metrics(dir.filePath("metrics.json"));
    // A clock set by hand: the first call reads 250, and the later call at 900 must neither
    // replace that value nor add a second one.
    qint64 now = 250;
    test::waitFor(metrics.recordOpenToFirstPage([&now] { return now; }));
    now = 900;
    test::waitFor(metrics.recordOpenToFirstPage([&now] { return now; }));
    ASSERT_EQ(metrics.values().size(), 1u);
    EXPECT_EQ(metrics.values()[0].first, "openToFirstPageMs");
    EXPECT_EQ(metrics.values()[0].second, 250);
    EXPECT_TRUE(metrics.firstPageRecorded());
}

} // namespace
} // namespace qn
