/*
 * Checks the editor's footer, notice banner, copy action and mood picker, both as plain text
 * functions and as live widgets. The text tests pass hand-built states and notices to the
 * functions and compare whole English strings. The widget tests place the widget under a root that
 * already has a localization installed, register callbacks that write into local variables, then
 * render or select, activate or click the children, and read those variables back. Dates are
 * fixed, so results do not depend on the day the tests run.
 */
#include <gtest/gtest.h>

#include "desktop_qn/dt_tooltip.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "app/editor/editor_footer.h"
#include "app/editor/entry_actions.h"
#include "app/editor/mood_picker.h"
#include "app/editor/notice_banner.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"

namespace qn {
namespace {

// A Friday afternoon in local time; the today, yesterday and weekday texts below are judged
// against it.
const QDateTime kNow(QDate(2025, 3, 14), QTime(15, 9), Qt::LocalTime);

// By default the state has an id but no save time. With hasId false the id stays unset, which is
// what makes the footer treat the entry as new.
EntryEditorState footerState(EditorSaveStatus save, std::optional<QDateTime> updatedAt,
                             bool hasId = true, std::optional<QDateTime> savedAt = std::nullopt) {
    EntryEditorState s;
    s.status = EntryEditorStatus::ready;
    if (hasId)
        s.entryId = 7;
    s.save = save;
    s.updatedAt = updatedAt;
    s.savedAt = savedAt;
    return s;
}

// Several rows satisfy two rules at once, so the order is tested too: a pending save without an id
// reads "Saving…", not "New entry", and a missing id wins over the edited time. The row saved at
// 15:08 was updated at 15:09, which shows that the save time is the one printed.
TEST(EditorFooterText, FirstRuleThatAppliesWins) {
    const auto app = lookupAppLocalizations(CatalogueLanguage::en);
    const auto core = lookupQuillnestCoreLocalizations(CatalogueLanguage::en);
    EntryTextFormatter formatter;
    formatter.now = kNow;
    // Only 15 hours and 10 minutes before kNow, yet expected as "yesterday": the calendar day
    // decides, not 24 elapsed hours.
    const QDateTime lastNight(QDate(2025, 3, 13), QTime(23, 59), Qt::LocalTime);
    struct Case {
        EntryEditorState state;
        QString text;
    } cases[] = {
        {footerState(EditorSaveStatus::pending, kNow, false), QStringLiteral("Saving…")},
        {footerState(EditorSaveStatus::failed, kNow),
         QStringLiteral("Couldn't save. Your text is still here.")},
        {footerState(EditorSaveStatus::saved, kNow, true, kNow.addSecs(-60)),
         QStringLiteral("Saved · 15:08")},
        // Saved without a time falls through to the edited texts.
        {footerState(EditorSaveStatus::saved, kNow), QStringLiteral("Edited today, 15:09")},
        {footerState(EditorSaveStatus::idle, kNow, false), QStringLiteral("New entry")},
        {footerState(EditorSaveStatus::idle, std::nullopt), QString()},
        {footerState(EditorSaveStatus::idle, lastNight), QStringLiteral("Edited yesterday, 23:59")},
        {footerState(EditorSaveStatus::idle, kNow.addDays(-2)),
         QStringLiteral("Edited on Wed, Mar 12")},
        {footerState(EditorSaveStatus::idle,
                     QDateTime(QDate(2024, 3, 12), QTime(8, 0), Qt::LocalTime)),
         QStringLiteral("Edited on Tue, Mar 12, 2024")},
    };
    // The year is printed only when it differs from the current one: March 12 of 2025 ends at the
    // day, while the same date in 2024 gains ", 2024".
    for (const Case &c : cases)
        EXPECT_EQ(editorFooterText(c.state, *app, *core, formatter), c.text);

    // Switched only after the loop, whose rows expect the 24-hour clock.
    formatter.timeFormat = TimeFormat::half;
    EXPECT_EQ(
        editorFooterText(footerState(EditorSaveStatus::idle, lastNight), *app, *core, formatter),
        QStringLiteral("Edited yesterday, 11:59 PM"));
}

TEST(EditorFooterView, AFailedSaveOffersRetryUntilASaveSucceeds) {
    QWidget root;
    installLocalization(&root, LocaleId{QStringLiteral("en"), QString()});
    // The root owns the footer through Qt's parent link, so the test never deletes it.
    auto *footer = new EditorFooter(&root);
    int retries = 0;
    footer->setRetryAction([&] { ++retries; });
    footer->setNow([] { return kNow; });
    root.resize(600, 40);
    footer->resize(600, 40);
    root.show();

    footer->render(footerState(EditorSaveStatus::failed, kNow));
    // Looked up once and read again after the second render, so render has to hide this button,
    // not delete and rebuild it.
    auto *retry = footer->findChild<DtButton *>(QStringLiteral("editor-retry"));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(footer->showsRetry());
    // isHidden reads the button's own flag, whereas isVisible would also depend on its parents
    // being shown.
    EXPECT_FALSE(retry->isHidden());
    EXPECT_EQ(retry->label(), QStringLiteral("Try again"));
    retry->activate();
    EXPECT_EQ(retries, 1);

    footer->render(footerState(EditorSaveStatus::saved, kNow, true, kNow));
    EXPECT_FALSE(footer->showsRetry());
    EXPECT_TRUE(retry->isHidden());
    EXPECT_EQ(footer->text(), QStringLiteral("Saved · 15:09"));
}

TEST(NoticeBannerView, MessagesAndWhatCopyingTakes) {
    const auto app = lookupAppLocalizations(CatalogueLanguage::en);
    using K = EditorNoticeKind;
    // The notice's fields are its kind, the device name, the title and the body, in that order.
    // Without a device name the sentence falls back to "another device".
    EXPECT_EQ(noticeMessage({K::changedElsewhere, QStringLiteral("Ana's phone"), {}, {}}, *app),
              QStringLiteral(
                  "This entry also changed on Ana's phone. This computer's version was kept."));
    EXPECT_EQ(noticeMessage({K::changedElsewhere, std::nullopt, {}, {}}, *app),
              QStringLiteral(
                  "This entry also changed on another device. This computer's version was kept."));
    EXPECT_EQ(noticeMessage({K::deletedElsewhere, QStringLiteral("Tablet"), {}, {}}, *app),
              QStringLiteral("This entry was deleted on Tablet."));
    EXPECT_EQ(noticeMessage({K::deletedElsewhere, std::nullopt, {}, {}}, *app),
              QStringLiteral("This entry was deleted on another device."));

    // Title and body are trimmed separately and joined by one blank line.
    EXPECT_EQ(noticeCopyText(
                  {K::changedElsewhere, {}, QStringLiteral(" Title "), QStringLiteral("\nBody\n")}),
              QStringLiteral("Title\n\nBody"));
    // A title of spaces counts as absent, so no blank line is left in front of the body.
    EXPECT_EQ(noticeCopyText(
                  {K::deletedElsewhere, {}, QStringLiteral("   "), QStringLiteral("Only body")}),
              QStringLiteral("Only body"));

    QWidget root;
    installLocalization(&root, LocaleId{QStringLiteral("en"), QString()});
    auto *banner = new NoticeBanner(&root);
    // Optional, so that a copy action that never ran can be told from one that copied an empty
    // text.
    std::optional<QString> copied;
    int dismissed = 0;
    banner->setCopyAction([&](const EditorNotice &n) { copied = noticeCopyText(n); });
    banner->setDismissAction([&] { ++dismissed; });
    root.show();
    // A deletion of an entry whose editor was empty has nothing to copy.
    banner->render({K::deletedElsewhere, std::nullopt, QStringLiteral("  "), QString()});
    EXPECT_FALSE(banner->showsCopy());
    // Reuses the same banner: the title alone is enough to bring the copy button back, and the
    // action must then receive this notice, not the earlier one.
    banner->render(
        {K::changedElsewhere, QStringLiteral("<b>x</b>"), QStringLiteral("T"), QString()});
    EXPECT_TRUE(banner->showsCopy());
    EXPECT_EQ(banner->objectName(), QStringLiteral("editor-notice"));
    EXPECT_TRUE(
        banner->message().contains(QStringLiteral("<b>x</b>"))); // shown as typed, never as markup
    banner->findChild<DtButton *>(QStringLiteral("editor-notice-copy"))->activate();
    EXPECT_EQ(copied, QStringLiteral("T"));
    // The close control is searched for as a DtInteractive because findChild matches on type as
    // well as on name.
    banner->findChild<DtInteractive *>(QStringLiteral("editor-notice-close"))->activate();
    EXPECT_EQ(dismissed, 1);
}

// Stands in for the real view, keeping what it is given so that a test can read it back. Its
// answer to the delete question is no.
struct ClipboardView final : EntryActionsView {
    bool shown = true;
    bool failing = false;
    QString clipboard;
    QStringList toasts;
    bool isShown() const override { return shown; }
    QCoro::Task<bool> confirmDeleteEntry() override { co_return false; }
    void showToast(ToastKind, const QString &message) override { toasts << message; }
    void setClipboardText(const QString &text) override {
        // Thrown before the assignment, so a failed copy leaves the earlier clipboard text in
        // place.
        if (failing)
            throw std::runtime_error("clipboard busy");
        clipboard = text;
    }
};

// A failed copy must not escape to the caller: copyNoticeText turns the exception into a log line
// and shows no toast.
TEST(NoticeBannerView, CopyingPutsTheTextOnTheClipboardOrLogs) {
    const EditorNotice notice{EditorNoticeKind::changedElsewhere,
                              {},
                              QStringLiteral("Their title"),
                              QStringLiteral("Their text ")};
    ClipboardView view;
    copyNoticeText(notice, view, QStringLiteral("Text copied."));
    EXPECT_EQ(view.clipboard, QStringLiteral("Their title\n\nTheir text"));
    EXPECT_EQ(view.toasts, QStringList{QStringLiteral("Text copied.")});

    QStringList log;
    // The sink holds a reference to the local list, so it has to be cleared before the list goes
    // out of scope.
    setLogSink([&](const QString &line) { log << line; });
    view.failing = true;
    copyNoticeText(notice, view, QStringLiteral("Text copied."));
    setLogSink({});
    // Still the one toast from the first, successful copy.
    EXPECT_EQ(view.toasts.size(), 1);
    // The log names the exception's type and leaves out its message, "clipboard busy".
    EXPECT_EQ(log, QStringList{QStringLiteral("entrada: falha ao copiar: std::runtime_error")});
}

TEST(MoodPickerView, TapChoosesAndTappingTheChosenMoodClearsIt) {
    QWidget root;
    // German, so that a label hard-coded in English would fail the tooltip and accessibility
    // checks.
    installLocalization(&root, LocaleId{QStringLiteral("de"), QString()});
    auto *picker = new MoodPicker(&root);
    std::vector<std::optional<QnMood>> changes;
    picker->setOnChange([&](std::optional<QnMood> m) { changes.push_back(m); });
    root.resize(400, 60);
    picker->resize(400, 44);
    root.show();
    // The clicks and geometry checks below need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    // Selecting from code must not call the change callback: only the two clicks are counted
    // later.
    picker->setSelected(QnMood::good);
    EXPECT_TRUE(picker->chip(QnMood::good)->isSelected());
    EXPECT_FALSE(picker->chip(QnMood::okay)->isSelected());
    EXPECT_EQ(picker->chip(QnMood::okay)->objectName(), QStringLiteral("qn-mood-okay"));
    // Each face says its name on hover.
    for (QnMood mood : kAllMoods) {
        DtTooltip *tip = DtTooltip::of(picker->chip(mood));
        ASSERT_TRUE(tip) << moodName(mood).toStdString();
        EXPECT_EQ(tip->message(),
                  moodLabel(*lookupComponentQnLocalizations(CatalogueLanguage::de), mood));
    }
    // Qt owns the interface it returns, so the test must not delete it.
    QAccessibleInterface *good = QAccessible::queryAccessibleInterface(picker->chip(QnMood::good));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->role(), QAccessible::Button);
    EXPECT_EQ(good->text(QAccessible::Name),
              lookupComponentQnLocalizations(CatalogueLanguage::de)->goodLabel());
    EXPECT_TRUE(good->state().selected);
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(picker->chip(QnMood::okay))->state().selected);

    // A click only reports a choice; the picker keeps its selection until setSelected is called.
    // Good is therefore still chosen after the click on awful, and the second click reports
    // nullopt. Had the picker moved its own selection, that click would report good.
    QTest::mouseClick(picker->chip(QnMood::awful), Qt::LeftButton);
    QTest::mouseClick(picker->chip(QnMood::good), Qt::LeftButton);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], QnMood::awful);
    EXPECT_EQ(changes[1], std::nullopt);

    // The five share the width equally, 6 apart.
    const int w = picker->chip(QnMood::awful)->width();
    // Four gaps of 6 leave 376 of the 400 pixels, or 75.2 for each chip, so whole-pixel widths may
    // differ by one.
    for (QnMood m : kAllMoods)
        EXPECT_LE(std::abs(picker->chip(m)->width() - w), 1);
    // QRect's right() is the last pixel inside, x + width - 1, hence the extra 1: a chip at 0 that
    // is 75 wide ends at 74, and with the next at 81 the gap is 81 - 74 - 1 = 6.
    EXPECT_EQ(picker->chip(QnMood::bad)->x() - picker->chip(QnMood::awful)->geometry().right() - 1,
              6);
}

} // namespace
} // namespace qn
