#pragma once

#include "component_qn/theme_palette.h"
#include "desktop_qn/gallery/overlay_previews.h"

#include <QScrollArea>
#include <vector>

namespace qn {

class QnScope;

// The kit gallery page: one column per palette, each control in a row of its
// states, and a switch for reduced motion.
class KitGallery : public QScrollArea {
    Q_OBJECT
public:
    struct Column {
        QString title;
        ThemePalette palette;
    };
    explicit KitGallery(std::vector<Column> columns, QWidget *parent = nullptr);

    void setMotionReduced(bool reduced);
    bool isMotionReduced() const { return m_motionReduced; }
    // Renders the whole page (not only what the window shows) into a PNG.
    bool writePng(const QString &path);
    // Opens the overlay previews; once the page is shown and laid out.
    void openOverlays();

private:
    QWidget *buildColumn(const Column &column);
    std::vector<QnScope *> m_scopes;
    QWidget *m_page = nullptr;
    bool m_motionReduced = false;
    OverlayPreviews m_previews;
};

} // namespace qn
