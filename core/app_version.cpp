/*
 * Turns the build's QN_VERSION string literal into a QString.
 */
#include "core/app_version.h"

namespace qn {

QString quillnestVersion() {
    return QStringLiteral(QN_VERSION);
}

} // namespace qn
