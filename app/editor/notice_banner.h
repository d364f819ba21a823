#pragma once

#include <QWidget>
#include <functional>

#include "app/editor/editor_state.h"

class QLabel;

namespace qn {

class EntryActionsView;

class AppLocalizations;
class DtButton;
class DtIconButton;
class QnIcon;

// The banner's message for a notice: changed or deleted elsewhere, with the device's
// name when it is known.
QString noticeMessage(const EditorNotice &notice, const AppLocalizations &app);
// What copying a notice puts on the clipboard: its title and text, trimmed, the empty
// ones left out, a blank line between them.
QString noticeCopyText(const EditorNotice &notice);

// The banner's copy action: the notice's text on the clipboard and the copied toast
// (textCopied of the catalogue), or a log line when the clipboard fails.
void copyNoticeText(const EditorNotice &notice, EntryActionsView &view, const QString &textCopied);

// Tells that the open entry changed or was deleted on another device, offers to copy the
// text that would otherwise be lost, and closes with its close button.
class NoticeBanner : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBanner(QWidget *parent = nullptr);

    void setCopyAction(std::function<void(const EditorNotice &)> copy);
    void setDismissAction(std::function<void()> dismiss);
    void render(const EditorNotice &notice);

    QString message() const;
    bool showsCopy() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *) override;

private:
    void restyle();

    std::function<void(const EditorNotice &)> m_copy;
    std::function<void()> m_dismiss;
    std::optional<EditorNotice> m_notice;
    QnIcon *m_icon;
    QLabel *m_message;
    DtButton *m_copyButton;
    DtIconButton *m_close;
};

} // namespace qn
