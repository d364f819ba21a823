/*
 * Draws a framed input around a Qt editor, with an optional leading icon, trailing widget and
 * wrapping error line below. The constructor picks a QLineEdit for one line or a QPlainTextEdit
 * for more, and that choice holds for the field's life, so later methods branch on which pointer
 * is set. Editor signals and the event filter feed the callbacks, while this widget paints
 * background and outline itself. The height is the framed part plus the error part; relayout
 * places the children inside the framed part, and paintEvent uses the same measures, so the two
 * must change together.
 */
#include "desktop_qn/dt_text_field.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

namespace qn {

namespace {
constexpr int kPadX = 10;
constexpr int kPadY = 8;
constexpr int kMinHeight = 32;
constexpr int kAffixMinWidth = 28;
constexpr int kErrorGap = 4;

// A 2 px caret for the one-line editor.
class CaretStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override {
        if (metric == PM_TextCursorWidth)
            return 2;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle *caretStyle() {
    // One style object serves every one-line editor and is not deleted. QWidget::setStyle does not
    // take ownership, so a field's destruction leaves it intact for the others.
    static CaretStyle *style = new CaretStyle;
    return style;
}

int wrappedHeight(const QFont &font, const QString &text, double width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double h = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Callers subtract the icon from the width, which can leave nothing or less in a narrow
        // field; the clamp keeps the line width positive.
        line.setLineWidth(qMax(1.0, width));
        h += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(h));
}
} // namespace

DtTextField::DtTextField(QWidget *parent, int maxLines, std::optional<int> minLines)
    : QWidget(parent)
    , m_maxLines(qMax(1, maxLines))
    , m_minLines(qBound(1, minLines.value_or(maxLines), qMax(1, maxLines))) {
    if (m_maxLines == 1) {
        m_line = new QLineEdit(this);
        m_line->setFrame(false);
        m_line->setStyle(caretStyle());
        m_line->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_line->installEventFilter(this);
        // textEdited fires for the user's changes and not for setText, so the onChanged callback
        // stays quiet when code sets a one-line field. textChanged covers both cases.
        connect(m_line, &QLineEdit::textEdited, this, &DtTextField::edited);
        connect(m_line, &QLineEdit::textChanged, this, [this](const QString &t) {
            emit textChanged(t);
            update();
        });
        connect(m_line, &QLineEdit::returnPressed, this, &DtTextField::submit);
    } else {
        m_plain = new QPlainTextEdit(this);
        m_plain->setFrameShape(QFrame::NoFrame);
        m_plain->setCursorWidth(2);
        m_plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_plain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_plain->document()->setDocumentMargin(0);
        m_plain->installEventFilter(this);
        // QPlainTextEdit has one signal for typing and for setPlainText, so a multi-line field
        // runs onChanged after setText too.
        connect(m_plain, &QPlainTextEdit::textChanged, this, [this] {
            const QString t = m_plain->toPlainText();
            // QPlainTextEdit has no length limit of its own, so excess is cut here. With a limit
            // of 5, "abcdefg" becomes "abcde"; setPlainText re-enters this handler with text that
            // now passes, and that inner run emits the signal and calls edited. The return keeps
            // the outer run from reporting the overlong text. The caret goes to the end, as
            // replacing the text resets it.
            if (m_maxLength && t.size() > *m_maxLength) {
                QTextCursor cursor = m_plain->textCursor();
                m_plain->setPlainText(t.left(*m_maxLength));
                cursor.setPosition(*m_maxLength);
                m_plain->setTextCursor(cursor);
                return;
            }
            emit textChanged(t);
            edited(t);
            updateGeometry();
            relayout();
        });
    }
    editor()->setAutoFillBackground(false);
    // Focus given to the field lands in the editor, so callers can use setFocus on the outer
    // widget.
    setFocusProxy(editor());
    // The vertical policy is fixed because the height is dictated by the line count and the error;
    // height-for-width is needed as the error text wraps.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyStyle();
}

QWidget *DtTextField::editor() const {
    return m_line ? static_cast<QWidget *>(m_line) : m_plain;
}

void DtTextField::submit() {
    // Copies: either callback may close the form that owns this field.
    auto submitted = m_onSubmitted;
    auto complete = m_onEditingComplete;
    // The text is read before the first callback as well, and nothing below touches a member, so
    // the field need not outlive that callback.
    const QString current = text();
    if (submitted)
        submitted(current);
    if (complete)
        complete();
}

void DtTextField::edited(const QString &text) {
    if (m_onChanged)
        m_onChanged(text);
}

void DtTextField::setHint(const QString &hint) {
    if (m_line)
        m_line->setPlaceholderText(hint);
    else
        m_plain->setPlaceholderText(hint);
}

void DtTextField::setText(const QString &text) {
    if (m_line)
        m_line->setText(text);
    else
        m_plain->setPlainText(text);
}

QString DtTextField::text() const {
    return m_line ? m_line->text() : m_plain->toPlainText();
}

void DtTextField::setOnChanged(std::function<void(const QString &)> onChanged) {
    m_onChanged = std::move(onChanged);
}

void DtTextField::setOnSubmitted(std::function<void(const QString &)> onSubmitted) {
    m_onSubmitted = std::move(onSubmitted);
}

void DtTextField::setOnEditingComplete(std::function<void()> onEditingComplete) {
    m_onEditingComplete = std::move(onEditingComplete);
}

void DtTextField::setAutofocus(bool autofocus) {
    m_autofocus = autofocus;
}

void DtTextField::setMaxLength(std::optional<int> maxLength) {
    m_maxLength = maxLength;
    // 32767 is QLineEdit's own default limit, so clearing the maximum restores it. A multi-line
    // field checks its limit at the next text change, and text already in it is not cut here.
    if (m_line)
        m_line->setMaxLength(maxLength.value_or(32767));
}

void DtTextField::setKeyboardType(std::optional<KeyboardType> type) {
    m_keyboardType = type;
}

DtTextField::KeyboardType DtTextField::keyboardType() const {
    if (m_keyboardType)
        return *m_keyboardType;
    // Until a type is set, the answer follows the kind of editor; setting nullopt returns to that
    // default.
    return m_maxLines == 1 ? KeyboardType::text : KeyboardType::multiline;
}

void DtTextField::setTextInputAction(std::optional<TextInputAction> action) {
    m_textInputAction = action;
}

DtTextField::TextInputAction DtTextField::textInputAction() const {
    if (m_textInputAction)
        return *m_textInputAction;
    // This default decides what Enter does in a multi-line field: newline lets the editor break
    // the line, while another action makes eventFilter submit.
    return m_maxLines == 1 ? TextInputAction::done : TextInputAction::newline;
}

void DtTextField::setPrefixIcon(std::optional<QnIcons> icon) {
    m_prefixIcon = icon;
    relayout();
    update();
}

void DtTextField::setSuffix(QWidget *suffix) {
    if (m_suffix == suffix)
        return;
    // The field owns its suffix. deleteLater rather than delete lets a suffix be replaced from
    // within one of its own signal handlers.
    if (m_suffix)
        m_suffix->deleteLater();
    m_suffix = suffix;
    if (m_suffix) {
        // Reparenting hides a widget, so it has to be shown again explicitly.
        m_suffix->setParent(this);
        m_suffix->show();
    }
    relayout();
}

void DtTextField::setErrorText(std::optional<QString> errorText) {
    if (errorText == m_errorText)
        return;
    m_errorText = std::move(errorText);
    updateGeometry();
    relayout();
    update();
    // The error line is announced when it changes.
    if (m_errorText && isVisible()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
    setAccessibleDescription(m_errorText.value_or(QString()));
    // A new error line below the view's edge is scrolled into sight once the
    // layout has made room for it.
    if (m_errorText && isVisible())
        QTimer::singleShot(0, this, [this] {
            for (QWidget *w = parentWidget(); w; w = w->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                    // The search ends at the nearest scroll area. It scrolls just when the field
                    // lies within that area's content, leaving a vertical margin of 8 px.
                    if (scroll->widget() && scroll->widget()->isAncestorOf(this))
                        scroll->ensureWidgetVisible(this, 0, 8);
                    return;
                }
        });
}

void DtTextField::setSemanticLabel(const QString &label) {
    setAccessibleName(label);
    editor()->setAccessibleName(label);
}

void DtTextField::setTextEnabled(bool enabled) {
    // Just the editor is disabled, so a suffix button stays usable. The outline methods therefore
    // ask the editor, not this widget, whether it is enabled.
    editor()->setEnabled(enabled);
    update();
}

double DtTextField::outlineWidth() const {
    // Focus outranks the error: a focused field gets 2.0, an unfocused one with an error 1.5, and
    // a disabled one 1.0 even with an error.
    if (editor()->hasFocus())
        return 2.0;
    if (m_errorText && editor()->isEnabled())
        return 1.5;
    return 1.0;
}

QColor DtTextField::outlineColour() const {
    const ThemePalette &p = themePaletteOf(this);
    if (editor()->hasFocus())
        return p.highContrast ? p.text : p.accent;
    // An error is marked by the strong text colour and the thicker line. A disabled field keeps
    // whichever border applies but at half its alpha, so 1.0 becomes 0.5.
    const QColor border = (m_errorText || p.highContrast) ? p.text : p.controlBorder();
    if (!editor()->isEnabled())
        return withAlpha(border, border.alphaF() * 0.5);
    return border;
}

int DtTextField::visibleLineCount() const {
    if (m_line)
        return 1;
    int lines = 0;
    const QTextDocument *doc = m_plain->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    return qBound(m_minLines, lines, m_maxLines);
}

int DtTextField::fieldHeight() const {
    const QFontMetricsF metrics(bodyStyle(this).font);
    const int lines = visibleLineCount();
    // A few pixels over the lines themselves, so the editor never scrolls
    // while the text fits in maxLines.
    const int slack = m_plain ? 6 : 0;
    // With a line spacing of 20, one line gives 20 + 16 = 36 and three lines in the multi-line
    // editor give 60 + 16 + 6 = 82. A spacing of 15 would give 31, so the minimum of 32 applies.
    return qMax(kMinHeight,
                static_cast<int>(std::ceil(lines * metrics.lineSpacing())) + 2 * kPadY + slack);
}

int DtTextField::errorHeight(int width) const {
    if (!m_errorText)
        return 0;
    const QnTextStyle style = dtTextStyle(this, 12, std::nullopt, 400);
    // The wrap width leaves out the icon and its 4 px gap, as paintEvent does when drawing; with a
    // 16 px icon, a width of 200 leaves 180. The icon's size is the least height, so short text
    // does not clip it.
    const int text = wrappedHeight(style.font, *m_errorText, width - tokens::kIconSize - 4);
    return kErrorGap + qMax(tokens::kIconSize, text);
}

int DtTextField::heightForWidth(int width) const {
    // Just the error part depends on the width passed in; the framed part takes its line count
    // from the editor's present layout.
    return fieldHeight() + errorHeight(width);
}

QSize DtTextField::sizeHint() const {
    return {200, heightForWidth(200)};
}

QSize DtTextField::minimumSizeHint() const {
    return {80, heightForWidth(80)};
}

QRect DtTextField::fieldRect() const {
    // Leaves out the error line, so outline, icon, suffix and editor are centred on the framed
    // part and do not move when an error appears.
    return QRect(0, 0, width(), fieldHeight());
}

void DtTextField::relayout() {
    const QRect field = fieldRect();
    int left = kPadX;
    int right = field.width() - kPadX;
    if (m_prefixIcon)
        left = kAffixMinWidth + 2;
    if (m_suffix) {
        const QSize s = m_suffix->sizeHint();
        // A narrow suffix is centred in a slot of at least 28 px. At field width 200 and suffix
        // width 20, the slot is 28, the suffix starts at 199 - 28 - 2 + 4 = 173, and the editor
        // must end at 200 - 28 - 4 = 168.
        const int w = qMax(kAffixMinWidth, s.width());
        m_suffix->setGeometry(field.right() - w - 2 + (w - s.width()) / 2,
                              (field.height() - s.height()) / 2, s.width(), s.height());
        right = field.width() - w - 4;
    }
    if (m_line)
        editor()->setGeometry(left, kPadY, qMax(0, right - left), field.height() - 2 * kPadY);
    else
        editor()->setGeometry(left, kPadY, qMax(0, right - left), field.height() - 2 * kPadY);
}

void DtTextField::resizeEvent(QResizeEvent *) {
    relayout();
}

void DtTextField::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The scope above is known only once the field is placed in the page.
    applyStyle();
    relayout();
    // Autofocus is spent on the first show that finds it set, so hiding and showing the page again
    // does not pull the focus back.
    if (m_autofocus && !m_autofocusDone) {
        m_autofocusDone = true;
        editor()->setFocus(Qt::OtherFocusReason);
    }
}

void DtTextField::applyStyle() {
    const ThemePalette &p = themePaletteOf(this);
    QPalette qt = editor()->palette();
    // Disabled text stays apart from enabled text where the palette's
    // secondaryText barely differs from it.
    QColor disabledText = p.secondaryText;
    if (disabledContentOpacity(p.secondaryText, p.inputText) < 1.0)
        disabledText = withAlpha(p.inputText, tokens::kDisabledContentOpacity);
    // The inactive group gets the same colours as the active one, so the text does not change when
    // the window loses activation. Base and Window are transparent to let the background painted
    // by this widget show through the editor.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        qt.setColor(group, QPalette::Base, Qt::transparent);
        qt.setColor(group, QPalette::Window, Qt::transparent);
        qt.setColor(group, QPalette::Text,
                    group == QPalette::Disabled ? disabledText : p.inputText);
        qt.setColor(group, QPalette::PlaceholderText, p.hintText);
        qt.setColor(group, QPalette::Highlight, withAlpha(p.accent, 0.25));
        qt.setColor(group, QPalette::HighlightedText, p.inputText);
    }
    editor()->setPalette(qt);
    editor()->setFont(bodyStyle(this).font);
    // The viewport is a widget of its own with its own fill setting, so clearing the editor's
    // alone would not cover it.
    if (m_plain)
        m_plain->viewport()->setAutoFillBackground(false);
}

bool DtTextField::event(QEvent *event) {
    // Both events can change which scope the field takes its palette and font from. A new font
    // also changes the line height, hence new geometry and placement; the event then goes on to
    // QWidget.
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange) {
        applyStyle();
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

bool DtTextField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == editor()) {
        // The outline depends on the editor's focus and enabled state but is painted here, so this
        // widget must repaint when the editor changes.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut ||
            event->type() == QEvent::EnabledChange)
            update();
        // Leaving a multi-line field ends the editing, since Enter may do no more than break lines
        // there. A one-line field reports completion through submit.
        if (event->type() == QEvent::FocusOut && m_plain && m_onEditingComplete)
            m_onEditingComplete();
        if (event->type() == QEvent::KeyPress && m_plain) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter on the number pad carries the keypad modifier; without masking it would not
            // count as a plain Enter.
            const auto mods = key->modifiers() & ~Qt::KeypadModifier;
            // Enter breaks the line only where that is the field's action;
            // beyond maxLines the field scrolls. Elsewhere it submits, and
            // Shift+Enter still breaks the line.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                mods == Qt::NoModifier && textInputAction() != TextInputAction::newline) {
                // A held Enter submits once. Its repeats are still swallowed, or they would reach
                // the editor and insert line breaks.
                if (!key->isAutoRepeat())
                    submit();
                return true;
            }
        }
    }
    return false;
}

//  +------------------------------------------------+  outline radius 6
//  | 8                                              |
//  | [prefix 28] text (14/400, hint in hintText)  [suffix >= 28] |
//  | 8                                              |
//  +------------------------------------------------+
//    4
//  [warning 16] 4 error text (12/400, wrapping)
void DtTextField::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF field = QRectF(fieldRect());
    const double w = outlineWidth();
    p.setBrush(palette.background);
    p.setPen(QPen(outlineColour(), w));
    // A pen is centred on its path, so the rectangle is inset by half the width to keep the stroke
    // inside the widget. At width 2 the inset is 1 and the radius 6 - 1 = 5, which keeps the outer
    // edge at radius 6 for any stroke width.
    p.drawRoundedRect(field.adjusted(w / 2, w / 2, -w / 2, -w / 2), tokens::kControlRadius - w / 2,
                      tokens::kControlRadius - w / 2);
    // A 16 px icon is centred in the 28 px slot after a 2 px inset: x is 6 + 2 = 8 and it ends at
    // 24, clear of the editor, which relayout starts at 30.
    if (m_prefixIcon)
        paintQnIcon(p,
                    QPointF((kAffixMinWidth - tokens::kIconSize) / 2.0 + 2,
                            (field.height() - tokens::kIconSize) / 2.0),
                    tokens::kIconSize, *m_prefixIcon, palette.iconColour(),
                    componentSettingsOf(this));
    if (m_errorText) {
        // Starts the error by the same gap that errorHeight adds, so icon and text fall in the
        // space reserved below the frame.
        const double top = field.bottom() + kErrorGap;
        paintQnIcon(p, QPointF(0, top), tokens::kIconSize, QnIcons::warning, palette.text,
                    componentSettingsOf(this));
        const QnTextStyle style = dtTextStyle(this, 12, palette.text, 400);
        p.setFont(style.font);
        p.setPen(style.colour);
        p.drawText(
            QRectF(tokens::kIconSize + 4, top, width() - tokens::kIconSize - 4, height() - top),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *m_errorText);
    }
}

} // namespace qn
