#pragma once

#include <qcoro/qcorotask.h>

#include "core/error.h"

namespace qn {

// The entry routine of App: brings everything the first frame needs into a known
// state, in a fixed order, then hands the application root to the view.
QCoro::Task<> startApplication();

// The journal's preparation after the first frame: opens and upgrades the database
// through the day-index query, sets the clock's node and starts the clean-up.
QCoro::Task<> prepareJournalSteps();

// Once the journal is ready and its window still there: starts sync and what
// follows its cycles.
void startSyncAfterPreparation();

// After the event loop has ended: releases every service, the journal database
// last among those that use it, so it closes cleanly.
void stopApplication();

} // namespace qn
