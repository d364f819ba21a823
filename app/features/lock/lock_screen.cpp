/*
 * Builds the opaque page that covers a locked journal and drives the unlock attempt from it. The
 * constructor lays out empty labels and the button, applyTexts() fills them from the localizations
 * in scope, and render() turns the error flag into visibility. An unlock is asked for by a press
 * on the button, by the first show or by a return to the foreground. These meet in
 * unlockFromScreen(), which lets one attempt run at a time; runUnlock() awaits the controller and
 * writes the result back into m_busy and m_showError.
 */
#include "app/features/lock/lock_screen.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/features/lock/app_lifecycle.h"
#include "app/features/lock/app_lock_controller.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_heading.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_styled_label.h"

namespace qn {
namespace {

// The logo, a picture only: assistive technology skips it.
class LockLogo : public QWidget {
public:
    explicit LockLogo(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(LockScreen::kLogoSize, LockScreen::kLogoSize);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The glyph is drawn in the palette's icon colour, so it shows on every
        // background, the dark and the high-contrast ones too.
        const qreal ratio = devicePixelRatioF();
        // The buffer is sized in device pixels but drawn in logical ones: at a ratio of 1.5 the
        // logo of 72 gets 108 by 108 pixels, while the painter's coordinates still run from 0 to
        // 72.
        QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter glyph(&image);
            glyph.setRenderHint(QPainter::Antialiasing);
            appLogoGlyph(LockScreen::kLogoSize).play(&glyph);
            // SourceIn keeps the alpha already painted and swaps the colour, so a pixel at half
            // coverage becomes the tint at half strength. It has to follow the glyph: on the empty
            // image it would paint nothing.
            glyph.setCompositionMode(QPainter::CompositionMode_SourceIn);
            glyph.fillRect(rect(), iconTintOf(this));
        }
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), image);
    }
};

} // namespace

LockScreen::LockScreen(AppLockController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller) {
    setObjectName(QStringLiteral("app-lock-screen"));
    // Qt does not clear the area before a paint under this attribute, so paintEvent() has to fill
    // the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto *rows = new QVBoxLayout(page);
    rows->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    rows->addStretch(1);
    auto *column = new QWidget(page);
    // As wide as it may be (the window is never narrower than 900), so the lines
    // wrap at the column's width rather than at the labels' own guess.
    column->setFixedWidth(kMaxWidth);
    rows->addWidget(column, 0, Qt::AlignHCenter);
    rows->addStretch(1);

    auto *stack = new QVBoxLayout(column);
    // Room below and beside the button for its focus ring, drawn outside it.
    stack->setContentsMargins(8, 0, 8, 8);
    stack->setSpacing(0);
    stack->addWidget(new LockLogo(column), 0, Qt::AlignHCenter);
    stack->addSpacing(24);
    // Centred lines that wrap: the title, how to unlock here, and the error line.
    auto centred = [column](const QString &key, DtStyledLabel::StyleFn style) {
        auto *label = new DtStyledLabel(QString(), std::move(style), column);
        label->setObjectName(key);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        return label;
    };
    m_title = centred(QStringLiteral("app-lock-title"),
                      [](const QWidget *w) { return largeTitleStyle(w).withWrapping(); });
    dtMarkAsHeading(m_title);
    stack->addWidget(m_title);
    stack->addSpacing(8);
    m_platformLine = centred(QStringLiteral("app-lock-platform"), [](const QWidget *w) {
        return bodyStyle(w).withColour(themePaletteOf(w).secondaryText).withWrapping();
    });
    stack->addWidget(m_platformLine);
    stack->addSpacing(24);
    m_unlock = new DtButton(DtButtonKind::primary, QString(), column);
    m_unlock->setObjectName(QStringLiteral("app-lock-unlock"));
    m_unlock->setIcon(QnIcons::lock);
    m_unlock->setOnPressed([this] { unlockFromScreen(); });
    stack->addWidget(m_unlock, 0, Qt::AlignHCenter);
    // The gap is a widget rather than layout spacing because render() hides it with the error
    // line; a hidden widget takes no room, spacing would stay.
    m_errorGap = new QWidget(column);
    m_errorGap->setFixedHeight(12);
    stack->addWidget(m_errorGap);
    m_error = centred(QStringLiteral("app-lock-error"),
                      [](const QWidget *w) { return captionStyle(w).withWrapping(); });
    stack->addWidget(m_error);

    applyTexts();
    render();
    // Back in the foreground, the prompt of a journal opened locked in the
    // background comes up.
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this,
                          [this](AppLifecycleState state) {
                              if (state == AppLifecycleState::resumed)
                                  maybePromptOnOpening();
                          });
}

LockScreen::~LockScreen() {
    // Qt would drop the connection itself, but only in the QObject base destructor, when this
    // class's members are already gone.
    disconnect(m_lifecycle);
}

void LockScreen::applyTexts() {
    // Without localizations in scope the labels keep what they have; event() calls this again when
    // the scope or the parent changes.
    const auto texts = appLocalizationsOf(this);
    if (!texts)
        return;
    m_title->setText(texts->quillnestIsLocked());
#if defined(Q_OS_WIN)
    m_platformLine->setText(texts->useWindowsHelloTo());
#else
    m_platformLine->setText(DtInteractive::isApplePlatform(this)
                                ? texts->useTouchIdOr()
                                : texts->enterThisComputersPassword());
#endif
    m_unlock->setLabel(texts->unlockLabel());
    m_error->setText(texts->couldntUnlock());
}

void LockScreen::render() {
    m_error->setVisible(m_showError);
    m_errorGap->setVisible(m_showError);
    update();
}

void LockScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), themePaletteOf(this).background);
}

void LockScreen::mousePressEvent(QMouseEvent *event) {
    // Every press ends here: nothing reaches the journal behind.
    event->accept();
}

bool LockScreen::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange) {
        applyTexts();
        update();
    }
    return QWidget::event(event);
}

void LockScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show queues the focus and the prompt; hiding and showing the page again does
    // neither.
    if (std::exchange(m_shownOnce, true))
        return;
    applyTexts();
    QPointer<LockScreen> self(this);
    // A zero timer runs on the next pass of the event loop, once the show has finished.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->focusUnlockButton();
        self->maybePromptOnOpening();
    });
}

void LockScreen::focusUnlockButton() {
    // runUnlock() also calls this after a success, when the page must not pull the focus back from
    // the journal.
    if (isVisible() && m_controller.state().locked())
        m_unlock->setFocus(Qt::OtherFocusReason);
}

void LockScreen::maybePromptOnOpening() {
    if (!isVisible() || !m_controller.openingPromptPending())
        return;
    // The state is checked before the prompt is consumed: the other way round, a page shown in the
    // background would use up its prompt without asking, and the later resume would find none. No
    // known state counts as the foreground.
    const auto lifecycle = AppLifecycle::instance().current();
    if (lifecycle && *lifecycle != AppLifecycleState::resumed)
        return;
    if (m_controller.consumeOpeningPrompt())
        unlockFromScreen();
}

void LockScreen::unlockFromScreen() {
    // A press or a resume during an open attempt is dropped. The task starts at once and sets
    // m_busy before it first suspends, so no second call can slip in between.
    if (m_busy)
        return;
    runUnlock();
}

QCoro::Task<> LockScreen::runUnlock() {
    const auto texts = appLocalizationsOf(this);
    const QString reason = texts ? texts->toOpenYourJournal() : QString();
    m_busy = true;
    m_showError = false;
    render();
    // The page may be destroyed while the controller waits for the user, so no member is touched
    // after the await until this pointer has been checked.
    QPointer<LockScreen> self(this);
    const UnlockResult result = co_await m_controller.unlock(reason);
    if (!self)
        co_return;
    m_busy = false;
    // Only a failed attempt shows the error line; any other result, a cancelled one included,
    // leaves it hidden.
    m_showError = result == UnlockResult::failed;
    render();
    focusUnlockButton();
}

} // namespace qn
