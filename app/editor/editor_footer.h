#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>

#include "app/editor/editor_state.h"
#include "app/store/entry_text.h"

namespace qn {

class AppLocalizations;
class QuillnestCoreLocalizations;
class DtButton;
class QnIcon;

// What the save footer says for a state, with the formatter's locale, time format and
// "now" as the reference day.
QString editorFooterText(const EntryEditorState &state, const AppLocalizations &app,
                         const QuillnestCoreLocalizations &core,
                         const EntryTextFormatter &formatter);

// The line under a ready entry telling what the editor last did with its text; after a
// failed save it offers to try again (the text stays in the editor meanwhile).
class EditorFooter : public QWidget {
    Q_OBJECT
public:
    explicit EditorFooter(QWidget *parent = nullptr);

    void setRetryAction(std::function<void()> retry);
    // The reference "now" and the time format of the day texts.
    void setNow(std::function<QDateTime()> now);
    void setTimeFormat(TimeFormat format);
    void render(const EntryEditorState &state);

    QString text() const { return m_text; }
    bool showsRetry() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    QRect textRect() const;
    void relayout();

    std::function<void()> m_retry;
    std::function<QDateTime()> m_now;
    TimeFormat m_timeFormat = TimeFormat::full;
    std::optional<EntryEditorState> m_state;
    QString m_text;
    bool m_failed = false;
    QnIcon *m_warning;
    DtButton *m_retryButton;
};

} // namespace qn
