#include "desktop_qn/dt_focus_order.h"

#include <QApplication>
#include <QScrollArea>
#include <algorithm>
#include <tuple>

namespace qn {

namespace {

struct Placed {
    QWidget *widget;
    QRect rect;
    int depth;
};

int depthOf(const QWidget *widget) {
    int depth = 0;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        ++depth;
    return depth;
}

bool overlapsVertically(const QRect &a, const QRect &b) {
    return a.top() <= b.bottom() && a.bottom() >= b.top();
}

std::vector<QWidget *> stopsIn(const QWidget *group) {
    std::vector<QWidget *> stops;
    for (QWidget *w : group->findChildren<QWidget *>())
        if (w->window() == group->window() && isDtTabStop(w))
            stops.push_back(w);
    return stops;
}

// The groups' widgets in order, with the focused widget among them when it lies
// in a group without being a stop itself.
std::vector<QWidget *> orderWith(const std::vector<QWidget *> &groups, QWidget *focused) {
    std::vector<QWidget *> order;
    for (QWidget *group : groups) {
        if (!group || !group->isVisible())
            continue;
        std::vector<QWidget *> candidates = stopsIn(group);
        if (focused && group->isAncestorOf(focused) &&
            std::find(candidates.begin(), candidates.end(), focused) == candidates.end())
            candidates.push_back(focused);
        for (QWidget *w : dtReadingOrder(std::move(candidates)))
            order.push_back(w);
    }
    return order;
}

void scrollIntoView(QWidget *stop) {
    for (QWidget *w = stop->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w);
            area && area->widget() && area->widget()->isAncestorOf(stop))
            area->ensureWidgetVisible(stop);
}

} // namespace

bool isDtTabStop(const QWidget *widget) {
    return widget && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           widget->isVisible() && widget->isEnabled() && !widget->focusProxy() &&
           !widget->isWindow() && !widget->size().isEmpty();
}

std::vector<QWidget *> dtReadingOrder(std::vector<QWidget *> widgets) {
    std::vector<Placed> rest;
    rest.reserve(widgets.size());
    for (QWidget *w : widgets)
        rest.push_back({w, QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), depthOf(w)});
    const auto topFirst = [](const Placed &a, const Placed &b) {
        return std::tuple(a.rect.top(), a.rect.left(), a.depth) <
               std::tuple(b.rect.top(), b.rect.left(), b.depth);
    };
    const auto leftFirst = [](const Placed &a, const Placed &b) {
        return std::tuple(a.rect.left(), a.rect.top(), a.depth) <
               std::tuple(b.rect.left(), b.rect.top(), b.depth);
    };
    std::vector<QWidget *> order;
    order.reserve(rest.size());
    while (!rest.empty()) {
        const auto top = std::min_element(rest.begin(), rest.end(), topFirst);
        // Of the widgets on the topmost one's line, the leftmost comes next.
        auto pick = top;
        for (auto it = rest.begin(); it != rest.end(); ++it)
            if (overlapsVertically(it->rect, top->rect) && leftFirst(*it, *pick))
                pick = it;
        order.push_back(pick->widget);
        rest.erase(pick);
    }
    return order;
}

std::vector<QWidget *> dtTabStops(const std::vector<QWidget *> &groups) {
    return orderWith(groups, nullptr);
}

bool dtMoveFocusInReadingOrder(const std::vector<QWidget *> &groups, bool next) {
    QWidget *focused = QApplication::focusWidget();
    const std::vector<QWidget *> order = orderWith(groups, focused);
    const auto at = std::find(order.begin(), order.end(), focused);
    const bool focusedIsStop = at != order.end() && isDtTabStop(focused);
    const int stops = static_cast<int>(order.size()) - (at != order.end() && !focusedIsStop);
    if (stops <= 0)
        return false;
    const int n = static_cast<int>(order.size());
    QWidget *target = nullptr;
    if (at == order.end()) {
        target = next ? order.front() : order.back();
    } else {
        int i = static_cast<int>(at - order.begin());
        do {
            i = (i + (next ? 1 : n - 1)) % n;
        } while (order[std::size_t(i)] == focused && stops > 1);
        target = order[std::size_t(i)];
    }
    scrollIntoView(target);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace qn
