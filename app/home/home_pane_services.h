#pragma once

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "desktop_qn/dt_menu_entry.h"

namespace qn {

class AppLocalizations;

// The entry actions the panes reach without knowing the home window.
struct HomeActions {
    std::function<void(QWidget *context, std::int64_t entryId)> copyEntry;
    // Saves the editor's pending text first, then asks before deleting.
    std::function<void(QWidget *context, std::int64_t entryId)> requestDeleteEntry;
    std::function<void()> focusEditor;
    std::function<void(std::optional<QDate> day)> newEntry;
};

// A view that offers HomeActions to the views inside it.
class HomeActionsProvider {
public:
    virtual ~HomeActionsProvider() = default;
    virtual const HomeActions &homeActions() const = 0;
};

// The nearest HomeActions above the view, or none outside the home window.
const HomeActions *readHomeActions(const QWidget *context);

// Open, then copy and delete; the last two are disabled outside the home window.
std::vector<DtMenuEntry> entryContextMenu(QWidget *context, const AppLocalizations &texts,
                                          std::int64_t entryId, std::function<void()> onOpen);

// The two fixed row heights of the entry lists, whole pixels, for a text scale.
struct ListRowMetrics {
    double entryRowHeight = 0;
    double dayHeaderHeight = 0;
    friend bool operator==(const ListRowMetrics &, const ListRowMetrics &) = default;
};
ListRowMetrics dayListMetrics(const QWidget *context, double textScale);

// The first UTF-16 unit upper-cased by the locale-independent rules.
QString capitalizeFirst(const QString &text);
// "Monday, 3 March" in the reference day's year, with the year otherwise; capitalised.
QString formatLongDate(const QDate &day, const QDate &reference, const QString &localeName);

// The 8 px strip between the list and the detail pane that resizes the list.
class ListPaneDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 8;
    // semanticLabel: the Desktop catalogue's resizePanel message.
    ListPaneDivider(std::function<double()> listWidth, std::function<void(double)> onChanged,
                    std::function<void()> onDragEnd, const QString &semanticLabel,
                    QWidget *parent = nullptr);
    QSize sizeHint() const override { return {kWidth, 0}; }
    QWidget *handle() const { return m_handle; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    std::function<double()> m_listWidth;
    std::function<void(double)> m_onChanged;
    std::function<void()> m_onDragEnd;
    std::optional<double> m_dragStartWidth;
    double m_dragDelta = 0;
    QWidget *m_handle;
};

} // namespace qn
