#include "desktop_qn/dt_inline_editable.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_state_animator.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace qn {

namespace {
constexpr double kRadius = 4;
constexpr int kRestPadX = 2;
constexpr int kEditPadX = 3;
constexpr double kEditBorder = 1.5;

int rowHeight(const QWidget *context) {
    return static_cast<int>(std::ceil(QFontMetricsF(bodyStyle(context).font).height())) + 6;
}

// The editing box: a 1.5 px accent border (text in high contrast) around the field.
class EditorBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = themePaletteOf(this);
        p.setPen(QPen(palette.highContrast ? palette.text : palette.accent, kEditBorder));
        p.setBrush(Qt::NoBrush);
        const double inset = kEditBorder / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    }
};

// The resting view: the value on one line, a hover fill and the focus ring.
class RestingView : public DtInteractive {
public:
    RestingView(DtInlineEditable *owner)
        : DtInteractive(owner)
        , m_owner(owner)
        , m_anim(this, tokens::kHoverMs) {}

protected:
    void onStatesChanged(DtInteractionStates states) override { m_anim.sync(states); }
    void onScopeChanged() override { m_anim.finish(); }
    void paintContent(QPainter &p, DtInteractionStates) override {
        const ThemePalette &palette = themePaletteOf(this);
        const QRectF box = QRectF(rect());
        if (m_anim.hovered() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(
                withAlpha(hoverTint(palette), hoverTint(palette).alphaF() * m_anim.hovered()));
            p.drawRoundedRect(box, kRadius, kRadius);
        }
        const QString shown = m_owner->text().trimmed();
        QnTextStyle style = bodyStyle(this);
        if (shown.isEmpty())
            style = style.withColour(palette.secondaryText);
        paintStyledText(p, box.adjusted(kRestPadX, 0, -kRestPadX, 0), m_owner->text(), style);
        if (m_anim.focused() > 0)
            paintFocusRing(p, box, focusRing(this, kRadius));
    }

private:
    DtInlineEditable *m_owner;
    DtStateAnimator m_anim;
};
} // namespace

DtInlineEditable::DtInlineEditable(const QString &text, Options options, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_options(std::move(options)) {
    auto *resting = new RestingView(this);
    m_resting = resting;
    m_resting->setObjectName(QStringLiteral("DtInlineEditable"));
    m_resting->setFocusOnTap(true);
    m_resting->setFocusable(true);
    m_resting->setIsButton(false);
    m_resting->setMouseCursor(Qt::IBeamCursor);
    m_resting->setSemanticLabel(m_options.semanticLabel.value_or(QString()));
    m_resting->setExcludeContentSemantics(true);
    m_resting->setAccessibleDescription(m_options.editHint);
    // A click only focuses the view; the empty callback keeps it enabled.
    m_resting->setOnTap([] {});
    m_resting->setOnDoubleTap([this] { startEditing(); });

    m_editorBox = new EditorBox(this);
    m_field = new QLineEdit(m_editorBox);
    m_field->setObjectName(QStringLiteral("DtInlineEditable campo"));
    m_field->setFrame(false);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { finishEditing(true); });
    styleField();
    setFocusProxy(m_resting);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    showMode();
}

void DtInlineEditable::setText(const QString &text) {
    m_text = text;
    m_resting->update();
}

void DtInlineEditable::styleField() {
    const ThemePalette &palette = themePaletteOf(this);
    const QnTextStyle style = bodyStyle(this);
    m_field->setFont(style.font);
    QPalette pal = m_field->palette();
    // Qt draws the text cursor in the text colour; the palette's cursor
    // colour is the input text colour.
    pal.setColor(QPalette::Text, palette.cursor());
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Highlight, selectedTint(palette));
    pal.setColor(QPalette::HighlightedText, palette.text);
    m_field->setPalette(pal);
}

void DtInlineEditable::showMode() {
    m_editorBox->setVisible(m_editing);
    m_resting->setVisible(!m_editing);
    setFocusProxy(m_editing ? static_cast<QWidget *>(m_field) : m_resting);
}

void DtInlineEditable::startEditing() {
    if (m_editing)
        return;
    m_field->setText(m_text);
    if (m_text.isEmpty())
        m_field->setCursorPosition(0);
    else
        m_field->selectAll();
    m_editing = true;
    showMode();
    QPointer<DtInlineEditable> self(this);
    if (m_options.onEditingChanged)
        m_options.onEditingChanged(true);
    if (!self)
        return;
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && m_editing)
            m_field->setFocus(Qt::OtherFocusReason);
    });
}

void DtInlineEditable::finishEditing(bool commit, bool refocus) {
    if (!m_editing)
        return;
    const QString trimmed = m_field->text().trimmed();
    // Leave editing before anything else: hiding the focused field reports a
    // focus loss, which must find editing over and commit nothing twice.
    m_editing = false;
    showMode();
    QPointer<DtInlineEditable> self(this);
    if (m_options.onEditingChanged)
        m_options.onEditingChanged(false);
    if (!self)
        return;
    if (commit && trimmed != m_text.trimmed() && m_options.onCommit) {
        auto onCommit = m_options.onCommit;
        onCommit(trimmed);
        if (!self)
            return;
    }
    if (refocus)
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !m_editing)
                m_resting->setFocus(Qt::OtherFocusReason);
        });
}

void DtInlineEditable::keyPressEvent(QKeyEvent *event) {
    // The resting view passes on what it does not use; F2 is ours.
    if (event->key() == Qt::Key_F2 && !m_editing && event->modifiers() == Qt::NoModifier) {
        event->accept();
        startEditing();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DtInlineEditable::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Escape and Enter belong to the field, not to a dialog around it.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (m_editing && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape && m_editing) {
            finishEditing(false);
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_editing) {
            finishEditing(true);
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        // A window switch or the field's own menu keeps the edit going.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (m_editing && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            finishEditing(true, false);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DtInlineEditable::resizeEvent(QResizeEvent *) {
    m_resting->setGeometry(rect());
    m_editorBox->setGeometry(rect());
    m_field->setGeometry(QRect(rect()).adjusted(kEditPadX, 2, -kEditPadX, -2));
}

bool DtInlineEditable::event(QEvent *event) {
    // The scope above is known once the control is shown in its tree.
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::Show)
        styleField();
    return QWidget::event(event);
}

QSize DtInlineEditable::sizeHint() const {
    const QFontMetricsF metrics(bodyStyle(this).font);
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + 2 * kEditPadX + 4,
            rowHeight(this)};
}

QSize DtInlineEditable::minimumSizeHint() const {
    return {2 * kEditPadX, rowHeight(this)};
}

} // namespace qn
