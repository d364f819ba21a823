#pragma once

#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/shortcut_pair.h"

#include <optional>

namespace qn {

class DtIconButton;
class DtShortcutHint;

// The kit's one-line search box: a search icon in front, a clear button at
// the end while it holds text, an optional shortcut hint while it is empty,
// and Escape to clear. Every change is reported at once.
class DtSearchField : public DtTextField {
    Q_OBJECT
public:
    explicit DtSearchField(QWidget *parent = nullptr);

    // Placeholder, and the accessible label unless one is set.
    void setSearchHint(const QString &hint);
    void setSearchSemanticLabel(const QString &label);
    void setShortcutHint(std::optional<ShortcutPair> shortcut);
    // The clear button's tooltip, the Desktop catalogue's clearSearch text.
    void setClearTooltip(const QString &tooltip);
    // Empties the text and reports "".
    void clearSearch();

    DtIconButton *clearButton() const;
    DtShortcutHint *shortcutHintView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTrailing();
    QString m_hint;
    QString m_semanticLabel;
    QString m_clearTooltip;
    std::optional<ShortcutPair> m_shortcut;
    std::function<void(const QString &)> m_userOnChanged;
};

} // namespace qn
