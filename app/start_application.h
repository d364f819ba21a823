#pragma once

#include <QPromise>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/error.h"

namespace qn {

// The entry routine of App: brings everything the first frame needs into a known
// state, in a fixed order, then hands the application root to the view.
QCoro::Task<> startApplication();

// The journal's preparation: takes the data folder's lock, opens and upgrades the database,
// sets the clock's node and starts the clean-up. `lockAnswered`, when given, is finished
// once the host has answered for the lock, held or not, and the journal's first read is
// on its way.
QCoro::Task<> prepareJournalSteps(std::shared_ptr<QPromise<void>> lockAnswered = nullptr);

// Once the journal is ready and its window still there: starts sync and what
// follows its cycles.
void startSyncAfterPreparation();

// After the event loop has ended: releases every service, the journal database
// last among those that use it, so it closes cleanly.
void stopApplication();

} // namespace qn
