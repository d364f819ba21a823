#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>
#include <utility>

#include "engine/engine_export.h"

namespace qn {

// The application's style, with the icons it makes for Qt's own widgets kept once made.
// Qt's file picker asks for a dozen on every opening (its tool buttons, its buttons, the
// sidebar's and the files' icons), and the style reads and decodes each picture again
// every time: half of what making a picker costs. Everything else goes to the style it
// wraps unchanged, so every widget looks as it did.
class QN_ENGINE_EXPORT IconCacheStyle : public QProxyStyle {
public:
    // Wraps a new instance of the style of that name, as QStyleFactory makes it.
    explicit IconCacheStyle(const QString &baseStyleName);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

private:
    // The icon and the layout direction (arrows turn round), and the icon theme (the
    // picture comes from it when one is set).
    using Key = std::pair<int, QString>;
    mutable QHash<Key, QIcon> m_icons;
};

// Makes an IconCacheStyle of the application's own style the application's style. Called
// once, right after the application object and before any widget exists, so no widget is
// polished twice; does nothing without a widget application or a second time.
QN_ENGINE_EXPORT void installIconCacheStyle();

} // namespace qn
