#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/editor/editor_state.h"
#include "app/store/entry_text.h"
#include "core/broadcast.h"

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace qn {

class DtButton;
class DtIconButton;
class DtInteractive;
class EditorFooter;
class EditorTextField;
class EntryEditorController;
class MoodPicker;
class NoticeBanner;
class PhotoDownloads;
class PhotoTile;

// What the page asks of the home screen, which owns the menus, choosers and viewer.
struct EditorPageActions {
    std::function<void()> newEntry;
    // Rectangles in window coordinates.
    std::function<void(QRect)> openDayTime;
    std::function<void(QRect)> openQuestion;
    std::function<void(QRect)> openTags;
    std::function<void(QPoint)> showMoreMenu;
    std::function<void(const EditorNotice &)> copyNoticeText;
    std::function<void()> pickPhotos;
    std::function<void(int index)> openPhoto;
    std::function<void(const Photo &, int index, QPoint windowPos)> showPhotoMenu;
    // A paste in the title or the text: photos from the clipboard, else textPaste.
    std::function<void(std::function<void()> textPaste)> pasteIntoText;
};

// "HH:mm", or "hh:mm a" on the 12-hour clock.
QString formatEditorTime(const QDateTime &value, TimeFormat format, const QString &localeName);

// The detail pane's view of the open entry: renders every state of the editor, turns
// typing and clicks into its events, and keeps the caret where it was when the text is
// replaced under it.
class EditorPage : public QWidget {
    Q_OBJECT
public:
    EditorPage(EntryEditorController &controller, EditorPageActions actions,
               PhotoDownloads *downloads = nullptr, QWidget *parent = nullptr);
    ~EditorPage() override;

    // Renders a state of the editor; the page calls it for every state published.
    void showState(const EntryEditorState &state) { onState(state); }

    // From 0.85 to 1.6, times the system's scale.
    void setEditorTextScale(double scale);
    void setTimeFormat(TimeFormat format);

    // The anchors, in window coordinates; none while the view is not laid out.
    std::optional<QRect> dayTimeAnchorRect() const;
    std::optional<QRect> questionAnchorRect() const;
    std::optional<QRect> tagsAnchorRect() const;

    EditorTextField *titleField() const { return m_title; }
    EditorTextField *textField() const { return m_text; }
    QScrollArea *body() const { return m_scroll; }
    QWidget *dayTimeHeader() const;
    std::vector<PhotoTile *> photoTiles() const;
    int preparingTiles() const;
    DtButton *addPhotosButton() const { return m_addPhotos; }
    QWidget *statusView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    void onState(const EntryEditorState &state);
    void syncTextControllers(const EntryEditorState &state, bool initial);
    void render(const EntryEditorState &state);
    void renderHeader(const EntryEditorState &state);
    void renderQuestion(const EntryEditorState &state);
    void renderPhotos(const EntryEditorState &state);
    void renderTags(const EntryEditorState &state);
    void applyTextStyles();
    std::optional<QRect> rectOf(const QWidget *w) const;
    // Scrolls the body so the caret of the focused field shows.
    void keepCaretInSight();

    EntryEditorController &m_controller;
    EditorPageActions m_actions;
    PhotoDownloads *m_downloads;
    Subscription m_subscription;
    double m_textScale = 1.0;
    TimeFormat m_timeFormat = TimeFormat::full;

    std::int64_t m_lastRevision = -1;
    std::optional<EntryEditorStatus> m_lastStatus;
    std::optional<std::int64_t> m_lastEntryId;
    std::optional<EntryEditorState> m_state;

    QWidget *m_header;
    DtInteractive *m_dayTime;
    QLabel *m_dayTimeLabel;
    DtIconButton *m_more;
    NoticeBanner *m_notice;
    QStackedWidget *m_stack;
    QWidget *m_emptyView;
    QWidget *m_loadingView;
    QWidget *m_goneView;
    NoticeBanner *m_goneNotice;
    QWidget *m_errorView;
    QScrollArea *m_scroll;
    QWidget *m_column;
    MoodPicker *m_mood;
    QWidget *m_questionLine;
    DtButton *m_addQuestion;
    DtInteractive *m_question;
    QLabel *m_questionLabel;
    EditorTextField *m_title;
    EditorTextField *m_text;
    QWidget *m_photoRow;
    DtButton *m_addPhotos;
    QWidget *m_tagRow;
    EditorFooter *m_footer;
    std::vector<Photo> m_shownPhotos;
    std::optional<QString> m_shownFolder;
    int m_shownPreparing = -1;
    std::vector<Tag> m_shownTags;
    bool m_tagsShown = false;
    // The caret moved since this entry opened: the body keeps it in sight.
    bool m_followCaret = false;
};

} // namespace qn
