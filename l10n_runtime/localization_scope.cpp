/*
 * Hangs a scope on a QObject as a child object and finds it again by walking up the parents. The
 * object tree owns the holder, but the scope is shared, so a pointer from of outlives a later
 * install. One holder per object is the rule that install keeps.
 */
#include "l10n_runtime/localization_scope.h"

namespace qn {
namespace {

// Kept as a child of the widget the scope sits on, so it dies with it.
class ScopeHolder final : public QObject {
public:
    explicit ScopeHolder(QObject *parent, std::shared_ptr<const LocalizationScope> scope)
        : QObject(parent)
        , m_scope(std::move(scope)) {
        setObjectName(QStringLiteral("qn-localization-scope"));
    }
    std::shared_ptr<const LocalizationScope> m_scope;
};

ScopeHolder *holderOn(const QObject *object) {
    for (QObject *child : object->children()) {
        // ScopeHolder has no Q_OBJECT macro, which qobject_cast would need.
        if (auto *holder = dynamic_cast<ScopeHolder *>(child))
            return holder;
    }
    return nullptr;
}

} // namespace

void LocalizationScope::install(QObject *root, std::shared_ptr<const LocalizationScope> scope) {
    if (!root)
        return;
    if (ScopeHolder *holder = holderOn(root)) {
        if (scope)
            holder->m_scope = std::move(scope);
        else
            delete holder;
        return;
    }
    if (scope)
        new ScopeHolder(root, std::move(scope));
}

std::shared_ptr<const LocalizationScope> LocalizationScope::of(const QObject *view) {
    for (const QObject *object = view; object; object = object->parent()) {
        if (ScopeHolder *holder = holderOn(object))
            return holder->m_scope;
    }
    return nullptr;
}

} // namespace qn
