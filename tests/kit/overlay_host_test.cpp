#include "app/theme/palette_builders.h"
#include "app/theme/theme_variants.h"
#include "component_qn/qn_colour.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_toast.h"
#include "tests/kit/overlay_support.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace qn {
namespace {

class OverlayHost : public test::OverlayWindow {
protected:
    void TearDown() override { setAppMotionReduced(false); }
    DtDialog *openDialog(QWidget *context, const QString &title) {
        DtDialogSpec spec;
        spec.title = title;
        spec.actions = {
            DtDialogAction::closing(QStringLiteral("OK"), 1, DtButtonKind::primary, true)};
        auto *dialog = new DtDialog(std::move(spec), context);
        openDtDialog(context, dialog);
        settle();
        return dialog;
    }
};

TEST_F(OverlayHost, StackedLayersCloseOneAtATimeAndHandTheFocusBack) {
    DtDialog *first = openDialog(pane, QStringLiteral("First"));
    QWidget *firstFocus = first->actionButtons().front();
    firstFocus->setFocus(Qt::TabFocusReason);
    DtDialog *second = openDialog(first, QStringLiteral("Second"));
    EXPECT_EQ(host()->layers().size(), 2u);
    EXPECT_EQ(QApplication::focusWidget(), second);
    // The lower dialog cannot take the focus while the upper one is open.
    firstFocus->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), second);
    // A menu from inside the upper dialog: Escape closes the menu only.
    DtOverlayLayer *menu =
        openDtContextMenu(second, {DtMenuItem{.label = QStringLiteral("Item"), .action = [] {}}},
                          second->mapToGlobal(QPoint(10, 10)));
    settle();
    EXPECT_EQ(host()->layers().size(), 3u);
    key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(host()->layers().size(), 2u);
    EXPECT_TRUE(second->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == second);
    key(Qt::Key_Escape);
    settle();
    EXPECT_EQ(host()->layers().size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), firstFocus);
    key(Qt::Key_Escape);
    settle();
    EXPECT_TRUE(host()->layers().empty());
    EXPECT_EQ(QApplication::focusWidget(), pane);
}

TEST_F(OverlayHost, ALayerFollowsItsOwnersPaletteWhileOpen) {
    auto *scope = new QnScope(pane);
    scope->setGeometry(0, 0, 200, 100);
    scope->setThemePalette(themePaletteFor(ThemeSlot::light, QnThemeVariant::standard));
    scope->show();
    DtDialog *dialog = openDialog(scope, QStringLiteral("Theme"));
    EXPECT_EQ(themePaletteOf(dialog), themePaletteFor(ThemeSlot::light, QnThemeVariant::standard));
    // The appearance settings switch to dark while their dialog is open.
    scope->setThemePalette(themePaletteFor(ThemeSlot::dark, QnThemeVariant::standard));
    EXPECT_EQ(themePaletteOf(dialog), themePaletteFor(ThemeSlot::dark, QnThemeVariant::standard));
    dialog->dismiss();
}

TEST_F(OverlayHost, TextsFromOutsideAreDrawnPlainAndTheDialogIsOneNode) {
    DtDialogSpec spec;
    spec.title = QStringLiteral("<b>Tag</b> &amp; more");
    spec.message = QStringLiteral("<i>not italic</i>");
    auto *dialog = new DtDialog(std::move(spec), pane);
    openDtDialog(pane, dialog);
    settle();
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(dialog);
    EXPECT_EQ(node->role(), QAccessible::Dialog);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("<b>Tag</b> &amp; more"));
    const auto *message = dialog->messageBlock();
    EXPECT_EQ(message->text(), QStringLiteral("<i>not italic</i>"));
    // Drawn as typed: as wide as the literal text, tags and all.
    const QFontMetricsF metrics(message->textStyle().font);
    EXPECT_GE(message->sizeHint().width(),
              metrics.horizontalAdvance(QStringLiteral("<i>not italic</i>")));
    bool headingFound = false;
    for (auto *block : dialog->findChildren<DtTextBlock *>())
        if (block->role() == DtTextBlock::Role::heading) {
            headingFound = true;
            EXPECT_EQ(QAccessible::queryAccessibleInterface(block)->role(), QAccessible::Heading);
        }
    EXPECT_TRUE(headingFound);
    dialog->dismiss();
}

// Pixels of the barrier and of a toast card in the light and the high-contrast palette.
TEST_F(OverlayHost, BarrierAndToastCardPixels) {
    setAppMotionReduced(true);
    const ThemePalette palettes[] = {themePaletteFor(ThemeSlot::light, QnThemeVariant::standard),
                                     highContrastPalette()};
    for (const ThemePalette &palette : palettes) {
        SCOPED_TRACE(palette.highContrast ? "high contrast" : "light");
        auto *root = new QnScope(pane);
        root->setThemePalette(palette);
        root->setGeometry(0, 0, 600, 400);
        DtOverlayHost::markAsRoot(root);
        root->show();
        DtDialogSpec spec;
        spec.title = QStringLiteral("Barrier");
        auto *dialog = new DtDialog(std::move(spec), root);
        DtOverlayLayer *layer = openDtDialog(root, dialog);
        ToastService service;
        service.showToast(root, QStringLiteral("Saved"),
                          {.duration = std::chrono::milliseconds(0)});
        settle();
        const QImage image = root->grab().toImage();
        // The barrier: halfway between background and text at 0.3, over the page.
        const QColor barrier = dialogBarrierColor(palette);
        const QColor expected = blendOver(palette.background, barrier);
        const QColor seen = image.pixelColor(4, 4);
        EXPECT_NEAR(seen.red(), expected.red(), 2);
        EXPECT_NEAR(seen.green(), expected.green(), 2);
        EXPECT_NEAR(seen.blue(), expected.blue(), 2);
        EXPECT_NE(seen, palette.background);
        // The dialog's own surface lies above the barrier.
        const QPoint inDialog = dialog->geometry().center() + QPoint(0, 30);
        EXPECT_EQ(image.pixelColor(inDialog), palette.background);

        auto *column = qobject_cast<DtToastColumn *>(service.layer()->content());
        ASSERT_TRUE(column);
        DtToastCard *card = column->cards().front();
        const QRect box(card->mapTo(root, QPoint(0, 0)), card->size());
        EXPECT_EQ(root->width() - (box.right() + 1), 16);
        // The fill, right of the message.
        EXPECT_EQ(image.pixelColor(box.left() + 200, box.center().y()), palette.toastSurface());
        // The border on the top edge: toastBorder, or text (1.5 px) in high contrast.
        const QColor edge = image.pixelColor(box.center().x(), box.top());
        const QColor border = palette.highContrast ? palette.text : palette.toastBorder();
        EXPECT_NEAR(edge.red(), border.red(), palette.highContrast ? 8 : 40);
        EXPECT_NEAR(edge.green(), border.green(), palette.highContrast ? 8 : 40);
        if (palette.highContrast) // 1.5 px: the second row is still mostly the border
            EXPECT_LT(image.pixelColor(box.center().x(), box.top() + 1).lightness(),
                      palette.toastSurface().lightness());
        // No shadow in high contrast: just outside the card the page shows unchanged.
        if (palette.highContrast) {
            const QColor below = image.pixelColor(box.center().x(), box.bottom() + 6);
            EXPECT_NEAR(below.red(), expected.red(), 1);
            EXPECT_NEAR(below.blue(), expected.blue(), 1);
        }
        layer->dismiss();
        service.dismissToast(0);
        settle();
        delete root;
    }
}

// A dialog that shrinks while open leaves nothing of its larger self on the
// screen: what the window shows equals a fresh drawing of it.
TEST_F(OverlayHost, AShrinkingDialogLeavesNoTraceOfItsShadow) {
    setAppMotionReduced(true);
    QString longMessage;
    for (int i = 0; i < 40; ++i)
        longMessage += QStringLiteral("A message long enough to wrap over many lines. ");
    DtDialogSpec spec;
    spec.title = QStringLiteral("Shortcuts");
    spec.message = longMessage;
    auto *dialog = new DtDialog(std::move(spec), pane);
    DtOverlayLayer *layer = openDtDialog(pane, dialog);
    settle();
    const QRect before = dialog->geometry();
    dialog->setMessage(QStringLiteral("One line."));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->height() < before.height() - 100; }));
    // The pixels the window shows (its backing store) against a fresh drawing.
    int differing = 0;
    const auto compare = [&] {
        const QImage shown = window.windowHandle()
                                 ->screen()
                                 ->grabWindow(window.winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        differing = 0;
        for (int y = 0; y < std::min(shown.height(), fresh.height()); ++y)
            for (int x = 0; x < std::min(shown.width(), fresh.width()); ++x)
                differing += shown.pixel(x, y) != fresh.pixel(x, y);
        return differing == 0;
    };
    EXPECT_TRUE(test::waitUntil(compare)) << differing << " pixels differ";
    layer->dismiss();
}

// While the barrier fades in, the window beneath is painted from the picture taken when
// the dialog opened: no widget beneath is drawn again for a frame of the fade. When the
// fade ends, or the window changes size under it, the live widgets show again with what
// changed meanwhile.
TEST_F(OverlayHost, TheBarrierFadesInOverAStillPictureOfTheWindow) {
    struct Beneath : QWidget {
        using QWidget::QWidget;
        QColor colour{200, 40, 40};
        int paints = 0;
        void paintEvent(QPaintEvent *) override {
            ++paints;
            QPainter(this).fillRect(rect(), colour);
        }
    };
    auto *beneath = new Beneath(pane);
    beneath->setGeometry(pane->rect());
    beneath->show();
    ASSERT_TRUE(test::waitUntil([&] { return beneath->paints > 0; }));
    settle();
    const auto shown = [&](QPoint at) {
        return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().pixelColor(at);
    };
    const auto looksRed = [&] {
        const QColor c = shown(QPoint(4, 4));
        return c.red() > c.blue() + 40;
    };
    const auto looksBlue = [&] {
        const QColor c = shown(QPoint(4, 4));
        return c.blue() > c.red() + 40;
    };

    DtDialogSpec spec;
    spec.title = QStringLiteral("Fade");
    auto *dialog = new DtDialog(std::move(spec), pane);
    DtOverlayLayer *layer = openDtDialog(pane, dialog);
    ASSERT_TRUE(layer->paintsStillBackdrop());
    QCoreApplication::processEvents();
    const int paintsBefore = beneath->paints;
    // Frames of the fade, and a change beneath: the picture still shows the old window.
    beneath->colour = QColor(40, 40, 200);
    beneath->update();
    QTest::qWait(40);
    EXPECT_TRUE(layer->paintsStillBackdrop());
    EXPECT_EQ(beneath->paints, paintsBefore);
    EXPECT_TRUE(looksRed());
    // The fade over: the live window beneath, with its change, under the barrier.
    ASSERT_TRUE(test::waitUntil([&] { return !layer->paintsStillBackdrop(); }));
    EXPECT_TRUE(test::waitUntil(looksBlue));
    EXPECT_GT(beneath->paints, paintsBefore);
    layer->dismiss();
    settle();

    // A window resized under a fading barrier drops the picture of its old size at once.
    beneath->colour = QColor(200, 40, 40);
    beneath->update();
    ASSERT_TRUE(test::waitUntil(looksRed));
    DtDialogSpec again;
    again.title = QStringLiteral("Resized");
    auto *second = new DtDialog(std::move(again), pane);
    DtOverlayLayer *resized = openDtDialog(pane, second);
    ASSERT_TRUE(resized->paintsStillBackdrop());
    window.resize(900, 650);
    settle();
    EXPECT_FALSE(resized->paintsStillBackdrop());
    resized->dismiss();
    settle();

    // Reduced motion: no fade, and nothing painted from a picture.
    setAppMotionReduced(true);
    DtDialogSpec still;
    still.title = QStringLiteral("Still");
    auto *third = new DtDialog(std::move(still), pane);
    DtOverlayLayer *unfaded = openDtDialog(pane, third);
    EXPECT_FALSE(unfaded->paintsStillBackdrop());
    unfaded->dismiss();
}

} // namespace
} // namespace qn
