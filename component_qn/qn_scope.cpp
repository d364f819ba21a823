/*
 * Works out which palette, kit settings and motion flag apply to a widget, and tells widgets when
 * the answer changes. A lookup climbs the parent chain to the nearest scope that holds the value
 * and otherwise falls back to one process-wide set. The setters, scoped and app-wide, return early
 * on an equal value; otherwise they store it first and then send the change event synchronously,
 * so a handler that looks the value up already reads the new one.
 */
#include "component_qn/qn_scope.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <vector>

namespace qn {

namespace {
struct AppValues {
    std::optional<ThemePalette> light;
    std::optional<ThemePalette> dark;
    std::optional<ThemePalette> app;
    ComponentSettings settings;
    bool motionReduced = false;
};

AppValues &appValues() {
    static AppValues values;
    return values;
}

// Every widget of a walk is guarded before the first event goes out: a handler may
// delete widgets the walk has not reached yet (a list rebuilding its rows, a window
// closing another), and those are skipped.
std::vector<QPointer<QWidget>> guarded(const QList<QWidget *> &widgets) {
    return {widgets.begin(), widgets.end()};
}

void broadcastToAll() {
    // Values set before the application object exists are still stored; only the broadcast is
    // skipped.
    if (!qApp)
        return;
    // A dialog with a parent is a top-level widget and also a descendant of that parent's window,
    // so it can get the event more than once per change. Handlers must tolerate repeats.
    for (const QPointer<QWidget> &top : guarded(QApplication::topLevelWidgets()))
        if (top)
            broadcastScopeChange(top);
}

// The walk starts at the widget itself and passes over scopes that lack the wanted value. If an
// outer scope sets a palette and an inner one only the motion flag, a palette lookup inside the
// inner scope still finds the outer palette. A null widget finds no scope.
const QnScope *nearestScope(const QWidget *widget, auto has) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto scope = qobject_cast<const QnScope *>(w); scope && has(*scope))
            return scope;
    return nullptr;
}

// Plain black-on-white and white-on-black stand-ins until the theme code has
// installed the real palettes; only reached by a kit used without an app.
ThemePalette fallbackPalette(bool dark) {
    ThemePalette p;
    const QColor bg = dark ? QColor(0x0D, 0x0D, 0x0D) : QColor(0xFF, 0xFF, 0xFF);
    const QColor fg = dark ? QColor(0xDD, 0xDD, 0xDD) : QColor(0x22, 0x22, 0x22);
    // Each slot gets the text colour first, so a slot not named below still holds a valid colour.
    // The assignments that follow must stay after this loop.
    for (int i = 0; i < ThemePalette::kColourCount; ++i)
        p.colourAt(i) = fg;
    p.background = p.background2 = p.background3 = p.background4 = p.background5 = bg;
    p.panel = p.panel2 = p.switchKnob = p.fieldFill = p.moodChipFill = bg;
    p.onAccent = p.onPrimary = bg;
    p.surfaceAlt = p.surfaceAlt2 = p.surfaceAlt3 = p.surfaceAlt4 =
        dark ? QColor(0x17, 0x17, 0x17) : QColor(0xF5, 0xF5, 0xF5);
    p.borderTone = p.switchOffTrack = dark ? QColor(0x40, 0x40, 0x40) : QColor(0xD9, 0xD9, 0xD9);
    return p;
}
} // namespace

QnScope::QnScope(QWidget *parent)
    : QWidget(parent) {}

void QnScope::setThemePalette(std::optional<ThemePalette> palette) {
    if (palette == m_palette)
        return;
    m_palette = std::move(palette);
    broadcast();
}

void QnScope::setComponentSettings(std::optional<ComponentSettings> settings) {
    if (settings == m_settings)
        return;
    m_settings = std::move(settings);
    broadcast();
}

void QnScope::setMotionReduced(std::optional<bool> reduced) {
    if (reduced == m_motionReduced)
        return;
    m_motionReduced = reduced;
    broadcast();
}

void QnScope::paintEvent(QPaintEvent *) {
    // A scope with its own palette is a themed page: it paints its background.
    if (!m_palette)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_palette->background);
}

void QnScope::broadcast() {
    broadcastScopeChange(this);
}

void setCurrentPalettes(const ThemePalette &light, const ThemePalette &dark) {
    auto &values = appValues();
    if (values.light == light && values.dark == dark)
        return;
    values.light = light;
    values.dark = dark;
    broadcastToAll();
}

const ThemePalette &currentLightPalette() {
    auto &values = appValues();
    if (!values.light)
        values.light = fallbackPalette(false);
    return *values.light;
}

const ThemePalette &currentDarkPalette() {
    auto &values = appValues();
    if (!values.dark)
        values.dark = fallbackPalette(true);
    return *values.dark;
}

void setAppPalette(std::optional<ThemePalette> palette) {
    auto &values = appValues();
    if (values.app == palette)
        return;
    values.app = std::move(palette);
    broadcastToAll();
}

void setAppComponentSettings(const ComponentSettings &settings) {
    auto &values = appValues();
    if (values.settings == settings)
        return;
    values.settings = settings;
    broadcastToAll();
}

void setAppMotionReduced(bool reduced) {
    auto &values = appValues();
    if (values.motionReduced == reduced)
        return;
    values.motionReduced = reduced;
    broadcastToAll();
}

// The reference points into a scope or the app-wide values, so use it at once and do not keep it:
// setting or clearing that palette changes or ends what it refers to.
const ThemePalette &themePaletteOf(const QWidget *widget) {
    if (auto scope =
            nearestScope(widget, [](const QnScope &s) { return s.scopedPalette().has_value(); }))
        return *scope->scopedPalette();
    if (appValues().app)
        return *appValues().app;
    const QPalette qt = widget ? widget->palette() : QGuiApplication::palette();
    // A window colour of 0x20 in each channel has a lightness of about 0.13 and picks dark; 0xF0
    // gives about 0.94 and picks light.
    const bool dark = qt.color(QPalette::Window).lightnessF() < 0.5;
    return dark ? currentDarkPalette() : currentLightPalette();
}

ComponentSettings componentSettingsOf(const QWidget *widget) {
    if (auto scope = nearestScope(
            widget, [](const QnScope &s) { return s.scopedComponentSettings().has_value(); }))
        return *scope->scopedComponentSettings();
    return appValues().settings;
}

bool isMotionReduced(const QWidget *widget) {
    if (auto scope = nearestScope(
            widget, [](const QnScope &s) { return s.scopedMotionReduced().has_value(); }))
        return *scope->scopedMotionReduced();
    return appValues().motionReduced;
}

int motionDuration(const QWidget *widget, int ms) {
    return isMotionReduced(widget) ? 0 : ms;
}

void broadcastScopeChange(QWidget *root) {
    if (!root)
        return;
    const QPointer<QWidget> guardedRoot(root);
    QEvent event(kQnScopeChangedEvent);
    // The root goes first and its descendants are listed only afterwards, so widgets its handler
    // has just built get the event too. The handler may also delete the root, hence the check that
    // follows.
    QCoreApplication::sendEvent(root, &event);
    if (!guardedRoot)
        return;
    // Widgets that the children's handlers make are built under the new values already.
    const std::vector<QPointer<QWidget>> children = guarded(root->findChildren<QWidget *>());
    for (const QPointer<QWidget> &child : children) {
        if (!child)
            continue;
        QEvent childEvent(kQnScopeChangedEvent);
        QCoreApplication::sendEvent(child, &childEvent);
        // The child's own handler may have deleted it, so the guard is tested again before the
        // repaint.
        if (child)
            child->update();
    }
    if (guardedRoot)
        guardedRoot->update();
}

} // namespace qn
