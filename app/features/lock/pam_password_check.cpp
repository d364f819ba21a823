/*
 * Checks a password through PAM and tells whether PAM can start for a user. PAM asks its questions
 * through converse(), which reads the password and records what happened in a Conversation that
 * the caller keeps on its stack. checkPasswordWithPam() starts a handle, authenticates, turns the
 * code into a status, ends the handle and wipes the password; canStartPamConversation() only
 * starts and ends one. The calls block, so they belong on a worker thread.
 */
#include "app/features/lock/pam_password_check.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <security/pam_appl.h>
#include <strings.h>
#include <unistd.h>

namespace qn {
namespace {

// Handed to PAM as a plain pointer and in turn pointing at the request's password, so both must
// outlive the handle.
struct Conversation {
    const QByteArray *password = nullptr;
    bool answered = false;
    // A prompt came that had no answer here.
    bool unanswered = false;
};

// Entries not yet filled are null, as the array comes zeroed. A filled one may hold the password,
// hence the overwrite before the free.
void freeReplies(pam_response *replies, int count) {
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp) {
            explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

// Gives the password to the first hidden prompt; a second hidden prompt (a new
// password, a second factor) has no answer here, and neither has a visible one.
int converse(int count, const pam_message **messages, pam_response **out, void *data) {
    auto *conversation = static_cast<Conversation *>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    // On success PAM takes over the array and its strings and releases them with free(), so they
    // must come from the C allocator.
    auto *replies = static_cast<pam_response *>(std::calloc(count, sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            // The flag spans all calls for one handle. With two hidden prompts in one call, the
            // first gets its copy, then the second frees it and fails the whole call.
            if (!conversation->password || conversation->answered) {
                conversation->unanswered = true;
                freeReplies(replies, count);
                return PAM_CONV_ERR;
            }
            conversation->answered = true;
            // An empty password still gives a non-null empty string, which counts as an answer.
            // The copy stops at a zero byte.
            replies[i].resp = strndup(conversation->password->constData(),
                                      static_cast<size_t>(conversation->password->size()));
            if (!replies[i].resp) {
                freeReplies(replies, count);
                return PAM_BUF_ERR;
            }
            break;
        case PAM_PROMPT_ECHO_ON:
            conversation->unanswered = true;
            freeReplies(replies, count);
            return PAM_CONV_ERR;
        default:
            // Information and error texts need no answer.
            break;
        }
    }
    *out = replies;
    return PAM_SUCCESS;
}

int startPam(const QString &service, const QString &user, const QString &configDir,
             const pam_conv *conversation, pam_handle_t **handle) {
    const QByteArray serviceName = service.toUtf8();
    const QByteArray userName = user.toUtf8();
    if (configDir.isEmpty())
        return pam_start(serviceName.constData(), userName.constData(), conversation, handle);
    const QByteArray dir = configDir.toUtf8();
    return pam_start_confdir(serviceName.constData(), userName.constData(), conversation,
                             dir.constData(), handle);
}

// An unknown user is a refusal like a wrong password, so the prompt asks again. Codes not listed,
// such as PAM_BUF_ERR, become error.
PamCheckStatus statusOfCode(int code) {
    switch (code) {
    case PAM_SUCCESS:
        return PamCheckStatus::accepted;
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT:
    case PAM_PERM_DENIED:
        return PamCheckStatus::rejected;
    case PAM_CONV_ERR:
    case PAM_ABORT:
        return PamCheckStatus::cancelled;
    case PAM_MODULE_UNKNOWN:
    case PAM_OPEN_ERR:
    case PAM_SYMBOL_ERR:
    case PAM_SERVICE_ERR:
        return PamCheckStatus::unavailable;
    default:
        return PamCheckStatus::error;
    }
}

} // namespace

void wipeBytes(QByteArray &bytes) {
    // data() detaches a shared array, so the caller must hold the only reference for the original
    // bytes to be overwritten.
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

PamCheckResult checkPasswordWithPam(PamRequest request) {
    Conversation conversation;
    if (request.password)
        conversation.password = &*request.password;
    const pam_conv conv{converse, &conversation};
    pam_handle_t *handle = nullptr;
    PamCheckResult result;
    const int started = startPam(request.service, request.user, request.configDir, &conv, &handle);
    if (started != PAM_SUCCESS || !handle) {
        // The status keeps its default, unavailable.
        result.code = started;
        result.message = QString::fromUtf8(pam_strerror(handle, started));
        if (handle)
            pam_end(handle, started);
        if (request.password)
            wipeBytes(*request.password);
        return result;
    }
    // The second flag makes PAM refuse an account that has no password set.
    const int code = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    result.code = code;
    // The text is copied now because the handle is invalid after pam_end().
    result.message = QString::fromUtf8(pam_strerror(handle, code));
    // A stack that asked what this prompt cannot answer was not answered at all.
    result.status = conversation.unanswered ? PamCheckStatus::cancelled : statusOfCode(code);
    // pam_end wipes the token PAM kept.
    pam_end(handle, code);
    if (request.password)
        wipeBytes(*request.password);
    return result;
}

bool canStartPamConversation(const QString &service, const QString &user,
                             const QString &configDir) {
    if (user.isEmpty())
        return false;
    Conversation conversation;
    const pam_conv conv{converse, &conversation};
    pam_handle_t *handle = nullptr;
    const int started = startPam(service, user, configDir, &conv, &handle);
    if (handle)
        pam_end(handle, started);
    return started == PAM_SUCCESS;
}

QString currentUserName() {
    // sysconf() gives -1 when there is no fixed limit; 16384 bytes are used then.
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, '\0');
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), static_cast<size_t>(buffer.size()), &found) !=
            0 ||
        !found)
        return {};
    // The name points into the local buffer, so it is copied out before the return.
    return QString::fromUtf8(found->pw_name);
}

} // namespace qn
