#include "app/app_globals.h"

#include <QSysInfo>

#include "core/log.h"

namespace qn {

QN_ERROR_TYPE(ComputerNameError, Error);

QElapsedTimer &startupStopwatch() {
    static QElapsedTimer timer;
    return timer;
}

std::optional<QString> &computerName() {
    static std::optional<QString> name;
    return name;
}

std::optional<LocaleId> &currentAppLocale() {
    static std::optional<LocaleId> locale;
    return locale;
}

std::optional<QString> readComputerName() {
    try {
        const QString name = QSysInfo::machineHostName().trimmed();
        if (name.isEmpty())
            throw ComputerNameError("the system gives no host name");
        return name;
    } catch (const std::exception &e) {
        logError("aparelho: falha ao ler o nome do computador: ", e);
    }
    return std::nullopt;
}

} // namespace qn
