#pragma once

namespace qn {

// While the lock is on, a crash must not leave the journal's texts and the account's
// tokens in the system's store of core dumps: the process is marked not dumpable
// (which also keeps other processes of the user from reading its memory). Off again,
// the process goes back to what it was before.
void setCoreDumpsBlocked(bool blocked);
// Whether the process may write a core dump now.
bool processIsDumpable();

} // namespace qn
