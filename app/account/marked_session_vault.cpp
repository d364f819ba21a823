/*
 * Stands between the account code and the keyring vault: session reads and deletes go through only
 * while the mark is set, a write sets it first, and the device identifier is asked for regardless.
 */
#include "app/account/marked_session_vault.h"

namespace qn {

MarkedSessionVault::MarkedSessionVault(std::unique_ptr<SessionVault> keyring, Mark mark)
    : m_keyring(std::move(keyring))
    , m_mark(std::move(mark)) {}

QCoro::Task<std::optional<AccountSession>> MarkedSessionVault::readStoredSession() {
    if (!m_mark.isSet())
        co_return std::nullopt;
    // An exception here leaves the mark as it is; only an answer of none clears it.
    auto stored = co_await m_keyring->readStoredSession();
    // Gone from the keyring (or unreadable and dropped): the next start asks nothing.
    if (!stored)
        m_mark.set(false);
    co_return stored;
}

QCoro::Task<> MarkedSessionVault::writeStoredSession(AccountSession session) {
    m_mark.set(true);
    co_await m_keyring->writeStoredSession(std::move(session));
}

QCoro::Task<> MarkedSessionVault::deleteStoredSession() {
    if (!m_mark.isSet())
        co_return;
    // If the keyring throws, the mark stays set and a later delete asks again.
    co_await m_keyring->deleteStoredSession();
    m_mark.set(false);
}

QCoro::Task<QString> MarkedSessionVault::loadDeviceId() {
    co_return co_await m_keyring->loadDeviceId();
}

} // namespace qn
