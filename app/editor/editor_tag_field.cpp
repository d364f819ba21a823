/*
 * Lets the user search, toggle and create tags in one field with a list below it. Typing runs
 * rebuild, which turns the text into m_matches, positions into m_tags, plus an optional create row
 * after them. Taps and Enter map a row index back through those positions, so index, matches and
 * tags must stay in step. Loading and creating are coroutines that check the shared m_alive flag
 * before touching the widget again.
 */
#include "app/editor/editor_tag_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "app/editor/popover_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/store/text_fold.h"
#include "component_qn/design_tokens.h"
#include "core/error.h"
#include "core/log.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/dt_virtual_list.h"

namespace qn {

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
    // The inner editor receives the key presses, so the arrow keys have to be caught there.
    m_query->editor()->installEventFilter(this);
    outer->addWidget(m_query);
    m_noTags = secondaryLabel(this);
    m_noTags->setText(app ? app->noTagsYet() : QString());
    outer->addWidget(m_noTags);
    m_list = new DtVirtualList(
        {.createRow = [this](QWidget *parent) -> QWidget * {
             auto *row = new DtListRow(QString(), parent);
             // The index is asked for at the tap, not captured, because a row widget can be bound
             // to another index after it was made.
             row->setOnTap([this, row] { activateRow(m_list->indexOfRow(row)); });
             return row;
         },
         .bindRow = [this](QWidget *row,
                           int index) { bindRow(static_cast<DtListRow *>(row), index); }});
    auto *scroll = new ContentScrollArea(this);
    scroll->setWidget(m_list);
    outer->addWidget(scroll);
    rebuild();
    // The parameter hides the method of the same name, hence this->. It comes last because the
    // coroutine starts at once and may reach rebuild, which needs the widgets above.
    this->load(std::move(load));
}

// Suspended coroutines hold their own reference to the flag, so they can still read it after this
// object is gone.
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
    // Nothing of this object may be used before this check, since the popover can close during the
    // load.
    if (!*alive)
        co_return;
    m_tags = std::move(tags);
    // The cache is checked by size alone, so a new list of the same length would otherwise keep
    // the old folded names.
    m_folded.clear();
    rebuild();
}

// Folds the names once and reuses them between keystrokes. Any change to m_tags that keeps its
// size must clear m_folded, or the matches will rest on old names.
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
        // Three tags give positions 0, 1, 2, which is the full list in its own order.
        m_matches.positions.resize(count);
        std::iota(m_matches.positions.begin(), m_matches.positions.end(), 0);
    } else {
        m_matches = tagMatchesOf(foldedNames(), typed);
    }
    // An unset m_tags means the load is still running, and the label stays hidden until then.
    m_noTags->setVisible(m_tags && m_tags->empty() && trimmed.isEmpty());
    // The create row needs a typed name that no tag matches exactly. With two matches the list
    // then has three rows, and index 2 is the create row.
    m_showsCreate = !trimmed.isEmpty() && !m_matches.exactMatch();
    m_createName = trimmed;
    // The highlight is an index into the previous rows and would point at a different tag now.
    m_highlight.reset();
    m_list->setRowCount(static_cast<int>(m_matches.positions.size()) + (m_showsCreate ? 1 : 0));
}

bool EditorTagField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_query->editor() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Arrow keys may carry the keypad modifier, so it is ignored. With Shift, Ctrl or Alt the
        // key goes on to the field.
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
    // With three rows, pressing Down four times gives 0, 1, 2, 2: the end does not wrap round.
    if (!m_highlight)
        m_highlight = delta > 0 ? 0 : count - 1;
    else if (*m_highlight + delta < 0)
        m_highlight.reset();
    else
        m_highlight = std::min(*m_highlight + delta, count - 1);
    if (m_highlight)
        m_list->scrollToRow(*m_highlight);
    // Setting the same count binds the rows again, which is how the highlight gets drawn.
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

// Row widgets are reused, so both branches set title, object name, icon and selection; one left
// out would show the previous row's value. An empty m_highlight equals no index.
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
    // With two matches, indexes 0 and 1 toggle a tag and index 2 creates one, provided the create
    // row is on show.
    if (index < static_cast<int>(m_matches.positions.size()))
        toggle((*m_tags)[std::size_t(m_matches.positions[std::size_t(index)])].id);
    else if (m_showsCreate)
        createTag();
}

// Covers just the rows that have a widget now; shownTagIds gives all the matches, scrolled out of
// view or not.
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
    // isHidden reads the label's own flag. isVisible would also be false while a parent is not yet
    // shown.
    return !m_noTags->isHidden();
}

void EditorTagField::toggle(std::int64_t tagId) {
    if (m_selected.contains(tagId))
        m_selected.remove(tagId);
    else
        m_selected.insert(tagId);
    // The listener gets the whole selection, not the one tag that changed.
    if (m_onChanged)
        m_onChanged(m_selected);
    // The same rows show their new marks.
    m_list->setRowCount(m_list->rowCount());
}

// Enter without a highlight acts on the typed text. The matches are worked out afresh, and empty
// text gives an empty TagMatches.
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
        // Enter only adds: a tag that is already selected stays so, where a tap on its row would
        // remove it.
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
    // Copied before the suspension, as the user may go on typing while the tag is being created.
    const QString name = m_query->text();
    std::optional<SaveTagResult> result;
    try {
        result = co_await m_create(name);
    } catch (const std::exception &e) {
        logError("editor: falha ao criar a etiqueta: ", e);
    }
    if (!*alive)
        co_return;
    // No result means the creation threw; the other branches read the status of a completed call.
    if (!result) {
        m_errorText = app ? app->couldntChangeTag() : QString();
    } else if (result->status == SaveTagStatus::saved && result->tag) {
        if (!m_tags)
            m_tags.emplace();
        // The list is in name order already: the new tag goes where it sorts.
        const auto at = std::upper_bound(
            m_tags->begin(), m_tags->end(), *result->tag,
            [](const Tag &a, const Tag &b) { return compareTagNames(a.name, b.name) < 0; });
        // Kept as a number because it also places the folded name: for "b" among "a" and "c" it is
        // 1 in both vectors.
        const auto position = at - m_tags->begin();
        // This must be tested before m_tags grows. Equal sizes mean the cache is filled and can
        // take one more name; otherwise it is cleared and foldedNames builds it again.
        if (m_folded.size() == m_tags->size())
            m_folded.insert(m_folded.begin() + position, foldText(result->tag->name));
        else
            m_folded.clear();
        m_tags->insert(at, *result->tag);
        // A new tag is selected at once, and the listener hears of it below just as after a
        // toggle.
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

} // namespace qn
