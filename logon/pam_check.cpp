// The PAM conversation of the logon: the typed name and password are the
// only answers; what modules tell is not shown (the screen has one line
// for its own message).
#include "logon/pam_check.h"

#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Borrowed pointers handed to converse through PAM's data pointer; they must stay valid until
// pam_end.
struct Typed {
    const char* name;
    const char* password;
};

// Frees a partly filled array. Entries without an answer are null, and the others may hold a copy
// of the password, so they are wiped before being freed.
void drop_replies(pam_response* replies, int count) {
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp == nullptr) continue;
        explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
        std::free(replies[i].resp);
    }
    std::free(replies);
}

// PAM frees the replies it is given; Linux-PAM wipes them first.
int converse(int count, const pam_message** messages, pam_response** out, void* data) {
    const Typed* typed = static_cast<const Typed*>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    // Zeroed memory gives unanswered messages a null reply and lets drop_replies run at any point
    // of the loop.
    pam_response* replies = static_cast<pam_response*>(std::calloc(count, sizeof *replies));
    if (replies == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const char* answer = nullptr;
        switch (messages[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF:
                answer = typed->password;
                break;
            case PAM_PROMPT_ECHO_ON:
                answer = typed->name;
                break;
            case PAM_ERROR_MSG:
            case PAM_TEXT_INFO:
                // Goes on to the next message, leaving this reply null.
                continue;
            default:
                drop_replies(replies, count);
                return PAM_CONV_ERR;
        }
        // PAM releases each reply with free, so it needs its own heap copy, not the caller's
        // buffer.
        replies[i].resp = strdup(answer);
        if (replies[i].resp == nullptr) {
            drop_replies(replies, count);
            return PAM_BUF_ERR;
        }
    }
    *out = replies;
    // Only on success does the array pass to PAM; the error paths free it here and leave *out
    // alone.
    return PAM_SUCCESS;
}

}  // namespace

// Runs authentication, then the account check, and folds the result into one outcome. `account` is
// written only for PAM_LOGON_OK.
int pam_logon_check(const char* name, const char* password, char* account, size_t account_size) {
    Typed typed{name, password};
    pam_conv conversation{converse, &typed};
    pam_handle_t* handle = nullptr;
    if (pam_start(PAM_LOGON_SERVICE, name, &conversation, &handle) != PAM_SUCCESS)
        return PAM_LOGON_UNAVAILABLE;
    char terminal[64];
    if (ttyname_r(STDIN_FILENO, terminal, sizeof terminal) == 0)
        pam_set_item(handle, PAM_TTY, terminal);
    // The flag refuses accounts with an empty password.
    int status = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    // Reached only after the password was accepted, so a wrong password does not reveal an expired
    // one through this check.
    if (status == PAM_SUCCESS)
        status = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    int outcome = status == PAM_SUCCESS            ? PAM_LOGON_OK
                  : status == PAM_NEW_AUTHTOK_REQD ? PAM_LOGON_MUST_CHANGE
                                                   : PAM_LOGON_REFUSED;
    if (outcome == PAM_LOGON_OK) {
        const void* user = nullptr;
        // Modules may change the user name during the logon, so the final one is read back. It
        // belongs to the handle and must be copied before pam_end.
        if (pam_get_item(handle, PAM_USER, &user) != PAM_SUCCESS || user == nullptr) user = name;
        std::snprintf(account, account_size, "%s", static_cast<const char*>(user));
    }
    pam_end(handle, status);
    return outcome;
}
