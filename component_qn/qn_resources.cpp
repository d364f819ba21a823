/*
 * Registers the icon and font resources with Qt once per process, on the first call.
 */
#include "component_qn/qn_resources.h"

#include <QtGlobal>

// Kept at global scope because Q_INIT_RESOURCE does not work inside a namespace.
static void initQnResources() {
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(fonts);
}

namespace qn {

void ensureQnResources() {
    static const bool done = [] {
        initQnResources();
        return true;
    }();
    (void)done;
}

} // namespace qn
