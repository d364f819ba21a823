/*
 * Checks how the menu bar is reached: by F10, a tap of Alt, Alt with a letter, the arrows and the
 * pointer, and how the menus get their letters. The fixture puts a DtMenuBarHost around a line
 * edit that holds the focus, so a closing menu has somewhere to return it. Menu items add their
 * label to a list when they run. The helpers send keys to the widget focused at that moment, and
 * settle() comes before the checks of open menu and focused row. The letter assignment is tested
 * without a window.
 */
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_menu_bar.h"
#include "tests/kit/overlay_support.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qn {
namespace {

// The order gives the indices the tests use: File 0, Edit 1, Entry 2, Help 3. The actions write
// through `ran` when they run later, so the list must outlive the menus.
DtMenuBarMenus sampleMenus(QStringList *ran) {
    auto item = [ran](const QString &label) {
        DtMenuItem out;
        out.label = label;
        // Pointer and label are captured by value, since both are locals that are gone by the time
        // the action runs.
        out.action = [ran, label] { *ran << label; };
        return out;
    };
    DtSubmenu file{QStringLiteral("File"), {item("New"), DtMenuSeparator{}, item("Quit")}};
    // Undo gets no action, which makes its row a disabled one; Paste below it is the first row
    // that can take the focus.
    DtSubmenu edit{QStringLiteral("Edit"), {DtMenuItem{.label = "Undo"}, item("Paste")}};
    DtSubmenu entry{QStringLiteral("Entry"), {item("Delete")}};
    DtSubmenu help{QStringLiteral("Help"), {item("About")}};
    return {file, edit, entry, help};
}

class MenuBarKeys : public test::OverlayWindow {
protected:
    void SetUp() override {
        window.resize(1000, 700);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit;
        auto *child = new QWidget;
        auto *inner = new QVBoxLayout(child);
        inner->addWidget(field);
        inner->addStretch(1);
        barHost = new DtMenuBarHost(child);
        barHost->setMenus(sampleMenus(&ran));
        column->addWidget(barHost);
        OverlayWindow::SetUp();
        pane->hide();
        // The key helpers need a focused widget, and the tests check that the focus comes back to
        // this one.
        field->setFocus();
        settle();
    }

    // Press and release as the platform sends them to the focused widget.
    static void send(QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                     const QString &text = {}) {
        // Looked up for each event, because opening a menu moves the focus between one key and the
        // next.
        QWidget *target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QKeyEvent event(type, key, mods, text);
        QApplication::sendEvent(target, &event);
    }
    // The press carries the Alt modifier and the release does not, as the key is up by then. No
    // other key comes between them, which is what makes it a tap.
    static void tapAlt() {
        send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        send(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    }
    // Empty when the focus is not on a menu row, so comparing with a label also proves that the
    // focus is inside a menu.
    QString focusedRow() const {
        auto *row = qobject_cast<DtMenuRow *>(QApplication::focusWidget());
        return row ? row->label() : QString();
    }
    QWidget *title(int i) const {
        return barHost->bar()->findChild<QWidget *>("menu-bar-" + QString::number(i));
    }

    QStringList ran;
    QLineEdit *field = nullptr;
    DtMenuBarHost *barHost = nullptr;
};

TEST(MenuBarMnemonics, FirstFreeLetterElseTheHint) {
    struct Case {
        QStringList labels;
        // One hint per menu by position, with '-' for none.
        QString hints;
        QString letters;   // one per menu, '-' for none
        QString shownLast; // the last label as the bar writes it
    };
    // In the first row File takes f and Edit takes e; Entry finds its e gone and takes n, then
    // View takes v and Help h. In the German row the labels supply free letters of their own, so
    // the differing hints have no effect.
    const Case cases[] = {
        {{"File", "Edit", "Entry", "View", "Help"}, "FENVH", "fenvh", "&Help"},
        {{"Datei", "Bearbeiten", "Eintrag", "Ansicht", "Hilfe"}, "FENVH", "dbeah", "&Hilfe"},
        {{"Файл", "Правка", "Вид"}, "FEV", u"фпв"_qs, u"&Вид"_qs},
        // Kana and ideographs offer no key: the English letter follows in brackets.
        {{u"ファイル"_qs, u"編集"_qs, u"ヘルプ"_qs}, "FEH", "feh", u"ヘルプ(&H)"_qs},
        {{"A&B", "B"}, "--", "ab", "&B"},
    };
    for (const Case &c : cases) {
        DtMenuBarMenus menus;
        for (int i = 0; i < c.labels.size(); ++i) {
            DtSubmenu menu{c.labels[i], {}};
            if (c.hints[i] != '-')
                menu.mnemonicHint = c.hints[i];
            menus.push_back(menu);
        }
        const auto got = assignMenuMnemonics(menus);
        QString letters;
        for (const auto &m : got)
            letters += m.letter.isNull() ? QChar('-') : m.letter;
        EXPECT_EQ(letters, c.letters) << c.labels.join(' ').toStdString();
        EXPECT_EQ(mnemonicLabel(c.labels.back(), got.back()), c.shownLast);
    }
    // In a Qt label '&' marks the letter after it, so one that belongs to the text must be
    // doubled: the mark before A gives "&A", and the text's own '&' becomes "&&".
    EXPECT_EQ(mnemonicLabel("A&B", {QChar('a'), 0}), "&A&&B");
}

TEST_F(MenuBarKeys, F10AndAltOpenTheFirstMenuWithItsFirstRowFocused) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "F10" : "Alt");
        if (round == 0)
            key(Qt::Key_F10);
        else
            tapAlt();
        settle();
        EXPECT_EQ(barHost->openMenuIndex(), 0);
        EXPECT_EQ(focusedRow(), "New");
        EXPECT_TRUE(barHost->mnemonicsShown());
        // The same key closes it, and the field has its focus back.
        if (round == 0)
            key(Qt::Key_F10);
        else
            tapAlt();
        settle();
        EXPECT_EQ(barHost->openMenuIndex(), -1);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_FALSE(barHost->mnemonicsShown());
    }
    // Alt held for another key is no tap.
    send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    send(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
    send(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), -1);
}

TEST_F(MenuBarKeys, AltWithALetterOpensThatMenuAndArrowsMoveBetweenMenus) {
    send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(barHost->mnemonicsShown());
    send(QEvent::KeyPress, Qt::Key_N, Qt::AltModifier, "n");
    // A letter came between press and release, so this release must not count as a tap and disturb
    // the menu just opened.
    send(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    settle();
    ASSERT_EQ(barHost->openMenuIndex(), 2) << "Entry: its E went to Edit";
    EXPECT_EQ(focusedRow(), "Delete");
    // The arrows go round the four menus: Right leads from 2 to 3 and on to 0, and Left from 0
    // back to 3, 2 and 1.
    key(Qt::Key_Right);
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), 3);
    EXPECT_EQ(focusedRow(), "About");
    key(Qt::Key_Right); // round to the first
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), 0);
    key(Qt::Key_Left);
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), 3);
    key(Qt::Key_Left);
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), 2);
    // Edit's first row is disabled: the focus starts on the first one that works.
    key(Qt::Key_Left);
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), 1);
    EXPECT_EQ(focusedRow(), "Paste");
    key(Qt::Key_Return);
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), -1);
    // Return runs the focused row once, closes the menu and gives the focus back to the field.
    EXPECT_EQ(ran, QStringList{"Paste"});
    EXPECT_EQ(QApplication::focusWidget(), field);
    // A letter no menu has leaves the key to the field.
    send(QEvent::KeyPress, Qt::Key_Q, Qt::AltModifier, "q");
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), -1);
}

TEST_F(MenuBarKeys, PointingAtAnotherTitleWhileAMenuIsOpenSwitchesMenus) {
    QTest::mouseClick(title(0), Qt::LeftButton);
    settle();
    ASSERT_EQ(barHost->openMenuIndex(), 0);
    // The event is built with the same point in title, window and screen coordinates, so the real
    // pointer plays no part.
    QEnterEvent enter(QPointF(2, 2), title(2)->mapTo(&window, QPointF(2, 2)),
                      title(2)->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(title(2), &enter);
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), 2);
    // Closes the open menu so that the second half starts with none.
    host()->dismissAll();
    settle();
    // With no menu open, pointing opens nothing.
    QEnterEvent enterAgain(QPointF(2, 2), title(1)->mapTo(&window, QPointF(2, 2)),
                           title(1)->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(title(1), &enterAgain);
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), -1);
}

TEST_F(MenuBarKeys, BeneathADialogTheBarIsOutOfReach) {
    auto *content = new QWidget;
    content->setFocusPolicy(Qt::StrongFocus);
    DtLayerOptions options;
    options.kind = DtLayerKind::dialog;
    host()->open(field, content, options);
    settle();
    // The keys go to the focused widget, so the focus is put inside the dialog, where a user
    // working in it would have it.
    content->setFocus();
    key(Qt::Key_F10);
    tapAlt();
    settle();
    EXPECT_EQ(barHost->openMenuIndex(), -1);
}

} // namespace
} // namespace qn
