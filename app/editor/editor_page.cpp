/*
 * Builds the editor pane as one fixed widget tree and repaints it from the states its controller
 * publishes. A state enters through onState, which first brings the title and text fields in line
 * and then calls render; that picks the stack page for the status and, when ready, fills the
 * header, question, photos, tags and footer. Edits go the other way, as events added to the
 * controller, while menus, choosers and the viewer are asked for through the actions struct. The
 * last state and copies of the shown photos and tags are kept, so unchanged rows are not rebuilt.
 * The constructor has to create the widgets before it styles them and before the first state,
 * because those steps use the pointers without checking them.
 */
#include "app/editor/editor_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "app/editor/editor_footer.h"
#include "app/editor/editor_text_field.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/mood_picker.h"
#include "app/editor/notice_banner.h"
#include "app/editor/photo_tile.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_empty_state.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_tag_chip.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "l10n_runtime/date_format.h"

namespace qn {

namespace {

// Widest the writing column and the gone notice may get, in pixels; also the width WrapRow assumes
// for its size hint.
constexpr int kColumnMax = 720;

// Items in reading order, wrapped onto as many lines as the width needs.
class WrapRow : public QWidget {
public:
    WrapRow(int gap, QWidget *parent)
        : QWidget(parent)
        , m_gap(gap) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Makes these widgets the row's content, in this order. A former item that is not in the new
    // list is deleted, so a widget meant to survive must be passed again each time. Deletion waits
    // for the event loop, which lets an item whose own click led here finish its handler.
    void setItems(std::vector<QWidget *> items) {
        for (QWidget *old : m_items)
            if (std::find(items.begin(), items.end(), old) == items.end())
                old->deleteLater();
        m_items = std::move(items);
        for (QWidget *item : m_items) {
            // Taking a new parent hides a widget, and a child added to a visible parent does not
            // appear by itself, hence the show.
            item->setParent(this);
            item->show();
        }
        // The parent layout is told that the height may differ. The items are also placed right
        // away, because a row whose own size stays the same gets no resize event.
        updateGeometry();
        place(width(), true);
    }
    const std::vector<QWidget *> &items() const { return m_items; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {kColumnMax, place(kColumnMax, false)}; }
    // Zero lets the column become narrower than the items; the height then comes from
    // heightForWidth.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Measures and places with the same loop, so the height reported to the layout matches what is
    // drawn. With gap 8, width 300 and three items of 100 by 40, x runs 0, 108, 216; 216 + 100
    // exceeds 300, so the third goes to x 0, y 48, and the result is 88. No items give 0.
    int place(int width, bool apply) const {
        int x = 0, y = 0, lineH = 0;
        for (QWidget *item : m_items) {
            const QSize hint = item->sizeHint();
            // The first item of a line never wraps. One wider than the row therefore sits alone on
            // its line and sticks out, with no blank line above it.
            if (x > 0 && x + hint.width() > width) {
                x = 0;
                y += lineH + m_gap;
                lineH = 0;
            }
            // Positions are computed left to right and mirrored here for right-to-left layouts.
            // Only x is mirrored, so the height of the bounding box has no effect.
            if (apply)
                item->setGeometry(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 1 << 20),
                                                     QRect(QPoint(x, y), hint)));
            x += hint.width() + m_gap;
            lineH = std::max(lineH, hint.height());
        }
        return y + lineH;
    }
    int m_gap;
    std::vector<QWidget *> m_items;
};

// A line with the hover tint and 6 px corners, ringed while it has the keyboard's focus:
// the day-and-time header and the question.
class TintedLine : public DtInteractive {
public:
    explicit TintedLine(QWidget *parent)
        : DtInteractive(parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 3, 6, 3);
        row->setSpacing(6);
        m_row = row;
    }
    QHBoxLayout *row() const { return m_row; }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    // No minimum width, so a long date or question cannot hold the pane wide.
    QSize minimumSizeHint() const override { return {0, layout()->minimumSize().height()}; }

protected:
    // Hover and focus can hold at once; the tint is painted first so that the ring stays on top.
    void paintContent(QPainter &p, DtInteractionStates states) override {
        p.setRenderHint(QPainter::Antialiasing);
        if (states & DtInteractionState::hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(hoverTint(themePaletteOf(this)));
            p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
        }
        if (states & DtInteractionState::focused)
            paintFocusRing(p, QRectF(rect()), focusRing(this, kRadius));
    }

private:
    static constexpr double kRadius = 6;
    QHBoxLayout *m_row;
};

QLabel *plainLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // outside text is never interpreted
    return label;
}

// Replaces the label's font as well as its colour, so a caller that wants another font must set it
// afterwards.
void styleLabel(QLabel *label, const QnTextStyle &style) {
    label->setFont(style.font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.colour);
    label->setPalette(pal);
}

// Falls back to English when no app localizations are found for the widget.
QString localeNameOf(const QWidget *w) {
    const auto app = appLocalizationsOf(w);
    return app ? app->localeName() : QStringLiteral("en");
}

} // namespace

// Does no time zone conversion of its own; renderHeader passes a time already turned to local.
QString formatEditorTime(const QDateTime &value, TimeFormat format, const QString &localeName) {
    return formatDatePattern(
        value, format == TimeFormat::half ? QStringLiteral("hh:mm a") : QStringLiteral("HH:mm"),
        localeName);
}

// The controller is kept by reference and used by the callbacks, so it must outlive the page. The
// downloads pointer may be null and is only handed on to new photo tiles.
EditorPage::EditorPage(EntryEditorController &controller, EditorPageActions actions,
                       PhotoDownloads *downloads, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_actions(std::move(actions))
    , m_downloads(downloads) {
    setObjectName(QStringLiteral("editor-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(16, 8, 12, 8);
    m_dayTime = new TintedLine(m_header);
    m_dayTime->setObjectName(QStringLiteral("editor-date-time"));
    m_dayTimeLabel = plainLabel(m_dayTime);
    static_cast<TintedLine *>(m_dayTime)->row()->addWidget(m_dayTimeLabel, 1);
    static_cast<TintedLine *>(m_dayTime)->row()->addWidget(
        new QnIcon(QnIcons::chevronDown, 16, std::nullopt, m_dayTime));
    // The rectangle is taken at the moment of the tap, since layout may have moved the header.
    // Nothing opens while it is not showing.
    m_dayTime->setOnTap([this] {
        if (const auto r = dayTimeAnchorRect(); r && m_actions.openDayTime)
            m_actions.openDayTime(*r);
    });
    // Texts left empty here and further down are set by render from the localizations.
    m_more = new DtIconButton(QnIcons::verticalEllipses, QString(), 28, m_header);
    m_more->setObjectName(QStringLiteral("editor-more"));
    m_more->setIconSize(16);
    m_more->setOnPressed([this] {
        if (m_actions.showMoreMenu)
            m_actions.showMoreMenu(m_more->mapTo(window(), m_more->rect().bottomLeft()));
    });
    headerRow->addWidget(m_dayTime, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    // Maximum stops the line at its hint, so the hover tint hugs the date and the stretch takes
    // the rest; it may still shrink in a narrow pane.
    m_dayTime->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    headerRow->addWidget(m_more, 0, Qt::AlignVCenter);
    m_header->setFixedHeight(48);
    outer->addWidget(m_header);

    // Sits above the stack and serves the statuses other than gone, which has a banner inside its
    // own page.
    m_notice = new NoticeBanner(this);
    m_notice->setDismissAction([this] { m_controller.add(NoticeDismissed{}); });
    m_notice->setCopyAction([this](const EditorNotice &n) {
        if (m_actions.copyNoticeText)
            m_actions.copyNoticeText(n);
    });
    outer->addWidget(m_notice);

    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack, 1);

    // none
    auto *write = new DtButton(DtButtonKind::primary, QString());
    write->setObjectName(QStringLiteral("editor-write"));
    write->setOnPressed([this] {
        if (m_actions.newEntry)
            m_actions.newEntry();
    });
    m_emptyView = new QWidget;
    {
        auto *l = new QVBoxLayout(m_emptyView);
        auto *empty = new DtEmptyState(QString(), QString(), QnIcons::notes, {write});
        empty->setObjectName(QStringLiteral("editor-empty"));
        l->addWidget(empty, 0, Qt::AlignCenter);
    }
    m_stack->addWidget(m_emptyView);
    // loading
    m_loadingView = new QWidget;
    m_stack->addWidget(m_loadingView);
    // gone
    m_goneView = new QWidget;
    m_goneView->setObjectName(QStringLiteral("editor-gone"));
    {
        auto *l = new QVBoxLayout(m_goneView);
        l->setContentsMargins(16, 16, 16, 16);
        m_goneNotice = new NoticeBanner(m_goneView);
        m_goneNotice->setMaximumWidth(kColumnMax);
        m_goneNotice->setDismissAction([this] { m_controller.add(NoticeDismissed{}); });
        m_goneNotice->setCopyAction([this](const EditorNotice &n) {
            if (m_actions.copyNoticeText)
                m_actions.copyNoticeText(n);
        });
        l->addWidget(m_goneNotice, 0, Qt::AlignHCenter | Qt::AlignTop);
        l->addStretch(1);
    }
    m_stack->addWidget(m_goneView);
    // error
    m_errorView = new QWidget;
    {
        auto *l = new QVBoxLayout(m_errorView);
        l->addWidget(new DtEmptyState(QString(), std::nullopt, QnIcons::warning), 0,
                     Qt::AlignCenter);
    }
    m_stack->addWidget(m_errorView);

    // ready
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("editor-body"));
    // Tab goes to the fields inside, never to the frame around them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The canvas takes the viewport's width, so text and rows wrap instead of needing the
    // horizontal bar that is switched off below.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    // The canvas is watched for presses around the column and for its own resizes, which
    // eventFilter uses to keep the caret visible. The column is watched as well, for presses
    // between its parts.
    canvas->installEventFilter(this);
    auto *canvasRow = new QHBoxLayout(canvas);
    canvasRow->setContentsMargins(24, 16, 24, 32);
    m_column = new QWidget(canvas);
    m_column->setMaximumWidth(kColumnMax);
    m_column->installEventFilter(this);
    canvasRow->addWidget(m_column, 1, Qt::AlignTop);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_mood = new MoodPicker(m_column);
    m_mood->setMaximumWidth(300);
    m_mood->setOnChange(
        [this](std::optional<QnMood> mood) { m_controller.add(MoodChanged{mood}); });
    column->addWidget(m_mood, 0, Qt::AlignLeft);

    // Holds both forms of the question: a button while the entry has none, a tinted line once it
    // has one. Anchoring the chooser to this shared parent makes one handler serve both.
    m_questionLine = new QWidget(m_column);
    {
        auto *l = new QHBoxLayout(m_questionLine);
        l->setContentsMargins(0, 0, 0, 0);
        m_addQuestion = new DtButton(DtButtonKind::text, QString(), m_questionLine);
        m_addQuestion->setIcon(QnIcons::questionBubble);
        m_addQuestion->setObjectName(QStringLiteral("editor-prompt"));
        auto *q = new TintedLine(m_questionLine);
        q->setObjectName(QStringLiteral("editor-prompt"));
        q->row()->addWidget(new QnIcon(QnIcons::questionBubble, 16, std::nullopt, q));
        m_questionLabel = plainLabel(q);
        m_questionLabel->setWordWrap(true);
        q->row()->addWidget(m_questionLabel, 1);
        q->row()->addWidget(new QnIcon(QnIcons::chevronDown, 16, std::nullopt, q));
        m_question = q;
        const auto open = [this] {
            // While the question line has no usable rectangle the chooser is anchored to the
            // header; if that has none either, the tap does nothing.
            std::optional<QRect> r = questionAnchorRect();
            if (!r)
                r = dayTimeAnchorRect();
            if (r && m_actions.openQuestion)
                m_actions.openQuestion(*r);
        };
        m_addQuestion->setOnPressed(open);
        m_question->setOnTap(open);
        l->addWidget(m_addQuestion, 0, Qt::AlignLeft);
        l->addWidget(m_question, 1);
    }
    column->addWidget(m_questionLine);

    m_title = new EditorTextField(true, 1, m_column);
    m_title->setObjectName(QStringLiteral("editor-title"));
    // The event carries title and text in that order, and nullopt marks the field that was not
    // typed in.
    m_title->setOnTyped(
        [this](const QString &t) { m_controller.add(EditorTextChanged{t, std::nullopt}); });
    // m_text is created just below. The lambda reads the member only when Enter is pressed, by
    // which time it is set.
    m_title->setOnEnter([this] { m_text->setFocus(Qt::TabFocusReason); });
    column->addWidget(m_title);
    m_text = new EditorTextField(false, 6, m_column);
    m_text->setObjectName(QStringLiteral("editor-content"));
    m_text->setLineHeight(150);
    m_text->setOnTyped(
        [this](const QString &t) { m_controller.add(EditorTextChanged{std::nullopt, t}); });
    column->addWidget(m_text);
    // The body follows the caret, as the user moves it or typing makes the text longer.
    for (EditorTextField *f : {m_title, m_text}) {
        // Moves made by code count too, not only the user's, which is why syncTextControllers
        // clears the flag after it has replaced the text.
        connect(f, &QTextEdit::cursorPositionChanged, this, [this] {
            m_followCaret = true;
            keepCaretInSight();
        });
    }
    // Tested once here, while the other actions are tested at the click: a handler without an
    // action behind it would call an empty std::function, which throws.
    if (m_actions.pasteIntoText) {
        const auto paste = [this](std::function<void()> textPaste) {
            m_actions.pasteIntoText(std::move(textPaste));
        };
        m_title->setOnPaste(paste);
        m_text->setOnPaste(paste);
    }

    m_photoRow = new WrapRow(8, m_column);
    // Created once and reused as the last item of the photo row. renderPhotos must put it in every
    // list it passes on, since setItems deletes what is left out.
    m_addPhotos = new DtButton(DtButtonKind::text, QString());
    m_addPhotos->setIcon(QnIcons::image);
    m_addPhotos->setObjectName(QStringLiteral("editor-add-photos"));
    column->addWidget(m_photoRow);
    m_tagRow = new WrapRow(4, m_column);
    m_tagRow->setObjectName(QStringLiteral("editor-tags"));
    column->addWidget(m_tagRow);
    column->addStretch(1);
    m_scroll->setWidget(canvas);
    m_stack->addWidget(m_scroll);

    m_footer = new EditorFooter(this);
    m_footer->setObjectName(QStringLiteral("editor-footer"));
    m_footer->setRetryAction([this] { m_controller.add(SaveRequested{}); });
    // Inset like the header, not against the pane's edge.
    auto *footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(16, 4, 12, 8);
    footerRow->addWidget(m_footer);
    outer->addLayout(footerRow);

    applyTextStyles();
    // States can arrive from here on, so whatever onState touches must exist by now. The current
    // state is then shown by hand, without waiting for the next one to be published.
    m_subscription = m_controller.listen([this](const EntryEditorState &s) { onState(s); });
    onState(m_controller.state());
}

EditorPage::~EditorPage() = default;

void EditorPage::setEditorTextScale(double scale) {
    // Out-of-range values are pulled to the nearest limit: 2.0 becomes 1.6, which gives a title of
    // 35 px (22 × 1.6 = 35.2, rounded).
    m_textScale = std::clamp(scale, 0.85, 1.6);
    applyTextStyles();
}

void EditorPage::setTimeFormat(TimeFormat format) {
    m_timeFormat = format;
    m_footer->setTimeFormat(format);
    // The footer gets the format itself; the header is drawn again from the remembered state, as
    // no new state comes with a change of format.
    if (m_state)
        renderHeader(*m_state);
}

// Works out the fonts from the theme's base styles, not from what the fields have now, so repeated
// calls do not multiply the scale. Called at construction, on a new text scale and when the scope
// changes.
void EditorPage::applyTextStyles() {
    const ThemePalette palette = themePaletteOf(this);
    const QnTextStyle body = bodyStyle(this);
    QFont titleFont = headingStyle(this).font;
    titleFont.setPixelSize(int(std::lround(22 * m_textScale)));
    titleFont.setWeight(QFont::DemiBold);
    QFont textFont = body.font;
    // Needs a body font sized in pixels, because pixelSize() returns -1 for one sized in points.
    textFont.setPixelSize(int(std::lround(body.font.pixelSize() * m_textScale)));
    for (EditorTextField *f : {m_title, m_text}) {
        QPalette pal = f->palette();
        pal.setColor(QPalette::Text, palette.inputText);
        pal.setColor(QPalette::PlaceholderText, palette.hintText);
        // Transparent, so the pane's own background shows behind the text.
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Highlight, palette.accent);
        pal.setColor(QPalette::HighlightedText, palette.onAccent);
        f->setPalette(pal);
    }
    m_title->setFont(titleFont);
    m_text->setFont(textFont);
    // The question and the header keep the theme's size; the text scale reaches only the title and
    // the text.
    QFont q = body.font;
    q.setItalic(true);
    m_questionLabel->setFont(q);
    styleLabel(m_questionLabel, body.withColour(palette.text));
    // styleLabel has just put the plain body font back, so the italic one is set again.
    m_questionLabel->setFont(q);
    styleLabel(m_dayTimeLabel, bodyStrongStyle(this).withTabularFigures());
    // A new font changes the height the fields need, so the layout has to ask them again.
    m_title->updateGeometry();
    m_text->updateGeometry();
}

void EditorPage::onState(const EntryEditorState &state) {
    // A state with the same text revision and status leaves the fields alone, even if its draft
    // differs from what they show. To put new text into them the controller must change
    // textRevision.
    const bool initial = !m_state.has_value();
    if (initial || state.textRevision != m_state->textRevision || state.status != m_state->status)
        syncTextControllers(state, initial);
    // Stored only after the comparison above, which needs the previous state. The tag chips read
    // this copy when clicked.
    m_state = state;
    render(state);
}

void EditorPage::syncTextControllers(const EntryEditorState &state, bool initial) {
    // The first state gets past this test because m_lastStatus is still empty.
    if (state.textRevision == m_lastRevision && m_lastStatus == state.status)
        return;
    // True only when the same saved entry stays ready, for instance entry 12 going from revision 4
    // to 5: caret and undo history then survive. Going from entry 12 to 13, coming from loading,
    // or having no id yet counts as a fresh opening.
    const bool keep = !initial && state.status == EntryEditorStatus::ready &&
                      m_lastStatus == EntryEditorStatus::ready && state.entryId &&
                      state.entryId == m_lastEntryId;
    // This and keep compare with the previous sync, so both must be computed before the three
    // members below are overwritten.
    const bool onlyStatus = state.textRevision == m_lastRevision;
    m_lastRevision = state.textRevision;
    m_lastStatus = state.status;
    m_lastEntryId = state.entryId;
    // Same revision under a new status: the remembered values are updated, but the fields keep
    // their text, caret and history.
    if (onlyStatus)
        return;
    // Without a draft both fields are emptied.
    const QString title = state.draft ? state.draft->title : QString();
    const QString text = state.draft ? state.draft->content : QString();
    // When keeping, the selection is mapped from the old text to the new one, so it must be read
    // before replaceText. Otherwise the caret goes to the end, at 5 for a text of five characters,
    // and the undo history starts afresh so that undo cannot bring back another entry's text.
    const auto place = [&](EditorTextField *f, const QString &newText) {
        const TextSelection s = keep ? mapSelectionToNewText(f->text(), f->selection(), newText)
                                     : TextSelection::collapsed(int(newText.size()));
        f->replaceText(newText, s,
                       keep ? EditorTextField::History::keep : EditorTextField::History::restart);
    };
    place(m_title, title);
    place(m_text, text);
    // Has to follow both replacements: they can move a caret and so set m_followCaret, which would
    // pull the view down to the end of the text.
    if (!keep && !initial) {
        m_scroll->verticalScrollBar()->setValue(0);
        // Another entry opens at its top, wherever its caret stands.
        m_followCaret = false;
    }
    if (state.status == EntryEditorStatus::ready && state.isNew && !keep) {
        // Put off to the next turn of the event loop because render, which brings the scroll page
        // to the front, runs only after this function. The status may have changed again by then,
        // hence the test inside. With this as context, the call is dropped if the page is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (m_text->isVisible() || m_stack->currentWidget() == m_scroll)
                m_text->setFocus(Qt::OtherFocusReason);
        });
    }
}

void EditorPage::render(const EntryEditorState &state) {
    const auto app = appLocalizationsOf(this);
    const bool ready = state.status == EntryEditorStatus::ready;
    m_dayTime->setVisible(ready && state.draft);
    m_more->setVisible(ready);
    m_footer->setVisible(ready);
    // In the gone status the notice appears in that page's own banner, so this one hides to avoid
    // showing it twice.
    m_notice->setVisible(state.notice && state.status != EntryEditorStatus::gone);
    if (state.notice && state.status != EntryEditorStatus::gone)
        m_notice->render(*state.notice);
    switch (state.status) {
    case EntryEditorStatus::none:
        m_stack->setCurrentWidget(m_emptyView);
        break;
    case EntryEditorStatus::loading:
        m_stack->setCurrentWidget(m_loadingView);
        break;
    case EntryEditorStatus::ready:
        m_stack->setCurrentWidget(m_scroll);
        break;
    case EntryEditorStatus::gone:
        m_stack->setCurrentWidget(m_goneView);
        m_goneNotice->setVisible(state.notice.has_value());
        if (state.notice)
            m_goneNotice->render(*state.notice);
        break;
    case EntryEditorStatus::error:
        m_stack->setCurrentWidget(m_errorView);
        break;
    }
    if (app) {
        // Each of the two views must keep a DtEmptyState inside, as the result is used unchecked.
        // The cast of the actions relies on the constructor having passed nothing but a DtButton.
        auto *empty = m_emptyView->findChild<DtEmptyState *>();
        if (auto *t = qobject_cast<QLabel *>(empty->titleView()))
            t->setText(app->noEntryOpen());
        if (auto *m = qobject_cast<QLabel *>(empty->messageView()))
            m->setText(app->pickEntryInList());
        for (QWidget *a : empty->actions())
            static_cast<DtButton *>(a)->setLabel(app->writeLabel());
        auto *error = m_errorView->findChild<DtEmptyState *>();
        if (auto *t = qobject_cast<QLabel *>(error->titleView()))
            t->setText(app->couldntOpenEntry());
        m_more->setTooltip(app->moreActions());
        m_title->setHint(app->title());
        m_title->setAccessibleName(app->entryTitle());
        m_text->setHint(app->writeHere());
        m_text->setAccessibleName(app->entryText());
        m_addQuestion->setLabel(app->guidingQuestionEllipsis());
        m_mood->setAccessibleName(app->mood());
    }
    // In the other statuses the parts below keep their last content, out of sight behind another
    // page or hidden above.
    if (!ready)
        return;
    m_mood->setSelected(state.draft ? state.draft->mood : std::nullopt);
    renderHeader(state);
    renderQuestion(state);
    renderPhotos(state);
    renderTags(state);
    m_footer->render(state);
}

void EditorPage::renderHeader(const EntryEditorState &state) {
    if (!state.draft)
        return;
    const auto app = appLocalizationsOf(this);
    const auto core = quillnestCoreLocalizationsOf(this);
    const QString locale = localeNameOf(this);
    const QDateTime at = state.draft->entryAt.toLocal();
    // Some locales begin a date with a lower-case weekday; French "lun. 4 mars" becomes "Lun. 4
    // mars". An empty string is returned as it is.
    const auto cap = [](QString s) {
        if (!s.isEmpty())
            s[0] = s[0].toUpper();
        return s;
    };
    const QString date = cap(formatDateSkeleton(at, QStringLiteral("yMMMEd"), locale));
    const QString time = formatEditorTime(at, m_timeFormat, locale);
    const QString longDate = cap(formatDateSkeleton(at, QStringLiteral("yMMMMEEEEd"), locale));
    const QString shown =
        core ? core->dateTimeJoin(date, time) : date + QStringLiteral(", ") + time;
    m_dayTimeLabel->setText(shown);
    if (app) {
        m_dayTime->setToolTip(app->changeDayAndTime());
        // The semantic label uses the long date, with the weekday and month written out, and adds
        // what a tap does, which the visible text leaves to the chevron.
        m_dayTime->setSemanticLabel((core ? core->dateTimeJoin(longDate, time) : longDate) +
                                    QStringLiteral(". ") + app->changeDayAndTime());
    }
}

void EditorPage::renderQuestion(const EntryEditorState &state) {
    // Presence decides, not content: a question that is set but empty still shows the tinted line.
    const std::optional<QString> q = state.draft ? state.draft->promptText : std::nullopt;
    m_addQuestion->setVisible(!q);
    m_question->setVisible(q.has_value());
    if (q) {
        m_questionLabel->setText(*q);
        if (const auto app = appLocalizationsOf(this))
            m_question->setSemanticLabel(app->guidingQuestion() + QStringLiteral(": ") + *q);
    }
}

void EditorPage::renderPhotos(const EntryEditorState &state) {
    // Skips the rebuild when nothing shown has changed. m_shownPreparing starts at -1, which no
    // count equals, so the first ready state fills the row even without photos.
    if (state.photos == m_shownPhotos && state.photosFolder == m_shownFolder &&
        state.preparingPhotos == m_shownPreparing)
        return;
    m_shownPhotos = state.photos;
    m_shownFolder = state.photosFolder;
    m_shownPreparing = state.preparingPhotos;
    auto *row = static_cast<WrapRow *>(m_photoRow);
    const auto app = appLocalizationsOf(this);
    const auto comp = componentQnLocalizationsOf(this);
    const int n = int(state.photos.size());
    std::vector<QWidget *> items;
    // Read before setItems changes the row. With three tiles and two photos left, tiles 0 and 1
    // are reused, while tile 2 is missing from the new list and gets deleted.
    std::vector<PhotoTile *> existing = photoTiles();
    for (int i = 0; i < n; ++i) {
        // Tiles are kept by index: after a removal a tile receives the next photo.
        PhotoTile *tile =
            i < int(existing.size()) ? existing[size_t(i)] : new PhotoTile(m_downloads);
        tile->setObjectName(QStringLiteral("editor-photo-%1").arg(i));
        // If the app localizations are missing, the component ones must be there. Positions count
        // from 1 for the reader, while the tile index starts at 0.
        const QString label = app ? app->photoOf(i + 1, n) : comp->photoPositionCompact(i + 1, n);
        tile->setPhoto(state.photos[size_t(i)], state.photosFolder, label);
        tile->setOnActivate([this, i] {
            if (m_actions.openPhoto)
                m_actions.openPhoto(i);
        });
        // The photo is read from the tile at the click, because a kept tile may hold a different
        // one by then. The point arrives in global coordinates, and the action expects window
        // coordinates.
        tile->setOnContextMenu([this, i, tile](QPoint global) {
            if (m_actions.showPhotoMenu)
                m_actions.showPhotoMenu(tile->photo(), i, window()->mapFromGlobal(global));
        });
        items.push_back(tile);
    }
    for (int i = 0; i < state.preparingPhotos; ++i)
        items.push_back(new PreparingPhotoTile);
    // Photos still being prepared count towards the limit: 7 shown and 3 in preparation already
    // make 10 and disable the button.
    const bool full = n + state.preparingPhotos >= 10;
    if (app) {
        m_addPhotos->setLabel(app->addPhotos());
        const QString limit = app->entryHoldsUpToTenPhotos();
        m_addPhotos->setToolTip(full ? limit : QString());
        m_addPhotos->setAccessibleDescription(full ? limit : QString());
    }
    m_addPhotos->setEnabled(!full);
    m_addPhotos->setOnPressed(full ? std::function<void()>() : [this] {
        if (m_actions.pickPhotos)
            m_actions.pickPhotos();
    });
    items.push_back(m_addPhotos);
    // Old preparing tiles are replaced each time.
    row->setItems(items);
}

void EditorPage::renderTags(const EntryEditorState &state) {
    // The flag is needed because an entry without tags equals the initially empty m_shownTags;
    // without it the row would never get its add button.
    if (m_tagsShown && state.tags == m_shownTags)
        return;
    m_tagsShown = true;
    m_shownTags = state.tags;
    auto *row = static_cast<WrapRow *>(m_tagRow);
    const auto app = appLocalizationsOf(this);
    std::vector<QWidget *> items;
    for (const Tag &tag : state.tags) {
        // Copied so that the chip's callback does not refer to the loop's tag, which may be gone
        // by the time of a click.
        const std::int64_t id = tag.id;
        auto *chip = new DtTagChip(
            tag.name, QnIcons::tags,
            [this, id] {
                // Works on the draft as it is at the click, not as it was when the chip was made,
                // so tag changes in between are not undone. With ids 3, 7 and 9, removing 7 sends
                // 3 and 9. The chip itself goes when a state with the new tags arrives.
                if (!m_state || !m_state->draft)
                    return;
                QSet<std::int64_t> ids = m_state->draft->tagIds;
                ids.remove(id);
                m_controller.add(TagsChanged{ids});
            },
            app ? app->removeTag(tag.name) : QString());
        chip->setObjectName(QStringLiteral("editor-tag-%1").arg(id));
        items.push_back(chip);
    }
    auto *add = new DtButton(DtButtonKind::text, app ? app->tagsEllipsis() : QString());
    add->setIcon(QnIcons::plus);
    add->setObjectName(QStringLiteral("editor-add-tag"));
    add->setOnPressed([this] {
        std::optional<QRect> r = tagsAnchorRect();
        if (!r)
            r = dayTimeAnchorRect();
        if (r && m_actions.openTags)
            m_actions.openTags(*r);
    });
    items.push_back(add);
    row->setItems(items);
}

std::optional<QRect> EditorPage::rectOf(const QWidget *w) const {
    // isVisible is also false when a parent is hidden, so parts of the scroll page have no
    // rectangle while another stack page is in front.
    if (!w || !w->isVisible() || w->size().isEmpty())
        return std::nullopt;
    return QRect(w->mapTo(window(), QPoint(0, 0)), w->size());
}

std::optional<QRect> EditorPage::dayTimeAnchorRect() const {
    return rectOf(m_dayTime);
}
std::optional<QRect> EditorPage::questionAnchorRect() const {
    return rectOf(m_questionLine);
}
std::optional<QRect> EditorPage::tagsAnchorRect() const {
    return rectOf(m_tagRow);
}
QWidget *EditorPage::dayTimeHeader() const {
    return m_dayTime;
}
QWidget *EditorPage::statusView() const {
    return m_stack->currentWidget();
}

// Returns the tiles in photo order, skipping preparing tiles and the add button; renderPhotos
// depends on that order to reuse them by index. The cast holds because the constructor makes
// m_photoRow a WrapRow.
std::vector<PhotoTile *> EditorPage::photoTiles() const {
    std::vector<PhotoTile *> tiles;
    for (QWidget *w : static_cast<WrapRow *>(m_photoRow)->items())
        if (auto *t = qobject_cast<PhotoTile *>(w))
            tiles.push_back(t);
    return tiles;
}

int EditorPage::preparingTiles() const {
    int n = 0;
    for (QWidget *w : static_cast<WrapRow *>(m_photoRow)->items())
        n += qobject_cast<PreparingPhotoTile *>(w) ? 1 : 0;
    return n;
}

// Watches the canvas and the column, not their children, so a press gets here only where no child
// lies under the mouse or the child ignored it.
bool EditorPage::eventFilter(QObject *watched, QEvent *event) {
    // A click on empty space of the body puts the caret in the text.
    if (event->type() == QEvent::MouseButtonPress && !m_title->hasFocus() && !m_text->hasFocus()) {
        m_text->setFocus(Qt::MouseFocusReason);
        // Returning false lets the press carry on to its target.
        return false;
    }
    if (event->type() == kQnScopeChangedEvent)
        applyTextStyles();
    // When typing adds a line, the caret moves before the canvas has grown and the scroll range is
    // still the old one. Scrolling again after the resize reaches the new line. An entry whose
    // caret has not moved stays where it is.
    if (event->type() == QEvent::Resize && watched == m_scroll->widget() && m_followCaret)
        keepCaretInSight();
    return QWidget::eventFilter(watched, event);
}

void EditorPage::keepCaretInSight() {
    // With neither field focused there is no caret to follow, and the view stays put.
    EditorTextField *field = m_text->hasFocus() ? m_text : m_title->hasFocus() ? m_title : nullptr;
    if (!field || m_stack->currentWidget() != m_scroll)
        return;
    const QRect caret = field->cursorRect();
    // ensureVisible takes canvas coordinates, and its margin counts from the caret's centre: a
    // caret 24 px high centred at y 500 brings 476 to 524 into view.
    const QPoint at = field->mapTo(m_scroll->widget(), caret.center());
    // A line of room above and below, so the lines around the caret show too.
    m_scroll->ensureVisible(at.x(), at.y(), 0, caret.height());
}

void EditorPage::mousePressEvent(QMouseEvent *e) {
    QWidget::mousePressEvent(e);
}

} // namespace qn
