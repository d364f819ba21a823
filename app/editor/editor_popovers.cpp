#include "app/editor/editor_popovers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "app/editor/editor_page.h"
#include "app/editor/entry_editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/store/text_fold.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "core/error.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_day_periods.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_popover.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/dt_time_field.h"
#include "desktop_qn/dt_virtual_list.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "l10n_runtime/date_format.h"

namespace qn {

namespace {

QLabel *secondaryLabel(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    const QnTextStyle s = bodyStyle(parent).withColour(themePaletteOf(parent).secondaryText);
    l->setFont(s.font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, s.colour);
    l->setPalette(pal);
    return l;
}

void clearLayout(QVBoxLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// A list that asks for its content's height, so the popover grows to show it (up to the
// popover's own limit) and scrolls only what does not fit. The kept widget stays in view.
class ContentScrollArea : public QScrollArea {
public:
    explicit ContentScrollArea(QWidget *parent)
        : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        // Tab goes to the rows, never to the frame around them.
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    void keepInView(QWidget *w) {
        m_kept = w;
        QTimer::singleShot(0, this, [this] { scrollToKept(); });
    }

    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {content.width(), content.height() + 2 * frameWidth()};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const bool handled = QScrollArea::eventFilter(watched, event);
        // Rows came or went: the height asked for follows them.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            QTimer::singleShot(0, this, [this] { scrollToKept(); });
        }
        return handled;
    }
    // A content without a layout of its own asks through the viewport.
    bool viewportEvent(QEvent *event) override {
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::viewportEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        scrollToKept();
    }

private:
    void scrollToKept() {
        if (m_kept && m_kept->isVisible())
            ensureWidgetVisible(m_kept, 0, 0);
    }

    QPointer<QWidget> m_kept;
};

QRect toScreen(const EditorPage *page, QRect windowRect) {
    return QRect(page->window()->mapToGlobal(windowRect.topLeft()), windowRect.size());
}

} // namespace

// ---- guiding question -------------------------------------------------------------

QuestionChooser::QuestionChooser(std::optional<QString> currentText, LoadPrompts load,
                                 CreatePrompt create, QWidget *parent)
    : QWidget(parent)
    , m_current(std::move(currentText))
    , m_create(std::move(create)) {
    const auto app = appLocalizationsOf(parent ? parent : this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);

    m_listView = new QWidget(this);
    auto *list = new QVBoxLayout(m_listView);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    auto *rowsHolder = new QWidget(m_listView);
    m_listRows = new QVBoxLayout(rowsHolder);
    m_listRows->setContentsMargins(0, 0, 0, 0);
    m_listRows->setSpacing(0);
    m_scroll = new ContentScrollArea(m_listView);
    m_scroll->setWidget(rowsHolder);
    list->addWidget(m_scroll);
    auto *divider = new QWidget(m_listView);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    {
        QPalette pal = divider->palette();
        pal.setColor(QPalette::Window, themePaletteOf(parent ? parent : this).separator());
        divider->setPalette(pal);
    }
    list->addWidget(divider);
    m_noneRow = new DtListRow(app ? app->noQuestion() : QString(), m_listView);
    m_noneRow->setObjectName(QStringLiteral("prompt-none"));
    m_noneRow->setOnTap([this] { finish(std::nullopt); });
    list->addWidget(m_noneRow);
    m_newRow = new DtListRow(app ? app->newQuestion() : QString(), m_listView);
    m_newRow->setObjectName(QStringLiteral("prompt-new"));
    m_newRow->setLeadingIcon(QnIcons::plus);
    m_newRow->setOnTap([this] { setCreating(true); });
    list->addWidget(m_newRow);
    outer->addWidget(m_listView);

    m_formView = new QWidget(this);
    auto *form = new QVBoxLayout(m_formView);
    form->setContentsMargins(4, 4, 4, 4);
    auto *heading = new QLabel(app ? app->newGuidingQuestion() : QString(), m_formView);
    {
        const QnTextStyle st = bodyStrongStyle(parent ? parent : this);
        heading->setFont(st.font);
        QPalette pal = heading->palette();
        pal.setColor(QPalette::WindowText, st.colour);
        heading->setPalette(pal);
    }
    form->addWidget(heading);
    m_field = new DtTextField(m_formView, 3);
    m_field->setObjectName(QStringLiteral("prompt-new-field"));
    m_field->setHint(app ? app->questionToAnswerIn() : QString());
    m_field->setMaxLength(kPromptMaxGraphemes);
    m_field->setTextInputAction(DtTextField::TextInputAction::done);
    m_field->setOnSubmitted([this](const QString &) { createQuestion(); });
    form->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new DtButton(DtButtonKind::secondary,
                                desktopQnLocalizationsOf(this)->cancelLabel(), m_formView);
    cancel->setOnPressed([this] { setCreating(false); });
    auto *createButton =
        new DtButton(DtButtonKind::primary, app ? app->createLabel() : QString(), m_formView);
    createButton->setIsDefault(true);
    createButton->setOnPressed([this] { createQuestion(); });
    buttons->addWidget(cancel);
    buttons->addWidget(createButton);
    form->addLayout(buttons);
    outer->addWidget(m_formView);
    m_formView->hide();
    rebuild();
    this->load(std::move(load));
}

QuestionChooser::~QuestionChooser() {
    *m_alive = false;
}

QCoro::Task<> QuestionChooser::load(LoadPrompts load) {
    const std::shared_ptr<bool> alive = m_alive;
    std::vector<Prompt> questions;
    try {
        questions = co_await load();
    } catch (const std::exception &e) {
        logError("editor: falha ao ler as perguntas: ", e);
    }
    if (!*alive)
        co_return;
    m_questions = std::move(questions);
    rebuild();
}

void QuestionChooser::rebuild() {
    clearLayout(m_listRows);
    const auto app = appLocalizationsOf(this);
    if (!m_questions) {
        auto *space = new QWidget;
        space->setFixedHeight(32);
        m_listRows->addWidget(space);
    } else if (m_questions->empty()) {
        QLabel *none = secondaryLabel(this);
        none->setText(app ? app->youDontHaveGuiding() : QString());
        none->setContentsMargins(12, 12, 12, 12);
        m_listRows->addWidget(none);
    } else {
        for (const Prompt &q : *m_questions) {
            auto *row = new DtListRow(q.text);
            row->setObjectName(QStringLiteral("prompt-row-%1").arg(q.id));
            row->setSelected(m_current && q.text == *m_current);
            if (row->isSelected())
                static_cast<ContentScrollArea *>(m_scroll)->keepInView(row);
            const QString text = q.text;
            row->setOnTap([this, text] { finish(text); });
            m_listRows->addWidget(row);
        }
    }
    m_listRows->addStretch(1);
}

std::vector<DtListRow *> QuestionChooser::questionRows() const {
    std::vector<DtListRow *> rows;
    for (int i = 0; i < m_listRows->count(); ++i)
        if (auto *r = qobject_cast<DtListRow *>(m_listRows->itemAt(i)->widget()))
            rows.push_back(r);
    return rows;
}

void QuestionChooser::setCreating(bool creating) {
    m_creating = creating;
    m_listView->setVisible(!creating);
    m_formView->setVisible(creating);
    if (creating)
        m_field->editor()->setFocus(Qt::OtherFocusReason);
    updateGeometry();
}

void QuestionChooser::finish(std::optional<QString> text) {
    m_result = text;
    closeDtPopover(this, text ? QVariant(QStringList{*text}) : QVariant(QStringList{}));
}

QCoro::Task<> QuestionChooser::createQuestion() {
    const std::shared_ptr<bool> alive = m_alive;
    const auto app = appLocalizationsOf(this);
    const QString text = m_field->text();
    std::optional<SavePromptResult> result;
    try {
        result = co_await m_create(text);
    } catch (const std::exception &e) {
        logError("editor: falha ao criar a pergunta: ", e);
    }
    if (!*alive)
        co_return;
    if (!result) {
        m_errorText = app ? app->couldntCreateQuestion() : QString();
    } else {
        switch (result->status) {
        case SavePromptStatus::saved:
            finish(result->prompt ? result->prompt->text : text);
            co_return;
        case SavePromptStatus::textRequired:
            m_errorText = app ? app->questionNeedsSomeText() : QString();
            break;
        case SavePromptStatus::textTaken:
            m_errorText = app ? app->thisQuestionAlreadyExists() : QString();
            break;
        case SavePromptStatus::notFound:
            m_errorText = app ? app->couldntCreateQuestion() : QString();
            break;
        }
    }
    m_field->setErrorText(m_errorText);
}

// ---- tags --------------------------------------------------------------------------

EditorTagField::EditorTagField(QSet<std::int64_t> initialTagIds,
                               std::function<void(QSet<std::int64_t>)> onChanged, LoadTags load,
                               CreateTag create, QWidget *parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_create(std::move(create))
    , m_selected(std::move(initialTagIds)) {
    const auto app = appLocalizationsOf(parent ? parent : this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    m_query = new DtTextField(this);
    m_query->setObjectName(QStringLiteral("tags-field"));
    m_query->setHint(app ? app->searchOrCreateTag() : QString());
    m_query->setSemanticLabel(app ? app->searchOrCreateTag() : QString());
    m_query->setAutofocus(true);
    m_query->setTextInputAction(DtTextField::TextInputAction::done);
    connect(m_query, &DtTextField::textChanged, this, [this] { rebuild(); });
    m_query->setOnSubmitted([this](const QString &) { submit(); });
    m_query->editor()->installEventFilter(this);
    outer->addWidget(m_query);
    m_noTags = secondaryLabel(this);
    m_noTags->setText(app ? app->noTagsYet() : QString());
    outer->addWidget(m_noTags);
    m_list = new DtVirtualList(
        {.createRow = [this](QWidget *parent) -> QWidget * {
             auto *row = new DtListRow(QString(), parent);
             row->setOnTap([this, row] { activateRow(m_list->indexOfRow(row)); });
             return row;
         },
         .bindRow = [this](QWidget *row,
                           int index) { bindRow(static_cast<DtListRow *>(row), index); }});
    auto *scroll = new ContentScrollArea(this);
    scroll->setWidget(m_list);
    outer->addWidget(scroll);
    rebuild();
    this->load(std::move(load));
}

EditorTagField::~EditorTagField() {
    *m_alive = false;
}

QCoro::Task<> EditorTagField::load(LoadTags load) {
    const std::shared_ptr<bool> alive = m_alive;
    std::vector<Tag> tags;
    try {
        tags = co_await load();
    } catch (const std::exception &e) {
        logError("editor: falha ao ler as etiquetas: ", e);
    }
    if (!*alive)
        co_return;
    m_tags = std::move(tags);
    m_folded.clear();
    rebuild();
}

const std::vector<QString> &EditorTagField::foldedNames() {
    static const std::vector<Tag> none;
    const std::vector<Tag> &tags = m_tags ? *m_tags : none;
    if (m_folded.size() != tags.size()) {
        m_folded.clear();
        m_folded.reserve(tags.size());
        for (const Tag &tag : tags)
            m_folded.push_back(foldText(tag.name));
    }
    return m_folded;
}

void EditorTagField::rebuild() {
    const QString typed = m_query->text();
    const QString trimmed = typed.trimmed();
    const std::size_t count = m_tags ? m_tags->size() : 0;
    if (trimmed.isEmpty()) {
        // Every tag: nothing to fold or compare.
        m_matches = TagMatches{};
        m_matches.positions.resize(count);
        std::iota(m_matches.positions.begin(), m_matches.positions.end(), 0);
    } else {
        m_matches = tagMatchesOf(foldedNames(), typed);
    }
    m_noTags->setVisible(m_tags && m_tags->empty() && trimmed.isEmpty());
    m_showsCreate = !trimmed.isEmpty() && !m_matches.exactMatch();
    m_createName = trimmed;
    m_highlight.reset();
    m_list->setRowCount(static_cast<int>(m_matches.positions.size()) + (m_showsCreate ? 1 : 0));
}

bool EditorTagField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_query->editor() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            moveHighlight(key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Down from the field goes to the first row, Up to the last; Up from the first row
// gives Enter back to the field's own choice.
void EditorTagField::moveHighlight(int delta) {
    const int count = m_list->rowCount();
    if (count == 0)
        return;
    if (!m_highlight)
        m_highlight = delta > 0 ? 0 : count - 1;
    else if (*m_highlight + delta < 0)
        m_highlight.reset();
    else
        m_highlight = std::min(*m_highlight + delta, count - 1);
    if (m_highlight)
        m_list->scrollToRow(*m_highlight);
    m_list->setRowCount(count);
}

DtListRow *EditorTagField::highlightedRow() const {
    return m_highlight ? qobject_cast<DtListRow *>(m_list->rowWidget(*m_highlight)) : nullptr;
}

void EditorTagField::submit() {
    if (m_highlight)
        activateRow(*m_highlight);
    else
        createOrSelect();
}

void EditorTagField::bindRow(DtListRow *row, int index) {
    row->setHighlighted(m_highlight == index);
    if (index >= static_cast<int>(m_matches.positions.size())) {
        const auto app = appLocalizationsOf(this);
        row->setTitle(app ? app->createNamed(m_createName) : m_createName);
        row->setObjectName(QStringLiteral("tags-create"));
        row->setLeadingIcon(QnIcons::plus);
        row->setSelected(false);
        return;
    }
    const Tag &tag = (*m_tags)[std::size_t(m_matches.positions[std::size_t(index)])];
    row->setTitle(tag.name);
    row->setObjectName(QStringLiteral("tags-row-%1").arg(tag.id));
    const bool on = m_selected.contains(tag.id);
    row->setSelected(on);
    row->setLeadingIcon(on ? QnIcons::checkSquare : QnIcons::tags);
}

void EditorTagField::activateRow(int index) {
    if (index < 0)
        return;
    if (index < static_cast<int>(m_matches.positions.size()))
        toggle((*m_tags)[std::size_t(m_matches.positions[std::size_t(index)])].id);
    else if (m_showsCreate)
        createTag();
}

std::vector<DtListRow *> EditorTagField::tagRows() const {
    std::vector<DtListRow *> rows;
    for (QWidget *w : m_list->boundRows())
        if (auto *r = qobject_cast<DtListRow *>(w))
            if (r->objectName() != QLatin1String("tags-create"))
                rows.push_back(r);
    return rows;
}

DtListRow *EditorTagField::createRow() const {
    if (!m_showsCreate)
        return nullptr;
    return qobject_cast<DtListRow *>(
        m_list->rowWidget(static_cast<int>(m_matches.positions.size())));
}

std::vector<std::int64_t> EditorTagField::shownTagIds() const {
    std::vector<std::int64_t> ids;
    ids.reserve(m_matches.positions.size());
    for (const int i : m_matches.positions)
        ids.push_back((*m_tags)[std::size_t(i)].id);
    return ids;
}

bool EditorTagField::showsNoTags() const {
    return !m_noTags->isHidden();
}

void EditorTagField::toggle(std::int64_t tagId) {
    if (m_selected.contains(tagId))
        m_selected.remove(tagId);
    else
        m_selected.insert(tagId);
    if (m_onChanged)
        m_onChanged(m_selected);
    // The same rows show their new marks.
    m_list->setRowCount(m_list->rowCount());
}

QCoro::Task<> EditorTagField::createOrSelect() {
    static const std::vector<Tag> none;
    const std::vector<Tag> &all = m_tags ? *m_tags : none;
    const TagEnterAction action = tagEnterActionOf(
        all, m_query->text().trimmed().isEmpty() ? TagMatches{}
                                                 : tagMatchesOf(foldedNames(), m_query->text()));
    switch (action.kind) {
    case TagEnterAction::nothing:
        co_return;
    case TagEnterAction::create:
        co_await createTag();
        co_return;
    case TagEnterAction::select:
        if (!m_selected.contains(action.tagId))
            toggle(action.tagId);
        m_query->setText(QString());
        rebuild();
        co_return;
    }
}

QCoro::Task<> EditorTagField::createTag() {
    const std::shared_ptr<bool> alive = m_alive;
    const auto app = appLocalizationsOf(this);
    const QString name = m_query->text();
    std::optional<SaveTagResult> result;
    try {
        result = co_await m_create(name);
    } catch (const std::exception &e) {
        logError("editor: falha ao criar a etiqueta: ", e);
    }
    if (!*alive)
        co_return;
    if (!result) {
        m_errorText = app ? app->couldntChangeTag() : QString();
    } else if (result->status == SaveTagStatus::saved && result->tag) {
        if (!m_tags)
            m_tags.emplace();
        // The list is in name order already: the new tag goes where it sorts.
        const auto at = std::upper_bound(
            m_tags->begin(), m_tags->end(), *result->tag,
            [](const Tag &a, const Tag &b) { return compareTagNames(a.name, b.name) < 0; });
        const auto position = at - m_tags->begin();
        if (m_folded.size() == m_tags->size())
            m_folded.insert(m_folded.begin() + position, foldText(result->tag->name));
        else
            m_folded.clear();
        m_tags->insert(at, *result->tag);
        m_selected.insert(result->tag->id);
        m_query->setText(QString());
        if (m_onChanged)
            m_onChanged(m_selected);
        // The create row is gone and its place holds the new tag: typing goes on in
        // the emptied field, not on whichever row now stands where the focus was.
        if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
            m_query->editor()->setFocus(Qt::OtherFocusReason);
    } else if (result->status == SaveTagStatus::nameTaken) {
        m_errorText = app ? app->thereAlreadyTagWith() : QString();
    } else {
        m_errorText = app ? app->tagNeedsName() : QString();
    }
    m_query->setErrorText(m_errorText);
    rebuild();
}

// ---- day and time ------------------------------------------------------------------

DayTimeCalendar::DayTimeCalendar(DayTimeSelection *selection, Qt::DayOfWeek firstWeekday,
                                 QWidget *parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_firstWeekday(firstWeekday) {
    setObjectName(QStringLiteral("day-time-calendar"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QString DayTimeCalendar::localeName() const {
    const auto app = appLocalizationsOf(this);
    return dateLocaleName(app ? app->localeName() : QString());
}

QString DayTimeCalendar::monthTitle() const {
    QString title =
        formatDateSkeleton(m_selection->shownMonth, QStringLiteral("yMMMM"), localeName());
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    return title;
}

QStringList DayTimeCalendar::weekdayInitials() const {
    const QString locale = localeName();
    const QDate first = firstCell();
    QStringList out;
    for (int i = 0; i < 7; ++i)
        out << weekdayHeader(first.addDays(i), locale);
    return out;
}

QDate DayTimeCalendar::firstCell() const {
    const QDate first = m_selection->shownMonth;
    const int back = (first.dayOfWeek() - int(m_firstWeekday) + 7) % 7;
    return first.addDays(-back);
}

QRectF DayTimeCalendar::cellRect(int index) const {
    const double w = width() / 7.0;
    const double top = 60;
    const double h = (height() - top) / 6.0;
    return {w * (index % 7), top + h * (index / 7), w, h};
}

QRectF DayTimeCalendar::arrowRect(int which) const {
    return which == 0 ? QRectF(width() - 64, 2, 28, 28) : QRectF(width() - 32, 2, 28, 28);
}

QDate DayTimeCalendar::dayAt(QPoint p) const {
    for (int i = 0; i < 42; ++i)
        if (cellRect(i).contains(p))
            return firstCell().addDays(i);
    return {};
}

void DayTimeCalendar::paintEvent(QPaintEvent *) {
    const ThemePalette palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QnTextStyle title = bodyStrongStyle(this);
    p.setFont(title.font);
    p.setPen(palette.text);
    p.drawText(QRectF(8, 2, width() - 80, 28), Qt::AlignVCenter | Qt::AlignLeft, monthTitle());
    // Month arrows.
    QPen arrow(palette.icon, 1.6);
    arrow.setCapStyle(Qt::RoundCap);
    p.setPen(arrow);
    for (int which = 0; which < 2; ++which) {
        const QPointF c = arrowRect(which).center();
        const double d = which == 0 ? 1 : -1;
        p.drawLine(c + QPointF(3 * d, -5), c + QPointF(-3 * d, 0));
        p.drawLine(c + QPointF(-3 * d, 0), c + QPointF(3 * d, 5));
    }
    const QnTextStyle small = captionStyle(this);
    p.setFont(small.font);
    p.setPen(palette.secondaryText);
    const QStringList initials = weekdayInitials();
    for (int i = 0; i < initials.size(); ++i)
        p.drawText(QRectF(width() / 7.0 * i, 34, width() / 7.0, 22), Qt::AlignCenter, initials[i]);
    const QnTextStyle body = bodyStyle(this).withTabularFigures();
    p.setFont(body.font);
    const QDate first = firstCell();
    for (int i = 0; i < 42; ++i) {
        const QDate day = first.addDays(i);
        const QRectF cell = cellRect(i).adjusted(2, 2, -2, -2);
        const bool selected = day == m_selection->selectedDay;
        const bool inMonth = day.month() == m_selection->shownMonth.month();
        const bool future = day > m_selection->today;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.accent);
            p.drawRoundedRect(cell, 6, 6);
        } else if (day == m_selection->today) {
            p.setPen(QPen(palette.accent, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell, 6, 6);
        }
        QColor colour = selected  ? palette.onAccent
                        : inMonth ? palette.text
                                  : palette.secondaryText;
        if (future && !selected)
            colour.setAlphaF(palette.highContrast ? 0.6 : 0.35);
        p.setPen(colour);
        p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
    }
    if (hasFocus()) {
        QPen focus(palette.highContrast ? palette.text : palette.accent, 2);
        p.setPen(focus);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void DayTimeCalendar::mousePressEvent(QMouseEvent *e) {
    for (int which = 0; which < 2; ++which) {
        if (arrowRect(which).contains(e->position())) {
            // Another month is shown; the selection stays.
            m_selection->shownMonth = m_selection->shownMonth.addMonths(which == 0 ? -1 : 1);
            update();
            return;
        }
    }
    const QDate day = dayAt(e->position().toPoint());
    if (day.isValid()) {
        m_selection->selectDay(day);
        if (onChanged)
            onChanged();
        update();
    }
}

void DayTimeCalendar::keyPressEvent(QKeyEvent *e) {
    const bool blocked =
        e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    const DayTimeKeyResult r = handleDayTimeKey(*m_selection, DayTimeKey{e->key(), false, blocked});
    if (r == DayTimeKeyResult::ignored) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    if (r == DayTimeKeyResult::apply && onApply)
        onApply();
    if (onChanged)
        onChanged();
    update();
}

void DayTimeCalendar::keyReleaseEvent(QKeyEvent *e) {
    QWidget::keyReleaseEvent(e);
}

DayTimePicker::DayTimePicker(LocalDateTime initial, QDate today, Qt::DayOfWeek firstWeekday,
                             bool use24Hour, QWidget *parent)
    : QWidget(parent)
    , m_selection(DayTimeSelection::starting(initial.date, today))
    , m_timeValue{initial.time.hour(), initial.time.minute(), initial.time.second()} {
    const auto app = appLocalizationsOf(parent ? parent : this);
    const auto dt = desktopQnLocalizationsOf(parent ? parent : this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(12);
    m_calendar = new DayTimeCalendar(&m_selection, firstWeekday, this);
    m_calendar->setAccessibleName(app ? app->calendar() : QString());
    m_calendar->onApply = [this] { apply(); };
    outer->addWidget(m_calendar);
    auto *timeRow = new QHBoxLayout;
    auto *label = new QLabel(app ? app->time() : QString(), this);
    {
        const QnTextStyle st = bodyStyle(parent ? parent : this);
        label->setFont(st.font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, st.colour);
        label->setPalette(pal);
    }
    timeRow->addWidget(label);
    timeRow->addStretch(1);
    DtTimeField::Options options;
    options.use24Hour = use24Hour;
    options.showSeconds = true;
    options.semanticLabel = app ? app->time() : QString();
    options.texts = {dt->hour(), dt->minutes(), dt->seconds(), dt->amOrPm()};
    // Written as the editor's header writes the time ("hh:mm a"): the hour in two
    // digits and the app language's AM/PM after it.
    options.hourLeadingZero = true;
    DtDayPeriods periods = dtDayPeriodsFor(dateLocaleName(app ? app->localeName() : QString()));
    periods.periodFirst = false;
    options.dayPeriods = periods;
    m_time = new DtTimeField(m_timeValue, options, this);
    // The field shows what it is given: each change goes back to it, so the next digit
    // or step starts from the time just set.
    m_time->setOnChanged([this](DtTimeValue v) {
        m_timeValue = v;
        m_time->setValue(v);
    });
    m_time->setOnSubmitted([this](DtTimeValue v) {
        m_timeValue = v;
        apply();
    });
    timeRow->addWidget(m_time);
    outer->addLayout(timeRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new DtButton(DtButtonKind::secondary, dt->cancelLabel(), this);
    cancel->setOnPressed([this] { closeDtPopover(this, QVariant()); });
    auto *applyButton = new DtButton(DtButtonKind::primary, app ? app->apply() : QString(), this);
    applyButton->setObjectName(QStringLiteral("day-time-apply"));
    applyButton->setIsDefault(true);
    applyButton->setOnPressed([this] { apply(); });
    buttons->addWidget(cancel);
    buttons->addWidget(applyButton);
    outer->addLayout(buttons);
    setFocusProxy(m_calendar);
}

LocalDateTime DayTimePicker::value() const {
    return LocalDateTime(m_selection.selectedDay,
                         QTime(m_timeValue.hour, m_timeValue.minute, m_timeValue.second));
}

void DayTimePicker::apply() {
    m_result = value();
    closeDtPopover(this, QVariant(QDateTime(m_result->date, m_result->time)));
}

// ---- openers -----------------------------------------------------------------------

namespace {

bool isReady(const EntryEditorController &editor) {
    return editor.state().status == EntryEditorStatus::ready;
}

} // namespace

QCoro::Task<> openQuestionChooser(EditorPage *page, EntryEditorController *editor,
                                  std::optional<QRect> rect, EditorPopoverParts services) {
    QPointer<EditorPage> guard(page);
    if (!rect && page)
        rect = page->questionAnchorRect() ? page->questionAnchorRect() : page->dayTimeAnchorRect();
    if (!page || !isReady(*editor) || !rect)
        co_return;
    auto flushing = editor->flushEditor();
    const std::optional<QString> current =
        editor->state().draft ? editor->state().draft->promptText : std::nullopt;
    const auto app = appLocalizationsOf(page);
    EntryEditorController *e = editor;
    const std::optional<QVariant> chosen = co_await showDtPopover(
        page, toScreen(page, *rect),
        [current, e, create = services.createPrompt](QWidget *context) -> QWidget * {
            return new QuestionChooser(
                current, [e] { return e->loadEditorQuestions(); }, create, context);
        },
        {.semanticLabel = app ? app->guidingQuestionEllipsis() : QString(),
         .width = 360,
         .maxHeight = 480});
    if (!chosen || !guard || editor->isEditorClosed())
        co_return;
    const QStringList list = chosen->toStringList();
    editor->add(
        PromptChanged{list.isEmpty() ? std::nullopt : std::optional<QString>(list.front())});
}

QCoro::Task<> openTagChooser(EditorPage *page, EntryEditorController *editor,
                             std::optional<QRect> rect, EditorPopoverParts services) {
    if (!rect && page)
        rect = page->tagsAnchorRect() ? page->tagsAnchorRect() : page->dayTimeAnchorRect();
    if (!page || !isReady(*editor) || !rect)
        co_return;
    auto flushing = editor->flushEditor();
    const QSet<std::int64_t> initial =
        editor->state().draft ? editor->state().draft->tagIds : QSet<std::int64_t>{};
    const auto app = appLocalizationsOf(page);
    EntryEditorController *e = editor;
    co_await showDtPopover(
        page, toScreen(page, *rect),
        [initial, e, create = services.createTag](QWidget *context) -> QWidget * {
            return new EditorTagField(
                initial,
                [e](QSet<std::int64_t> ids) {
                    if (!e->isEditorClosed())
                        e->add(TagsChanged{std::move(ids)});
                },
                [e] { return e->loadEditorTags(); }, create, context);
        },
        {.semanticLabel = app ? app->tagsEllipsis() : QString(), .width = 300, .maxHeight = 480});
}

QCoro::Task<> openDayTimePicker(EditorPage *page, EntryEditorController *editor,
                                std::optional<QRect> rect, EditorPopoverParts services) {
    QPointer<EditorPage> guard(page);
    if (!rect && page)
        rect = page->dayTimeAnchorRect();
    if (!page || !isReady(*editor) || !editor->state().draft || !rect)
        co_return;
    auto flushing = editor->flushEditor();
    const LocalDateTime initial = editor->state().draft->entryAt;
    const QDate today = editor->state().today.date();
    const auto app = appLocalizationsOf(page);
    const std::optional<QVariant> chosen =
        co_await showDtPopover(page, toScreen(page, *rect),
                               [initial, today, services](QWidget *context) -> QWidget * {
                                   return new DayTimePicker(initial, today, services.firstWeekday,
                                                            services.use24Hour, context);
                               },
                               {.semanticLabel = app ? app->entryDayAndTime() : QString(),
                                .width = 320,
                                .maxHeight = 560});
    if (!chosen || !chosen->isValid() || !guard || editor->isEditorClosed())
        co_return;
    const QDateTime at = chosen->toDateTime();
    editor->add(DayTimeChanged{LocalDateTime(at.date(), at.time())});
}

} // namespace qn
