#include "engine/icon_cache_style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace qn {

namespace {
// Those the file picker and its file icons ask for. Any other icon (a title bar's, which
// a style may draw for one window) is made as before.
bool kept(QStyle::StandardPixmap icon) {
    switch (icon) {
    case QStyle::SP_ArrowBack:
    case QStyle::SP_ArrowForward:
    case QStyle::SP_ArrowLeft:
    case QStyle::SP_ArrowRight:
    case QStyle::SP_ArrowUp:
    case QStyle::SP_ArrowDown:
    case QStyle::SP_FileDialogToParent:
    case QStyle::SP_FileDialogNewFolder:
    case QStyle::SP_FileDialogListView:
    case QStyle::SP_FileDialogDetailedView:
    case QStyle::SP_FileDialogInfoView:
    case QStyle::SP_FileDialogContentsView:
    case QStyle::SP_FileDialogStart:
    case QStyle::SP_FileDialogEnd:
    case QStyle::SP_FileDialogBack:
    case QStyle::SP_DialogOkButton:
    case QStyle::SP_DialogCancelButton:
    case QStyle::SP_DialogHelpButton:
    case QStyle::SP_DialogOpenButton:
    case QStyle::SP_DialogSaveButton:
    case QStyle::SP_DialogCloseButton:
    case QStyle::SP_DialogApplyButton:
    case QStyle::SP_DialogResetButton:
    case QStyle::SP_DialogDiscardButton:
    case QStyle::SP_DialogYesButton:
    case QStyle::SP_DialogNoButton:
    case QStyle::SP_DialogYesToAllButton:
    case QStyle::SP_DialogNoToAllButton:
    case QStyle::SP_DialogSaveAllButton:
    case QStyle::SP_DialogAbortButton:
    case QStyle::SP_DialogRetryButton:
    case QStyle::SP_DialogIgnoreButton:
    case QStyle::SP_DirIcon:
    case QStyle::SP_DirOpenIcon:
    case QStyle::SP_DirClosedIcon:
    case QStyle::SP_DirLinkIcon:
    case QStyle::SP_DirLinkOpenIcon:
    case QStyle::SP_DirHomeIcon:
    case QStyle::SP_FileIcon:
    case QStyle::SP_FileLinkIcon:
    case QStyle::SP_ComputerIcon:
    case QStyle::SP_DesktopIcon:
    case QStyle::SP_TrashIcon:
    case QStyle::SP_DriveFDIcon:
    case QStyle::SP_DriveHDIcon:
    case QStyle::SP_DriveCDIcon:
    case QStyle::SP_DriveDVDIcon:
    case QStyle::SP_DriveNetIcon:
        return true;
    default:
        return false;
    }
}
} // namespace

IconCacheStyle::IconCacheStyle(const QString &baseStyleName)
    : QProxyStyle(baseStyleName) {}

QIcon IconCacheStyle::standardIcon(StandardPixmap icon, const QStyleOption *option,
                                   const QWidget *widget) const {
    // An option can carry a state or a palette the picture is drawn for.
    if (option || !kept(icon))
        return QProxyStyle::standardIcon(icon, option, widget);
    const Qt::LayoutDirection direction =
        widget ? widget->layoutDirection() : QGuiApplication::layoutDirection();
    const Key key{int(icon) * 2 + (direction == Qt::RightToLeft ? 1 : 0), QIcon::themeName()};
    if (const auto found = m_icons.constFind(key); found != m_icons.constEnd())
        return *found;
    const QIcon made = QProxyStyle::standardIcon(icon, option, widget);
    // A null icon may be one the theme has not got yet.
    if (!made.isNull())
        m_icons.insert(key, made);
    return made;
}

void installIconCacheStyle() {
    static bool installed = false;
    if (installed || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    installed = true;
    // The style the application would use: the platform's choice, or -style and
    // QT_STYLE_OVERRIDE.
    const QString name = QApplication::style() ? QApplication::style()->name() : QString();
    if (name.isEmpty())
        return;
    auto *style = new IconCacheStyle(name);
    if (!style->baseStyle() || style->baseStyle()->name().compare(name, Qt::CaseInsensitive) != 0) {
        delete style;
        return;
    }
    QApplication::setStyle(style);
}

} // namespace qn
