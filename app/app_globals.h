#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <optional>

#include "app/l10n/app_languages.h"

namespace qn {

// Started first at start-up; only the developer harness reads it.
QElapsedTimer &startupStopwatch();

// When this process started its start-up; photo files written since may belong to
// rows not yet committed.
QDateTime &processStartTime();

// The computer's name as read once at start-up, or none when reading failed. Waits for
// the read startReadingComputerName began, the first time after it.
std::optional<QString> &computerName();

// The interface locale the application root installed last (none before the first build).
std::optional<LocaleId> &currentAppLocale();

// Reads the computer's name; logs and gives none on failure.
std::optional<QString> readComputerName();
// Reads it on the background pool: the read is a round trip to the system bus (that may
// first start the host name service) and never stands before the first frame.
void startReadingComputerName(std::function<std::optional<QString>()> read = readComputerName);

} // namespace qn
