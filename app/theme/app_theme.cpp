/*
 * Builds the application's theme from a palette and a font family, and puts it on the running
 * QApplication. buildAppTheme gathers the text styles, the Qt palette and the selection colours
 * into one AppTheme value without touching global state. applyAppTheme is the step that changes
 * the application: it loads the font, installs the cursor rule once, then sets the Qt palette, the
 * font and the kit's palette. It needs an existing QApplication.
 */
#include "app/theme/app_theme.h"

#include "app/theme/palette_builders.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_fonts.h"
#include "component_qn/qn_scope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>

namespace qn {

namespace {
struct Size {
    int px;
    int weight; // 0: the family's own
};
// From the sixth text style on, ten styles take these sizes and weights.
constexpr std::array<Size, 10> kSizedStyles{{
    {24, 600},
    {20, 600},
    {17, 600},
    {15, 600},
    {14, 0},
    {14, 0},
    {12, 0},
    {14, 500},
    {12, 500},
    {11, 600},
}};
// headlineSmall has index 5, so roles 0 to 4 read kLeadingSizes and 5 to 14 read kSizedStyles.
// Reordering or extending AppTextRole means changing both tables to match.
constexpr int kFirstSizedRole = static_cast<int>(AppTextRole::headlineSmall);
// The family's own sizes of the first five styles, which keep their own weight.
constexpr std::array<int, 5> kLeadingSizes{57, 45, 36, 32, 28};

// titleMedium, index 7, takes kSizedStyles[2]: 17 px at weight 600. bodyMedium, index 10, takes
// entry 5, whose weight 0 leaves the default of 400. All styles share the one colour.
std::array<AppTextStyle, kAppTextRoleCount> textThemeFor(QnFontFamily family,
                                                         const QColor &colour) {
    std::array<AppTextStyle, kAppTextRoleCount> theme;
    for (int i = 0; i < kAppTextRoleCount; ++i) {
        int px = 14;
        int weight = 400;
        if (i < kFirstSizedRole) {
            px = kLeadingSizes[static_cast<size_t>(i)];
        } else {
            const Size s = kSizedStyles[static_cast<size_t>(i - kFirstSizedRole)];
            px = s.px;
            if (s.weight)
                weight = s.weight;
        }
        QFont font = qnBaseFont(family, weight);
        font.setPixelSize(px);
        theme[static_cast<size_t>(i)] = AppTextStyle{font, colour};
    }
    return theme;
}

// Pressable Qt widgets take the clicking hand, and the plain arrow when
// disabled; the kit's own surfaces set theirs themselves.
class CursorRule : public QObject {
public:
    using QObject::QObject;
    // Sees the events of every object in the application's main thread, hence the cast.
    // EnabledChange arrives after the state has changed, so isEnabled() is already the new value.
    // Returning false lets the event go on to its widget.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Polish || event->type() == QEvent::EnabledChange) {
            // The class is matched by its name as text, so renaming QnIconButton or its namespace
            // would end the exception without a compile error.
            if (auto *button = qobject_cast<QAbstractButton *>(watched);
                button && !button->inherits("qn::QnIconButton"))
                button->setCursor(button->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
        return false;
    }
};
} // namespace

QPalette qtPaletteFor(const ThemePalette &p) {
    QPalette q;
    // Active and Inactive get equal colours, so a window looks the same when it loses focus; only
    // the Disabled group dims its texts.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        q.setColor(group, QPalette::Window, p.background);
        q.setColor(group, QPalette::WindowText, disabled ? p.secondaryText : p.text);
        q.setColor(group, QPalette::Base, p.background);
        q.setColor(group, QPalette::AlternateBase, p.surfaceAlt2);
        q.setColor(group, QPalette::Text, disabled ? p.secondaryText : p.inputText);
        q.setColor(group, QPalette::PlaceholderText, p.hintText);
        q.setColor(group, QPalette::Button, p.buttonFill);
        q.setColor(group, QPalette::ButtonText, disabled ? p.secondaryText : p.text);
        q.setColor(group, QPalette::BrightText, p.onAccent);
        q.setColor(group, QPalette::Highlight, withAlpha(p.accent, 0.25));
        q.setColor(group, QPalette::HighlightedText, p.inputText);
        q.setColor(group, QPalette::ToolTipBase, p.background);
        q.setColor(group, QPalette::ToolTipText, p.text);
        q.setColor(group, QPalette::Link, p.accent);
        q.setColor(group, QPalette::LinkVisited, p.accent);
        q.setColor(group, QPalette::Light, p.panel);
        q.setColor(group, QPalette::Midlight, p.surfaceAlt2);
        q.setColor(group, QPalette::Mid, p.borderTone);
        q.setColor(group, QPalette::Dark, p.borderStrong);
        q.setColor(group, QPalette::Shadow, p.shadowColor);
    }
    return q;
}

AppTheme buildAppTheme(ThemeBrightness brightness, const QLocale &locale,
                       const ThemePalette &palette, QnFontFamily family) {
    AppTheme theme;
    theme.brightness = brightness;
    theme.locale = locale;
    theme.palette = palette;
    theme.fontFamily = family;
    theme.textTheme = textThemeFor(family, palette.text);
    theme.qtPalette = qtPaletteFor(palette);
    theme.cursorColour = palette.inputText;
    // Same accent and alpha as the Highlight role in qtPaletteFor; change both together or
    // selections will differ between Qt widgets and users of this field.
    theme.selectionColour = withAlpha(palette.accent, 0.25);
    theme.selectionHandleColour = palette.accent;
    return theme;
}

AppTheme buildHighContrastTheme(QnFontFamily family, const QLocale &locale) {
    // The brightness is fixed to light because this palette puts black on a white background.
    return buildAppTheme(ThemeBrightness::light, locale, highContrastPalette(), family);
}

void applyAppTheme(const AppTheme &theme) {
    (void)systemBrightness(); // keep the platform's own choice before ours replaces it
    // Loaded before setFont below, so the family is there when widgets take up the new font.
    loadQnFontFamily(theme.fontFamily);
    // The static runs its initialiser once, so applying further themes does not stack up filters.
    // qApp owns the rule. Buttons polished before the first call keep their cursor until their
    // enabled state changes.
    static CursorRule *cursorRule = [] {
        auto *rule = new CursorRule(qApp);
        qApp->installEventFilter(rule);
        return rule;
    }();
    (void)cursorRule;
    QApplication::setPalette(theme.qtPalette);
    QApplication::setFont(theme.style(AppTextRole::bodyMedium).font);
    setAppPalette(theme.palette);
}

} // namespace qn
