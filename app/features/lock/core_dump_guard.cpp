/*
 * Switches the process's dumpable flag on Linux and remembers the earlier value to go back to;
 * elsewhere blocking does nothing and the process is reported as dumpable.
 */
#include "app/features/lock/core_dump_guard.h"

#include <QString>
#include <cerrno>
#include <cstring>

#include "core/log.h"

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace qn {
namespace {
bool g_blocked = false;
// What the process was before the lock blocked its dumps.
int g_before = 1;
} // namespace

void setCoreDumpsBlocked(bool blocked) {
#ifdef Q_OS_LINUX
    if (blocked == g_blocked)
        return;
    if (blocked) {
        g_before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
            logText("bloqueio: falha ao bloquear os core dumps: ",
                    QString::fromLocal8Bit(std::strerror(errno)));
            // g_blocked stays false here, so the next call with true tries again.
            return;
        }
    } else if (g_before > 0) {
        // A process that was not dumpable before is left so.
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    }
    g_blocked = blocked;
#else
    Q_UNUSED(blocked);
#endif
}

bool processIsDumpable() {
#ifdef Q_OS_LINUX
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) > 0;
#else
    return true;
#endif
}

} // namespace qn
