#pragma once

#include <QDateTime>
#include <functional>
#include <qcoro/qcorotask.h>

namespace qn {

class JournalDatabase;
class PhotoFileStore;

// The clean-up once the journal has opened. Each step starts without waiting for the
// others and handles its own failures; the call completes at once.
class StartupMaintenance {
public:
    struct Parts {
        PhotoFileStore &files;
        JournalDatabase &db;
        // Files written after this moment may belong to rows not yet committed.
        QDateTime processStart;
        // The reminders' replan, as the plan skips days that have an entry; none until
        // the reminders are registered.
        std::function<void()> replan = {};
    };
    explicit StartupMaintenance(Parts parts)
        : m_parts(std::move(parts)) {}

    // The photos of an import cut short are put in place, then orphan photos are swept
    // (giving up after 10 s); the backup's temporary folder is emptied; the reminders
    // replan.
    QCoro::Task<> run();

private:
    Parts m_parts;
};

// The first image read that has to find its format loads every image format plugin and
// the libraries behind them: 15–20 ms. Done once on the pool it costs no frame of the
// window; without it, the file chooser's first icons load them on the UI thread. Each
// library's load holds the process's memory map and its loader: begun while the first
// frame is built, it held that thread up to 4 ms.
void loadImageFormatsInBackground();

} // namespace qn
