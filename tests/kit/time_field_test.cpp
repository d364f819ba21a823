/*
 * Drives DtTimeField through simulated keys, accessibility queries and rendered pixels, and
 * compares the results with fixed expectations. Harness wraps a field together with the callbacks
 * that feed changes back into it, and its key notation lets the table of cases describe whole
 * typing sequences as short strings. The later tests look at single properties: the pending digit,
 * locale texts, accessible nodes, the field without a change callback, and the border. The last
 * part measures ink columns in images to compare colon spacing with plain text. Tests that use
 * "eo" register its day periods before they build a field.
 */
#include "app/theme/palette_builders.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_time_field.h"
#include "desktop_qn/keyboard_mode.h"
#include "l10n_runtime/date_format.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace qn {
namespace {

using Seg = DtTimeSegment;

// The Esperanto AM and PM as the application registers them, from its own data.
void registerEsperanto() {
    // value(0) and value(1) give an empty string when the list is too short, so incomplete symbol
    // data shows up as failing expectations instead of an out-of-range access. The table test
    // calls this for each case, so within one process the same "eo" entry is registered
    // repeatedly.
    const QStringList &amPms = esperantoDateSymbols().amPms;
    registerDtDayPeriods(QStringLiteral("eo"), {amPms.value(0), amPms.value(1), false});
}

// A field with its owner's half of the contract: the change callback records the new value and
// hands it back with setValue. A sequence such as "13" relies on this, because the second key must
// meet the value that the first one produced. The callbacks capture this, so a Harness has to stay
// where it was built.
struct Harness {
    Harness(DtTimeValue start, bool use24, bool seconds, const QString &locale)
        : field(start, DtTimeField::Options{use24,
                                            seconds,
                                            QStringLiteral("Reminder time"),
                                            {QStringLiteral("Hour"), QStringLiteral("Minutes"),
                                             QStringLiteral("Seconds"), QStringLiteral("AM or PM")},
                                            std::nullopt}) {
        field.setLocale(QLocale(locale));
        field.setOnChanged([this](DtTimeValue v) {
            changes.push_back(v);
            field.setValue(v);
        });
        // Submitting is recorded apart from changing, so a test can tell that Enter reported a
        // value without counting as another change.
        field.setOnSubmitted([this](DtTimeValue v) { submitted.push_back(v); });
        field.show();
    }
    // Keys: characters are typed; <up> <down> <left> <right> <home> <end> <bs> <del> <enter>
    // are keys; ^x is x with Control.
    void type(const QString &keys) {
        for (int i = 0; i < keys.size(); ++i) {
            // The target is looked up again for every key, because a completed segment moves the
            // focus. With "072359" the first two digits go to the hour cell, the next two to the
            // minute cell and the last two to the second cell. Some widget must hold the focus
            // before type is called.
            QWidget *target = QApplication::focusWidget();
            if (keys[i] == QLatin1Char('<')) {
                // For "<up>" at i = 0, end is 3 and the name is the two characters between the
                // brackets. Setting i to end leaves the loop's own increment to step past the
                // bracket. Each "<" needs its closing ">".
                const int end = keys.indexOf(QLatin1Char('>'), i);
                const QString name = keys.mid(i + 1, end - i - 1);
                i = end;
                static const QHash<QString, Qt::Key> named = {
                    {"up", Qt::Key_Up},        {"down", Qt::Key_Down},  {"left", Qt::Key_Left},
                    {"right", Qt::Key_Right},  {"home", Qt::Key_Home},  {"end", Qt::Key_End},
                    {"bs", Qt::Key_Backspace}, {"del", Qt::Key_Delete}, {"enter", Qt::Key_Return}};
                // A name that is missing from the table yields key value 0 and not an error, so a
                // new key name must be added to the table before a case uses it.
                QTest::keyClick(target, named.value(name));
            } else if (keys[i] == QLatin1Char('^')) {
                ++i;
                QTest::keyClick(target, keys[i].toLatin1(), Qt::ControlModifier);
            } else {
                // Characters go through Latin-1, so a key string can only type characters from
                // that set, even though the table's strings are read as UTF-8.
                QTest::keyClick(target, keys[i].toLatin1());
            }
        }
    }
    DtTimeField field;
    std::vector<DtTimeValue> changes;
    std::vector<DtTimeValue> submitted;
};

// One row of the key table: the clock and locale to build, the time and segment to start from, the
// keys in Harness::type notation, and the time expected at the end. The name becomes part of the
// test's name. When focusAfter is empty, the final focus is not checked.
struct Case {
    const char *name;
    bool use24;
    bool seconds;
    const char *locale;
    DtTimeValue start;
    Seg focus;
    const char *keys;
    DtTimeValue expected;
    std::optional<Seg> focusAfter;
};

class TimeFieldKeys : public ::testing::TestWithParam<Case> {};

// Runs one row from start to end. The window has to be active before the cell takes the focus,
// since type sends its keys to the application's focus widget. The value is read from the field,
// so it includes the write-back done by the Harness callback.
TEST_P(TimeFieldKeys, SequenceGivesValue) {
    registerEsperanto();
    const Case &c = GetParam();
    Harness h(c.start, c.use24, c.seconds, QString::fromLatin1(c.locale));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.field));
    h.field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.field));
    h.field.cell(c.focus)->setFocus();
    h.type(QString::fromUtf8(c.keys));
    EXPECT_EQ(h.field.value(), c.expected) << h.field.value().text().toStdString();
    if (c.focusAfter)
        EXPECT_EQ(h.field.focusedSegment(), c.focusAfter);
}

// A digit completes a segment once no further digit could fit. On the 12-hour clock "1" waits, as
// 10 to 12 are possible, while "2" moves on. If the next digit overshoots, it starts afresh: "13"
// gives 3 and on the 24-hour clock "25" gives 5. A lone "0" waits and leaves the value alone. Hour
// keys keep the half of the day: 23:00 steps up to 12:00, and 11:00 up to 0:00. The 12-hour range
// runs from 1 to 12, so End at 3 AM gives 12 AM, stored as hour 0.
const Case kCases[] = {
    // 12-hour clock.
    {"oneThenThree", false, false, "en_US", {9, 30, 0}, Seg::hour, "13", {3, 30, 0}, Seg::minute},
    {"oneAlone", false, false, "en_US", {9, 30, 0}, Seg::hour, "1", {1, 30, 0}, Seg::hour},
    {"oneStaysInPm", false, false, "en_US", {21, 30, 0}, Seg::hour, "1", {13, 30, 0}, Seg::hour},
    {"twelveAm", false, false, "en_US", {9, 30, 0}, Seg::hour, "12", {0, 30, 0}, Seg::minute},
    {"twelvePm", false, false, "en_US", {21, 30, 0}, Seg::hour, "12", {12, 30, 0}, Seg::minute},
    {"zeroWaits", false, false, "en_US", {3, 30, 0}, Seg::hour, "0", {3, 30, 0}, Seg::hour},
    {"zeroThenNine", false, false, "en_US", {3, 30, 0}, Seg::hour, "09", {9, 30, 0}, Seg::minute},
    {"twoCompletes", false, false, "en_US", {3, 30, 0}, Seg::hour, "2", {2, 30, 0}, Seg::minute},
    {"minuteSevenMovesOn",
     false,
     false,
     "en_US",
     {9, 30, 0},
     Seg::minute,
     "7",
     {9, 7, 0},
     Seg::period},
    {"minuteFiveWaits",
     false,
     false,
     "en_US",
     {9, 30, 0},
     Seg::minute,
     "5",
     {9, 5, 0},
     Seg::minute},
    {"minuteFiftyNine",
     false,
     false,
     "en_US",
     {9, 30, 0},
     Seg::minute,
     "59",
     {9, 59, 0},
     Seg::period},
    {"minuteUpWraps",
     false,
     false,
     "en_US",
     {9, 59, 0},
     Seg::minute,
     "<up>",
     {9, 0, 0},
     Seg::minute},
    {"elevenAmUp", false, false, "en_US", {11, 0, 0}, Seg::hour, "<up>", {0, 0, 0}, Seg::hour},
    {"twelvePmUpStaysPm",
     false,
     false,
     "en_US",
     {12, 0, 0},
     Seg::hour,
     "<up>",
     {13, 0, 0},
     Seg::hour},
    {"elevenPmUpStaysPm",
     false,
     false,
     "en_US",
     {23, 0, 0},
     Seg::hour,
     "<up>",
     {12, 0, 0},
     Seg::hour},
    {"oneAmDown", false, false, "en_US", {1, 0, 0}, Seg::hour, "<down>", {0, 0, 0}, Seg::hour},
    {"periodP", false, false, "en_US", {9, 30, 0}, Seg::period, "p", {21, 30, 0}, Seg::period},
    {"periodA", false, false, "en_US", {21, 30, 0}, Seg::period, "a", {9, 30, 0}, Seg::period},
    {"periodToggles",
     false,
     false,
     "en_US",
     {21, 30, 0},
     Seg::period,
     "<up>",
     {9, 30, 0},
     Seg::period},
    {"periodOtherLetter",
     false,
     false,
     "en_US",
     {9, 30, 0},
     Seg::period,
     "x7",
     {9, 30, 0},
     Seg::period},
    {"hourHomeEnd", false, false, "en_US", {15, 0, 0}, Seg::hour, "<home>", {13, 0, 0}, Seg::hour},
    {"hourEnd", false, false, "en_US", {3, 0, 0}, Seg::hour, "<end>", {0, 0, 0}, Seg::hour},
    {"backspaceToMinimum",
     false,
     false,
     "en_US",
     {9, 30, 0},
     Seg::minute,
     "<bs>",
     {9, 0, 0},
     Seg::minute},
    {"leftRight",
     false,
     false,
     "en_US",
     {9, 30, 0},
     Seg::minute,
     "<left><left><right>",
     {9, 30, 0},
     Seg::minute},
    {"colonMovesOn", false, true, "en_US", {9, 30, 0}, Seg::hour, ":.", {9, 30, 0}, Seg::second},
    {"controlPassesOn",
     false,
     false,
     "en_US",
     {9, 30, 0},
     Seg::minute,
     "^5<home>",
     {9, 0, 0},
     Seg::minute},
    // 24-hour clock.
    {"h24TwentyThree", true, false, "de_DE", {9, 30, 0}, Seg::hour, "23", {23, 30, 0}, Seg::minute},
    {"h24TwentyFiveRestarts",
     true,
     false,
     "de_DE",
     {9, 30, 0},
     Seg::hour,
     "25",
     {5, 30, 0},
     Seg::minute},
    {"h24ThreeCompletes",
     true,
     false,
     "de_DE",
     {9, 30, 0},
     Seg::hour,
     "3",
     {3, 30, 0},
     Seg::minute},
    {"h24UpWraps", true, false, "de_DE", {23, 10, 0}, Seg::hour, "<up>", {0, 10, 0}, Seg::hour},
    {"h24LastSegmentStays",
     true,
     true,
     "de_DE",
     {9, 30, 0},
     Seg::second,
     "45",
     {9, 30, 45},
     Seg::second},
    {"h24FullSequence",
     true,
     true,
     "de_DE",
     {0, 0, 0},
     Seg::hour,
     "072359",
     {7, 23, 59},
     Seg::second},
    {"h24NoPeriodLetters",
     true,
     false,
     "de_DE",
     {9, 30, 0},
     Seg::minute,
     "p",
     {9, 30, 0},
     Seg::minute},
    // Esperanto: its own "atm" and "ptm".
    {"eoP", false, false, "eo", {9, 30, 0}, Seg::period, "p", {21, 30, 0}, Seg::period},
    {"eoA", false, false, "eo", {21, 30, 0}, Seg::period, "a", {9, 30, 0}, Seg::period},
    {"eoTyping", false, false, "eo", {20, 0, 0}, Seg::hour, "745", {19, 45, 0}, Seg::period},
};

// GoogleTest builds each test's name from the row's name, so these must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TimeFieldKeys, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A digit that still waits for a second one already counts in the value, and the padding in "01"
// shows that the segment is unfinished. Leaving the segment ends the wait without changing the
// time, so the text falls back to "1".
TEST(TimeField, PendingBufferIsShownPadded) {
    Harness h({9, 30, 0}, false, false, QStringLiteral("en_US"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.field));
    h.field.cell(Seg::hour)->setFocus();
    h.type(QStringLiteral("1"));
    EXPECT_EQ(h.field.segmentText(Seg::hour), QStringLiteral("01"));
    EXPECT_EQ(h.field.value(), (DtTimeValue{1, 30, 0}));
    // A focus change drops the pending digit.
    h.field.cell(Seg::minute)->setFocus();
    // The empty buffer means that a digit typed on returning to the hour would start a new number
    // instead of completing the old "1".
    EXPECT_TRUE(h.field.typingBuffer().isEmpty());
    EXPECT_EQ(h.field.segmentText(Seg::hour), QStringLiteral("1"));
    // Enter submits the value; every change was reported once.
    h.type(QStringLiteral("<enter>"));
    ASSERT_EQ(h.submitted.size(), 1u);
    EXPECT_EQ(h.submitted[0], (DtTimeValue{1, 30, 0}));
    // Only the typed digit counts as a change. Moving the focus and pressing Enter must add
    // nothing here.
    EXPECT_EQ(h.changes.size(), 1u);
}

// Covers where the period stands and how hours are converted: 21:05 reads 9:05 in the second half
// of the day, and 0:05 reads 12:05 in the first. With the 24-hour clock the period segment is
// absent from the order, even for en_US.
TEST(TimeField, LocalePeriodsOrderAndAccessibleTexts) {
    registerEsperanto();
    const struct {
        const char *locale;
        bool use24;
        DtTimeValue value;
        std::vector<Seg> order;
        const char *text;
    } rows[] = {
        {"en_US", false, {21, 5, 0}, {Seg::hour, Seg::minute, Seg::period}, "9:05 PM"},
        {"en_US", true, {21, 5, 0}, {Seg::hour, Seg::minute}, "21:05"},
        {"ja_JP", false, {9, 5, 0}, {Seg::period, Seg::hour, Seg::minute}, "午前 9:05"},
        {"ko_KR", false, {21, 5, 0}, {Seg::period, Seg::hour, Seg::minute}, "오후 9:05"},
        {"eo", false, {0, 5, 0}, {Seg::hour, Seg::minute, Seg::period}, "12:05 atm"},
        {"eo", false, {13, 5, 0}, {Seg::hour, Seg::minute, Seg::period}, "1:05 ptm"},
    };
    for (const auto &r : rows) {
        // Each row gets its own field, because locale and clock are fixed when the Harness is
        // built. The locale names are plain ASCII, while the expected texts hold Japanese and
        // Korean and so are read as UTF-8.
        Harness h(r.value, r.use24, false, QString::fromLatin1(r.locale));
        EXPECT_EQ(h.field.segments(), r.order) << r.locale;
        EXPECT_EQ(h.field.timeText(), QString::fromUtf8(r.text)) << r.locale;
        // The interface belongs to Qt's accessibility cache and must not be deleted here. Its
        // value has to match timeText, so a screen reader announces the time in the same order and
        // wording.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&h.field);
        EXPECT_EQ(node->text(QAccessible::Value), QString::fromUtf8(r.text));
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Reminder time"));
    }
    // The Esperanto texts are the application's, not ICU's.
    EXPECT_EQ(dtDayPeriodsFor(QStringLiteral("eo")).am, esperantoDateSymbols().amPms.value(0));
}

// A locale name of any length or content is answered; ICU would crash on a long one,
// and on one whose language it cannot hold.
TEST(TimeField, DayPeriodsOfAnyLocaleNameAreAnswered) {
    const DtDayPeriods english = dtDayPeriodsFor(QStringLiteral("en_US"));
    // The names go wrong in different ways: an overlong language part, an overlong keyword after
    // "@", letters outside ASCII, and a line break inside the name. Whichever it is, both texts
    // must come back non-empty.
    for (const QString &name :
         {QString(12, u'a'), QStringLiteral("zzzzzzzzzzzzzzzz_US"), QString(156, u'a'),
          QString(400, u'x'), QStringLiteral("en_US@") + QString(300, u'k'),
          QString::fromUtf8("日本語_") + QString(200, u'z'), QStringLiteral("en\nUS")}) {
        const DtDayPeriods periods = dtDayPeriodsFor(name);
        // The message prints the length instead of the name, which may be hundreds of characters
        // long or contain a line break.
        EXPECT_FALSE(periods.am.isEmpty()) << name.size();
        EXPECT_FALSE(periods.pm.isEmpty()) << name.size();
    }
    // A name cut to its length still names its language.
    EXPECT_EQ(dtDayPeriodsFor(QStringLiteral("en_US@") + QString(300, u'k')), english);
}

// Each cell is its own accessible node with a label, a value and step actions. The start of 11:59
// AM is chosen because one step up crosses to 12 and so tests the wrap within the same half of the
// day.
TEST(TimeField, SegmentNodesCarryKeysLabelsAndSteps) {
    Harness h({11, 59, 0}, false, false, QStringLiteral("en_US"));
    DtTimeSegmentCell *hour = h.field.cell(Seg::hour);
    EXPECT_EQ(hour->objectName(), QStringLiteral("dt-time-field-hour"));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(hour);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Hour"));
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("11"));
    QAccessibleActionInterface *actions = node->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The descriptions name the value that a step would lead to, not the step itself, so they
    // depend on the current time and are read before the action runs.
    EXPECT_EQ(actions->localizedActionDescription(QAccessibleActionInterface::increaseAction()),
              QStringLiteral("12"));
    EXPECT_EQ(actions->localizedActionDescription(QAccessibleActionInterface::decreaseAction()),
              QStringLiteral("10"));
    actions->doAction(QAccessibleActionInterface::increaseAction());
    // 12 AM is stored as hour 0. The minutes stay at 59, and the period remains AM, which is why
    // its own step below still offers "PM".
    EXPECT_EQ(h.field.value(), (DtTimeValue{0, 59, 0}));
    QAccessibleInterface *period = QAccessible::queryAccessibleInterface(h.field.cell(Seg::period));
    EXPECT_EQ(period->text(QAccessible::Name), QStringLiteral("AM or PM"));
    EXPECT_EQ(period->actionInterface()->localizedActionDescription(
                  QAccessibleActionInterface::increaseAction()),
              QStringLiteral("PM"));
}

// A field without a change callback has nobody to take a new value, so it acts as disabled: clicks
// give no focus, the border fades and no actions are offered.
TEST(TimeField, WithoutOnChangedNothingTakesFocus) {
    QnScope scope;
    // The field lives on the stack with scope as its parent, so it must be declared after scope.
    // It is then destroyed first and leaves its parent; in the other order, scope would delete an
    // object that it does not own on the heap.
    DtTimeField field({9, 30, 0}, {}, &scope);
    scope.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
    for (Seg s : field.segments()) {
        EXPECT_EQ(field.cell(s)->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(field.cell(s), Qt::LeftButton);
        EXPECT_FALSE(field.cell(s)->hasFocus());
    }
    const QColor enabledBorder = themePaletteOf(&field).controlBorder();
    // The border keeps half of its usual alpha. The tolerance of 1 allows for rounding to whole
    // alpha steps, for example when 255 is halved to 127.5.
    EXPECT_NEAR(field.borderColour().alpha(), enabledBorder.alpha() / 2.0, 1.0);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(field.cell(Seg::hour));
    EXPECT_TRUE(node->actionInterface()->actionNames().isEmpty());
}

// The border belongs to the whole field but follows the focus of its cells. Once no cell has the
// focus, both width and colour must return to their resting values.
TEST(TimeField, BorderMarksFocus) {
    Harness h({9, 30, 0}, true, false, QStringLiteral("de_DE"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.field));
    h.field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.field));
    h.field.cell(Seg::minute)->setFocus();
    EXPECT_DOUBLE_EQ(h.field.borderWidth(), 2.0);
    EXPECT_EQ(h.field.borderColour(), themePaletteOf(&h.field).accent);
    h.field.cell(Seg::minute)->clearFocus();
    EXPECT_FALSE(h.field.focusedSegment().has_value());
    EXPECT_DOUBLE_EQ(h.field.borderWidth(), 1.0);
    EXPECT_EQ(h.field.borderColour(), themePaletteOf(&h.field).controlBorder());
}

// The columns where the image has ink (a pixel well apart from the background),
// as runs [first, last], in the field's middle band.
std::vector<std::pair<int, int>> inkRuns(const QImage &image, const QColor &background) {
    std::vector<std::pair<int, int>> runs;
    // Only the middle half of the height is searched, for example rows 10 to 30 of an image 40
    // pixels high, which keeps horizontal border lines from joining the columns into one run.
    const int top = image.height() / 4, bottom = image.height() * 3 / 4;
    // The border's columns are left out.
    for (int x = 3; x < image.width() - 3; ++x) {
        // The difference must exceed 60 grey levels, so the faint edges of smoothed glyphs count
        // as background. The inner loop stops at the first inked pixel.
        bool ink = false;
        for (int y = top; y <= bottom && !ink; ++y)
            ink = qAbs(qGray(image.pixel(x, y)) - qGray(background.rgb())) > 60;
        if (!ink)
            continue;
        // A column extends the last run only when it directly follows it. Ink in columns 5, 6, 7
        // and 10 gives the runs [5, 7] and [10, 10].
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// How many separate marks, one above the other, a run of columns holds.
int dotsIn(const QImage &image, std::pair<int, int> run, const QColor &background) {
    // A mark is counted on the step from an empty row to an inked one, so a dot several rows high
    // counts once. The full height is scanned, unlike the middle band of inkRuns.
    int marks = 0;
    bool inMark = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = run.first; x <= run.second && !ink; ++x)
            ink = qAbs(qGray(image.pixel(x, y)) - qGray(background.rgb())) > 60;
        if (ink && !inMark)
            ++marks;
        inMark = ink;
    }
    return marks;
}

// The field reads a time as the rest of the program writes it: the colon sits as
// close to its digits as in plain text ("9:00 PM", "01:57:00 PM"), not "9 :00" or
// "01 : 57".
TEST(TimeFieldLook, ColonsSitAgainstTheirDigits) {
    QnScope scope;
    scope.setThemePalette(standardLightPalette());
    const QColor background = standardLightPalette().background;
    // The room left and right of each colon.
    const auto colonGaps = [&](const QImage &image) {
        std::vector<std::pair<int, int>> gaps;
        const auto runs = inkRuns(image, background);
        // The bounds leave out the first and last run, so each colon has a neighbour on both
        // sides. Writing i + 1 < size also avoids an unsigned underflow when there are no runs.
        // The gaps are differences of column numbers: a digit ending at 20 before a colon starting
        // at 23 gives 3, with two blank columns between them.
        for (std::size_t i = 1; i + 1 < runs.size(); ++i)
            // A colon: two dots, one above the other, in a narrow run.
            if (runs[i].second - runs[i].first <= 3 && dotsIn(image, runs[i], background) == 2)
                gaps.emplace_back(runs[i].first - runs[i - 1].second,
                                  runs[i + 1].first - runs[i].second);
        return gaps;
    };
    const struct {
        const char *plain;
        DtTimeValue value;
        bool seconds;
        bool leadingZero;
    } cases[] = {
        {"9:00 PM", {21, 0, 0}, false, false},
        {"01:57:00 PM", {13, 57, 0}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plain);
        // The same time as plain text in the field's figures.
        QImage plain(160, 40, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it must be filled before text is drawn over it and
        // ink is measured against the background.
        plain.fill(background);
        {
            // The inner block ends the painter before the image is measured.
            QPainter p(&plain);
            paintStyledText(
                p, QRectF(plain.rect()), QString::fromLatin1(c.plain),
                bodyStyle(&scope).withColour(standardLightPalette().text).withTabularFigures(),
                Qt::AlignCenter);
        }
        const auto expected = colonGaps(plain);
        // Fixes the number of colons found in the plain text, so the later comparison cannot pass
        // on two empty lists.
        ASSERT_EQ(expected.size(), c.seconds ? 2u : 1u);
        auto *field = new DtTimeField(c.value,
                                      {.use24Hour = false,
                                       .showSeconds = c.seconds,
                                       .semanticLabel = QStringLiteral("Time"),
                                       .texts = {},
                                       .dayPeriods = DtDayPeriods{"AM", "PM", false},
                                       .hourLeadingZero = c.leadingZero},
                                      &scope);
        // The callback does nothing, but its presence gives the field its enabled look.
        field->setOnChanged([](DtTimeValue) {});
        // No layout sizes the field here, so it takes its preferred size before grab renders it.
        field->resize(field->sizeHint());
        const auto shown = colonGaps(field->grab().toImage());
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Only wider gaps fail, with one pixel allowed for rounding; a colon that sits closer
            // than in plain text passes.
            EXPECT_LE(shown[i].first, expected[i].first + 1) << "before colon " << i;
            EXPECT_LE(shown[i].second, expected[i].second + 1) << "after colon " << i;
        }
        delete field;
    }
}

} // namespace
} // namespace qn
