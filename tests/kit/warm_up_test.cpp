#include "component_qn/design_tokens.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_warm_up.h"
#include "tests/kit/overlay_support.h"

#include <QPainter>
#include <QThreadPool>
#include <QTimer>
#include <memory>
#include <vector>

namespace qn {
namespace {

class WarmUp : public test::OverlayWindow {
protected:
    DtOverlayLayer *openFading(const QString &title) {
        DtDialogSpec spec;
        spec.title = title;
        return openDtDialog(pane, new DtDialog(std::move(spec), pane));
    }
    void closeLayer(DtOverlayLayer *layer) {
        layer->dismiss();
        ASSERT_TRUE(test::waitUntil([&] { return host()->layers().empty(); }));
        settle();
    }
};

// The still picture a dialog fades in over is the same, pixel for pixel, whether its
// memory was readied beforehand or taken fresh; the readied memory goes to one picture,
// and each picture readies the next.
TEST_F(WarmUp, AStillPictureInReadiedMemoryHoldsTheSameWindow) {
    struct Beneath : QWidget {
        using QWidget::QWidget;
        int paints = 0;
        void paintEvent(QPaintEvent *) override {
            ++paints;
            QPainter p(this);
            p.fillRect(rect(), QColor(30, 120, 200));
            // Something that differs from line to line and across, so an offset shows.
            for (int y = 0; y < height(); y += 7)
                p.fillRect(QRect(y % 97, y, 40 + y % 53, 3), QColor(220, 90, y % 255));
        }
    };
    auto *beneath = new Beneath(pane);
    beneath->setGeometry(pane->rect());
    beneath->show();
    ASSERT_TRUE(test::waitUntil([&] { return beneath->paints > 0; }));
    settle();
    QThreadPool::globalInstance()->waitForDone();

    DtOverlayLayer *fresh = openFading(QStringLiteral("Fresh"));
    ASSERT_TRUE(fresh->paintsStillBackdrop());
    const QImage reference = fresh->stillBackdrop().copy();
    closeLayer(fresh);

    host()->prepareBackdrop();
    ASSERT_TRUE(test::waitUntil([&] { return host()->hasSpareBackdrop(); }));
    DtOverlayLayer *readied = openFading(QStringLiteral("Readied"));
    ASSERT_TRUE(readied->paintsStillBackdrop());
    EXPECT_EQ(readied->stillBackdrop().size(), reference.size());
    EXPECT_EQ(readied->stillBackdrop().format(), reference.format());
    // Beside the dialog's frame, which covers the rest, every pixel is the window's.
    const QRect frame =
        readied->contentGeometry().adjusted(int(DtDialog::kRadius), int(DtDialog::kRadius),
                                            -int(DtDialog::kRadius), -int(DtDialog::kRadius));
    int differing = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            if (!frame.contains(x, y) &&
                readied->stillBackdrop().pixel(x, y) != reference.pixel(x, y))
                ++differing;
    EXPECT_EQ(differing, 0);
    // The next dialog's memory is readied while this one fades in.
    EXPECT_TRUE(test::waitUntil([&] { return host()->hasSpareBackdrop(); }));
    closeLayer(readied);
}

// A resize leaves the readied memory of the old size behind and readies the new one.
TEST_F(WarmUp, TheReadiedMemoryFollowsTheWindowsSize) {
    host()->prepareBackdrop();
    ASSERT_TRUE(test::waitUntil([&] { return host()->hasSpareBackdrop(); }));
    window.resize(800, 560);
    pane->setGeometry(0, 0, 800, 560);
    settle();
    window.repaint();
    EXPECT_TRUE(test::waitUntil([&] { return host()->hasSpareBackdrop(); }, 3000));
    DtOverlayLayer *layer = openFading(QStringLiteral("Resized"));
    ASSERT_TRUE(layer->paintsStillBackdrop());
    EXPECT_EQ(layer->stillBackdrop().size(), QSize(800, 560) * window.devicePixelRatioF());
    closeLayer(layer);
}

// Idle steps run in order, one to a pass of the event loop, so what was waiting before a
// step (a paint, a key) comes before the next; they stop when their context goes.
TEST_F(WarmUp, IdleStepsRunOneToAPassAndStopWithTheirContext) {
    std::vector<QString> seen;
    auto context = std::make_unique<QObject>();
    std::vector<IdleStep> steps;
    for (int i = 0; i < 4; ++i)
        steps.push_back([&seen, &context, i] {
            seen.push_back(QStringLiteral("step %1").arg(i));
            // Queued during the step: it must run before the next step does.
            QTimer::singleShot(0,
                               [&seen, i] { seen.push_back(QStringLiteral("after %1").arg(i)); });
            // The second step's context goes: no further step runs.
            if (i == 1)
                context.reset();
        });
    runIdleSteps(context.get(), std::move(steps));
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 4; }));
    QTest::qWait(30);
    const std::vector<QString> expected = {QStringLiteral("step 0"), QStringLiteral("after 0"),
                                           QStringLiteral("step 1"), QStringLiteral("after 1")};
    EXPECT_EQ(seen, expected);
}

// After the warm-up, the shadow of a dialog's frame is drawn from what it made: the
// first dialog blurs nothing.
TEST_F(WarmUp, ADialogsShadowIsReadyAfterTheWarmUp) {
    for (const IdleStep &step : dialogShadowWarmUpSteps(pane))
        step();
    const int made = shadowsBlurred();
    QImage image(QSize(800, 600), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const QRectF frame : {QRectF(140, 120, 520, 300), QRectF(40, 30, 720, 520)})
        for (const QnShadow &shadow : popoverShadows(themePaletteOf(pane)))
            paintShadow(painter, frame, DtDialog::kRadius, shadow);
    EXPECT_EQ(shadowsBlurred(), made);
    EXPECT_GT(made, 0);
}

// The warm-up's steps draw each of the kit's text styles and a dialog frame's shadow
// without a window of their own.
TEST_F(WarmUp, TheKitsStepsRunOverAWindow) {
    std::vector<IdleStep> steps = kitFontWarmUpSteps(pane);
    const std::size_t fonts = steps.size();
    EXPECT_GE(fonts, 8u);
    for (IdleStep &step : dialogShadowWarmUpSteps(pane))
        steps.push_back(std::move(step));
    EXPECT_GT(steps.size(), fonts);
    const int windows = int(QApplication::topLevelWidgets().size());
    for (const IdleStep &step : steps)
        step();
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);
}

} // namespace
} // namespace qn
