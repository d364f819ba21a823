/*
 * Turns the text field into a search box by managing its suffix slot. Text changes and a new
 * shortcut both run updateTrailing(), which fills the slot from two facts: whether there is text
 * and whether a shortcut is set. No flag records what is showing; clearButton() and
 * shortcutHintView() find out by looking at the suffix itself. The clear button and a plain Escape
 * both end in clearSearch().
 */
#include "desktop_qn/dt_search_field.h"

#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_shortcut_hint.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace qn {

namespace {
// The shortcut hint with its 4 px of space after it.
class HintBox : public QWidget {
public:
    HintBox(const ShortcutPair &pair, QWidget *parent)
        : QWidget(parent)
        , hint(new DtShortcutHint(pair, this)) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 4, 0);
        row->addWidget(hint);
    }
    DtShortcutHint *hint;
};
} // namespace

DtSearchField::DtSearchField(QWidget *parent)
    : DtTextField(parent, 1) {
    setPrefixIcon(QnIcons::search);
    lineEdit()->installEventFilter(this);
    connect(this, &DtTextField::textChanged, this, [this] { updateTrailing(); });
    updateTrailing();
}

void DtSearchField::setSearchHint(const QString &hint) {
    m_hint = hint;
    setHint(hint);
    if (m_semanticLabel.isEmpty())
        setSemanticLabel(hint);
}

void DtSearchField::setSearchSemanticLabel(const QString &label) {
    m_semanticLabel = label;
    // An empty label gives the job back to the placeholder text, which m_hint keeps for this.
    setSemanticLabel(label.isEmpty() ? m_hint : label);
}

void DtSearchField::setShortcutHint(std::optional<ShortcutPair> shortcut) {
    m_shortcut = std::move(shortcut);
    // Rebuild the trailing part with the new pair.
    setSuffix(nullptr);
    updateTrailing();
}

void DtSearchField::setClearTooltip(const QString &tooltip) {
    m_clearTooltip = tooltip;
    // With no button showing, the stored text is enough: updateTrailing() hands it to the next
    // button it makes.
    if (auto *button = clearButton())
        button->setTooltip(tooltip);
}

DtIconButton *DtSearchField::clearButton() const {
    return qobject_cast<DtIconButton *>(suffix());
}

DtShortcutHint *DtSearchField::shortcutHintView() const {
    auto *box = suffix();
    return box ? box->findChild<DtShortcutHint *>() : nullptr;
}

void DtSearchField::clearSearch() {
    lineEdit()->clear();
    lineEdit()->setCursorPosition(0);
    // The owner hears of the clearing as of any edit.
    reportChanged(QString());
}

void DtSearchField::updateTrailing() {
    if (!text().isEmpty()) {
        // A button already there is kept, so typing "abc" makes one button at "a" and none at "b"
        // or "c".
        if (!clearButton()) {
            auto *button = new DtIconButton(QnIcons::close, m_clearTooltip, 24);
            button->setIconSize(16);
            button->setObjectName(QStringLiteral("search-clear"));
            button->setOnPressed([this] { clearSearch(); });
            setSuffix(button);
        }
        return;
    }
    if (m_shortcut) {
        if (!shortcutHintView())
            setSuffix(new HintBox(*m_shortcut, nullptr));
        return;
    }
    if (suffix())
        setSuffix(nullptr);
}

bool DtSearchField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape with a modifier held does not match and goes to the base filter like other keys.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (!text().isEmpty()) {
                clearSearch();
                return true;
            }
            // Empty: the key goes on to the enclosing dialog or pane.
            key->ignore();
            return false;
        }
    }
    return DtTextField::eventFilter(watched, event);
}

} // namespace qn
