// The audit trail: logons, wrong passwords, logoffs (and a session's end
// that no logoff closed), the commands run from the menus and what was
// refused, each sent as one message to the host's system log, so that the
// journal or a site's log server keeps them. The logon's events (logon,
// wrong password, logoff, session end) go to the private authorization
// facility (authpriv), commands and refusals to auth. The machine settings
// switch it off with audit=off; audit.socket names another socket of the
// system log than /dev/log.
//
// Nothing secret goes into a message: no password, typed or wrong, no
// password prompt's text, and no name typed at the logon that the machine
// does not know (it may be a password typed into the wrong field).
// Values are quoted, with quotes, backslashes, control characters and
// bytes above 126 escaped (\" \\ \xHH), so a message is one line that a
// name or command cannot forge fields into. Every message also names the
// host account, its uid and the session, which no user of the machine can
// change. Sending never blocks for long: a system log that does not take
// the message loses it and the user goes on.
#pragma once

enum AuditStatus : int {
    AUDIT_SENT = 0,
    AUDIT_OFF = 1,       // the settings say audit=off
    AUDIT_NOT_SENT = 2,  // no system log took it
    AUDIT_NO_USER = 3,   // nothing to tell: nobody is logged on
};

// A good logon; `user` is remembered as the session's user for the events
// that follow, until the logoff.
int audit_logon(const char* user, const char* rights);
// A wrong name or password: `known_user` is the name when it is one of the
// machine's users, else nullptr.
int audit_logon_failed(const char* known_user);
// The session's user logged off: by choice, or after the idle time.
int audit_logoff(bool idle, const char* rights);
// The session ends (the menus ended, a hang-up, a signal) while a user is
// logged on: the end of the logon that no logoff closed.
int audit_session_end(const char* rights);
// A command handed to the loader from a menu item: the action (run, shell,
// exit, logoff and their forms with a command), the item's text and the
// command line as it will run.
int audit_command(const char* rights, const char* action, const char* item, const char* command);
// Something the user asked for and did not get: the reason (a word such as
// locked-prompt, no-right, item-password) and what it was about.
int audit_refused(const char* rights, const char* reason, const char* what);
// The same at the logon, for a user whose password was good but who is not
// let in or may not do what the key asked.
int audit_logon_refused(const char* user, const char* rights, const char* reason);

// The quoted, escaped form of a value, as the messages carry it; false when
// it does not fit `size` (the text is then cut at a whole character).
bool audit_quote(const char* value, char* out, int size);

// ---------------------------------------------------------------- testing

// These belong to the test doubles (library tavo_platform_fakes, through
// seam.h): only tests link them.
// While on, messages go into a log of the last 16 instead of the system log.
void audit_capture(bool on);
int audit_captured_count();  // messages taken since capture began
// The message as it would have been sent ("<priority>time tag[pid]: text"),
// the oldest kept first; nullptr past the end.
const char* audit_captured(int index);
