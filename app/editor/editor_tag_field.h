#pragma once

#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/editor/editor_choosers.h"
#include "app/store/journal_records.h"
#include "app/store/tag_use_cases.h"

class QLabel;

namespace qn {

class DtListRow;
class DtTextField;
class DtVirtualList;

using LoadTags = std::function<QCoro::Task<std::vector<Tag>>()>;
using CreateTag = std::function<QCoro::Task<SaveTagResult>(QString name)>;

// The tag chooser: a search field over the tags, toggling rows and a create row. Each
// change of the selection is reported at once. The rows are a virtual list: row widgets
// exist only for the rows in view, however many tags there are.
class EditorTagField : public QWidget {
    Q_OBJECT
public:
    EditorTagField(QSet<std::int64_t> initialTagIds,
                   std::function<void(QSet<std::int64_t>)> onChanged, LoadTags load,
                   CreateTag create, QWidget *parent = nullptr);
    ~EditorTagField() override;

    DtTextField *queryField() const { return m_query; }
    const QSet<std::int64_t> &selected() const { return m_selected; }
    std::optional<QString> errorText() const { return m_errorText; }
    // The rows that have widgets now, in list order, without the create row.
    std::vector<DtListRow *> tagRows() const;
    // The create row, while it is shown.
    DtListRow *createRow() const;
    bool showsNoTags() const;
    DtVirtualList *list() const { return m_list; }
    // The tags the list shows for the query, in list order.
    std::vector<std::int64_t> shownTagIds() const;

    void toggle(std::int64_t tagId);
    QCoro::Task<> createOrSelect();
    QCoro::Task<> createTag();
    // The row Up and Down point at from the field, the create row included; Enter
    // takes it. None until an arrow is pressed, and again after each edit of the query.
    std::optional<int> highlightedIndex() const { return m_highlight; }
    // The highlighted row, while it has a widget.
    DtListRow *highlightedRow() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> load(LoadTags load);
    void moveHighlight(int delta);
    void submit();
    void rebuild();
    void bindRow(DtListRow *row, int index);
    void activateRow(int index);
    const std::vector<QString> &foldedNames();

    std::function<void(QSet<std::int64_t>)> m_onChanged;
    CreateTag m_create;
    std::optional<std::vector<Tag>> m_tags;
    // The tags' folded names, made at the first query that needs them.
    std::vector<QString> m_folded;
    TagMatches m_matches;
    bool m_showsCreate = false;
    QString m_createName;
    QSet<std::int64_t> m_selected;
    std::optional<QString> m_errorText;
    std::optional<int> m_highlight;
    DtTextField *m_query;
    QLabel *m_noTags;
    DtVirtualList *m_list;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
