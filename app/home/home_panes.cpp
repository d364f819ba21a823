/*
 * Builds the panes of the home window: the list frame, the editor pane and the welcome pane, with
 * the header and the status chips they share. State comes in from outside through setInputs(), and
 * button presses go back out through callbacks. Texts, fonts and colours are looked up from the
 * widget itself, so the chips and the welcome pane write their texts again when the scope or the
 * parent changes. The three panes are opaque and must fill their whole area on each paint.
 */
#include "app/home/home_panes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

#include "app/editor/editor_page.h"
#include "app/editor/editor_screen.h"
#include "app/editor/editor_text_field.h"
#include "app/editor/photo_viewer_page.h"
#include "app/home/home_commands.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_line_breaks.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {

namespace {

// QLabel draws its text in the palette's WindowText colour, so the style's colour goes there and
// the other roles stay as they were.
void styleLabel(QLabel *label, const QnTextStyle &style) {
    label->setFont(style.font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.colour);
    label->setPalette(p);
}

} // namespace

// --- chips ---------------------------------------------------------------------------

StatusChips::StatusChips(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("status-chips"));
    setFixedHeight(32);
}

void StatusChips::setInputs(std::optional<std::int64_t> entryCount,
                            std::optional<std::int64_t> filteredCount, bool signedIn) {
    // The panes pass their inputs on every state of the lists and the editor; the same
    // ones draw nothing new (a new scope's texts come through event()).
    if (entryCount == m_entryCount && filteredCount == m_filteredCount && signedIn == m_signedIn &&
        m_texted)
        return;
    // Reached with unchanged inputs too while m_texted is false, so that a call made before the
    // catalogue could be found does not leave the chips empty for good.
    m_entryCount = entryCount;
    m_filteredCount = filteredCount;
    m_signedIn = signedIn;
    retext();
}

void StatusChips::retext() {
    const auto app = appLocalizationsOf(this);
    m_texted = app != nullptr;
    // Cleared before the lookup, so that without a catalogue both chips are empty and nothing is
    // drawn.
    m_count.clear();
    m_account.clear();
    m_emphasised = false;
    if (app) {
        // A filtered count replaces the total: with 120 entries and 3 matches only the 3 is shown,
        // emphasised. The test is for presence, not value, so a filter with 0 matches still shows
        // its chip.
        if (m_filteredCount) {
            m_count = app->found(*m_filteredCount);
            m_emphasised = true;
        } else if (m_entryCount) {
            m_count = app->entries(*m_entryCount);
        }
        if (!m_signedIn)
            m_account = app->onlyOnThisComputer();
    }
    // Holds the whole texts, even when the chips are drawn shortened. Either text may be empty,
    // and trimming removes the space that the join then leaves at one end.
    setAccessibleName(QStringList{m_count, m_account}.join(QLatin1Char(' ')).trimmed());
    update();
}

QSize StatusChips::sizeHint() const {
    return {200, 32};
}

// Shortens the two texts to the current width. It is worked out on each paint, so a resize needs
// no extra step.
std::pair<QString, QString> StatusChips::shownTexts() const {
    const QFontMetricsF fm(captionStyle(this).font);
    constexpr double kPad = 16;
    auto natural = [&](const QString &text) {
        // An empty text takes no room, not even the padding. The 16 is the same padding that
        // paintEvent() adds around the drawn text; the two must change together.
        return text.isEmpty() ? 0.0 : fm.horizontalAdvance(text) + kPad;
    };
    // Both whole when they fit; otherwise the shorter keeps its width up to half the row.
    const double room = std::max(0.0, width() - 8.0 * 3);
    double left = natural(m_count);
    double right = natural(m_account);
    // At width 200 the room is 176, after two margins and a gap of 8, and half is 88. Widths of 60
    // and 150 become 60 and 116; widths of 100 and 120 become 88 each. Both cannot be within half
    // here, since their sum is more than the room.
    if (left + right > room) {
        const double half = room / 2;
        if (left <= half)
            right = room - left;
        else if (right <= half)
            left = room - right;
        else
            left = right = half;
    }
    auto cut = [&](const QString &text, double w) {
        return text.isEmpty() ? QString() : fm.elidedText(text, Qt::ElideRight, w - kPad);
    };
    return {cut(m_count, left), cut(m_account, right)};
}

//  8 ( count ) ………………………… ( account note ) 8      chips 22 high, radius 11
void StatusChips::paintEvent(QPaintEvent *) {
    const ThemePalette palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QnTextStyle style = captionStyle(this);
    const QFontMetricsF fm(style.font);
    p.setFont(style.font);
    auto chip = [&](const QString &shown, bool left, bool emphasised) {
        if (shown.isEmpty())
            return;
        // Measured from the shortened text, so a chip closes around what it shows. At width 200 a
        // right-hand text of 60 gives a chip 76 wide starting at 116.
        const double w = fm.horizontalAdvance(shown) + 16;
        const QRectF r(left ? 8 : width() - 8 - w, (height() - 22) / 2.0, w, 22);
        p.setPen(palette.highContrast ? QPen(palette.highContrastBorder(), 1) : Qt::NoPen);
        p.setBrush(emphasised ? palette.accent : palette.chipFill);
        p.drawRoundedRect(r, 11, 11);
        // The pen still holds the outline, or no pen at all, so it must be set again before the
        // text is drawn.
        p.setPen(emphasised ? palette.onAccent : palette.secondaryText);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, shown);
    };
    const auto [count, account] = shownTexts();
    chip(count, true, m_emphasised);
    chip(account, false, false);
}

bool StatusChips::event(QEvent *event) {
    // A new parent can bring other texts and colours just as a scope change can. The event still
    // goes on to QWidget.
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange)
        retext();
    return QWidget::event(event);
}

// --- header --------------------------------------------------------------------------

PaneHeader::PaneHeader(QWidget *parent)
    : QWidget(parent) {
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    m_sidebarToggle = new DtIconButton(QnIcons::panelLeftClose, QString(), 28, this);
    m_sidebarToggle->setObjectName(QStringLiteral("window-sidebar-toggle"));
    // The handler reads m_toggles when pressed, so setInputs() can swap the callbacks without
    // connecting the buttons again. An empty callback makes the press do nothing.
    m_sidebarToggle->setOnPressed([this] {
        if (m_toggles.toggleSidebar)
            m_toggles.toggleSidebar();
    });
    m_listToggle = new DtIconButton(QnIcons::list, QString(), 28, this);
    m_listToggle->setObjectName(QStringLiteral("window-list-toggle"));
    m_listToggle->setOnPressed([this] {
        if (m_toggles.toggleList)
            m_toggles.toggleList();
    });
    m_title = new QLabel(this);
    // Keeps a title that contains markup characters from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_sidebarToggle);
    row->addWidget(m_listToggle);
    row->addSpacing(4);
    row->addWidget(m_title, 1);
}

void PaneHeader::setInputs(const PaneToggles &toggles, bool withListToggle, const QString &title) {
    m_toggles = toggles;
    const auto app = appLocalizationsOf(this);
    const auto desktop = desktopQnLocalizationsOf(this);
    m_sidebarToggle->setVisible(toggles.showSidebarToggle);
    m_sidebarToggle->setIcon(toggles.sidebarVisible ? QnIcons::panelLeftClose : QnIcons::panelLeft);
    m_sidebarToggle->setSelected(toggles.sidebarVisible);
    m_listToggle->setVisible(withListToggle);
    m_listToggle->setSelected(toggles.listShown);
    // The tooltips are set before the loop that places them, because that loop passes over a
    // toggle for which no tooltip is found.
    if (desktop)
        m_sidebarToggle->setTooltip(toggles.sidebarVisible ? desktop->hideSidebar()
                                                           : desktop->showSidebar());
    if (app)
        m_listToggle->setTooltip(toggles.listShown ? app->hideList() : app->showList());
    // The same lookup that the menu bar uses, so the button and the menu item name the same keys.
    m_sidebarToggle->setShortcut(
        homeShortcut(HomeIntent{HomeIntentKind::toggleSidebar, std::nullopt}));
    m_listToggle->setShortcut(homeShortcut(HomeIntent{HomeIntentKind::toggleList, std::nullopt}));
    // Shown above the buttons: below them lie the pane's own title and the month.
    for (DtIconButton *toggle : {m_sidebarToggle, m_listToggle})
        if (DtTooltip *tip = DtTooltip::of(toggle))
            tip->setPlacement(DtTooltipPlacement::aboveChild);
    // The font must be in place before the title is shortened, because the next step measures with
    // the label's font. The width counts as at least 40, so a label that has hardly any width yet
    // still gets some text. Assistive technology gets the whole title.
    styleLabel(m_title, headingStyle(this));
    m_title->setText(QFontMetrics(m_title->font())
                         .elidedText(title, Qt::ElideRight, std::max(40, m_title->width())));
    m_title->setAccessibleName(title);
}

// --- list pane -----------------------------------------------------------------------

ListPaneFrame::ListPaneFrame(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("window-list-pane"));
    // It fills all of itself with an opaque colour: Qt leaves what it covers out of the
    // fills of the widgets below, which would otherwise paint the window over again.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_header = new PaneHeader(this);
    m_chips = new StatusChips(this);
    m_column->addWidget(m_header);
    // Holds index 1 until a body arrives and keeps the chips at the bottom. setBody() relies on
    // this order: header, body or stretch, chips.
    m_column->addStretch(1);
    m_column->addWidget(m_chips);
}

void ListPaneFrame::setBody(QWidget *body) {
    // Both branches leave index 1 free for the new body. The frame takes ownership and destroys
    // the body it replaces, so each call needs a new widget and the caller must not keep the old
    // one.
    if (m_body) {
        m_column->removeWidget(m_body);
        // Deleted later rather than at once, since the change may have been started by a signal
        // from the old body itself.
        m_body->deleteLater();
    } else {
        // takeAt() hands the stretch over to the caller, so it has to be deleted here.
        delete m_column->takeAt(1);
    }
    m_body = body;
    m_column->insertWidget(1, body, 1);
}

void ListPaneFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Qt does not clear the background of an opaque widget, so anything left unfilled here would
    // show old pixels.
    p.fillRect(rect(), themePaletteOf(this).background);
}

// --- editor pane ---------------------------------------------------------------------

EditorPane::EditorPane(std::function<QWidget *(QWidget *parent)> makePage, QWidget *parent)
    : QWidget(parent)
    , m_makePage(std::move(makePage)) {
    setObjectName(QStringLiteral("editor-pane"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new PaneHeader(this);
    column->addWidget(m_header);
}

QWidget *EditorPane::ensurePage() {
    // Gives the page made earlier, or null if there was no factory to make one.
    if (m_page || !m_makePage)
        return m_page;
    // The factory is emptied before it runs, so it runs at most once, even if it leads back into
    // this method. Whatever it captured is released after the call. It must return a widget, which
    // is used without a check.
    m_page = std::exchange(m_makePage, nullptr)(this);
    m_page->setParent(this);
    // The cast holds because the constructor installs a QVBoxLayout; another kind of layout there
    // would break it.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_page, 1);
    // Made into a shown pane, it shows with it in this frame.
    if (isVisible())
        m_page->show();
    return m_page;
}

void EditorPane::focusEditor() {
    // Asking for focus also creates the page if it does not exist yet.
    QWidget *page = ensurePage();
    if (!page)
        return;
    // The page's own text field takes the focus.
    if (auto *screen = qobject_cast<EditorScreen *>(page); screen && screen->page())
        screen->page()->textField()->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
}

void EditorPane::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), themePaletteOf(this).background);
}

// --- welcome -------------------------------------------------------------------------

void WelcomePane::setSignInShown(bool shown) {
    // The button exists only if the constructor was given a sign-in callback, so there may be
    // nothing to show or hide.
    if (m_signIn)
        m_signIn->setVisible(shown);
}

QWidget *WelcomePane::signInButton() const {
    return m_signIn;
}

WelcomePane::WelcomePane(std::function<void()> write, std::function<void()> signIn, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("welcome"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new PaneHeader(this);
    column->addWidget(m_header);
    // One part of the spare height goes above the content and two parts below it: of 300 spare
    // pixels, 100 lie above and 200 below, so the content sits higher than the middle.
    column->addStretch(1);
    m_icon = new QnIcon(QnIcons::editPen, 32, std::nullopt, this);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(4);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    // The fixed width lets retext() work out the height of the wrapped text before the column has
    // been laid out.
    m_text->setFixedWidth(420);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *buttons = new QHBoxLayout();
    // The kit's gap between actions; the column's own spacing is none.
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_write = new DtButton(DtButtonKind::primary, QString(), this);
    m_write->setObjectName(QStringLiteral("empty-write"));
    m_write->setOnPressed(std::move(write));
    buttons->addWidget(m_write);
    // Tested before the callback is moved into the button; afterwards it could no longer tell
    // whether one was given.
    if (signIn) {
        m_signIn = new DtButton(DtButtonKind::secondary, QString(), this);
        m_signIn->setObjectName(QStringLiteral("empty-sign-in"));
        m_signIn->setOnPressed(std::move(signIn));
        buttons->addWidget(m_signIn);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(2);
    m_chips = new StatusChips(this);
    column->addWidget(m_chips);
    // Has to come last, because retext() uses the icon, the labels and the write button without
    // checking them.
    retext();
}

void WelcomePane::retext() {
    const auto app = appLocalizationsOf(this);
    const ThemePalette palette = themePaletteOf(this);
    // Fonts and colours come before the catalogue check, so they follow the theme even while no
    // texts can be found.
    m_icon->setColour(palette.secondaryText);
    styleLabel(m_title, headingStyle(this));
    styleLabel(m_text, bodyStyle(this).withColour(palette.secondaryText));
    if (!app)
        return;
    m_title->setText(app->yourJournalOnComputer());
    // Japanese wraps between phrases; assistive technology reads the text as written.
    m_text->setText(dtKeepPhrasesTogether(app->writeYourFirstEntry()));
    m_text->setAccessibleName(app->writeYourFirstEntry());
    // The wrapped text's height follows its font and language; the column would keep
    // the height of the first text it was laid out with.
    m_text->setMinimumHeight(m_text->heightForWidth(m_text->width()));
    m_write->setLabel(app->writeLabel());
    // Follows the optional button made in the constructor; the write button needs no such check.
    if (m_signIn)
        m_signIn->setLabel(app->signInWithHarbolin());
}

bool WelcomePane::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange)
        retext();
    return QWidget::event(event);
}

void WelcomePane::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), themePaletteOf(this).background);
}

} // namespace qn
