// What the logon program hands the loader, the action and the user's
// rights, through a socket whose other end only the loader holds; and the
// rights the loader hands the menu program the same way. The stack file is
// open to every process of the host account, so the rights are trusted
// only from this record; the file's copy is the loader's to write.
//
// The record: the action (one byte, ACTION_MENU or ACTION_EXIT), then the
// rights field of the stack file (STACK_USER_RIGHTS_SIZE bytes, blank
// padded). One message of exactly that size; anything else is no logon.
#pragma once

#include <cstdint>

#include "formats/stack.h"

// The environment entry naming the program's end of the channel.
constexpr const char* LOGON_RESULT_ENV = "TAVO_LOGON_FD";
constexpr int LOGON_RESULT_SIZE = 1 + STACK_USER_RIGHTS_SIZE;

struct LogonResult {
    int action;
    char rights[STACK_USER_RIGHTS_SIZE];
};

void encode_logon_result(const LogonResult& result, uint8_t bytes[LOGON_RESULT_SIZE]);
// False for a message of another size or an action a logon cannot leave.
bool decode_logon_result(const uint8_t* bytes, int length, LogonResult* result);

// The loader's side. A pair of connected sockets, both closed on exec:
// ends[0] stays with the loader, ends[1] goes to the logon program. 0 or
// an errno.
int logon_channel_open(int ends[2]);
// Takes the one message the logon program left, without waiting; false
// when there is none or it is no logon result.
bool logon_channel_take(int end, LogonResult* result);

// The program's side: the descriptor named in its environment when it is
// a socket, else -1 (a run without a loader).
int logon_channel_from_environment();
// Sends the record in one message; 0 or an errno.
int logon_channel_send(int end, const LogonResult& result);
