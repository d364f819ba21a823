#pragma once

#include <QString>
#include <memory>

#include "engine/method_channel.h"

namespace qn::host {

// Whether this process holds the data folder's lock, as the start found it; App asks
// before it opens the journal, and shows why it does not where it may not.
struct DataFolderLock {
    enum class State { held, inUse, readOnly, notAllowed, other };
    State state = State::held;
    // The system's words for what went wrong, and the lock file.
    QString detail;
    QString lockFile;
};

// The lock state of a failure to lock, by the system's error number.
DataFolderLock::State lockStateOfError(int error);

// The reply of "dataFolderLock": {"state": "held"} or the state, "detail" and "lockFile".
EncodableValue dataFolderLockReply(const DataFolderLock &lock);

// The host's end of quillnest/instance.
class InstanceChannel {
public:
    InstanceChannel(BinaryMessenger &hostMessenger, DataFolderLock lock);

private:
    QCoro::Task<EncodableValue> handle(MethodCall call);
    std::unique_ptr<MethodChannel> m_channel;
    DataFolderLock m_lock;
};

} // namespace qn::host
