#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qn {

// One check of a password through PAM, made off the UI thread.
struct PamRequest {
    QString service = QStringLiteral("quillnest");
    QString user;
    // None: the conversation has no answer to give, as when the prompt was cancelled.
    std::optional<QByteArray> password;
    // A folder of PAM service files to read instead of the system's (tests); empty
    // for the system's own, where a missing service file leaves it to "other".
    QString configDir;
};

enum class PamCheckStatus {
    accepted,
    // The password (or the user) was refused.
    rejected,
    // The conversation could not give an answer.
    cancelled,
    // PAM cannot run the check at all: it could not start, a module of the stack
    // is missing, the service is broken.
    unavailable,
    // The check ran into a fault that may pass (memory, a system error).
    error
};

struct PamCheckResult {
    PamCheckStatus status = PamCheckStatus::unavailable;
    // PAM's own code and its text, for the log.
    int code = 0;
    QString message;
};

// Runs pam_authenticate for the user with the request's password; the password
// given to PAM is wiped once the check is over, and the request's own copy too.
PamCheckResult checkPasswordWithPam(PamRequest request);

// Whether PAM can start a conversation for the user.
bool canStartPamConversation(const QString &service, const QString &user,
                             const QString &configDir = {});

// The name of the user running this process; empty when it cannot be read.
QString currentUserName();

// Overwrites every byte, in a way the compiler keeps.
void wipeBytes(QByteArray &bytes);

} // namespace qn
