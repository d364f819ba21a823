#pragma once

#include "component_qn/qn_icons.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace qn {

// The kit's text input: Qt's editor in the kit's look, with an optional
// prefix icon, a suffix view and an error line below. One line uses a
// QLineEdit, more lines a QPlainTextEdit that grows from minLines to maxLines.
class DtTextField : public QWidget {
    Q_OBJECT
public:
    enum class KeyboardType { text, multiline };
    // What Enter does. newline breaks the line (the default of a field of
    // more lines); every other action submits the text (the default of a
    // one-line field is done).
    enum class TextInputAction { done, go, next, search, send, newline };

    explicit DtTextField(QWidget *parent = nullptr, int maxLines = 1,
                         std::optional<int> minLines = std::nullopt);

    void setHint(const QString &hint);
    void setText(const QString &text);
    QString text() const;
    void setOnChanged(std::function<void(const QString &)> onChanged);
    void setOnSubmitted(std::function<void(const QString &)> onSubmitted);
    void setOnEditingComplete(std::function<void()> onEditingComplete);
    void setAutofocus(bool autofocus);
    void setMaxLength(std::optional<int> maxLength);
    void setKeyboardType(std::optional<KeyboardType> type);
    KeyboardType keyboardType() const;
    void setTextInputAction(std::optional<TextInputAction> action);
    TextInputAction textInputAction() const;
    void setPrefixIcon(std::optional<QnIcons> icon);
    // The view at the end of the field (owned by the field).
    void setSuffix(QWidget *suffix);
    QWidget *suffix() const { return m_suffix; }
    void setErrorText(std::optional<QString> errorText);
    std::optional<QString> errorText() const { return m_errorText; }
    void setSemanticLabel(const QString &label);
    void setTextEnabled(bool enabled);

    // The editor that holds the text and the focus.
    QWidget *editor() const;
    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *plainTextEdit() const { return m_plain; }
    int maxLines() const { return m_maxLines; }

    // The outline as drawn now: width and colour.
    double outlineWidth() const;
    QColor outlineColour() const;
    // The field's box (without the error line).
    QRect fieldRect() const;
    int visibleLineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void textChanged(const QString &text);

protected:
    // Tells the owner's change callback, as a user edit does.
    void reportChanged(const QString &text) { edited(text); }
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *) override;

private:
    void applyStyle();
    void relayout();
    int fieldHeight() const;
    int errorHeight(int width) const;
    void edited(const QString &text);
    void submit();

    int m_maxLines;
    int m_minLines;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_plain = nullptr;
    QWidget *m_suffix = nullptr;
    std::optional<QnIcons> m_prefixIcon;
    std::optional<QString> m_errorText;
    std::optional<KeyboardType> m_keyboardType;
    std::optional<TextInputAction> m_textInputAction;
    std::function<void(const QString &)> m_onChanged;
    std::function<void(const QString &)> m_onSubmitted;
    std::function<void()> m_onEditingComplete;
    std::optional<int> m_maxLength;
    bool m_autofocus = false;
    bool m_autofocusDone = false;
};

} // namespace qn
