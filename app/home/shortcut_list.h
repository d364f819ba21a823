#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/home/home_menu_bar.h"
#include "desktop_qn/shortcut_pair.h"

class QVBoxLayout;

namespace qn {

class DtSearchField;

struct ShortcutListRow {
    QString label;
    ShortcutPair pair;
};

struct ShortcutListGroup {
    QString title;
    std::vector<ShortcutListRow> rows;
};

// The five groups of the keyboard shortcuts list; Lock now only while the lock is on.
std::vector<ShortcutListGroup> keyboardShortcutGroups(const HomeTexts &texts, bool lockEnabled);
// Rows whose label holds the trimmed, lower-cased filter; groups left empty go.
std::vector<ShortcutListGroup> filterShortcutGroups(const std::vector<ShortcutListGroup> &groups,
                                                    const QString &filter);

// Steps (for runIdleSteps) that lay out every key cap's text in its font, as the list
// would over the owner: the key symbols' fallback fonts are found and set up ahead of
// the list's first opening.
std::vector<std::function<void()>> shortcutListWarmUpSteps(const QWidget *owner);

// Opens the keyboard shortcuts list over the owner's window; completes when it closes.
QCoro::Task<> showKeyboardShortcuts(QWidget *owner, bool lockEnabled);

// The shortcut list's body: the filter field over the groups with their key caps.
class ShortcutListBody : public QWidget {
    Q_OBJECT
public:
    ShortcutListBody(std::vector<ShortcutListGroup> groups, QString noMatchText,
                     QString filterPlaceholder, QWidget *parent = nullptr);

    void setFilterText(const QString &text);
    QString filterText() const { return m_filter; }
    DtSearchField *searchField() const { return m_search; }
    // The groups as shown now.
    const std::vector<ShortcutListGroup> &shownGroups() const { return m_shown; }

private:
    void rebuild();
    std::vector<ShortcutListGroup> m_groups;
    std::vector<ShortcutListGroup> m_shown;
    QString m_noMatch;
    QString m_filter;
    DtSearchField *m_search;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_column;
    // The height of the unfiltered list, which every filtered one keeps.
    int m_fullListHeight = 0;
};

} // namespace qn
