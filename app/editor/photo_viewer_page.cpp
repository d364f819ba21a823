/*
 * Puts the photo viewer over the window and supplies it with photos, a waiting page and a controls
 * bar. The parameters and m_index are the state shared by the callbacks given to QnPhotoViewer,
 * which read them when called. A changed list updates the viewer in place, while a button step or
 * an arrived file replaces it with a fresh one at m_index. Replacement destroys the viewer's pages
 * and buttons, so requests that start inside it are deferred to the event loop. Keys the viewer
 * leaves ignored travel up the parent chain to this page, which handles removal.
 */
#include "app/editor/photo_viewer_page.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/editor/photo_availability.h"
#include "app/editor/photo_viewer.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_empty_state.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "l10n_runtime/localization_scope.h"

namespace qn {

namespace {

// The bar's backdrop: the dark background fading out downwards.
class ControlsBar : public QWidget {
public:
    explicit ControlsBar(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(56);
    }
    QSize sizeHint() const override { return {400, 56}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QColor top = themePaletteOf(this).background;
        top.setAlphaF(0.85);
        // Keeps the same red, green and blue with zero alpha, so the gradient changes in opacity
        // and not in hue.
        QColor bottom = top;
        bottom.setAlphaF(0);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(rect(), g);
    }
};

// False for a missing path and for a directory as well as for an absent file.
bool fileIsHere(const std::optional<QString> &file) {
    return file && QFileInfo(*file).isFile();
}

} // namespace

PhotoViewerPage::PhotoViewerPage(PhotoViewerPageParams params, QWidget *parent)
    : QWidget(parent)
    , m_p(std::move(params))
    , m_index(m_p.initialIndex) {
    setObjectName(QStringLiteral("photo-viewer-page"));
    // Must come before the text lookups, which start from this widget, here and in the page and
    // bar builders.
    if (m_p.context)
        LocalizationScope::install(this, LocalizationScope::of(m_p.context));
    if (const auto app = appLocalizationsOf(this))
        setAccessibleName(app->entryPhotos());
    // The page takes no focus itself; rebuildViewer() gives it to the viewer.
    setFocusPolicy(Qt::NoFocus);
    // The viewer and its bar are always dark.
    m_scope = new QnScope(this);
    m_scope->setThemePalette(currentDarkPalette());
    if (m_p.context) {
        m_scope->setComponentSettings(componentSettingsOf(m_p.context));
        m_scope->setMotionReduced(isMotionReduced(m_p.context));
    }
    rebuildViewer(true);
}

// Builds the path without checking the disk, so a value does not mean the file exists;
// fileIsHere() tests that.
std::optional<QString> PhotoViewerPage::fileOf(const Photo &photo) const {
    if (!m_p.photosFolder)
        return std::nullopt;
    return QDir(*m_p.photosFolder).filePath(photo.fileName);
}

// Brings m_index into the current list without changing it: with m_index 4 and three photos left
// the result is 2. The empty case returns early because std::clamp needs an upper bound not below
// the lower one.
int PhotoViewerPage::viewerIndex() const {
    if (m_p.photos.empty())
        return 0;
    return std::clamp(m_index, 0, int(m_p.photos.size()) - 1);
}

// The new list must be stored before the rebuild, which takes the count from it and whose
// callbacks index into it.
void PhotoViewerPage::setPhotos(std::vector<Photo> photos, std::optional<QString> photosFolder) {
    m_p.photos = std::move(photos);
    m_p.photosFolder = std::move(photosFolder);
    rebuildViewer(false);
}

void PhotoViewerPage::rebuildViewer(bool fresh) {
    QnPhotoViewerParams v;
    v.photoCount = int(m_p.photos.size());
    v.initialIndex = viewerIndex();
    v.imageFor = [this](int i) { return fileOf(m_p.photos[size_t(i)]).value_or(QString()); };
    v.imageSizeFor = [this](int i) -> std::optional<QSize> {
        const Photo &p = m_p.photos[size_t(i)];
        // A size counts only when both sides are positive; 4000 by 0 is reported as unknown.
        if (p.width > 0 && p.height > 0)
            return QSize(int(p.width), int(p.height));
        return std::nullopt;
    };
    v.pageKeyFor = [this](int i) { return QVariant(m_p.photos[size_t(i)].uid); };
    v.pageBuilder = [this](QWidget *parent, int i, QnPhotoViewerPageState) {
        return buildMissingPage(parent, i);
    };
    v.controlsBuilder = [this](QWidget *parent, int d) { return buildControls(parent, d); };
    // Keeps m_index in step with paging inside the viewer, so a later fresh viewer opens on the
    // same photo and Delete removes the one in view.
    v.onIndexChanged = [this](int i) { m_index = i; };
    v.onClose = [this] {
        if (m_p.onClose)
            m_p.onClose();
    };
    if (fresh || !m_viewer) {
        // Destroys the pages and the bar too, so this branch must not run inside a call from one
        // of them. On the first build the pointer is null and the delete does nothing.
        delete m_viewer;
        m_viewer = new QnPhotoViewer(std::move(v), m_scope);
        m_viewer->setGeometry(rect());
        m_viewer->show();
        m_viewer->setFocus(Qt::OtherFocusReason);
    } else {
        m_viewer->update(std::move(v));
    }
}

void PhotoViewerPage::resizeEvent(QResizeEvent *) {
    m_scope->setGeometry(rect());
    if (m_viewer)
        m_viewer->setGeometry(rect());
}

// Returns null when the file is on disk, which tells the viewer to show its zoomable photo.
// Otherwise the page watches the download through a gate that it owns as a child.
QWidget *PhotoViewerPage::buildMissingPage(QWidget *parent, int i) {
    const Photo &photo = m_p.photos[size_t(i)];
    const std::optional<QString> file = fileOf(photo);
    if (fileIsHere(file))
        return nullptr;
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("viewer-missing"));
    auto *gate = new PhotoAvailabilityGate(m_p.downloads, page);
    auto *layout = new QVBoxLayout(page);
    const auto app = appLocalizationsOf(this);
    // Replaces the message for the gate's current state. takeAt() hands over the layout item but
    // not its widget, so both are deleted. The gate is not in the layout and survives.
    const auto fill = [page, gate, layout, app] {
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto a = gate->availability();
        QString message;
        QnIcons icon = QnIcons::imageOff;
        // Ready still shows the downloading text, because this page stays up until the gate finds
        // the file itself.
        if (a == BlobAvailability::downloading || a == BlobAvailability::ready) {
            message = app ? app->downloadingPhoto() : QString();
            icon = QnIcons::cloudDownload;
        } else if (a == BlobAvailability::failed) {
            message = app ? app->couldntDownloadPhoto() : QString();
        } else {
            message = app ? app->thisPhotoHasntReached() : QString();
        }
        layout->addWidget(new DtEmptyState(message, std::nullopt, icon, {}, page), 0,
                          Qt::AlignCenter);
    };
    // The gate must know the photo before fill() asks it for the availability.
    gate->setPhoto(photo.uid, file);
    fill();
    QPointer<PhotoViewerPage> self(this);
    // With the page as context, the connection ends when the page is destroyed, and the captured
    // layout and gate go with it.
    connect(gate, &PhotoAvailabilityGate::changed, page, [self, gate, fill] {
        if (gate->fileExists()) {
            // The file arrived: a fresh viewer on the same photo shows it.
            QTimer::singleShot(0, self, [self] {
                // Runs after the gate's signal has returned, since the rebuild deletes the viewer
                // and with it this page and the gate that is emitting.
                if (self) {
                    ++self->m_generation;
                    self->rebuildViewer(true);
                }
            });
            return;
        }
        fill();
    });
    return page;
}

QWidget *PhotoViewerPage::buildControls(QWidget *parent, int d) {
    const int count = int(m_p.photos.size());
    if (count == 0)
        return nullptr;
    // The viewer's index may lie outside the list: with three photos, 5 becomes 2.
    d = std::clamp(d, 0, count - 1);
    // A copy, so that the copy, save and remove buttons act on the photo the bar was built for
    // even if the list is replaced before a click.
    const Photo photo = m_p.photos[size_t(d)];
    const bool here = fileIsHere(fileOf(photo));
    const auto app = appLocalizationsOf(this);
    const auto dt = desktopQnLocalizationsOf(this);
    // The bar sits in the viewer, under the dark scope.
    auto *bar = new ControlsBar(parent);
    auto *row = new QHBoxLayout(bar);
    // The inset is added on the left only: 70 gives a margin of 78.
    row->setContentsMargins(int(m_p.leadingInset) + 8, 0, 8, 12);
    row->setSpacing(0);
    const auto button = [bar](QnIcons icon, const QString &tip, const char *key, bool enabled,
                              std::function<void()> action) {
        auto *b = new DtIconButton(icon, tip, 28, bar);
        b->setIconSize(16);
        b->setObjectName(QString::fromLatin1(key));
        b->setEnabled(enabled);
        // A disabled button gets no action at all.
        if (enabled)
            b->setOnPressed(std::move(action));
        return b;
    };
    row->addWidget(button(QnIcons::close, dt->close(), "viewer-close", true, [this] {
        if (m_p.onClose)
            m_p.onClose();
    }));
    row->addSpacing(8);
    // The ends do not wrap: previous is disabled at index 0 and next at count - 1.
    row->addWidget(button(QnIcons::chevronLeft, app ? app->previousPhoto() : QString(),
                          "viewer-previous", d >= 1, [this, d] { stepTo(d - 1); }));
    row->addWidget(button(QnIcons::chevronRight, app ? app->nextPhoto() : QString(), "viewer-next",
                          d < count - 1, [this, d] { stepTo(d + 1); }));
    row->addSpacing(12);
    // Positions count from one, so index 0 of 5 passes 1 and 5.
    auto *position = new QLabel(app ? app->photoOf(d + 1, count) : QString(), bar);
    position->setObjectName(QStringLiteral("viewer-position"));
    position->setTextFormat(Qt::PlainText);
    const QnTextStyle style = bodyStrongStyle(bar).withTabularFigures();
    position->setFont(style.font);
    QPalette pal = position->palette();
    pal.setColor(QPalette::WindowText, themePaletteOf(bar).text);
    position->setPalette(pal);
    // Ignoring the text's width keeps a long translation from widening the bar. With the stretch
    // of 1 the label takes the spare room and pushes the remaining buttons to the right edge.
    position->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    position->setAccessibleName(position->text());
    row->addWidget(position, 1);
    // Copy and save need the file on disk, while remove stays enabled for a photo that has not
    // arrived.
    row->addWidget(button(QnIcons::copy, dt->copy(), "viewer-copy", here, [this, photo] {
        if (m_p.onCopy)
            m_p.onCopy(photo);
    }));
    row->addWidget(button(QnIcons::exportData, app ? app->saveCopy() : QString(), "viewer-save",
                          here, [this, photo] {
                              if (m_p.onSaveCopy)
                                  m_p.onSaveCopy(photo);
                          }));
    row->addWidget(button(QnIcons::trashCan, app ? app->removePhoto() : QString(), "viewer-remove",
                          true, [this, photo] {
                              if (m_p.onRemove)
                                  m_p.onRemove(photo);
                          }));
    return bar;
}

void PhotoViewerPage::stepTo(int j) {
    if (m_p.photos.empty())
        return;
    // Set at once, before the deferred rebuild, so two quick steps both leave the latest index for
    // the viewer to open on.
    m_index = std::clamp(j, 0, int(m_p.photos.size()) - 1);
    // Counts the replacements made by steps and arrived files; setPhotos() updates the viewer
    // without raising it.
    ++m_generation;
    // Deferred: the button that asked lives in the viewer being replaced.
    QTimer::singleShot(0, this, [this] { rebuildViewer(true); });
}

void PhotoViewerPage::keyPressEvent(QKeyEvent *e) {
    // Auto-repeat is left out so that holding the key does not remove one photo after another.
    if ((e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) && !e->isAutoRepeat()) {
        if (!m_p.photos.empty() && m_p.onRemove)
            m_p.onRemove(m_p.photos[size_t(viewerIndex())]);
        // Accepted even with no photos or no handler, so the key does not travel on to the widgets
        // behind.
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace qn
