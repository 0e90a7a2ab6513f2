// The user administration command on the host: finds the user file in the
// machine folder, reads passwords without echo, and replaces the file in
// one step; switches logon mode and the automatic logoff in the
// configuration beside it, and tells the state of both.
#include "logon/users_tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/config.h"
#include "logon/rights_table.h"
#include "logon/users.h"
#include "platform/dos/bytes.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine_folder.h"

namespace {

constexpr int HOST_PATH_MAX = 4096;

// One static instance carries the data from step to step: locate fills the paths, load the table,
// run_command changes the table and save writes it. Being static keeps the large arrays off the
// stack; the text alone takes 200 * (179 + 1) + 4096 = 40096 bytes.
struct ToolState {
    char machine[HOST_PATH_MAX];  // empty with --file
    // Set by locate on the machine route and left at zero with --file, where start_machine refuses
    // before it would use it.
    char drive;
    char file[HOST_PATH_MAX];
    char directory[HOST_PATH_MAX];
    // Shared by the reading and the writing of both files. Reusing it is possible because the
    // tables hold their own copies of the names, hashes and rights once a text has been parsed.
    char text[USER_FILE_MAX];
    UserTable table;
    HashScratch scratch;
    // Much longer than the 30 characters a password may have, so that an entry of 40 characters
    // arrives whole and is refused as too long, rather than being cut to 30 and accepted as
    // something the user did not type.
    char password[256];
    char again[256];
    char hash[USER_HASH_MAX + 1];
    // The table of rights of logon=pam, beside the user file.
    char rights_file[HOST_PATH_MAX];
    RightsTable rights;
};
ToolState tool;

const char USAGE[] =
    "Usage: tavo-users [--machine FOLDER] [--drive X] [--file HOSTFILE] COMMAND\n"
    "\n"
    "Administers the users of the logon program TAVOMENL: the file\n"
    "\\MENU\\TAVOUSER.DAT on drive X (C unless given) of the machine folder\n"
    "(see below), or the host file given with --file.\n"
    "\n"
    "Commands:\n"
    "  add NAME [RIGHTS]    a new user; asks for the password twice\n"
    "  remove NAME          removes the user\n"
    "  passwd NAME          sets a new password; asks for it twice\n"
    "  rights NAME [RIGHTS] sets the user's access rights (none when left out)\n"
    "  list                 names and rights, never passwords\n"
    "  logon on|off         switches logon mode on or off\n"
    "  auto-logoff MINUTES|off\n"
    "                       logs an idle user off after 1 to 99 minutes (in\n"
    "                       logon mode), or never\n"
    "  status               logon mode, automatic logoff, the users and their\n"
    "                       rights, and whether the user file is safe\n"
    "  grant user|group NAME [RIGHTS]\n"
    "                       with logon=pam: sets the rights of a host user or\n"
    "                       of the members of a host group (none when left out)\n"
    "  revoke user|group NAME\n"
    "                       with logon=pam: removes the line of that user or group\n"
    "  grants               with logon=pam: the rights of host users and groups\n"
    "\n"
    "NAME: 1 to 20 printable characters without blanks or \":\", compared\n"
    "without regard to case. RIGHTS: up to 30 of A-Z, 0-9 and \"*\" (what an\n"
    "item's access rights can hold); the menus show a user each item whose\n"
    "access rights share a character with them. A user whose rights hold\n"
    "\"*\" sees the sample menus' DOS prompt, exit and reconfiguration, and\n"
    "may end TAVOMENU from the logon screen (F10). Passwords: 1 to 30\n"
    "printable ASCII characters, not ending in a blank; they are read without\n"
    "echo (or as lines from standard input when it is not a terminal) and kept\n"
    "only as yescrypt hashes.\n"
    "\n"
    "TAVOMENL lets nobody log on while the user file can be read or written by\n"
    "others, and refuses a password whose hash is not yescrypt; the tool says\n"
    "so and how to mend it whenever it reads such a file.\n"
    "\n"
    "Logon mode and the automatic logoff live in \\MENU\\TAVOCNFG.DAT beside\n"
    "the user file; a running session takes a change at its next menu.\n"
    "\n"
    "The machine folder: --machine, else TAVO_MACHINE, else\n"
    "$XDG_DATA_HOME/tavomenu, else ~/.local/share/tavomenu, as for tavomenu.\n";

// Messages go to standard error, so that standard output holds just the results of a command, such
// as the list of users. The va_list is used up here; the caller still has to end it.
void tell(const char* prefix, const char* format, va_list args) {
    std::fprintf(stderr, "tavo-users: %s", prefix);
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
}

// The result is 1 in every case, so that a caller can refuse and leave in one statement. It
// becomes the exit status; 2 is kept for a wrong command line, which users_tool_main answers with
// the usage text. The attribute lets the compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) int refuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    tell("", format, args);
    va_end(args);
    return 1;
}

// Unlike refuse, this gives no status: the command carries on and its exit status stays as it was.
__attribute__((format(printf, 1, 2))) void warn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    tell("warning: ", format, args);
    va_end(args);
}

// The entry of `directory` whose name is `name` without regard to case,
// or `name` itself when there is none.
void find_entry(const char* directory, const char* name, char* out, size_t size) {
    // The fallback is written first, so that `out` is filled even when the folder cannot be opened
    // or holds no match. For a user file that does not exist yet, this is the path at which save
    // creates it.
    std::snprintf(out, size, "%s/%s", directory, name);
    DIR* dir = opendir(directory);
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        // The host may tell case apart where DOS does not. Taking the entry's own spelling means
        // that an existing "tavouser.dat" is read and replaced under that name, instead of a
        // second file appearing beside it.
        if (strcasecmp(entry->d_name, name) == 0) {
            std::snprintf(out, size, "%s/%s", directory, entry->d_name);
            break;
        }
    }
    closedir(dir);
}

bool is_directory(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Fills tool.file and tool.directory, which the lock, load and replace_file depend on, so it has
// to run before them. A given file wins over machine and drive, and leaves tool.machine empty as
// the mark that there is no configuration to reach. The folders on the machine route must exist;
// the user file itself may be missing.
int locate(const char* machine, char drive, const char* file) {
    tool.machine[0] = '\0';
    if (file != nullptr) {
        std::snprintf(tool.file, sizeof tool.file, "%s", file);
        std::snprintf(tool.directory, sizeof tool.directory, "%s", file);
        // The folder is needed for the lock and for the temporary file. "users.dat" gives ".",
        // "/users.dat" gives "/" because its slash must stay, and "/srv/users.dat" gives "/srv".
        char* slash = std::strrchr(tool.directory, '/');
        if (slash == nullptr) {
            std::snprintf(tool.directory, sizeof tool.directory, ".");
        } else if (slash == tool.directory) {
            slash[1] = '\0';
        } else {
            *slash = '\0';
        }
        return 0;
    }
    int source = machine_folder_lookup(machine, tool.machine, sizeof tool.machine);
    if (source == MACHINE_FOLDER_NONE)
        return refuse("no machine folder: give --machine or --file, or set TAVO_MACHINE");
    tool.drive = drive;
    // The advice in this message relies on the order of the MACHINE_FOLDER values: it is given for
    // sources from MACHINE_FOLDER_XDG upward, not for a folder from an earlier source.
    if (!is_directory(tool.machine)) {
        // The user's own folder is made by the first start of tavomenu.
        return refuse("there is no machine folder %s%s", tool.machine,
                      source >= MACHINE_FOLDER_XDG ? ": start tavomenu once to make it" : "");
    }
    char drive_name[2] = {drive, '\0'};
    char drive_dir[HOST_PATH_MAX];
    find_entry(tool.machine, drive_name, drive_dir, sizeof drive_dir);
    if (!is_directory(drive_dir)) return refuse("the machine has no drive %s", drive_name);
    find_entry(drive_dir, "MENU", tool.directory, sizeof tool.directory);
    if (!is_directory(tool.directory)) {
        return refuse("there is no \\MENU on drive %s: install the system first", drive_name);
    }
    find_entry(tool.directory, "TAVOUSER.DAT", tool.file, sizeof tool.file);
    return 0;
}

// What makes the logon program refuse the file or a user, and the mend.
void warn_about_file() {
    struct stat info {};
    // The mask 077 covers the permission bits of group and others: mode 0640 leaves 040 and warns,
    // mode 0600 leaves 0. A missing file gives no warning.
    if (stat(tool.file, &info) == 0 && (info.st_mode & 077) != 0) {
        warn(
            "%s can be read or written by others (mode %03o), so nobody can log on; "
            "mend it with: chmod 600 '%s' (any change made with tavo-users mends it too)",
            tool.file, static_cast<unsigned>(info.st_mode & 0777), tool.file);
    }
    for (int i = 0; i < tool.table.count; ++i) {
        const UserRecord& user = tool.table.users[i];
        if (!hash_is_yescrypt(user.hash)) {
            warn(
                "the password hash of %s is not yescrypt, so the logon refuses it; "
                "set a new password with: tavo-users passwd %s",
                user.name, user.name);
        }
    }
}

// Reads the file into the table; a missing file is an empty table. A file
// with a line the tool cannot read is not rewritten, so nothing is lost.
int load() {
    // Cleared before the file is opened, so that the early return for a missing file leaves a
    // valid empty table to which the first user can be added.
    tool.table.count = 0;
    tool.table.bad_line = 0;
    int fd = open(tool.file, O_RDONLY);
    if (fd < 0) return 0;
    size_t total = 0;
    while (total < sizeof tool.text) {
        ssize_t n = read(fd, tool.text + total, sizeof tool.text - total);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    char extra;
    // A full buffer may mean a file of exactly that size or a longer one, and trying for one more
    // byte tells them apart: 40096 bytes are taken, 40097 are refused. Parsing just the first part
    // would lose the remaining users at the next save.
    bool too_long = total == sizeof tool.text && read(fd, &extra, 1) == 1;
    close(fd);
    if (too_long) return refuse("%s is larger than a user file can be", tool.file);
    users_parse(tool.text, total, &tool.table);
    if (tool.table.bad_line != 0) {
        return refuse(
            "line %d of %s is not name:hash:rights (or repeats a name); correct the "
            "file first",
            tool.table.bad_line, tool.file);
    }
    warn_about_file();
    return 0;
}

// Replaces `file` in one step with `length` bytes of tool.text, through a
// temporary file of mode 0600 in the same folder.
int replace_file(const char* file, size_t length) {
    // The added name takes 17 characters and the terminator one more, so the 32 extra bytes hold
    // it even after the longest folder. The name must not be cut, since mkstemp needs the six X at
    // its end.
    char temporary[HOST_PATH_MAX + 32];
    std::snprintf(temporary, sizeof temporary, "%s/.tavouser.XXXXXX", tool.directory);
    int fd = mkstemp(temporary);  // mode 0600
    if (fd < 0) return refuse("cannot write in %s", tool.directory);
    // The umask can take bits away from the mode mkstemp asks for; this sets exactly 0600 whatever
    // the umask is.
    bool good = fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (good && done < length) {
        // A write may take fewer bytes than asked, so the loop goes on from `done` until the whole
        // length is out. An error, or no progress, ends it and the temporary file is dropped
        // below.
        ssize_t n = write(fd, tool.text + done, length - done);
        if (n <= 0)
            good = false;
        else
            done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename. Otherwise a crash could leave the final name
    // on a file whose contents were never written.
    good = good && fsync(fd) == 0;
    // close stands first so that it runs even after an earlier failure; with the operands swapped
    // the descriptor would stay open. Its own error counts too, as a late write error can show up
    // here.
    good = close(fd) == 0 && good;
    // rename swaps the name in one step, so a reader finds either the old file or the complete new
    // one. It needs both paths on one file system, which is why the temporary file is made in the
    // same folder.
    if (!good || rename(temporary, file) != 0) {
        unlink(temporary);
        return refuse("cannot write %s; it is unchanged", file);
    }
    // Syncing the folder makes the new name itself last through a crash. A failure is passed over,
    // because the new file is already in place by then.
    int dir = open(tool.directory, O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

// Formats over the text that load read, then replaces the file. A table that does not fit is
// refused before the file is touched.
int save() {
    size_t length = 0;
    if (!users_format(tool.table, tool.text, sizeof tool.text, &length)) {
        return refuse("the user file would be too large");
    }
    return replace_file(tool.file, length);
}

// Ctrl-C while echo is off must not leave the terminal without echo.
termios saved_terminal;
// Tells the signal handler that saved_terminal holds settings to put back. Its type is the one a
// handler may share with the code it interrupts.
volatile sig_atomic_t echo_off = 0;
// After restoring the terminal, the signal gets its default action and is raised again. The
// process thus ends by that signal, and the calling shell sees an interruption rather than an
// ordinary exit.
void restore_on_signal(int signal_number) {
    if (echo_off) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// One line of secret input; false at the end of input.
bool read_secret(const char* prompt, char* out, size_t size) {
    // Input from a pipe or a file gets no prompt and no change of settings; its lines are simply
    // read in turn.
    bool terminal = isatty(STDIN_FILENO);
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        if (tcgetattr(STDIN_FILENO, &saved_terminal) == 0) {
            termios quiet = saved_terminal;
            // ECHONL has to go as well, since it echoes the newline even while ECHO is off. ICANON
            // stays on so that the user can still correct the line with the erase key.
            quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
            quiet.c_lflag |= ICANON;
            // The order matters: the settings are saved, then the handlers and the flag are set,
            // and echo goes off last. A signal at any point in between finds valid settings to
            // restore.
            std::signal(SIGINT, restore_on_signal);
            std::signal(SIGTERM, restore_on_signal);
            std::signal(SIGHUP, restore_on_signal);
            echo_off = 1;
            // TCSAFLUSH also discards what was typed before the prompt, so that it does not become
            // part of the password.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    size_t n = 0;
    bool any = false;
    while (true) {
        char c;
        // Single bytes are read straight from the descriptor, without stdio's buffering, so that
        // nothing beyond the newline is taken and the second call finds its own line.
        ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got <= 0) break;
        // Keeps an empty line, which returns true with an empty string, apart from the end of
        // input, which returns false.
        any = true;
        if (c == '\n') break;
        // Characters that no longer fit are dropped, but the line is still read to its end. With
        // 256 bytes, 255 characters are kept and the rest does not turn up as the next answer.
        if (n + 1 < size) out[n++] = c;
    }
    // Lines piped in with CR LF endings would otherwise carry the CR into the password.
    if (n > 0 && out[n - 1] == '\r') --n;
    out[n] = '\0';
    if (terminal && echo_off) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
        echo_off = 0;
        std::fprintf(stderr, "\n");
    }
    return any;
}

// explicit_bzero is used because the compiler may leave out a plain memset of memory it finds is
// not read again. new_hash calls this on every way out.
void forget_passwords() {
    explicit_bzero(tool.password, sizeof tool.password);
    explicit_bzero(tool.again, sizeof tool.again);
}

// Asks twice and hashes into tool.hash.
int new_hash() {
    if (!read_secret("New password: ", tool.password, sizeof tool.password) ||
        !read_secret("Again: ", tool.again, sizeof tool.again)) {
        forget_passwords();
        return refuse("no password given");
    }
    if (std::strcmp(tool.password, tool.again) != 0) {
        forget_passwords();
        return refuse("the two passwords differ; nothing changed");
    }
    if (!user_password_valid(tool.password)) {
        forget_passwords();
        return refuse("a password is 1 to 30 printable ASCII characters, not ending in a blank");
    }
    // The passwords are wiped straight after this call and before its status is looked at, so a
    // refusal by the library leaves none of them in memory either.
    int status = password_hash(tool.password, tool.hash, sizeof tool.hash, &tool.scratch);
    forget_passwords();
    if (status != USER_OK) return refuse("the hashing library refused the password");
    return 0;
}

// Turns a UserStatus into a message and an exit status: 0 for USER_OK, 1 for everything else.
// Codes without a case of their own, such as USER_HASH_FAILED, get the general message.
int report(int status, const char* name) {
    switch (status) {
        case USER_OK:
            return 0;
        case USER_BAD_NAME:
            return refuse(
                "\"%s\" is not a user name: 1 to 20 printable characters, no blank "
                "or \":\"",
                name);
        case USER_BAD_RIGHTS:
            return refuse("rights are %s", USER_RIGHTS_RULE);
        case USER_EXISTS:
            return refuse("there already is a user %s", name);
        case USER_NOT_FOUND:
            return refuse("there is no user %s", name);
        case USER_TABLE_FULL:
            return refuse("the user file is full");
        default:
            return refuse("the user file could not be changed");
    }
}

// ------------------------------------------------ the machine's configuration

// The configuration file, \MENU\TAVOCNFG.DAT of the tool's drive, reached
// through the machine, so that it is read and replaced as the installer
// writes it: one whole version at a time, its mode and owner kept.
int start_machine(char* config_path, size_t size) {
    if (tool.machine[0] == '\0') {
        return refuse(
            "logon mode and the automatic logoff are kept in the machine folder: "
            "give --machine (or nothing) rather than --file");
    }
    // The argument list below holds just the program name, so the folder travels through the
    // environment, which must be set before machine_start. Overwriting an existing value makes the
    // machine use the folder locate found, also when --machine named it.
    if (setenv("TAVO_MACHINE", tool.machine, 1) != 0) return refuse("out of memory");
    char name[] = "tavo-users";
    char* args[] = {name, nullptr};
    if (machine_start(1, args) != DOS_OK) return 1;  // it has said why
    std::snprintf(config_path, size, "%c:\\MENU\\TAVOCNFG.DAT", tool.drive);
    return 0;
}

// Starts the machine and leaves the DOS path in `path`. write_machine_config takes that same path
// and relies on the machine started here, so a write has to follow a read.
int read_machine_config(ConfigRecord* config, char* path, size_t size) {
    if (int refused = start_machine(path, size)) return refused;
    if (read_config(path, config) != CONFIG_OK) {
        return refuse("%s cannot be read (or is not 32 bytes): install the system first",
                      path);
    }
    return 0;
}

int write_machine_config(const char* path, const ConfigRecord& config) {
    if (write_config(path, config) != CONFIG_OK)
        return refuse("cannot write %s; it is unchanged", path);
    return 0;
}

bool logon_on(const ConfigRecord& config) {
    return config.logon_mode == 'Y';
}

// argc counts the command word, so "logon on" arrives as 2. The result 2 makes users_tool_main
// print the usage text.
int logon_command(int argc, char** argv) {
    if (argc != 2) return 2;
    bool on = std::strcmp(argv[1], "on") == 0;
    if (!on && std::strcmp(argv[1], "off") != 0) return 2;
    ConfigRecord config;
    char path[DOS_MAX_PATH + 1];
    if (int refused = read_machine_config(&config, path, sizeof path)) return refused;
    char wanted = on ? 'Y' : 'N';
    // An unchanged file is left alone: sessions have nothing to take again.
    bool already = config.logon_mode == wanted;
    // The comparison is with the byte itself, not with logon_on. A byte that is neither Y nor N
    // therefore differs from both wanted values, and either "on" or "off" replaces it.
    if (!already) {
        config.logon_mode = wanted;
        if (int refused = write_machine_config(path, config)) return refused;
    }
    std::printf("Logon mode is %s%s.\n", on ? "on" : "off", already ? " already" : "");
    if (on && tool.table.count == 0)
        warn("nobody can log on until a user is added: tavo-users add NAME");
    return 0;
}

// MINUTES: 1 to 99, digits only.
bool parse_minutes(const char* text, int* minutes) {
    // The length is checked before atoi, so the number cannot overflow: "100" fails here. "07"
    // gives 7, while "0" and "00" consist of digits but fail the final test for at least 1.
    size_t n = std::strlen(text);
    if (n < 1 || n > 2) return false;
    for (size_t i = 0; i < n; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    *minutes = std::atoi(text);
    return *minutes >= 1;
}

int auto_logoff_command(int argc, char** argv) {
    if (argc != 2) return 2;
    bool off = std::strcmp(argv[1], "off") == 0;
    int minutes = 0;
    if (!off && !parse_minutes(argv[1], &minutes))
        return refuse("\"%s\" is no time: give 1 to 99 minutes, or off", argv[1]);
    ConfigRecord config;
    char path[DOS_MAX_PATH + 1];
    if (int refused = read_machine_config(&config, path, sizeof path)) return refused;
    // The change is made on a copy so that the whole record can be compared with what was read,
    // and an unchanged file is not written. With "off", minutes is still 0, so the number is reset
    // along with the letter.
    ConfigRecord changed = config;
    // Off as the installer writes it.
    changed.auto_logoff = off ? 'N' : 'Y';
    config_set_number(changed.auto_logoff_minutes, minutes);
    if (std::memcmp(&changed, &config, sizeof config) != 0) {
        if (int refused = write_machine_config(path, changed)) return refused;
    }
    if (off)
        std::printf("Automatic logoff is off.\n");
    else
        std::printf("An idle user is logged off after %d minute%s.\n", minutes,
                    minutes == 1 ? "" : "s");
    if (!off && !logon_on(config))
        warn("it acts only in logon mode, which is off: tavo-users logon on");
    return 0;
}

// A configuration byte as text: the letter, or its escape.
void byte_text(char c, char* out, size_t size) {
    // A plain char may be signed, and a byte such as 0xE4 would then print as FFFFFFE4. As
    // unsigned it gives \xE4, which with its terminator takes 5 bytes of the caller's 8. A blank
    // is escaped too, as \x20, since it could not be seen.
    unsigned char u = static_cast<unsigned char>(c);
    if (u > 32 && u < 127)
        std::snprintf(out, size, "%c", c);
    else
        std::snprintf(out, size, "\\x%02X", u);
}

void show_logon_mode(const ConfigRecord& config) {
    char byte[8];
    byte_text(config.logon_mode, byte, sizeof byte);
    if (config.logon_mode == 'Y')
        std::printf("Logon mode:   on\n");
    else if (config.logon_mode == 'N')
        std::printf("Logon mode:   off\n");
    else
        std::printf(
            "Logon mode:   the logon runs, but the menus' logon features are off (\"%s\"); "
            "tavo-users logon on|off mends it\n",
            byte);
}

void show_auto_logoff(const ConfigRecord& config) {
    const char* d = config.auto_logoff_minutes;
    // Both places are checked before config_number reads them. Anything but two digits counts as 0
    // minutes and is shown as off, just like "00" or a letter other than Y.
    bool digits = d[0] >= '0' && d[0] <= '9' && d[1] >= '0' && d[1] <= '9';
    int minutes = digits ? config_number(d) : 0;
    if (config.auto_logoff != 'Y' || minutes == 0) {
        std::printf("Auto-logoff:  off\n");
        return;
    }
    std::printf("Auto-logoff:  after %d minute%s%s\n", minutes, minutes == 1 ? "" : "s",
                logon_on(config) ? "" : " (acts only in logon mode)");
}

// `logon` says whether a missing file matters: when the logon may run, the line adds that nobody
// can log on.
void show_user_file(bool logon) {
    struct stat info {};
    if (stat(tool.file, &info) != 0) {
        std::printf("User file:    %s: none%s\n", tool.file, logon ? ", so nobody can log on" : "");
        return;
    }
    char owner[64];
    // A file can belong to a number without an account, for example after the account was removed;
    // the number is shown then.
    passwd* entry = getpwuid(info.st_uid);
    if (entry != nullptr)
        std::snprintf(owner, sizeof owner, "%s", entry->pw_name);
    else
        std::snprintf(owner, sizeof owner, "uid %u", static_cast<unsigned>(info.st_uid));
    unsigned mode = static_cast<unsigned>(info.st_mode & 0777);
    bool safe = (info.st_mode & 077) == 0;
    std::printf("User file:    %s: owner %s, mode %03o, %s\n", tool.file, owner, mode,
                safe ? "safe" : "open to others, so nobody can log on (chmod 600 mends it)");
}

// Runs even after load has failed, with users_read false, and changes nothing. A part that cannot
// be read is shown as unknown and the rest still follows.
int status_command(int argc, bool users_read) {
    if (argc != 1) return 2;
    ConfigRecord config;
    char path[DOS_MAX_PATH + 1];
    bool known = false;
    if (tool.machine[0] != '\0') {
        std::printf("Machine:      %s, drive %c\n", tool.machine, tool.drive);
        known = read_machine_config(&config, path, sizeof path) == 0;
    }
    if (known) {
        show_logon_mode(config);
        show_auto_logoff(config);
    } else {
        std::printf("Logon mode:   unknown (%s)\n",
                    tool.machine[0] ? "no configuration read" : "--file names no machine");
    }
    // `config` is filled only when `known` is true, so that is tested first. An unknown
    // configuration, or a byte other than N, counts as logon running, in line with the third case
    // of show_logon_mode.
    show_user_file(!known || config.logon_mode != 'N');
    if (!users_read) {
        std::printf("Users:        unknown (the user file cannot be read)\n");
        return 1;
    }
    std::printf("Users:        %d\n", tool.table.count);
    for (int i = 0; i < tool.table.count; ++i) {
        const UserRecord& user = tool.table.users[i];
        const char* rights = user.rights[0] ? user.rights : "(none)";
        if (hash_is_yescrypt(user.hash))
            std::printf("  %-20s %s\n", user.name, rights);
        else
            std::printf("  %-20s %-30s  password to be set again\n", user.name, rights);
    }
    // Status 0 needs a configuration that was read, or --file, where there is none to read. A
    // machine whose configuration failed gives 1, although the users were listed.
    return known || tool.machine[0] == '\0' ? 0 : 1;
}

// Rights no item can hold would show the user nothing: refused with the
// rule, 0 when they are good.
int refuse_rights(const char* rights) {
    if (std::strlen(rights) > static_cast<size_t>(USER_RIGHTS_MAX))
        return refuse("\"%s\" is too long: rights are %s", rights, USER_RIGHTS_RULE);
    // The message names the first character that cannot match: "AbC" is refused for its "b",
    // because lower case letters are not among the rights.
    if (const char* bad = user_rights_unmatchable(rights))
        return refuse("\"%c\" in \"%s\" is no right an item can hold: rights are %s", *bad, rights,
                      USER_RIGHTS_RULE);
    return 0;
}

bool is_rights_command(const char* command) {
    return std::strcmp(command, "grant") == 0 || std::strcmp(command, "revoke") == 0 ||
           std::strcmp(command, "grants") == 0;
}

// The table of rights beside the user file; a missing one is empty, and
// one with a line the tool cannot read is not rewritten.
int load_rights() {
    // rights_file is set here and nowhere else, so run_rights_command has to load before it can
    // replace the file.
    find_entry(tool.directory, "TAVORGHT.DAT", tool.rights_file, sizeof tool.rights_file);
    tool.rights.count = 0;
    tool.rights.bad_line = 0;
    int fd = open(tool.rights_file, O_RDONLY);
    if (fd < 0) return 0;
    struct stat info {};
    // Just the write bits of group and others count here, unlike the 077 for the user file, as
    // this table holds names and rights but no hashes: 0644 passes, 0664 leaves 020 and warns.
    // fstat looks at the very file that is being read.
    if (fstat(fd, &info) == 0 && (info.st_mode & 022) != 0) {
        warn(
            "%s can be written by others (mode %03o), so nobody can log on; mend it with: "
            "chmod 600 '%s' (any change made with tavo-users mends it too)",
            tool.rights_file, static_cast<unsigned>(info.st_mode & 0777), tool.rights_file);
    }
    size_t total = 0;
    // The limit is that of this file, not of the buffer, which is larger or equal by the
    // static_assert below. As in load, one byte more tells a full file from one that is too long.
    while (total < static_cast<size_t>(RIGHTS_FILE_MAX)) {
        ssize_t n = read(fd, tool.text + total, RIGHTS_FILE_MAX - total);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    char extra;
    bool too_long = total == static_cast<size_t>(RIGHTS_FILE_MAX) && read(fd, &extra, 1) == 1;
    close(fd);
    if (too_long) return refuse("%s is larger than a table of rights can be", tool.rights_file);
    rights_parse(tool.text, total, &tool.rights);
    if (tool.rights.bad_line != 0) {
        return refuse(
            "line %d of %s is not user:NAME:RIGHTS or group:NAME:RIGHTS (or repeats a "
            "name); correct the file first",
            tool.rights.bad_line, tool.rights_file);
    }
    return 0;
}

// grant, revoke and grants: the table of rights of logon=pam.
static_assert(RIGHTS_FILE_MAX <= USER_FILE_MAX, "the tool reads both files into one buffer");

int run_rights_command(int argc, char** argv) {
    const char* command = argv[0];
    if (int refused = load_rights()) return refused;
    if (std::strcmp(command, "grants") == 0) {
        if (argc != 1) return 2;
        for (int i = 0; i < tool.rights.count; ++i) {
            const RightsEntry& e = tool.rights.entries[i];
            std::printf("%-5s %-32s %s\n", e.group ? "group" : "user", e.name, e.rights);
        }
        return 0;
    }
    bool grant = std::strcmp(command, "grant") == 0;
    // The counts include the command word: "grant group staff AB" is 4 and "revoke group staff" is
    // 3. A revoke with rights behind it is a usage error rather than being half obeyed.
    if (argc < 3 || argc > (grant ? 4 : 3)) return 2;
    bool group = std::strcmp(argv[1], "group") == 0;
    if (!group && std::strcmp(argv[1], "user") != 0) return 2;
    const char* name = argv[2];
    const char* kind = group ? "group" : "user";
    if (!rights_name_valid(name))
        return refuse(
            "\"%s\" is not a host %s name: 1 to 32 printable characters, no blank "
            "or \":\"",
            name, kind);
    // A grant without rights sets an empty string, so the line stays with no rights in it; revoke
    // is what takes the line away.
    const char* rights = argc > 3 ? argv[3] : "";
    if (grant) {
        if (int refused = refuse_rights(rights)) return refused;
    }
    int status = grant ? rights_set(&tool.rights, group, name, rights)
                       : rights_remove(&tool.rights, group, name);
    if (status == USER_NOT_FOUND) return refuse("there is no line for the %s %s", kind, name);
    if (status == USER_TABLE_FULL) return refuse("the table of rights is full");
    if (status != USER_OK) return refuse("the table of rights could not be changed");
    size_t length = 0;
    if (!rights_format(tool.rights, tool.text, sizeof tool.text, &length))
        return refuse("the table of rights would be too large");
    return replace_file(tool.rights_file, length);
}

// Called after load has succeeded, with argv[0] as the command. Returns 0 when done, 1 when
// refused with a message, and 2 when the words do not form a command.
int run_command(int argc, char** argv) {
    const char* command = argv[0];
    if (std::strcmp(command, "logon") == 0) return logon_command(argc, argv);
    if (std::strcmp(command, "auto-logoff") == 0) return auto_logoff_command(argc, argv);
    if (is_rights_command(command)) return run_rights_command(argc, argv);
    const char* name = argc > 1 ? argv[1] : nullptr;
    const char* rights = argc > 2 ? argv[2] : "";
    if (std::strcmp(command, "list") == 0) {
        if (argc != 1) return 2;
        for (int i = 0; i < tool.table.count; ++i) {
            std::printf("%-20s %s\n", tool.table.users[i].name, tool.table.users[i].rights);
        }
        return 0;
    }
    bool takes_rights = std::strcmp(command, "add") == 0 || std::strcmp(command, "rights") == 0;
    // The commands that follow all need a name. "add ANNA AB" may have 3 words, "remove ANNA" no
    // more than 2; an unknown command that passes this test ends in the last branch with the same
    // status 2.
    if (name == nullptr || argc > (takes_rights ? 3 : 2)) return 2;
    if (takes_rights) {
        if (int refused = refuse_rights(rights)) return refused;
    }
    int status;
    if (std::strcmp(command, "add") == 0) {
        // These checks come before new_hash so that nobody types a password twice only to hear
        // that the name is taken. users_add still reports what they do not cover, such as a full
        // table.
        if (!user_name_valid(name)) return report(USER_BAD_NAME, name);
        if (!user_rights_valid(rights)) return report(USER_BAD_RIGHTS, name);
        if (users_find(tool.table, name) != nullptr) return report(USER_EXISTS, name);
        if (int refused = new_hash()) return refused;
        status = users_add(&tool.table, name, tool.hash, rights);
    } else if (std::strcmp(command, "remove") == 0) {
        status = users_remove(&tool.table, name);
    } else if (std::strcmp(command, "passwd") == 0) {
        // Looked up before the prompt for the same reason as in add.
        if (users_find(tool.table, name) == nullptr) return report(USER_NOT_FOUND, name);
        if (int refused = new_hash()) return refused;
        status = users_set_hash(&tool.table, name, tool.hash);
    } else if (std::strcmp(command, "rights") == 0) {
        status = users_set_rights(&tool.table, name, rights);
    } else {
        return 2;
    }
    // The table has its own copy by now, and save writes from the table, so the working copy of
    // the hash can be wiped whether the change succeeded or not.
    explicit_bzero(tool.hash, sizeof tool.hash);
    if (status != USER_OK) return report(status, name);
    return save();
}

}  // namespace

int users_tool_main(int argc, char** argv) {
    const char* machine = nullptr;
    const char* file = nullptr;
    char drive = 'C';
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
            std::printf("%s", USAGE);
            return 0;
        }
        // An option without its value leaves `i` on the option itself, as an unknown option does
        // below. The test after the loop sees the leading "-" and prints the usage for both.
        if (i + 1 >= argc) break;
        if (std::strcmp(option, "--machine") == 0) {
            machine = argv[++i];
        } else if (std::strcmp(option, "--file") == 0) {
            file = argv[++i];
        } else if (std::strcmp(option, "--drive") == 0) {
            const char* d = argv[++i];
            // Takes "d", "D" and "D:", which all give drive D; "DE" or "D:\" is refused.
            bool letter = ((d[0] >= 'A' && d[0] <= 'Z') || (d[0] >= 'a' && d[0] <= 'z')) &&
                          (d[1] == '\0' || (d[1] == ':' && d[2] == '\0'));
            if (!letter) return refuse("--drive takes a drive letter, not \"%s\"", d);
            drive = ascii_upper(d[0]);
        } else {
            break;
        }
    }
    if (i >= argc || argv[i][0] == '-') {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    // The lock below is taken on the folder, so the folder has to be known first.
    if (int refused = locate(machine, drive, file)) return refused;
    // One administrator at a time: the lock covers read, change and write.
    int lock = open(tool.directory, O_RDONLY | O_DIRECTORY);
    // The lock is on the folder because replace_file puts a new file under the old name; a lock on
    // the user file would stay with the replaced one. flock waits while another tavo-users holds
    // it, which includes the time that one spends asking for a password.
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        if (lock >= 0) close(lock);
        return refuse("cannot lock %s", tool.directory);
    }
    int status = load();
    const char* command = argv[i];
    if (std::strcmp(command, "status") == 0) {
        // What can be shown is shown, whatever is wrong with the user file.
        status = status_command(argc - i, status == 0);
    } else if (status == 0) {
        // Reached only when the user file was read without a refusal, so a file with a bad line is
        // not rewritten. This holds for every command but status, grants and logon included.
        status = run_command(argc - i, argv + i);
    }
    if (status == 2) std::fprintf(stderr, "%s", USAGE);
    // Closing gives up the lock, after any replacement is complete, so the next tavo-users to get
    // it reads the new file.
    close(lock);
    return status;
}
