// Machine start and the state behind it: the machine folder and its
// settings file, the session state file that makes the PC's global state
// (current drive and directories, clock offset, break flag) shared by every
// program of one console session, the command tail with its argument split,
// the environment, break checking, memory and the critical-error trap.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/dos/bytes.h"
#include "platform/dos/internal.h"
#include "platform/dos/machine_state.h"
#include "platform/dos/seam.h"

extern char** environ;

Machine g_machine;
MachineSeams g_seams;

void clear_static_state(void* state, unsigned long size, bool* used) {
    if (*used) memset(state, 0, size);
    *used = true;
}

bool format_into(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, size, format, args);
    va_end(args);
    return n >= 0 && static_cast<size_t>(n) < size;
}

namespace {

constexpr char SESSION_MAGIC[8] = {'T', 'A', 'V', 'O', 'S', 'E', 'S', '1'};
constexpr int DEFAULT_DRIVES = 5;
constexpr int SESSION_STACK_DRIVE = 18 + MACHINE_DRIVES * (DOS_MAX_DIR + 1);
// File times move in steps of the kernel's coarse clock: a write in the
// same step as our read would leave the time as we saw it. A copy read
// this soon after the file's time is read again at the next use.
constexpr int64_t FILE_TIME_STEP_MS = 100;

int64_t real_ms(const timespec& ts) {
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t realtime_now_ms() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return real_ms(ts);
}

bool copy_text(char* out, size_t size, const char* text) {
    size_t n = strlen(text);
    if (n + 1 > size) return false;
    memcpy(out, text, n + 1);
    return true;
}

bool is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

char* trim(char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n'))
        s[--n] = '\0';
    return s;
}

void set_printer(const char* value) {
    Machine& m = g_machine;
    if (value[0] == '|' || value[0] == '/') {
        copy_text(m.printer, sizeof m.printer, value);
    } else if (value[0] != '\0') {
        // A relative printer file lies in the machine folder.
        format_into(m.printer, sizeof m.printer, "%s/%s", m.folder, value);
    }
}

// "drive.F=/srv/menus ro": drive F is that host folder, read-only when
// the value ends in the word "ro" ("rw", or nothing, for read and write).
// A relative folder lies in the machine folder.
void set_drive_map(const char* key, char* value) {
    char letter = strlen(key) == 7 ? ascii_upper(key[6]) : '\0';
    if (letter < 'A' || letter > 'Z') return;
    Machine::DriveMap& map = g_machine.drive_maps[letter - 'A'];
    g_machine.drive_maps_written |= 1u << (letter - 'A');
    bool read_only = false;
    size_t n = strlen(value);
    for (const char* word : {"ro", "rw"}) {
        if (n > 3 && strcasecmp(value + n - 2, word) == 0 &&
            (value[n - 3] == ' ' || value[n - 3] == '\t')) {
            read_only = word[1] == 'o';
            value[n - 2] = '\0';
            value = trim(value);
            break;
        }
    }
    if (value[0] == '\0') return;
    bool fits = value[0] == '/'
                    ? format_into(map.folder, sizeof map.folder, "%s", value)
                    : format_into(map.folder, sizeof map.folder, "%s/%s", g_machine.folder, value);
    map.mapped = fits;
    map.read_only = fits && read_only;
}

// MACHINE.INI: "key=value" lines; blank lines and lines starting with "#"
// or ";" are comments; unknown keys and bad values leave the defaults.
void read_settings() {
    Machine& m = g_machine;
    m.mono = false;
    m.prompts_locked = false;
    m.audit_off = false;
    format_into(m.audit_socket, sizeof m.audit_socket, "/dev/log");
    m.logon_pam = false;
    // Only the maps set before are cleared: a fresh process has them zero,
    // and clearing all would give it 104 KiB of pages of its own.
    for (int d = 0; d < MACHINE_DRIVES; ++d)
        if (m.drive_maps_written & (1u << d)) m.drive_maps[d] = Machine::DriveMap{};
    m.drive_maps_written = 0;
    m.drives_setting = DEFAULT_DRIVES;
    format_into(m.printer, sizeof m.printer, "%s/PRINTER.TXT", m.folder);
    char path[MACHINE_PATH];
    format_into(path, sizeof path, "%s/MACHINE.INI", m.folder);
    FILE* f = fopen(path, "re");
    if (f) {
        char line[MACHINE_PATH];
        while (fgets(line, sizeof line, f)) {
            char* s = trim(line);
            if (*s == '\0' || *s == '#' || *s == ';') continue;
            char* eq = strchr(s, '=');
            if (!eq) continue;
            *eq = '\0';
            char* key = trim(s);
            char* value = trim(eq + 1);
            if (strcasecmp(key, "display") == 0) {
                if (strcasecmp(value, "mono") == 0) m.mono = true;
                if (strcasecmp(value, "color") == 0 || strcasecmp(value, "colour") == 0)
                    m.mono = false;
            } else if (strcasecmp(key, "printer") == 0) {
                set_printer(value);
            } else if (strcasecmp(key, "prompts") == 0) {
                // Anything but "open" locks: a misspelt lock must not open the prompts.
                m.prompts_locked = strcasecmp(value, "open") != 0;
            } else if (strcasecmp(key, "audit") == 0) {
                // Only "off" stops it: a misspelt setting must not hide what users do.
                m.audit_off = strcasecmp(value, "off") == 0;
            } else if (strcasecmp(key, "audit.socket") == 0) {
                // A path cut short would name another socket.
                if (value[0] != '/' ||
                    !format_into(m.audit_socket, sizeof m.audit_socket, "%s", value))
                    m.audit_socket[0] = '\0';
            } else if (strcasecmp(key, "logon") == 0) {
                // Only the word itself: anything else keeps the own user file.
                m.logon_pam = strcasecmp(value, "pam") == 0;
            } else if (strncasecmp(key, "drive.", 6) == 0) {
                set_drive_map(key, value);
            } else if (strcasecmp(key, "drives") == 0) {
                char* end = nullptr;
                long n = strtol(value, &end, 10);
                if (end != value && *end == '\0' && n >= 1 && n <= MACHINE_DRIVES)
                    m.drives_setting = static_cast<int>(n);
            }
        }
        fclose(f);
    }
    if (const char* d = getenv("TAVO_DISPLAY")) {
        if (strcasecmp(d, "mono") == 0) m.mono = true;
        if (strcasecmp(d, "color") == 0 || strcasecmp(d, "colour") == 0) m.mono = false;
    }
    if (const char* p = getenv("TAVO_PRINTER")) set_printer(p);
}

int first_drive() {
    if (dos_drive_exists(2)) return 2;
    for (int d = 0; d < MACHINE_DRIVES; ++d)
        if (dos_drive_exists(d)) return d;
    return 2;
}

// Outside a session the machine starts where the host shell is, when that
// lies on a drive; else at the root of C (or the first drive there is).
void state_from_host_cwd() {
    Machine& m = g_machine;
    memset(&m.state, 0, sizeof m.state);
    m.state.current_drive = first_drive();
    m.state.stack_drive = -1;
    char here[MACHINE_PATH];
    if (!getcwd(here, sizeof here)) return;
    int drive = 0;
    char dir[DOS_MAX_PATH + 1];
    if (!host_to_dos(here, &drive, dir, sizeof dir)) return;
    m.state.current_drive = drive;
    copy_text(m.state.cwd[drive], sizeof m.state.cwd[drive], dir + 3);
}

uint32_t fnv1a(const uint8_t* bytes, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

// The session's folder holds its state file and its stack file.
void set_session_paths(const char* state_path) {
    Machine& m = g_machine;
    copy_text(m.session_path, sizeof m.session_path, state_path);
    copy_text(m.session_dir, sizeof m.session_dir, state_path);
    if (char* slash = strrchr(m.session_dir, '/')) *slash = '\0';
    if (!format_into(m.stack_host, sizeof m.stack_host, "%s/TAVOMENU.DAT", m.session_dir))
        m.stack_host[0] = '\0';
}

bool open_session(const char* path) {
    Machine& m = g_machine;
    int fd = open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return false;
    }
    m.session_fd = fd;
    m.in_session = true;
    set_session_paths(path);
    return true;
}

void set_arguments() {
    Machine& m = g_machine;
    m.args[0] = m.program_path;
    m.arg_count = 1 + tail_split(m.tail, m.arg_text, sizeof m.arg_text, m.args + 1, MAX_ARGS - 1);
    m.args[m.arg_count] = nullptr;
}

// The tail a PC command line gives: " arg1 arg2", count, CR.
void tail_from_argv(int argc, char** argv) {
    uint8_t* t = g_machine.tail;
    memset(t, 0, TAIL_SIZE);
    int n = 0;
    for (int i = 1; i < argc; ++i) {
        if (n < TAIL_SIZE - 2) t[1 + n++] = ' ';
        for (const char* p = argv[i]; *p && n < TAIL_SIZE - 2; ++p)
            t[1 + n++] = static_cast<uint8_t>(*p);
    }
    t[0] = static_cast<uint8_t>(n);
    t[1 + n] = 13;
}

// Argument 0: the DOS path the starting program used, or the DOS name of
// the host file when it lies on a drive.
void set_program_path(const char* argv0) {
    Machine& m = g_machine;
    m.program_path[0] = '\0';
    if (!argv0) return;
    if (isalpha(static_cast<unsigned char>(argv0[0])) && argv0[1] == ':') {
        copy_text(m.program_path, sizeof m.program_path, argv0);
        return;
    }
    char real[MACHINE_PATH];
    int drive = 0;
    if (realpath(argv0, real) && host_to_dos(real, &drive, m.program_path, sizeof m.program_path))
        return;
    const char* slash = strrchr(argv0, '/');
    snprintf(m.program_path, sizeof m.program_path, "%s", slash ? slash + 1 : argv0);
}

bool g_machine_used = false;

void reset_machine() {
    Machine& m = g_machine;
    if (m.session_fd > 0) close(m.session_fd);
    if (m.session_live_fd > 0) close(m.session_live_fd);
    if (m.handed_state_fd > 0) close(m.handed_state_fd);
    // What a test's doubles logged goes with the machine state it stood
    // beside, when that is cleared.
    bool again = g_machine_used;
    clear_static_state(&m, sizeof m, &g_machine_used);
    m.session_fd = -1;
    m.session_live_fd = -1;
    m.handed_state_fd = -1;
    devices_reset();
    if (again && g_seams.machine_reset) g_seams.machine_reset();
}

// The drives that may be there: a mapped one, or a one-letter name in the
// machine folder (one reading of it, where a look for every letter in both
// cases took 52). Whether each really is a drive is for dos_drive_exists.
uint32_t drive_candidates() {
    const Machine& m = g_machine;
    uint32_t found = 0;
    for (int d = 0; d < MACHINE_DRIVES; ++d)
        if ((m.drive_maps_written & (1u << d)) && m.drive_maps[d].mapped) found |= 1u << d;
    DIR* dir = opendir(m.folder);
    if (!dir) return found;
    while (const dirent* e = readdir(dir)) {
        char c = static_cast<char>(toupper(static_cast<unsigned char>(e->d_name[0])));
        if (e->d_name[1] == '\0' && c >= 'A' && c < 'A' + MACHINE_DRIVES) found |= 1u << (c - 'A');
    }
    closedir(dir);
    return found;
}

int start_on(const char* folder) {
    Machine& m = g_machine;
    if (!realpath(folder, m.folder) || !is_directory(m.folder)) return DOS_PATH_NOT_FOUND;
    read_settings();
    m.started = true;
    m.drive_count = m.drives_setting;
    uint32_t candidates = drive_candidates();
    for (int d = MACHINE_DRIVES - 1; d >= m.drive_count; --d) {
        if ((candidates & (1u << d)) && dos_drive_exists(d)) {
            m.drive_count = d + 1;
            break;
        }
    }
    return DOS_OK;
}

}  // namespace

// The state handed down by the program of the machine that started this
// one outside a session: a descriptor of an unnamed regular file of ours.
static bool take_handed_state(const char* text) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long number = strtol(text, &end, 10);
    struct stat st;
    int fd = static_cast<int>(number);
    if (*end != '\0' || number <= 2 || number >= 1024 || fstat(fd, &st) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR)
        return false;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    g_machine.handed_state_fd = fd;
    g_machine.state_from_starter = true;
    return true;
}

// ---------------------------------------------------------------- start

int machine_start(int argc, char** argv) {
    reset_machine();
    Machine& m = g_machine;
    const char* folder = getenv("TAVO_MACHINE");
    if (!folder || !*folder) {
        fprintf(stderr, "TAVO_MACHINE is not set: it must name the machine folder.\n");
        return DOS_PATH_NOT_FOUND;
    }
    if (start_on(folder) != DOS_OK) {
        fprintf(stderr, "The machine folder %s (TAVO_MACHINE) is not a folder.\n", folder);
        return DOS_PATH_NOT_FOUND;
    }
    bool any = false;
    for (int d = 0; d < MACHINE_DRIVES; ++d) any = any || dos_drive_exists(d);
    if (!any) {
        fprintf(stderr, "The machine folder %s has no drive folder (A, C, ...).\n", m.folder);
        return DOS_INVALID_DRIVE;
    }

    // A session file that is gone (or not ours) leaves the program on its own.
    const char* session = getenv("TAVO_SESSION");
    if ((session && *session && open_session(session)) ||
        take_handed_state(getenv(HANDED_STATE_VARIABLE)))
        session_load();
    unsetenv(HANDED_STATE_VARIABLE);
    // Without a record read, the host's directory is the state, also the
    // last good copy for a record that cannot be read. With one, it would be
    // a look at every drive folder for nothing, at every start of a program.
    if (!m.session_raw_valid) state_from_host_cwd();

    // The starting program's tail, raw; else the one a PC command line gives.
    // It is for this program alone, not for the ones it starts.
    const char* hex = getenv("TAVO_TAIL");
    if (!hex || !tail_from_hex(hex, m.tail)) tail_from_argv(argc, argv);
    unsetenv("TAVO_TAIL");
    environment_init(environ);
    set_program_path(argc > 0 ? argv[0] : nullptr);
    set_arguments();
    return DOS_OK;
}

int machine_start_in(const char* folder) {
    reset_machine();
    Machine& m = g_machine;
    if (start_on(folder) != DOS_OK) return DOS_PATH_NOT_FOUND;
    memset(&m.state, 0, sizeof m.state);
    m.state.current_drive = first_drive();
    m.state.stack_drive = -1;
    environment_init(environ);
    m.tail[0] = 0;
    m.tail[1] = 13;
    set_arguments();
    return DOS_OK;
}

const uint8_t* machine_command_tail() {
    return g_machine.tail;
}

int machine_arg_count() {
    return g_machine.arg_count;
}

const char* machine_arg(int index) {
    if (index < 0 || index >= g_machine.arg_count) return nullptr;
    return g_machine.args[index];
}

bool machine_is_mono() {
    return g_machine.mono;
}

bool machine_prompts_locked() {
    return g_machine.prompts_locked;
}

bool machine_logon_pam() {
    return g_machine.logon_pam;
}

int machine_drive_count() {
    return g_machine.drive_count;
}

// -------------------------------------------------------------- session
//
// Every loader has a folder of its own under .session in the machine
// folder: STATE, the state that is global on the PC, and TAVOMENU.DAT, the
// host file behind the session's \MENU\TAVOMENU.DAT. The loader holds a
// lock on the folder for as long as it lives, so the next loader to start
// tells a session whose loader was killed from a live one by trying that
// lock, whatever became of the process number. A folder is made under a
// dotted name and renamed into place with the lock already held, so no
// session is ever seen unlocked.

namespace {

constexpr const char* SESSION_STATE = "STATE";
constexpr const char* SESSION_NEW = ".new-";
constexpr int NEW_SESSION_GRACE_S = 60;  // a folder being made is left alone this long

void remove_session_folder(int parent, const char* name) {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    if (DIR* d = fdopendir(fd)) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                unlinkat(dirfd(d), e->d_name, 0);
        closedir(d);
    } else {
        close(fd);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

bool all_digits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// A session folder whose lock can be taken has no loader any more.
void remove_dead_sessions(const char* dir) {
    DIR* d = opendir(dir);
    if (!d) return;
    int parent = dirfd(d);
    time_t now = time(nullptr);
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        struct stat st;
        if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && all_digits(name)) {
            // The state file of an older loader, named by its process number.
            long pid = strtol(name, nullptr, 10);
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                unlinkat(parent, name, 0);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) continue;
        bool making = strncmp(name, SESSION_NEW, strlen(SESSION_NEW)) == 0;
        if (name[0] == '.' && !making) continue;
        if (making && now - st.st_mtime < NEW_SESSION_GRACE_S) continue;
        int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) remove_session_folder(parent, name);
        close(fd);
    }
    closedir(d);
}

uint32_t session_nonce() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint32_t n = static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(ts.tv_sec << 7);
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        uint32_t r = 0;
        if (read(fd, &r, sizeof r) == static_cast<ssize_t>(sizeof r)) n ^= r;
        close(fd);
    }
    return n;
}

// Makes and locks a new session folder with its state file; returns the
// state file's descriptor, or -1 with errno set.
int make_session(const char* dir, int* live_fd, char* state_path, size_t size) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        char id[32], fresh[MACHINE_PATH], named[MACHINE_PATH], state[MACHINE_PATH];
        snprintf(id, sizeof id, "%d-%08x", static_cast<int>(getpid()), session_nonce());
        if (!format_into(fresh, sizeof fresh, "%s/%s%s", dir, SESSION_NEW, id) ||
            !format_into(named, sizeof named, "%s/%s/%s", dir, id, SESSION_STATE) ||
            !format_into(state, sizeof state, "%s/%s", fresh, SESSION_STATE)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        if (mkdir(fresh, 0700) != 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        int live = open(fresh, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (live < 0 || flock(live, LOCK_EX | LOCK_NB) != 0) {
            if (live >= 0) close(live);
            rmdir(fresh);
            continue;
        }
        int fd = open(state, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            int e = errno;
            close(live);
            rmdir(fresh);
            errno = e;
            return -1;
        }
        Machine& m = g_machine;
        m.session_fd = fd;
        m.in_session = true;
        session_store();
        m.in_session = false;
        *strrchr(named, '/') = '\0';
        if (rename(fresh, named) != 0) {
            close(fd);
            unlink(state);
            rmdir(fresh);
            close(live);
            continue;
        }
        *live_fd = live;
        format_into(state_path, size, "%s/%s", named, SESSION_STATE);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int machine_session_begin() {
    Machine& m = g_machine;
    if (!m.started) return DOS_INVALID_FUNCTION;
    char dir[MACHINE_PATH];
    format_into(dir, sizeof dir, "%s/.session", m.folder);
    if (mkdir(dir, 0700) != 0 && errno != EEXIST) return dos_error_from_errno(errno, true);
    remove_dead_sessions(dir);
    if (m.session_fd >= 0) close(m.session_fd);
    m.session_fd = -1;
    // The stack file is the one of the drive the loader starts on.
    m.state.stack_drive = m.state.current_drive;
    char path[MACHINE_PATH];
    int live = -1;
    int fd = make_session(dir, &live, path, sizeof path);
    if (fd < 0) return dos_error_from_errno(errno, true);
    m.session_fd = fd;
    m.session_live_fd = live;
    m.in_session = true;
    m.session_owner = true;
    set_session_paths(path);
    // Host programs read it from the process environment, the machine's
    // programs from the one dos_exec hands down.
    setenv("TAVO_SESSION", path, 1);
    dos_setenv("TAVO_SESSION", path);
    return DOS_OK;
}

void machine_session_abandon() {
    Machine& m = g_machine;
    if (!m.in_session || !m.session_owner) return;
    unlink(m.stack_host);
    unlink(m.session_path);
    rmdir(m.session_dir);
}

void machine_session_end() {
    Machine& m = g_machine;
    if (!m.in_session) return;
    if (m.session_owner) {
        unlink(m.stack_host);
        unlink(m.session_path);
        // The files the session's programs kept in it go with it.
        if (DIR* d = opendir(m.session_dir)) {
            while (dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                    unlinkat(dirfd(d), e->d_name, 0);
            closedir(d);
        }
        rmdir(m.session_dir);
        unsetenv("TAVO_SESSION");
        dos_setenv("TAVO_SESSION", "");
    }
    if (m.session_fd >= 0) close(m.session_fd);
    if (m.session_live_fd >= 0) close(m.session_live_fd);
    m.session_fd = -1;
    m.session_live_fd = -1;
    m.in_session = false;
    m.session_owner = false;
    m.session_path[0] = m.session_dir[0] = m.stack_host[0] = '\0';
}

const char* machine_stack_host(int drive) {
    const Machine& m = g_machine;
    if (!m.in_session || !m.stack_host[0] || drive != m.state.stack_drive) return nullptr;
    return m.stack_host;
}

bool machine_session_file(const char* name, char* host_path, size_t size) {
    const Machine& m = g_machine;
    if (!m.in_session || !m.session_dir[0] || strchr(name, '/') != nullptr) return false;
    return format_into(host_path, size, "%s/%s", m.session_dir, name);
}

bool machine_in_session() {
    return g_machine.in_session;
}

void session_lock(bool exclusive) {
    if (!g_machine.in_session) return;
    while (flock(g_machine.session_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
}

void session_unlock() {
    if (g_machine.in_session) flock(g_machine.session_fd, LOCK_UN);
}

static int state_fd() {
    return g_machine.in_session ? g_machine.session_fd : g_machine.handed_state_fd;
}

int machine_hand_down_state() {
    Machine& m = g_machine;
    if (m.in_session) return -1;
    if (m.handed_state_fd < 0) {
        m.handed_state_fd = memfd_create("tavo-state", MFD_CLOEXEC);
        if (m.handed_state_fd < 0) return -1;
    }
    session_store();
    return m.handed_state_fd;
}

bool machine_state_handed_down() {
    return !g_machine.in_session && g_machine.state_from_starter;
}

void session_load() {
    if (state_fd() < 0) return;
    // Readers take no lock: the record is written in one call and carries a
    // checksum, so a read that met a write half done is simply read again.
    // A record that stays unreadable leaves the last good copy in use.
    struct stat st;
    bool known = fstat(state_fd(), &st) == 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint8_t bytes[SESSION_RECORD_SIZE];
        ssize_t got = pread(state_fd(), bytes, sizeof bytes, 0);
        if (got != SESSION_RECORD_SIZE) continue;
        if (g_machine.session_raw_valid && memcmp(bytes, g_machine.session_raw, sizeof bytes) == 0)
            break;
        SessionState fresh;
        if (session_decode(bytes, &fresh)) {
            g_machine.state = fresh;
            memcpy(g_machine.session_raw, bytes, sizeof bytes);
            g_machine.session_raw_valid = true;
            break;
        }
    }
    g_machine.session_fresh = known && realtime_now_ms() - real_ms(st.st_mtim) >= FILE_TIME_STEP_MS;
    g_machine.session_mtime = st.st_mtim;
    g_machine.session_size = known ? st.st_size : -1;
}

void session_store() {
    if (state_fd() < 0) return;
    uint8_t bytes[SESSION_RECORD_SIZE];
    session_encode(g_machine.state, bytes);
    ssize_t put = pwrite(state_fd(), bytes, sizeof bytes, 0);
    g_machine.session_raw_valid = put == static_cast<ssize_t>(sizeof bytes);
    if (g_machine.session_raw_valid) memcpy(g_machine.session_raw, bytes, sizeof bytes);
}

// Read again only when the file changed: a program asks for the clock and
// the current directory many times while it works, and the file changes
// only when a program of the session writes it.
bool session_changed() {
    if (!g_machine.session_fresh) return true;
    struct stat st;
    if (fstat(state_fd(), &st) != 0) return true;
    return st.st_mtim.tv_sec != g_machine.session_mtime.tv_sec ||
           st.st_mtim.tv_nsec != g_machine.session_mtime.tv_nsec ||
           st.st_size != g_machine.session_size;
}

const SessionState& session_read() {
    if (state_fd() >= 0 && session_changed()) session_load();
    return g_machine.state;
}

void session_refresh() {
    g_machine.session_fresh = false;
}

void machine_session_changed() {
    session_refresh();
}

void session_encode(const SessionState& s, uint8_t* b) {
    memset(b, 0, SESSION_RECORD_SIZE);
    memcpy(b, SESSION_MAGIC, 8);
    b[8] = static_cast<uint8_t>(s.current_drive);
    b[9] = static_cast<uint8_t>(s.break_on ? 1 : 0);
    uint64_t offset = static_cast<uint64_t>(s.clock_offset_ms);
    for (int i = 0; i < 8; ++i) b[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
    for (int d = 0; d < MACHINE_DRIVES; ++d)
        strncpy(reinterpret_cast<char*>(b + 18 + d * (DOS_MAX_DIR + 1)), s.cwd[d], DOS_MAX_DIR);
    b[SESSION_STACK_DRIVE] = s.stack_drive >= 0 && s.stack_drive < MACHINE_DRIVES
                                 ? static_cast<uint8_t>(s.stack_drive)
                                 : 0xFF;
    uint32_t h = fnv1a(b, SESSION_RECORD_SIZE - 4);
    for (int i = 0; i < 4; ++i) b[SESSION_RECORD_SIZE - 4 + i] = static_cast<uint8_t>(h >> (8 * i));
}

bool session_decode(const uint8_t* b, SessionState* s) {
    if (memcmp(b, SESSION_MAGIC, 8) != 0) return false;
    uint32_t h = 0;
    for (int i = 0; i < 4; ++i)
        h |= static_cast<uint32_t>(b[SESSION_RECORD_SIZE - 4 + i]) << (8 * i);
    if (h != fnv1a(b, SESSION_RECORD_SIZE - 4)) return false;
    if (b[8] >= MACHINE_DRIVES || b[9] > 1) return false;
    s->current_drive = b[8];
    s->break_on = b[9];
    uint64_t offset = 0;
    for (int i = 0; i < 8; ++i) offset |= static_cast<uint64_t>(b[10 + i]) << (8 * i);
    s->clock_offset_ms = static_cast<int64_t>(offset);
    for (int d = 0; d < MACHINE_DRIVES; ++d) {
        memcpy(s->cwd[d], b + 18 + d * (DOS_MAX_DIR + 1), DOS_MAX_DIR + 1);
        s->cwd[d][DOS_MAX_DIR] = '\0';
    }
    s->stack_drive = b[SESSION_STACK_DRIVE] < MACHINE_DRIVES ? b[SESSION_STACK_DRIVE] : -1;
    return true;
}

// --------------------------------------------------------- command tail

int tail_split(const uint8_t* tail, char* text, size_t text_size, const char** words,
               int max_words) {
    int count = tail[0] > TAIL_SIZE - 1 ? TAIL_SIZE - 1 : tail[0];
    int n = 0;
    size_t used = 0;
    int i = 1;
    for (;;) {
        while (i <= count && (tail[i] == ' ' || tail[i] == '\t')) ++i;
        if (i > count || tail[i] == 13 || tail[i] == 0 || n >= max_words) break;
        if (used + 1 >= text_size) break;
        words[n++] = text + used;
        while (i <= count && tail[i] != ' ' && tail[i] != '\t' && tail[i] != 13 && tail[i] != 0 &&
               used + 1 < text_size)
            text[used++] = static_cast<char>(tail[i++]);
        text[used++] = '\0';
        if (i <= count && (tail[i] == 13 || tail[i] == 0)) break;
    }
    return n;
}

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

bool tail_from_hex(const char* hex, uint8_t* tail) {
    size_t length = strlen(hex);
    if (length < 2 || length % 2 != 0 || length / 2 > TAIL_SIZE) return false;
    uint8_t bytes[TAIL_SIZE] = {};
    for (size_t i = 0; i < length / 2; ++i) {
        int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    // The count must fit what came; a CR may follow the text.
    if (static_cast<size_t>(bytes[0]) + 1 > length / 2) return false;
    memcpy(tail, bytes, TAIL_SIZE);
    return true;
}

void tail_to_hex(const uint8_t* tail, char* hex, size_t size) {
    int n = 1 + tail[0];
    if (n > TAIL_SIZE) n = TAIL_SIZE;
    if (n < TAIL_SIZE && tail[n] == 13) ++n;
    size_t used = 0;
    for (int i = 0; i < n && used + 3 <= size; ++i, used += 2)
        snprintf(hex + used, 3, "%02X", tail[i]);
    if (size > 0) hex[used < size ? used : size - 1] = '\0';
}

// ---------------------------------------------------------- environment

namespace {

bool env_add(const char* a, const char* b) {
    Machine& m = g_machine;
    size_t la = strlen(a), lb = strlen(b);
    if (m.env_count >= ENV_MAX_ENTRIES) return false;
    if (m.env_used + la + lb + 1 > static_cast<size_t>(ENV_TEXT_SIZE)) return false;
    char* p = m.env_text + m.env_used;
    memcpy(p, a, la);
    memcpy(p + la, b, lb);
    p[la + lb] = '\0';
    m.env[m.env_count++] = p;
    m.env[m.env_count] = nullptr;
    m.env_used += static_cast<int>(la + lb + 1);
    return true;
}

int env_find(const char* name) {
    size_t n = strlen(name);
    for (int i = 0; i < g_machine.env_count; ++i)
        if (strncmp(g_machine.env[i], name, n) == 0 && g_machine.env[i][n] == '=') return i;
    return -1;
}

// Takes entry i out, closing the gap in the text.
void env_remove(int i) {
    Machine& m = g_machine;
    char* p = const_cast<char*>(m.env[i]);
    size_t length = strlen(p) + 1;
    char* end = m.env_text + m.env_used;
    memmove(p, p + length, static_cast<size_t>(end - (p + length)));
    m.env_used -= static_cast<int>(length);
    for (int k = i; k < m.env_count - 1; ++k) m.env[k] = m.env[k + 1];
    --m.env_count;
    m.env[m.env_count] = nullptr;
    for (int k = 0; k < m.env_count; ++k)
        if (m.env[k] > p) m.env[k] -= length;
}

}  // namespace

void environment_init(char** host_env) {
    Machine& m = g_machine;
    m.env_used = 0;
    m.env_count = 0;
    m.env[0] = nullptr;
    // What does not fit is left out, as a full DOS environment would.
    for (char** e = host_env; e && *e; ++e)
        if (strncmp(*e, "TAVO_TAIL=", 10) != 0) env_add(*e, "");
    if (env_find("COMSPEC") < 0) env_add("COMSPEC=C:\\COMMAND.COM", "");
}

const char* const* dos_environment() {
    return g_machine.env;
}

int dos_setenv(const char* name, const char* value) {
    if (!name || !*name || strchr(name, '=')) return DOS_INVALID_FUNCTION;
    int i = env_find(name);
    if (i >= 0) env_remove(i);
    if (!value || !*value) return DOS_OK;
    char head[256];
    int n = snprintf(head, sizeof head, "%s=", name);
    if (n < 0 || n >= static_cast<int>(sizeof head)) return DOS_INSUFFICIENT_MEMORY;
    return env_add(head, value) ? DOS_OK : DOS_INSUFFICIENT_MEMORY;
}

// ------------------------------------------------------ break and memory

int dos_get_break() {
    return session_read().break_on;
}

void dos_set_break(int on) {
    session_update([on](SessionState& s) { s.break_on = on ? 1 : 0; });
}

void dos_ignore_break() {
    g_machine.break_ignored = true;
}

uint32_t dos_largest_free_paragraphs() {
    uint64_t bytes = 0;
    if (FILE* f = fopen("/proc/meminfo", "re")) {
        char line[256];
        while (fgets(line, sizeof line, f)) {
            unsigned long long kb = 0;
            if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                bytes = kb * 1024;
                break;
            }
        }
        fclose(f);
    }
    if (bytes == 0) {
        long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
        if (pages > 0 && size > 0)
            bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
    }
    uint64_t paragraphs = bytes / 16;
    return paragraphs > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(paragraphs);
}

uint64_t dos_total_memory_bytes() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return uint64_t{dos_largest_free_paragraphs()} * 16;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

// ------------------------------------------------- critical errors, faults

void dos_set_critical_trap(int16_t* flag) {
    g_machine.critical_flag = flag;
}

void dos_set_critical_handler(void (*handler)(int error, int drive)) {
    g_machine.critical_handler = handler;
}

// Errors 19 to 31 are the ones DOS hands to the critical-error handler.
int dos_critical(int error, int drive) {
    if (error < DOS_WRITE_PROTECT || error > DOS_GENERAL_FAILURE) return error;
    if (g_machine.critical_flag) *g_machine.critical_flag = 1;
    if (g_machine.critical_handler) g_machine.critical_handler(error, drive);
    return error;
}

int dos_write_protect(int drive) {
    return dos_critical(DOS_WRITE_PROTECT, drive);
}

namespace {
int error_of_errno(int e, bool for_write) {
    switch (e) {
        case 0:
            return DOS_OK;
        case ENOENT:
            return DOS_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return DOS_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return DOS_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
        case ENOTEMPTY:
        case ETXTBSY:
            return DOS_ACCESS_DENIED;
        case EROFS:
            return for_write ? DOS_WRITE_PROTECT : DOS_ACCESS_DENIED;
        case EBADF:
            return DOS_INVALID_HANDLE;
        case ENOMEM:
        case E2BIG:
        case EAGAIN:
            return DOS_INSUFFICIENT_MEMORY;
        case ENOEXEC:
            return DOS_INVALID_FORMAT;
        case EXDEV:
            return DOS_NOT_SAME_DEVICE;
        case EIO:
        case ENXIO:
        case ENODEV:
            return DOS_DRIVE_NOT_READY;
        case ENOSPC:  // a full disk or folder refuses new names with 5
        case EDQUOT:
            return DOS_ACCESS_DENIED;
        case EINVAL:
            return DOS_INVALID_FUNCTION;
        default:
            return for_write ? DOS_WRITE_FAULT : DOS_GENERAL_FAILURE;
    }
}
}  // namespace

int dos_error_from_errno(int e, bool for_write) {
    return dos_critical(error_of_errno(e, for_write));
}

bool fault_take(int kind, int* error, int* short_count) {
    return g_seams.file_fault && g_seams.file_fault(kind, error, short_count);
}
