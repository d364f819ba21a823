#include "host/linux/app_library_preload.h"

#include <QFile>
#include <dlfcn.h>

namespace qn::host {

AppLibraryPreload::AppLibraryPreload(const QString &path)
    // The engine loads App with its symbols exported (QLibrary::ExportExternalSymbolsHint),
    // and lazily: the same flags, so its load finds this one.
    : m_thread([this, file = QFile::encodeName(path)] {
        m_handle = dlopen(file.constData(), RTLD_LAZY | RTLD_GLOBAL);
    }) {}

AppLibraryPreload::~AppLibraryPreload() {
    wait();
    if (m_handle)
        dlclose(m_handle);
}

void AppLibraryPreload::wait() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace qn::host
