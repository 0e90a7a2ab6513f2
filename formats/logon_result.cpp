// The logon's result and the channel it travels on.
#include "formats/logon_result.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"

void encode_logon_result(const LogonResult& result, uint8_t bytes[LOGON_RESULT_SIZE]) {
    bytes[0] = static_cast<uint8_t>(result.action);
    std::memcpy(bytes + 1, result.rights, STACK_USER_RIGHTS_SIZE);
}

bool decode_logon_result(const uint8_t* bytes, int length, LogonResult* result) {
    if (length != LOGON_RESULT_SIZE) return false;
    if (bytes[0] != ACTION_MENU && bytes[0] != ACTION_EXIT) return false;
    result->action = bytes[0];
    std::memcpy(result->rights, bytes + 1, STACK_USER_RIGHTS_SIZE);
    return true;
}

int logon_channel_open(int ends[2]) {
    // Sequenced packets: one send is one message, and, unlike a pipe, a
    // socket cannot be opened again through /proc by another process.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return errno;
    return 0;
}

bool logon_channel_take(int end, LogonResult* result) {
    // One byte more than a record, so that a longer message is seen as such.
    uint8_t bytes[LOGON_RESULT_SIZE + 1];
    ssize_t got = recv(end, bytes, sizeof bytes, MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0) return false;
    // A second message is no logon's: the program sends one. (0 is the end
    // of the stream, -1 nothing more yet.)
    uint8_t more = 0;
    if (recv(end, &more, 1, MSG_DONTWAIT | MSG_PEEK) > 0) return false;
    return decode_logon_result(bytes, static_cast<int>(got), result);
}

int logon_channel_from_environment() {
    const char* found = nullptr;
    size_t n = std::strlen(LOGON_RESULT_ENV);
    for (const char* const* e = dos_environment(); e && *e; ++e)
        if (std::strncmp(*e, LOGON_RESULT_ENV, n) == 0 && (*e)[n] == '=') found = *e + n + 1;
    if (found == nullptr || *found < '0' || *found > '9') return -1;
    char* end = nullptr;
    long fd = std::strtol(found, &end, 10);
    if (*end != '\0' || fd < 3 || fd > 1 << 20) return -1;
    struct stat info {};
    if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) return -1;
    return static_cast<int>(fd);
}

int logon_channel_send(int end, const LogonResult& result) {
    uint8_t bytes[LOGON_RESULT_SIZE];
    encode_logon_result(result, bytes);
    ssize_t sent = send(end, bytes, sizeof bytes, MSG_NOSIGNAL);
    if (sent < 0) return errno;
    return sent == LOGON_RESULT_SIZE ? 0 : EIO;
}
