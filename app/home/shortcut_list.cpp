/*
 * Builds the rows of the keyboard shortcuts list from localized texts, filters them by label and
 * shows them in a dialog. The groups are computed once for each opening and handed to the list's
 * body, which keeps them whole and derives the shown groups from them whenever the filter text
 * changes. Each change replaces the row widgets, while the search field above them stays. The
 * warm-up steps walk the same groups, so the key texts they lay out ahead are those the list will
 * draw.
 */
#include "app/home/shortcut_list.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/editor/mood_picker.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_collapsible_section.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_search_field.h"
#include "desktop_qn/dt_shortcut_hint.h"
#include "desktop_qn/dt_warm_up.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "desktop_qn/shortcut_label.h"

namespace qn {

// Each row pairs a label with what homeShortcut() gives for an intent, so the list states no key
// of its own. Groups and rows show in the order they are pushed here, and the filter keeps that
// order.
std::vector<ShortcutListGroup> keyboardShortcutGroups(const HomeTexts &t, bool lockEnabled) {
    using K = HomeIntentKind;
    auto pair = [](K kind, std::optional<QnMood> mood = std::nullopt) {
        return homeShortcut({kind, mood});
    };
    std::vector<ShortcutListGroup> groups;

    ShortcutListGroup file{t.desktop.file(), {}};
    file.rows.push_back({t.app.newEntryLabel(), pair(K::newEntry)});
    file.rows.push_back({t.app.addPhotos(), pair(K::addPhotos)});
    file.rows.push_back({t.app.settingsEllipsis(), pair(K::settings)});
    if (lockEnabled)
        file.rows.push_back({t.app.lockNow(), pair(K::lockNow)});
    file.rows.push_back({t.app.closeWindow(), pair(K::closeWindow)});
    // The list names the application on every platform, also where the menu says Quit.
    file.rows.push_back({t.app.quitQuillnest(), pair(K::quit)});
    groups.push_back(std::move(file));

    ShortcutListGroup entry{t.app.entryLabel(), {}};
    // One row for each mood, in the order of kAllMoods, with the mood's localized name set into
    // the row's text.
    for (QnMood mood : kAllMoods)
        entry.rows.push_back(
            {t.app.moodShortcutRow(moodLabel(t.component, mood)), pair(K::setMood, mood)});
    // The same intent kind as the mood rows above, told apart by its empty mood.
    entry.rows.push_back({t.app.noMood(), pair(K::setMood)});
    entry.rows.push_back({t.app.deleteEntryLabel(), pair(K::deleteEntry)});
    groups.push_back(std::move(entry));

    groups.push_back({t.desktop.edit(), {{t.desktop.search(), pair(K::find)}}});

    ShortcutListGroup view{t.desktop.view(), {}};
    view.rows.push_back({t.app.calendar(), pair(K::showCalendar)});
    view.rows.push_back({t.app.timeline(), pair(K::showTimeline)});
    view.rows.push_back({t.app.todayLabel(), pair(K::today)});
    view.rows.push_back({t.app.previousEntry(), pair(K::previousEntry)});
    view.rows.push_back({t.app.nextEntry(), pair(K::nextEntry)});
    view.rows.push_back({t.app.sidebar(), pair(K::toggleSidebar)});
    view.rows.push_back({t.app.list(), pair(K::toggleList)});
    view.rows.push_back({t.app.biggerText(), pair(K::zoomIn)});
    view.rows.push_back({t.app.smallerText(), pair(K::zoomOut)});
    view.rows.push_back({t.app.actualSize(), pair(K::actualSize)});
    view.rows.push_back({t.desktop.fullScreen(), pair(K::fullScreen)});
    groups.push_back(std::move(view));

    groups.push_back(
        {t.desktop.help(), {{t.desktop.keyboardShortcuts(), pair(K::keyboardShortcuts)}}});
    return groups;
}

// Copies what matches and leaves the caller's groups whole, so a shorter filter can bring rows
// back. Only row labels are searched: neither a group's title nor the key text makes a row match.
// The filter "  NEW " becomes "new" and keeps a row labelled "New entry".
std::vector<ShortcutListGroup> filterShortcutGroups(const std::vector<ShortcutListGroup> &groups,
                                                    const QString &filter) {
    const QString query = filter.trimmed().toLower();
    // A filter of nothing but spaces counts as no filter.
    if (query.isEmpty())
        return groups;
    std::vector<ShortcutListGroup> out;
    for (const auto &group : groups) {
        ShortcutListGroup kept{group.title, {}};
        for (const auto &row : group.rows)
            if (row.label.toLower().contains(query))
                kept.rows.push_back(row);
        if (!kept.rows.empty())
            out.push_back(std::move(kept));
    }
    return out;
}

namespace {

// A key cap: the shortcut's text on a small filled box.
//
//   ┌ 6 ─ ⇧⌘I ─ 6 ┐  2 px above and below, 4 px corners
class KeyCap final : public QWidget {
public:
    // The text is a child widget in a layout, so the cap's size hint is the text's size plus these
    // margins, and the box painted below fits it.
    KeyCap(const ShortcutPair &pair, QWidget *parent)
        : QWidget(parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 6, 2);
        // shortcutListWarmUpSteps() repeats this size and the tabular figures. Change the two
        // together, or the steps prepare a font the caps do not use.
        m_hint = new DtShortcutHint(
            pair, this, dtTextStyle(this, 12, themePaletteOf(this).text).withTabularFigures());
        row->addWidget(m_hint);
    }
    DtShortcutHint *hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(themePaletteOf(this).keyCapFill);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }

private:
    DtShortcutHint *m_hint;
};

// PlainText keeps QLabel from reading a text that looks like markup as rich text. The colour goes
// in through the palette's WindowText role, which QLabel draws its text with.
QLabel *plainLabel(const QString &text, const QnTextStyle &style, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.colour);
    label->setPalette(p);
    return label;
}

} // namespace

ShortcutListBody::ShortcutListBody(std::vector<ShortcutListGroup> groups, QString noMatchText,
                                   QString filterPlaceholder, QWidget *parent)
    : QWidget(parent)
    , m_groups(std::move(groups))
    , m_noMatch(std::move(noMatchText)) {
    // The search field is made once and stays through every rebuild(), so typing does not lose its
    // focus or cursor. The column and the field must exist before the first rebuild(), which adds
    // the list below them.
    setObjectName(QStringLiteral("shortcut-list"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_search = new DtSearchField(this);
    m_search->setObjectName(QStringLiteral("shortcut-list-filter"));
    m_search->setSearchHint(filterPlaceholder);
    m_search->setAutofocus(true);
    m_search->setOnChanged([this](const QString &text) {
        // Stored first, because rebuild() reads m_filter and not the field.
        m_filter = text;
        rebuild();
    });
    m_column->addWidget(m_search);
    m_column->addSpacing(12);
    rebuild();
}

// If setting the field has already run the change handler, m_filter equals the text by now and the
// list is not built a second time. Otherwise the filter is applied here.
void ShortcutListBody::setFilterText(const QString &text) {
    m_search->setText(text);
    if (m_filter != text) {
        m_filter = text;
        rebuild();
    }
}

// Filters, drops the old list widget, builds a new one, fixes its minimum height and then asks the
// dialog for a new layout. The rows are children of m_list and go with it.
void ShortcutListBody::rebuild() {
    m_shown = filterShortcutGroups(m_groups, m_filter);
    // Out of the layout at once, but deleted only when the event loop is back, since a rebuild can
    // start inside a handler that is still running.
    if (m_list) {
        m_column->removeWidget(m_list);
        m_list->deleteLater();
    }
    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("shortcut-list-groups"));
    auto *column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const ThemePalette palette = themePaletteOf(this);
    // Nothing matched: the message stands alone, as the loop below has no group to walk.
    if (m_shown.empty()) {
        column->addSpacing(24);
        auto *none =
            plainLabel(m_noMatch, bodyStyle(this).withColour(palette.secondaryText), m_list);
        none->setObjectName(QStringLiteral("shortcut-list-no-match"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
        column->addSpacing(24);
    }
    for (const auto &group : m_shown) {
        column->addWidget(new DtCollapsibleHeader(group.title, false, {}, {}, m_list));
        for (const auto &row : group.rows) {
            auto *line = new QWidget(m_list);
            line->setFixedHeight(28);
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(8, 0, 8, 0);
            // The label takes the free width, which lines the caps up at the row's far end at
            // their own size.
            auto *label = plainLabel(row.label, dtTextStyle(this, 14), line);
            h->addWidget(label, 1);
            h->addWidget(new KeyCap(row.pair, line), 0, Qt::AlignVCenter);
            column->addWidget(line);
        }
        column->addSpacing(8);
    }
    // Takes up the spare height under a short result; without it the rows would spread over the
    // kept minimum height.
    column->addStretch(1);
    // The list keeps the height of the whole list, so the dialog neither shrinks
    // nor moves while a filter leaves fewer rows.
    if (m_filter.trimmed().isEmpty())
        m_fullListHeight = std::max(m_fullListHeight, m_list->sizeHint().height());
    // If the whole list measured 600, a filter that leaves one row still gets 600 here. The value
    // only grows: a smaller unfiltered measure loses to std::max.
    m_list->setMinimumHeight(m_fullListHeight);
    m_column->addWidget(m_list, 1);
    // The dialog lays its body out from the body's size: tell it the list changed,
    // so a short result leaves no scroll range behind.
    updateGeometry();
    // Looks for the nearest dialog above. There is none during the constructor's rebuild() when
    // the body is made without a parent, and the loop then ends without effect.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *dialog = qobject_cast<DtDialog *>(w)) {
            // Posted rather than sent, so the dialog lays out after this rebuild is done. The
            // event queue takes ownership of the event.
            QCoreApplication::postEvent(dialog, new QEvent(QEvent::LayoutRequest));
            break;
        }
}

// Gives one step for each distinct key text; no text is laid out until the steps are run. The list
// is empty when one of the three localizations is not found for the owner. The font is resolved
// against the owner's, which fills in what the style leaves unset.
std::vector<std::function<void()>> shortcutListWarmUpSteps(const QWidget *owner) {
    const auto app = appLocalizationsOf(owner);
    const auto desktop = desktopQnLocalizationsOf(owner);
    const auto component = componentQnLocalizationsOf(owner);
    std::vector<std::function<void()>> steps;
    if (!app || !desktop || !component)
        return steps;
    // The key caps' style, as KeyCap gives it; the colour is no part of the font.
    const QFont font = dtTextStyle(owner, 12).withTabularFigures().font.resolve(owner->font());
    QStringList labels;
    // Passing true takes in the Lock now row as well, so its key is prepared whatever the setting
    // is when the list opens.
    for (const auto &group : keyboardShortcutGroups({*app, *desktop, *component}, true))
        for (const auto &row : group.rows) {
            const QString label = shortcutLabel(row.pair);
            if (!labels.contains(label))
                labels.push_back(label);
        }
    for (const QString &label : labels)
        steps.push_back(warmFontStep(font, label));
    return steps;
}

// Without all three localizations nothing opens and the task completes at once. The groups are
// fixed at the opening, so a change of the lock setting shows the next time the list is opened.
QCoro::Task<> showKeyboardShortcuts(QWidget *owner, bool lockEnabled) {
    const auto app = appLocalizationsOf(owner);
    const auto desktop = desktopQnLocalizationsOf(owner);
    const auto component = componentQnLocalizationsOf(owner);
    if (!app || !desktop || !component)
        co_return;
    // Made without a parent and handed to the dialog through the spec's content.
    auto *body =
        new ShortcutListBody(keyboardShortcutGroups({*app, *desktop, *component}, lockEnabled),
                             desktop->noShortcutMatches(), desktop->filterShortcuts());
    DtDialogSpec spec;
    spec.title = desktop->keyboardShortcuts();
    spec.content = body;
    spec.size = DtDialogSize::medium;
    spec.showClose = true;
    auto showing = showDtDialog(owner, std::move(spec));
    co_await std::move(showing);
}

} // namespace qn
