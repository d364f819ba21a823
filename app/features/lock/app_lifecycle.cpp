/*
 * Maps Qt's application states to the app's own lifecycle states and emits changed when the state
 * differs from the last one. Qt's signal and direct callers both go through deliver(), which keeps
 * the current state.
 */
#include "app/features/lock/app_lifecycle.h"

#include <QGuiApplication>

namespace qn {
namespace {

// Indexed by enum value, so the order must match AppLifecycleState: resumed is 1. The lookup by
// name relies on there being 5 entries.
const char *const kNames[] = {"detached", "resumed", "inactive", "hidden", "paused"};

std::optional<AppLifecycleState> fromQt(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return std::nullopt;
}

} // namespace

QString appLifecycleStateName(AppLifecycleState state) {
    return QString::fromLatin1(kNames[static_cast<int>(state)]);
}

std::optional<AppLifecycleState> appLifecycleStateFromName(const QString &name) {
    for (int i = 0; i < 5; ++i)
        if (name == QLatin1String(kNames[i]))
            return static_cast<AppLifecycleState>(i);
    return std::nullopt;
}

AppLifecycle &AppLifecycle::instance() {
    static AppLifecycle *lifecycle = new AppLifecycle;
    return *lifecycle;
}

AppLifecycle::AppLifecycle() {
    // If no QGuiApplication exists at the first instance() call, nothing is connected and only
    // direct deliver() calls change the state.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        setParent(app);
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (const auto mapped = fromQt(state))
                        deliver(*mapped);
                });
    }
}

void AppLifecycle::deliver(AppLifecycleState state) {
    if (m_current == state)
        return;
    m_current = state;
    emit changed(state);
}

} // namespace qn
