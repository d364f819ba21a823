// The reminders as the application registers them: a journal write replans through
// the real replanner, which plans with the written day skipped.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/features/reminders/in_process_reminder_scheduler.h"
#include "app/features/reminders/reminder_replanner.h"
#include "app/platform/platform_services.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/store/day_keys.h"
#include "app/store/entry_use_cases.h"
#include "core/service_registry.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

TEST(ReminderRegistration, aSavedEntryReplansAndItsDayIsSkipped) {
    QTemporaryDir dir;
    PreferenceStore::useFileForProcess(dir.filePath(QStringLiteral("prefs.ini")));
    PreferenceStore::shared()->write(QStringLiteral("reminder_enabled"), QStringLiteral("true"));
    ServiceRegistry &registry = ServiceRegistry::instance();
    registerServices(registry);
    registry.withReassignment([&] {
        registry.registerLazySingleton<AppSupportFolder>([&dir] {
            return std::make_unique<AppSupportFolder>(dir.filePath(QStringLiteral("data")));
        });
    });
    ReminderReplanner &replanner = registry.locateService<ReminderReplanner>();
    auto *scheduler = dynamic_cast<InProcessReminderScheduler *>(&replanner.notifier());
    ASSERT_TRUE(scheduler) << "this system keeps the schedule in the process";

    // Tomorrow's entry, so that the day skipped does not hang on the hour of the test.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    auto save = registry.makeService<SaveEntry>();
    SaveEntryRequest request;
    request.draft.entryAt = LocalDateTime(tomorrow, QTime(9, 0));
    request.draft.content = QStringLiteral("written ahead");
    test::waitFor(save->saveEntry(request));
    ASSERT_TRUE(test::waitUntil([&] { return replanner.runCount() >= 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return scheduler->scheduled().size() == 14; }));
    for (const auto &[id, planned] : scheduler->scheduled())
        EXPECT_NE(planned.at->date(), tomorrow) << id;
    EXPECT_EQ(scheduler->scheduled().begin()->second.payload.left(9), QStringLiteral("reminder:"));
}

} // namespace
} // namespace qn
