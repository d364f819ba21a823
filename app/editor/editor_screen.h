#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/editor/editor_photo_actions.h"
#include "app/editor/editor_popovers.h"
#include "app/editor/editor_state.h"
#include "core/broadcast.h"
#include "desktop_qn/shortcut_pair.h"

namespace qn {

class EditorPage;
class EntryEditorController;
class PhotoDownloads;
class PhotoViewerPage;

// What the home window hands the editor's detail pane.
struct EditorScreenParts {
    EntryEditorController *editor = nullptr;
    EditorPhotoActions::Parts photos; // its editor is filled in here
    EditorPopoverParts popovers;
    PhotoDownloads *downloads = nullptr;
    std::optional<ShortcutPair> addPhotosShortcut;
    std::function<std::optional<ShortcutPair>(std::optional<QnMood>)> moodShortcut;
    std::function<void()> newEntry;
    std::function<void()> copyEntryAsText;
    // Asks before deleting the open entry.
    std::function<void()> confirmDeleteEntry;
    std::function<void(const EditorNotice &)> copyNoticeText;
};

// The editor page with everything it opens: the choosers and picker, its two menus,
// the photo actions and, over the whole window, the photo viewer.
class EditorScreen : public QWidget {
    Q_OBJECT
public:
    explicit EditorScreen(EditorScreenParts services, QWidget *parent = nullptr);
    ~EditorScreen() override;

    EditorPage *page() const { return m_page; }
    EditorPhotoActions &photoActions() { return *m_actions; }
    PhotoViewerPage *photoViewer() const { return m_viewer; }
    std::optional<int> viewedPhotoIndex() const { return m_viewedIndex; }

    void openPhotoViewerAt(int index);
    void closePhotoViewer();
    void showMoreMenu(QPoint windowPos);
    void showPhotoMenu(const Photo &photo, QPoint windowPos);
    void addPhotosFromMenu();
    // The choosers of the open entry, as its menus open them.
    void openDayTime();
    void openQuestion();
    void openTags();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onState();
    void placeViewer();

    EditorScreenParts m_s;
    std::unique_ptr<EditorPhotoActions> m_actions;
    EditorPage *m_page;
    QPointer<PhotoViewerPage> m_viewer;
    std::optional<int> m_viewedIndex;
    Subscription m_subscription;
};

} // namespace qn
