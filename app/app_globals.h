#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <optional>

#include "app/l10n/app_languages.h"

namespace qn {

// Started first at start-up; only the developer harness reads it.
QElapsedTimer &startupStopwatch();

// When this process started its start-up; photo files written since may belong to
// rows not yet committed.
QDateTime &processStartTime();

// The computer's name as read once at start-up, or none when reading failed.
std::optional<QString> &computerName();

// The interface locale the application root installed last (none before the first build).
std::optional<LocaleId> &currentAppLocale();

// Reads the computer's name; logs and gives none on failure.
std::optional<QString> readComputerName();

} // namespace qn
