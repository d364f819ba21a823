#pragma once

#include <QVBoxLayout>
#include <functional>
#include <vector>

namespace qn {

class ToastService;

// The gallery's overlay section of one palette column: small stand-in windows
// (overlay roots of their own) in which the real dialogs, toasts, menus,
// popovers and the drop zone are opened, plus the progress and loading
// controls in each of their states.
struct OverlayPreviews {
    // Open the overlays; run once the page is laid out (layers place
    // themselves in their roots, menus close when a root is resized).
    std::vector<std::function<void()>> openers;
    std::vector<ToastService *> toastServices;
};

void addOverlayPreviews(QVBoxLayout *column, OverlayPreviews &previews);

} // namespace qn
