/*
 * Tells the application how the attempt to lock the data folder went. Error numbers become a
 * state, and the state becomes a name in the reply. The channel takes the lock object at
 * construction and answers from it on each call, without trying to lock again.
 */
#include "host/linux/instance_channel.h"

#include <cerrno>

namespace qn::host {

DataFolderLock::State lockStateOfError(int error) {
    switch (error) {
    case EROFS:
        return DataFolderLock::State::readOnly;
    case EACCES:
    case EPERM:
        return DataFolderLock::State::notAllowed;
    // The error a non-blocking lock attempt gives while another holder has the lock.
    case EWOULDBLOCK:
        return DataFolderLock::State::inUse;
    default:
        return DataFolderLock::State::other;
    }
}

EncodableValue dataFolderLockReply(const DataFolderLock &lock) {
    // With no default label, a compiler can warn when a state is added but not named here.
    const auto name = [](DataFolderLock::State state) {
        switch (state) {
        case DataFolderLock::State::held:
            return "held";
        case DataFolderLock::State::inUse:
            return "inUse";
        case DataFolderLock::State::readOnly:
            return "readOnly";
        case DataFolderLock::State::notAllowed:
            return "notAllowed";
        case DataFolderLock::State::other:
            break;
        }
        return "other";
    };
    EncodableMap reply{{EncodableValue("state"), EncodableValue(name(lock.state))}};
    // A held lock is answered with "state" alone; any other state adds the detail and the lock
    // file's path.
    if (lock.state != DataFolderLock::State::held) {
        reply.emplace_back(EncodableValue("detail"), EncodableValue(lock.detail.toStdString()));
        reply.emplace_back(EncodableValue("lockFile"), EncodableValue(lock.lockFile.toStdString()));
    }
    return EncodableValue(std::move(reply));
}

InstanceChannel::InstanceChannel(BinaryMessenger &hostMessenger, DataFolderLock lock)
    : m_channel(
          std::make_unique<MethodChannel>(hostMessenger, QStringLiteral("quillnest/instance")))
    , m_lock(std::move(lock)) {
    m_channel->setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

QCoro::Task<EncodableValue> InstanceChannel::handle(MethodCall call) {
    if (call.method != "dataFolderLock")
        throw MissingPluginException(call.method);
    co_return dataFolderLockReply(m_lock);
}

} // namespace qn::host
