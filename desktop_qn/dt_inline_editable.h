#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

namespace qn {

class DtInteractive;

// A short text that turns into a one-line field in place on a double click
// or F2, and back on Enter (commit), Escape (cancel) or focus loss (commit).
// It hands the owner the trimmed new text only when it differs from the
// trimmed current one; the owner decides what to do with it.
class DtInlineEditable : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void(const QString &)> onCommit;
        std::function<void(bool editing)> onEditingChanged;
        std::optional<QString> semanticLabel;
        // The Desktop catalogue's doubleClickOrPress message.
        QString editHint;
    };

    DtInlineEditable(const QString &text, Options options, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    bool isEditing() const { return m_editing; }

    void startEditing();
    void finishEditing(bool commit, bool refocus = true);

    // The resting view ("DtInlineEditable") and the field ("DtInlineEditable campo").
    DtInteractive *restingView() const { return m_resting; }
    QLineEdit *field() const { return m_field; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    void showMode();
    void styleField();
    QString m_text;
    Options m_options;
    bool m_editing = false;
    DtInteractive *m_resting;
    QWidget *m_editorBox;
    QLineEdit *m_field;
};

} // namespace qn
