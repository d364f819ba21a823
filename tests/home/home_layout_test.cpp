/*
 * Exercises HomeLayout by itself, without a window: strings go into a temporary settings store, a
 * layout is built on that store, and the tests read back its state, its changed signal and what it
 * wrote. Stored values reach the layout through loadHomeLayout, so a test that needs them puts
 * them in before that call. The tests fix three things: the range a value is held to, the moments
 * at which something is written, and the steps of openRevision, which counts openings and not mere
 * signals.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/home/home_layout.h"
#include "tests/home/home_fixture.h"

namespace qn {
namespace {

// The settings are declared before the layout so that they are destroyed after it, as members go
// in reverse order and the layout works on their store. Building is left to make so that a test
// can put values in first.
struct Layout {
    test::TempSettings settings;
    std::unique_ptr<HomeLayout> layout;
    void make(HomeSection section = HomeSection::calendar) {
        layout = std::make_unique<HomeLayout>(settings.store(), section);
    }
};

TEST(HomeLayout, LoadTable) {
    struct Case {
        const char *visible, *width, *open, *scale;
        bool listVisible;
        double listWidth;
        std::optional<std::int64_t> openEntry;
        double textScale;
    };
    // Width is held to 300–440 and not rounded: 500 gives 440, 250 gives 300, 360.4 stays. Scale
    // is held to 0.85–1.6 and rounded to two decimals, so 1.234 gives 1.23. Text that is no usable
    // number, such as "abc" or "nan", leaves the default of 340. "no" and "FALSE" do not hide the
    // list, "false" does.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, true, 340, std::nullopt, 1.0},
        {"false", "500", "12", "2", false, 440, 12, 1.6},
        {"true", "250", "", "0.8", true, 300, std::nullopt, 0.85},
        {"no", "360.4", "x1", "1.234", true, 360.4, std::nullopt, 1.23},
        {"FALSE", "abc", " 7 ", "0.851", true, 340, 7, 0.85},
        {"false", "nan", "-3", "1.006", false, 340, -3, 1.01},
    };
    for (const Case &c : cases) {
        Layout l;
        const std::pair<const char *, const char *> stored[] = {
            {"desktop_list_visible", c.visible},
            {"desktop_list_width", c.width},
            {"desktop_open_entry", c.open},
            {"desktop_editor_text_scale", c.scale}};
        // A null leaves the key out of the store altogether, which is a different case from the
        // empty string stored for the open entry in the second row.
        for (auto [key, value] : stored)
            if (value)
                l.settings.put(key, value);
        l.make();
        // Connected after make and before the load, so the count belongs to the load alone: one
        // signal, whether four values were stored or none.
        QSignalSpy changed(l.layout.get(), &HomeLayout::changed);
        l.layout->loadHomeLayout();
        SCOPED_TRACE(std::string(c.width ? c.width : "-") + " " + (c.scale ? c.scale : "-"));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(l.layout->listVisible(), c.listVisible);
        EXPECT_DOUBLE_EQ(l.layout->listWidth(), c.listWidth);
        EXPECT_EQ(l.layout->openEntryId(), c.openEntry);
        // Restoring an entry counts as one opening; without one the revision stays at 0.
        EXPECT_EQ(l.layout->openRevision(), c.openEntry ? 1 : 0);
        EXPECT_DOUBLE_EQ(l.layout->editorTextScale(), c.textScale);
        EXPECT_EQ(l.layout->section(), HomeSection::calendar);
        EXPECT_FALSE(l.layout->listPeek());
    }
}

TEST(HomeLayout, WhatTheUserOpenedBeforeTheLoadWins) {
    Layout l;
    l.settings.put("desktop_open_entry", "5");
    l.make(HomeSection::timeline);
    // This opening takes the revision to 1. The load then neither replaces 9 with the stored 5 nor
    // counts a second opening.
    l.layout->openEntry(9);
    l.layout->loadHomeLayout();
    EXPECT_EQ(l.layout->openEntryId(), 9);
    EXPECT_EQ(l.layout->openRevision(), 1);

    Layout n;
    n.settings.put("desktop_open_entry", "5");
    n.make();
    // The open entry is empty after this, just as it is before anything happened, so the load has
    // to take the pending request into account too and not judge by the id alone.
    n.layout->requestNewEntry(std::nullopt);
    n.layout->loadHomeLayout();
    EXPECT_EQ(n.layout->openEntryId(), std::nullopt);
    EXPECT_TRUE(n.layout->newEntryRequest().has_value());
}

TEST(HomeLayout, ZoomSteps) {
    struct Case {
        double from;
        int direction;
        double to;
        const char *written; // nullptr: nothing written
    };
    // A step goes to the next full tenth and does not add 0.1: from 1.05, up gives 1.1 and down
    // gives 1.0. The ends cut it short, as 0.9 down gives 0.85. Direction 0 returns to 1.0. Where
    // the scale does not move, nothing is written or signalled.
    const Case cases[] = {
        {1.0, +1, 1.1, "1.10"},  {1.05, +1, 1.1, "1.10"}, {1.0, -1, 0.9, "0.90"},
        {1.05, -1, 1.0, "1.00"}, {1.55, +1, 1.6, "1.60"}, {1.6, +1, 1.6, nullptr},
        {0.9, -1, 0.85, "0.85"}, {1.0, 0, 1.0, nullptr},  {1.3, 0, 1.0, "1.00"},
    };
    for (const Case &c : cases) {
        Layout l;
        if (c.from != 1.0)
            l.settings.put("desktop_editor_text_scale", QString::number(c.from, 'f', 2));
        l.make();
        l.layout->loadHomeLayout();
        // With the loaded value taken out of the store, whatever is read there afterwards was
        // written by the step.
        l.settings.prefs->remove("desktop_editor_text_scale");
        QSignalSpy changed(l.layout.get(), &HomeLayout::changed);
        l.layout->stepEditorTextScale(c.direction);
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.direction);
        EXPECT_DOUBLE_EQ(l.layout->editorTextScale(), c.to);
        EXPECT_EQ(l.settings.read("desktop_editor_text_scale"),
                  c.written ? std::optional<QString>(c.written) : std::nullopt);
        EXPECT_EQ(changed.count(), c.written ? 1 : 0);
    }
}

TEST(HomeLayout, ToggleListNarrowOnlyPeeksWideAlsoClosesThePeek) {
    Layout l;
    l.make();
    EXPECT_FALSE(l.layout->hasRoomForList(779));
    EXPECT_TRUE(l.layout->hasRoomForList(780)); // exactly 340 + 440 is room
    l.layout->toggleList(false);
    EXPECT_TRUE(l.layout->listPeek());
    EXPECT_TRUE(l.layout->listShowing(600));
    l.layout->toggleList(false);
    EXPECT_FALSE(l.layout->listPeek());
    EXPECT_FALSE(l.settings.read("desktop_list_visible").has_value());

    // Opens the peek again so that the wide toggle below has one to close while it also turns the
    // stored visibility from true to false.
    l.layout->toggleList(false);
    l.layout->toggleList(true);
    EXPECT_FALSE(l.layout->listPeek());
    EXPECT_FALSE(l.layout->listVisible());
    EXPECT_EQ(l.settings.read("desktop_list_visible"), "false");
    // Hidden and no peek: unchecked at any width.
    EXPECT_FALSE(l.layout->listShowing(2000));
    EXPECT_FALSE(l.layout->listShowing(500));
    l.layout->toggleList(true);
    EXPECT_EQ(l.settings.read("desktop_list_visible"), "true");
    // Beside with room counts whatever the peek holds.
    EXPECT_TRUE(l.layout->listShowing(780));
}

TEST(HomeLayout, OpenEntryAndNewEntryRequests) {
    Layout l;
    l.make();
    QSignalSpy changed(l.layout.get(), &HomeLayout::changed);
    l.layout->openEntry(4);
    EXPECT_EQ(l.layout->openRevision(), 1);
    EXPECT_EQ(l.settings.read("desktop_open_entry"), "4");
    // The open entry again, no request, no peek: nothing at all.
    l.settings.put("desktop_open_entry", "marker");
    // A write would replace the marker, so finding it afterwards shows that the store was left
    // alone.
    l.layout->openEntry(4);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(l.settings.read("desktop_open_entry"), "marker");
    // Only the peek closes.
    l.layout->toggleList(false);
    l.layout->openEntry(4);
    EXPECT_FALSE(l.layout->listPeek());
    // Three signals: the first opening, the peek opening and the peek closing.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(l.layout->openRevision(), 1);

    // Two requests bump twice; only the second is pending.
    l.layout->requestNewEntry(QDate(2025, 3, 1));
    l.layout->requestNewEntry(std::nullopt);
    EXPECT_EQ(l.layout->openRevision(), 3);
    // An empty NewEntryRequest is a request without a day; std::nullopt means that no request is
    // pending.
    EXPECT_EQ(l.layout->newEntryRequest(), NewEntryRequest{});
    EXPECT_EQ(l.layout->openEntryId(), std::nullopt);
    EXPECT_EQ(l.settings.read("desktop_open_entry"), "");
    // Opening the same (no) entry while a request is pending replaces the request.
    l.layout->openEntry(std::nullopt);
    EXPECT_EQ(l.layout->newEntryRequest(), std::nullopt);
    EXPECT_EQ(l.layout->openRevision(), 4);
}

TEST(HomeLayout, ListWidthClampsAndIsWrittenOnlyWhenAsked) {
    Layout l;
    l.make();
    l.layout->setListWidth(250);
    EXPECT_DOUBLE_EQ(l.layout->listWidth(), 300);
    EXPECT_FALSE(l.settings.read("desktop_list_width").has_value());
    // The width is already 300 here, so the write must not depend on the value having changed.
    l.layout->setListWidth(l.layout->listWidth(), true);
    EXPECT_EQ(l.settings.read("desktop_list_width"), "300");
    l.layout->setListWidth(351.6, true);
    EXPECT_EQ(l.settings.read("desktop_list_width"), "352");
    l.layout->setListWidth(900);
    EXPECT_DOUBLE_EQ(l.layout->listWidth(), 440);
}

TEST(HomeLayout, FailedWriteIsLoggedAndTheValueStays) {
    test::LogLines log;
    Layout l;
    l.make();
    // A folder where the settings file should be: every write fails.
    const QString file = l.settings.dir.filePath("p.ini");
    // The file has to go first, since a folder cannot be made under a name that a file holds.
    QFile::remove(file);
    QDir().mkpath(file);
    // The request takes effect although its write fails; the failure ends up in the log and does
    // not undo the state.
    l.layout->requestNewEntry(std::nullopt);
    EXPECT_EQ(l.layout->openRevision(), 1);
    EXPECT_TRUE(l.layout->newEntryRequest().has_value());
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.front().startsWith("janela: falha ao gravar o leiaute da lista: "))
        << log.lines.front().toStdString();
}

} // namespace
} // namespace qn
