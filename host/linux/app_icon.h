#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace qn::host {

// The desktop file's name, and so the application id the desktop matches the window,
// its icon and its notifications by.
inline constexpr const char *kApplicationId = "com.ostrowerk.Quillnest";

// The program's own icon drawn at one size in pixels (square, transparent around).
QImage renderAppIcon(const QString &svgPath, int size);
// The icon in the program, drawn at the usual sizes.
QIcon drawnAppIcon();
// The window's icon: the theme's, when the icon is installed, else the one drawn. The
// first look into the desktop's icon theme reads its folders: about 6 ms.
QIcon themedAppIcon(const QIcon &drawn);

} // namespace qn::host
