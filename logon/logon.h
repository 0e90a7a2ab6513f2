// TAVOMENL, the logon program the loader runs in logon mode: a framed
// screen asks for a user name and a hidden password, checks them against
// the user file, and leaves the user's rights and the next action in the
// stack file through the handle the loader passed on its command tail, and
// on the channel the loader named in the environment, which it trusts.
//
// Return logs the user on (ACTION_MENU). F10 ends the shell (ACTION_EXIT),
// which only a user whose rights hold END_SHELL_RIGHT may do. Every wrong
// name or password makes the next attempt wait longer, and the count is
// kept beside the user file, so a new run of the program waits too.
// A user file that others may read or write lets nobody in, nor does a
// password whose hash is not yescrypt. Nothing else of the stack file is
// touched: level, outcome and the menu records stay as the loader left
// them.
#pragma once

#include <cstdint>

#include "formats/config.h"
#include "formats/logon_result.h"
#include "formats/stack.h"
#include "kit/form.h"
#include "logon/rights_table.h"
#include "logon/users.h"
#include "platform/dos/dos.h"

constexpr int LOGON_PASSWORD_MAX = USER_PASSWORD_MAX;  // the password field's width
// Seconds to wait after the n-th wrong attempt: 1, 2, 4, ... up to this.
constexpr int LOGON_DELAY_MAX_SECONDS = 30;

// Screen places.
constexpr int LOGON_BOX_TOP = 7;
constexpr int LOGON_BOX_LEFT = 14;
constexpr int LOGON_BOX_BOTTOM = 16;
constexpr int LOGON_BOX_RIGHT = 65;
constexpr int LOGON_NAME_ROW = 10;
constexpr int LOGON_PASSWORD_ROW = 12;
constexpr int LOGON_LABEL_COL = 18;
constexpr int LOGON_FIELD_COL = 30;
constexpr int LOGON_MESSAGE_ROW = 14;
constexpr int LOGON_HELP_ROW = 24;

enum LogonExit : int {
    LOGON_DONE = 0,         // an action was left in the stack file
    LOGON_NO_TAIL = 1,      // started without a usable handle letter
    LOGON_STACK_ERROR = 2,  // the stack file could not be read or written
    LOGON_NO_CONSOLE = 3,   // the screen could not be opened
};

struct LogonColours {
    int screen;
    int frame;
    int text;
    int field;
    int message;
    int help;
};

struct LogonState {
    int stack_handle;
    int channel;  // the loader's channel for the result, -1 without one
    ConfigRecord config;
    uint8_t state_bytes[STACK_RECORD_SIZE];  // record 0 as the loader left it
    LogonColours colours;
    char user_file[DOS_MAX_PATH + 1];
    char file_text[USER_FILE_MAX];
    UserTable users;
    // logon=pam: names and passwords go to the host's PAM, and the rights
    // come from the table of rights (user_file then names that table).
    bool pam;
    RightsTable rights;
    HostGroups groups;
    UserRecord pam_user;  // the account of a good PAM logon
    Form form;
    HashScratch scratch;
    char name[USER_NAME_MAX + 1];
    char password[LOGON_PASSWORD_MAX + 1];
    char failure_file[DOS_MAX_PATH + 1];
    int failures;          // wrong attempts in this run
    int action;            // what was left in the stack file, 0 before that
    KeyReader key_reader;  // the form's poller; read_key unless replaced
    // The time the counts beside the user file are kept in: the host's
    // clock in seconds, which no user of the machine can set.
    int64_t (*clock_seconds)();
};

// The host's clock in seconds.
int64_t logon_host_seconds();

// A fresh state: nothing read yet, the kit's key poller.
void logon_init(LogonState* state);

// Delay in seconds before the next attempt after `failures` wrong ones.
int logon_delay_seconds(int failures);

// The whole program over a state from logon_init: `handle_arg` and `config_arg` are
// arguments 1 and 2 of the tail (null when missing), `drive` the drive of
// the user file (0 = A). Returns the exit status.
int logon_run(LogonState* state, const char* handle_arg, const char* config_arg, int drive);
