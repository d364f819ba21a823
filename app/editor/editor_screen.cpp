/*
 * Wires the editor page to the popovers, menus, photo actions and viewer. Page callbacks and menu
 * entries end in the same methods, and paths that leave the text for something else start a flush
 * first. The viewer is a child of the window rather than of this widget, so this class deletes it,
 * resizes it through an event filter and feeds it from state changes. m_viewedIndex is set while
 * the viewer is open and makes closing repeatable.
 */
#include "app/editor/editor_screen.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/editor/editor_menus.h"
#include "app/editor/editor_page.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/photo_viewer_page.h"
#include "desktop_qn/dt_context_menu.h"

namespace qn {

EditorScreen::EditorScreen(EditorScreenParts services, QWidget *parent)
    : QWidget(parent)
    , m_s(std::move(services)) {
    // Must come before the next line, which builds the photo actions from these parts.
    m_s.photos.editor = m_s.editor;
    m_actions = std::make_unique<EditorPhotoActions>(m_s.photos);
    EditorPageActions a;
    a.newEntry = [this] {
        if (m_s.newEntry)
            m_s.newEntry();
    };
    // The page supplies the rectangle here; the menu versions below pass nullopt and let the
    // opener find an anchor. The returned task is dropped, and the coroutine runs on without it.
    a.openDayTime = [this](QRect r) { openDayTimePicker(m_page, m_s.editor, r, m_s.popovers); };
    a.openQuestion = [this](QRect r) { openQuestionChooser(m_page, m_s.editor, r, m_s.popovers); };
    a.openTags = [this](QRect r) { openTagChooser(m_page, m_s.editor, r, m_s.popovers); };
    a.showMoreMenu = [this](QPoint p) { showMoreMenu(p); };
    a.copyNoticeText = [this](const EditorNotice &n) {
        if (m_s.copyNoticeText)
            m_s.copyNoticeText(n);
    };
    a.pickPhotos = [this] { addPhotosFromMenu(); };
    a.openPhoto = [this](int i) { openPhotoViewerAt(i); };
    a.showPhotoMenu = [this](const Photo &photo, int, QPoint p) { showPhotoMenu(photo, p); };
    a.pasteIntoText = [this](std::function<void()> textPaste) {
        m_actions->pasteIntoEditor(this, true, std::move(textPaste));
    };
    m_page = new EditorPage(*m_s.editor, std::move(a), m_s.downloads, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    m_subscription = m_s.editor->listen([this](const EntryEditorState &) { onState(); });
}

// The window owns the viewer, so it would outlive this screen and call back into it through the
// captured this. If the window has already deleted it, the QPointer is null.
EditorScreen::~EditorScreen() {
    if (m_viewer)
        delete m_viewer;
}

void EditorScreen::addPhotosFromMenu() {
    // Starts saving the typed text before the dialog opens.
    auto flushing = m_s.editor->flushEditor();
    m_actions->addPhotosFromDialog(this);
}

void EditorScreen::openDayTime() {
    if (m_s.editor->state().status == EntryEditorStatus::ready)
        openDayTimePicker(m_page, m_s.editor, std::nullopt, m_s.popovers);
}

void EditorScreen::openQuestion() {
    if (m_s.editor->state().status == EntryEditorStatus::ready)
        openQuestionChooser(m_page, m_s.editor, std::nullopt, m_s.popovers);
}

void EditorScreen::openTags() {
    if (m_s.editor->state().status == EntryEditorStatus::ready)
        openTagChooser(m_page, m_s.editor, std::nullopt, m_s.popovers);
}

void EditorScreen::showMoreMenu(QPoint windowPos) {
    if (m_s.editor->state().status != EntryEditorStatus::ready)
        return;
    EditorMoreMenuActions a;
    a.openDayTime = [this] { openDayTime(); };
    a.setMood = [this](std::optional<QnMood> mood) { setEditorMood(*m_s.editor, mood); };
    a.openQuestion = [this] { openQuestion(); };
    a.openTags = [this] { openTags(); };
    a.addPhotos = [this] { addPhotosFromMenu(); };
    a.addPhotosShortcut = m_s.addPhotosShortcut;
    a.moodShortcut = m_s.moodShortcut;
    a.copyAsText = [this] {
        if (m_s.copyEntryAsText)
            m_s.copyEntryAsText();
    };
    a.deleteEntry = [this] {
        // Pending text starts on its way to the store before the question is asked, so it is not
        // left unsaved if the user declines.
        auto flushing = m_s.editor->flushEditor();
        if (m_s.confirmDeleteEntry)
            m_s.confirmDeleteEntry();
    };
    const auto &draft = m_s.editor->state().draft;
    // The menu wants screen coordinates, while windowPos is relative to the window.
    openDtContextMenu(this, editorMoreMenu(this, draft ? draft->mood : std::nullopt, a),
                      window()->mapToGlobal(windowPos));
}

void EditorScreen::showPhotoMenu(const Photo &photo, QPoint windowPos) {
    // The position is looked up by id in the current list, because the photo may have moved since
    // the tile was drawn. If it is gone, the menu gets nullopt.
    std::optional<int> indexNow;
    const auto &photos = m_s.editor->state().photos;
    for (size_t i = 0; i < photos.size(); ++i)
        if (photos[i].id == photo.id)
            indexNow = int(i);
    PhotoMenuActions a;
    a.open = [this](int i) { openPhotoViewerAt(i); };
    a.saveCopy = [this](std::int64_t id) { m_actions->savePhotoCopy(this, id); };
    a.copy = [this](std::int64_t id) { m_actions->copyPhotoToClipboard(this, id); };
    a.remove = [this](std::int64_t id) { m_actions->removePhotoWithConfirm(this, id); };
    openDtContextMenu(
        this, photoTileMenu(this, photo, indexNow, m_actions->photoFileOf(photo).has_value(), a),
        window()->mapToGlobal(windowPos));
}

// An index that photoViewerIndexFor refuses opens nothing and leaves a viewer already open
// untouched.
void EditorScreen::openPhotoViewerAt(int index) {
    if (!photoViewerIndexFor(*m_s.editor, index))
        return;
    auto flushing = m_s.editor->flushEditor();
    m_viewedIndex = index;
    const EntryEditorState &st = m_s.editor->state();
    PhotoViewerPageParams p;
    p.photos = st.photos;
    p.photosFolder = st.photosFolder;
    p.initialIndex = index;
    p.downloads = m_s.downloads;
    p.context = this;
    p.onClose = [this] { closePhotoViewer(); };
    p.onRemove = [this](const Photo &photo) { m_actions->removePhotoWithConfirm(this, photo.id); };
    p.onSaveCopy = [this](const Photo &photo) { m_actions->savePhotoCopy(this, photo.id); };
    p.onCopy = [this](const Photo &photo) { m_actions->copyPhotoToClipboard(this, photo.id); };
    // Opening again replaces the old viewer; deleting null is harmless the first time.
    delete m_viewer;
    // Over the whole window, not only the pane.
    m_viewer = new PhotoViewerPage(std::move(p), window());
    // The viewer must follow the window's size, and those resize events go to the window. Qt keeps
    // one entry per filter object, so installing it again on the next opening does not double the
    // calls.
    window()->installEventFilter(this);
    placeViewer();
    m_viewer->show();
    m_viewer->raise();
}

// A second call finds no index and returns.
void EditorScreen::closePhotoViewer() {
    if (!m_viewedIndex)
        return;
    m_viewedIndex.reset();
    // Deletion is deferred because the call can come from the viewer's own onClose, with its code
    // still on the stack.
    if (m_viewer)
        m_viewer->deleteLater();
    m_viewer = nullptr;
    QPointer<EditorScreen> self(this);
    // Focus goes to the page on a later turn of the event loop, once the handler that closed the
    // viewer has returned.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_page->setFocus(Qt::OtherFocusReason);
    });
}

void EditorScreen::placeViewer() {
    if (m_viewer)
        m_viewer->setGeometry(window()->rect());
}

void EditorScreen::onState() {
    if (!m_viewer)
        return;
    const EntryEditorState &st = m_s.editor->state();
    // An entry that is no longer ready has no photos to show, so the viewer closes with it.
    if (st.status != EntryEditorStatus::ready) {
        closePhotoViewer();
        return;
    }
    m_viewer->setPhotos(st.photos, st.photosFolder);
}

bool EditorScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window() && event->type() == QEvent::Resize)
        placeViewer();
    // The resize is observed, not consumed: the window still handles it.
    return QWidget::eventFilter(watched, event);
}

} // namespace qn
