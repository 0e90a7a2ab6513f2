// The audit trail's messages and their way to the system log: one datagram
// each, in the system log's own format ("<priority>Mmm dd hh:mm:ss
// tag[pid]: text"), on its unix socket.
#include "platform/dos/audit.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/machine_state.h"
#include "platform/dos/seam.h"

namespace {

constexpr const char* AUDIT_TAG = "tavomenu";
constexpr const char* USER_FILE = "AUDITUSR";  // the session's user, in its folder
constexpr int SEND_WAIT_MS = 200;              // a busy system log gets this long
// The room counts both quotes and the terminating zero, so 509 bytes of escaped text fit: 127
// characters when each needs the four-byte \xHH form.
constexpr int VALUE_SIZE = 512;

// The session's user: the one its logon named, if any.
void session_user(char* out, int size) {
    // Inside a session the name comes from the session's file, since each program of the session
    // has a Machine of its own; outside one, the copy that remember_user left in this process is
    // all there is.
    Machine& m = g_machine;
    char path[MACHINE_PATH];
    if (!machine_session_file(USER_FILE, path, sizeof path)) {
        std::snprintf(out, size, "%s", m.audit_user);
        return;
    }
    // A file that is missing or cannot be opened thus reads as nobody logged on, which
    // audit_session_end tests for.
    out[0] = '\0';
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    // One byte is held back because read adds no terminator; a failed read (-1) ends as an empty
    // name.
    ssize_t n = read(fd, out, size - 1);
    close(fd);
    out[n > 0 ? n : 0] = '\0';
}

// A null or empty user means forget. Failures to write the file are not reported, so they never
// stop the event itself from being sent.
void remember_user(const char* user) {
    Machine& m = g_machine;
    std::snprintf(m.audit_user, sizeof m.audit_user, "%s", user ? user : "");
    char path[MACHINE_PATH];
    if (!machine_session_file(USER_FILE, path, sizeof path)) return;
    if (!user || !*user) {
        unlink(path);
        return;
    }
    // A new file each time: the old one may be anybody's link.
    char temporary[MACHINE_PATH + 8];
    std::snprintf(temporary, sizeof temporary, "%s.new", path);
    // O_EXCL below fails on an existing name, so a leftover from an interrupted run has to go
    // first.
    unlink(temporary);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    size_t length = std::strlen(user);
    bool whole = write(fd, user, length) == static_cast<ssize_t>(length);
    // The close comes first so that the descriptor is released whatever else failed. Only a
    // completely written file is renamed, so a reader finds a whole name and never half of one.
    if (close(fd) != 0 || !whole || rename(temporary, path) != 0) unlink(temporary);
}

// Appends ` key=value` (the value quoted) or ` key=-` for none.
void add_field(char* text, int size, const char* key, const char* value) {
    // The text must already be a terminated string. Its length is at most size - 1, so the room
    // left is at least 1 and a full buffer just cuts the field.
    int used = static_cast<int>(std::strlen(text));
    // The bare dash stays distinct from real values: a user called - gives user="-", and an empty
    // value gives "".
    if (value == nullptr) {
        std::snprintf(text + used, size - used, " %s=-", key);
        return;
    }
    char quoted[VALUE_SIZE];
    audit_quote(value, quoted, sizeof quoted);
    std::snprintf(text + used, size - used, " %s=%s", key, quoted);
}

// Who runs the session on the host, and which session it is.
void add_host_fields(char* text, int size) {
    uid_t uid = getuid();
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    // The strings of the entry lie in buffer, which must outlive the use of pw_name. With no entry
    // for the uid, account becomes - and the number below still identifies who ran it.
    getpwuid_r(uid, &entry, buffer, sizeof buffer, &found);
    add_field(text, size, "account", found ? found->pw_name : nullptr);
    int used = static_cast<int>(std::strlen(text));
    std::snprintf(text + used, size - used, " uid=%u", static_cast<unsigned>(uid));
    const Machine& m = g_machine;
    // The last part of the session folder's path names the session: a folder ending in /abc gives
    // session="abc".
    const char* slash = std::strrchr(m.session_dir, '/');
    add_field(text, size, "session", m.in_session && slash ? slash + 1 : nullptr);
}

bool send_on(int type, const char* socket_path, const char* message, size_t length) {
    // Non-blocking, so that the only waits are the bounded polls below: one for the connection and
    // up to two for sending, 3 x 200 = 600 ms at worst.
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path);
    bool sent = false;
    int connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (connected != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        connected = poll(&p, 1, SEND_WAIT_MS) == 1 ? 0 : -1;
    }
    if (connected == 0) {
        // A stream socket takes the terminating zero as the message's end.
        size_t count = type == SOCK_STREAM ? length + 1 : length;
        for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
            // MSG_NOSIGNAL turns a peer that has gone into an error instead of a SIGPIPE that
            // would end the program. A partial send is not continued; it counts as not sent.
            ssize_t n = send(fd, message, count, MSG_NOSIGNAL);
            if (n == static_cast<ssize_t>(count)) {
                sent = true;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, SEND_WAIT_MS) != 1) break;
            } else {
                break;
            }
        }
    }
    // emit decides on a second try by errno, which close could overwrite.
    int saved = errno;
    close(fd);
    errno = saved;
    return sent;
}

int emit(int facility, int priority, const char* text) {
    Machine& m = g_machine;
    // Checked before the seam, so with auditing off a test's capture receives nothing either.
    if (m.audit_off) return AUDIT_OFF;
    char message[AUDIT_MESSAGE_SIZE];
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // Fixed English names, because strftime would follow the locale and the log's format does not.
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Facility and priority share one number: LOG_AUTHPRIV (80) with LOG_NOTICE (5) gives <85>,
    // LOG_AUTH (32) with LOG_INFO (6) gives <38>. The day is padded with a blank, not a zero.
    std::snprintf(message, sizeof message, "<%d>%s %2d %02d:%02d:%02d %s[%d]: %s",
                  facility | priority, MONTHS[local.tm_mon % 12], local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, AUDIT_TAG, static_cast<int>(getpid()), text);
    if (g_seams.audit_message) {
        g_seams.audit_message(message);
        return AUDIT_SENT;
    }
    if (m.audit_socket[0] == '\0') return AUDIT_NOT_SENT;
    size_t length = std::strlen(message);
    if (send_on(SOCK_DGRAM, m.audit_socket, message, length)) return AUDIT_SENT;
    // EPROTOTYPE says the socket is there but is not a datagram one; other errors would meet a
    // stream socket too, so they are not retried.
    if (errno == EPROTOTYPE && send_on(SOCK_STREAM, m.audit_socket, message, length))
        return AUDIT_SENT;
    return AUDIT_NOT_SENT;
}

// Starts the text afresh, so it comes before any add_field, and finish comes last. The event is
// written unquoted and must be a plain word. An empty user shows as -, while null rights leave the
// field out.
void begin(char* text, int size, const char* event, const char* user, const char* rights) {
    std::snprintf(text, size, "%s", event);
    add_field(text, size, "user", user && *user ? user : nullptr);
    if (rights) add_field(text, size, "rights", rights);
}

int finish(char* text, int size, int facility, int priority) {
    add_host_fields(text, size);
    return emit(facility, priority, text);
}

int refused(int facility, const char* user, const char* rights, const char* reason,
            const char* what) {
    char text[AUDIT_MESSAGE_SIZE];
    begin(text, sizeof text, "refused", user, rights);
    add_field(text, sizeof text, "reason", reason);
    if (what) add_field(text, sizeof text, "what", what);
    return finish(text, sizeof text, facility, LOG_NOTICE);
}

}  // namespace

bool audit_quote(const char* value, char* out, int size) {
    static const char HEX[] = "0123456789ABCDEF";
    int n = 0;
    // Two quotes and the zero are the least a quoted value takes.
    if (size < 3) {
        if (size > 0) out[0] = '\0';
        return false;
    }
    out[n++] = '"';
    bool whole = true;
    // Unsigned, since a negative char would give a negative index into HEX.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; ++p) {
        char piece[5];
        int length = 0;
        if (*p == '"' || *p == '\\') {
            piece[length++] = '\\';
            piece[length++] = static_cast<char>(*p);
        } else if (*p < 32 || *p > 126) {
            piece[length++] = '\\';
            piece[length++] = 'x';
            // A line feed (10) has high half 0 and low half 10, giving \x0A.
            piece[length++] = HEX[*p >> 4];
            piece[length++] = HEX[*p & 15];
        } else {
            piece[length++] = static_cast<char>(*p);
        }
        // The 2 keeps room for the closing quote and the zero. With size 6 and the value ab", a
        // and b fit, but the escaped quote needs 3 + 2 + 2 = 7, so the result is "ab" and false.
        if (n + length + 2 > size) {
            whole = false;
            break;
        }
        std::memcpy(out + n, piece, length);
        n += length;
    }
    out[n++] = '"';
    out[n] = '\0';
    return whole;
}

int audit_logon(const char* user, const char* rights) {
    // Done before sending, so later events know the user even when this message is lost or
    // auditing is off.
    remember_user(user);
    char text[AUDIT_MESSAGE_SIZE];
    begin(text, sizeof text, "logon", user, rights);
    return finish(text, sizeof text, LOG_AUTHPRIV, LOG_NOTICE);
}

int audit_logon_failed(const char* known_user) {
    char text[AUDIT_MESSAGE_SIZE];
    begin(text, sizeof text, "logon-failed", known_user, nullptr);
    return finish(text, sizeof text, LOG_AUTHPRIV, LOG_WARNING);
}

int audit_logoff(bool idle, const char* rights) {
    char user[AUDIT_USER_SIZE];
    // The name is read before remember_user clears it; the other way round the message would say
    // user=-.
    session_user(user, sizeof user);
    char text[AUDIT_MESSAGE_SIZE];
    begin(text, sizeof text, idle ? "idle-logoff" : "logoff", user, rights);
    remember_user(nullptr);
    return finish(text, sizeof text, LOG_AUTHPRIV, LOG_NOTICE);
}

int audit_session_end(const char* rights) {
    char user[AUDIT_USER_SIZE];
    session_user(user, sizeof user);
    // After a logoff the name is gone, so the end of the session does not report the same logon
    // twice.
    if (user[0] == '\0') return AUDIT_NO_USER;
    char text[AUDIT_MESSAGE_SIZE];
    begin(text, sizeof text, "session-end", user, rights);
    remember_user(nullptr);
    return finish(text, sizeof text, LOG_AUTHPRIV, LOG_NOTICE);
}

int audit_command(const char* rights, const char* action, const char* item, const char* command) {
    char user[AUDIT_USER_SIZE];
    session_user(user, sizeof user);
    char text[AUDIT_MESSAGE_SIZE];
    begin(text, sizeof text, "command", user, rights);
    add_field(text, sizeof text, "action", action);
    add_field(text, sizeof text, "item", item);
    add_field(text, sizeof text, "command", command);
    return finish(text, sizeof text, LOG_AUTH, LOG_INFO);
}

int audit_refused(const char* rights, const char* reason, const char* what) {
    char user[AUDIT_USER_SIZE];
    session_user(user, sizeof user);
    return refused(LOG_AUTH, user, rights, reason, what);
}

// The user comes from the caller because a refused logon is never remembered as the session's user
// here.
int audit_logon_refused(const char* user, const char* rights, const char* reason) {
    return refused(LOG_AUTHPRIV, user, rights, reason, nullptr);
}
