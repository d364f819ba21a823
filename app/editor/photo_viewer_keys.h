#pragma once

#include <Qt>

namespace qn {

// What a key does in the photo viewer.
struct PhotoViewerKeyAction {
    enum Kind { notHandled, handledNothing, goTo, zoomBy, resetZoom, close } kind = notHandled;
    int target = 0;      // goTo
    double factor = 1.0; // zoomBy
    friend bool operator==(const PhotoViewerKeyAction &, const PhotoViewerKeyAction &) = default;
};

struct PhotoViewerKeyInput {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;
    bool keypad = false;
    bool rightToLeft = false;
    int currentIndex = 0;
    int photoCount = 0;
    bool hasZoomablePage = false;
};

// Releases are never handled and are not passed here. Targets are not clamped: going to
// a page clamps them.
PhotoViewerKeyAction photoViewerKeyAction(const PhotoViewerKeyInput &in);

} // namespace qn
