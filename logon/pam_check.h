// A name and password checked through the host's PAM, service "tavomenu":
// authentication, then the account (expired or locked accounts are
// refused). The password is handed to PAM only as the answer to its
// prompts and never kept beyond the check.
#pragma once

#include <cstddef>

constexpr const char* PAM_LOGON_SERVICE = "tavomenu";

enum PamLogon : int {
    PAM_LOGON_OK = 0,
    PAM_LOGON_REFUSED = 1,      // wrong name or password, or the account refused
    PAM_LOGON_MUST_CHANGE = 2,  // right, but the password must be changed first
    PAM_LOGON_UNAVAILABLE = 3,  // PAM could not be asked
};

// On PAM_LOGON_OK `account` holds the name PAM logged on (modules may
// change the typed one), cut to `account_size`.
int pam_logon_check(const char* name, const char* password, char* account, size_t account_size);
