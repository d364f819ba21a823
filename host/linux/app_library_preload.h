#pragma once

#include <QString>
#include <thread>

namespace qn::host {

// Loads the App library on a thread of its own from construction on, so the loader maps
// and relocates it and its libraries while the QApplication connects to the display and
// the host sets up. wait() returns once the load has ended, loaded or not: the engine's
// own load comes next and reports any failure. The handle is held until destruction, so
// the library stays mapped between the two loads.
class AppLibraryPreload {
public:
    explicit AppLibraryPreload(const QString &path);
    ~AppLibraryPreload();
    AppLibraryPreload(const AppLibraryPreload &) = delete;
    AppLibraryPreload &operator=(const AppLibraryPreload &) = delete;

    void wait();
    // After wait(): whether the library is loaded.
    bool loaded() const { return m_handle != nullptr; }

private:
    void *m_handle = nullptr;
    std::jthread m_thread;
};

} // namespace qn::host
