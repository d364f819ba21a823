#include "desktop_qn/dt_heading.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace qn {

namespace {
constexpr const char *kHeadingProperty = "qnHeading";

class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            if (auto *label = qobject_cast<QLabel *>(widget()))
                return label->text();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *headingFactory(const QString &, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->property(kHeadingProperty).toBool())
        return new HeadingAccessible(widget);
    return nullptr;
}
} // namespace

void dtMarkAsHeading(QWidget *widget) {
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kHeadingProperty, true);
    // A node made before the mark (a text change announces itself) is dropped,
    // so the next lookup builds the heading.
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && existing->role() != QAccessible::Heading)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

bool dtIsHeading(const QWidget *widget) {
    return widget->property(kHeadingProperty).toBool();
}

} // namespace qn
