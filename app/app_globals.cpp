/*
 * Keeps process-wide values as function-local statics, each made at its first use and handed out
 * by reference; the computer's name is read on a pool thread by startReadingComputerName() and
 * collected by computerName().
 */
#include "app/app_globals.h"

#include <QFuture>
#include <QSysInfo>
#include <QtConcurrent>

#include "app/account/device_descriptor.h"
#include "core/log.h"

namespace qn {

QN_ERROR_TYPE(ComputerNameError, Error);

QDateTime &processStartTime() {
    // Taken at the first call and fixed from then on, so that call belongs early in the start-up.
    static QDateTime start = QDateTime::currentDateTime();
    return start;
}

QElapsedTimer &startupStopwatch() {
    static QElapsedTimer timer;
    return timer;
}

namespace {
struct NameRead {
    QFuture<std::optional<QString>> result;
    bool pending = false;
};
NameRead &nameRead() {
    static NameRead read;
    return read;
}
} // namespace

std::optional<QString> &computerName() {
    static std::optional<QString> name;
    NameRead &read = nameRead();
    if (read.pending) {
        // Cleared before result() blocks, so a read is waited for once and later calls return the
        // stored name.
        read.pending = false;
        name = read.result.result();
    }
    return name;
}

void startReadingComputerName(std::function<std::optional<QString>()> read) {
    NameRead &state = nameRead();
    state.result = QtConcurrent::run(std::move(read));
    state.pending = true;
}

std::optional<LocaleId> &currentAppLocale() {
    static std::optional<LocaleId> locale;
    return locale;
}

std::optional<QString> readComputerName() {
    try {
        // The name the user gave the machine; without one the device label falls
        // back to the host name, cleaned up.
        if (auto pretty = readPrettyHostName())
            return pretty;
        // Thrown to the handler below, so a missing host name is logged and ends as none.
        if (QSysInfo::machineHostName().trimmed().isEmpty())
            throw ComputerNameError("the system gives no host name");
        return std::nullopt;
    } catch (const std::exception &e) {
        logError("aparelho: falha ao ler o nome do computador: ", e);
    }
    return std::nullopt;
}

} // namespace qn
