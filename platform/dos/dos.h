// The machine's operating system, as the programs see it: drives and DOS
// paths over host folders, file handles, directories, the environment,
// load-and-execute, the clock, break checking, memory and the printer
// device. Every call reports the way the PC service would: a DOS error
// number (0 = success), never an exception.
//
// The machine is the host folder named by TAVO_MACHINE; each one-letter
// subfolder is the root of that drive. State that is global on the PC
// (current drive, each drive's current directory, clock offset, break flag)
// is kept in the session state file named by TAVO_SESSION, so that every
// program of one console session shares it.
#pragma once

#include <cstddef>
#include <cstdint>

// DOS error numbers.
enum DosError : int {
    DOS_OK = 0,
    DOS_INVALID_FUNCTION = 1,
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_TOO_MANY_OPEN_FILES = 4,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_HANDLE = 6,
    DOS_INSUFFICIENT_MEMORY = 8,
    DOS_INVALID_FORMAT = 11,
    DOS_INVALID_ACCESS = 12,
    DOS_INVALID_DRIVE = 15,
    DOS_CURRENT_DIRECTORY = 16,
    DOS_NOT_SAME_DEVICE = 17,
    DOS_NO_MORE_FILES = 18,
    DOS_WRITE_PROTECT = 19,
    DOS_DRIVE_NOT_READY = 21,
    DOS_WRITE_FAULT = 29,
    DOS_READ_FAULT = 30,
    DOS_GENERAL_FAILURE = 31,
    DOS_FILE_EXISTS = 80,
};

// Longest DOS path a program may pass, drive and terminator excluded from
// nothing: "C:\" plus 64 characters of directory and name, as on the PC.
constexpr int DOS_MAX_PATH = 67;
constexpr int DOS_MAX_DIR = 64;  // current directory text, without drive and leading "\"

// ---------------------------------------------------------------- machine start

// Must be called first by every program: finds the machine folder, reads the
// machine settings and the session state, takes the command tail that the
// starting program passed (or builds one from the host arguments when the
// program was started from a host shell). Returns DOS_OK, or a DOS error
// after printing a clear message on stderr (no machine folder, ...).
int machine_start(int argc, char** argv);
// The machine in-process on the given host folder, for a host tool that
// works on a machine folder: no session, no command tail, the current drive
// the first there is.
int machine_start_in(const char* folder);

// The command tail as the PC gives it at offset 80h of the program prefix:
// tail[0] is the count n, tail[1..n] the text; a carriage return follows
// when the starting program put one there. At most 128 bytes.
const uint8_t* machine_command_tail();

// The usual argument split of a PC start-up code over the command tail:
// words separated by blanks and tabs, ending at a carriage return or NUL.
// Argument 0 is the program's DOS path. machine_arg is nullptr past the
// last argument.
int machine_arg_count();
const char* machine_arg(int index);

// Machine settings.
bool machine_is_mono();     // TAVO_DISPLAY=mono or display=mono in the settings
int machine_drive_count();  // the number of drives DOS reports (LASTDRIVE)
// prompts=locked in the settings: what is typed at a menu's prompts is data
// for the command, never redirection, a pipe or a second command.
bool machine_prompts_locked();
// logon=pam in the settings: the logon program checks names and passwords
// through the host's PAM (service "tavomenu") instead of the user file.
bool machine_logon_pam();

// Session state of the console host. The loader begins a session; every
// program it starts (directly or through COMMAND.COM) joins it through the
// environment. A program outside a session keeps the state in itself.
// Sessions run side by side on one machine folder: each has a folder of
// its own (its state, the file behind its \MENU\TAVOMENU.DAT, ...).
int machine_session_begin();  // loader only: makes the session's folder
void machine_session_end();   // loader only: removes it and all it holds
// The same from a signal handler (async-signal-safe): the stack file, the
// state file and the folder; what else the folder holds the next loader's
// start clears away.
void machine_session_abandon();
bool machine_in_session();
// Outside a session, true when the program was started by a program of
// the machine (COMMAND.COM at its prompt) and shares its drive, directories,
// clock and break setting: what it changes there is the starter's too.
bool machine_state_handed_down();
// A host file of the session's own, beside its state and removed with it
// (the command interpreter's history); false outside a session.
bool machine_session_file(const char* name, char* host_path, size_t size);
// A program that ran another one and waited for it outside dos_exec (the
// loader) says so: the session state it keeps is read again at the next use.
void machine_session_changed();

// ------------------------------------------------------------------- paths

// Resolves a DOS path against the current drive and that drive's current
// directory into a host path inside the drive's folder. Names are matched
// without regard to case; a name that does not exist yet is given in upper
// case. `..` never climbs above a drive's root and nothing resolves outside
// the drive's folder (symbolic links included). `canonical`, when given,
// receives "C:\DIR\NAME" (upper case, at most DOS_MAX_PATH + 1 bytes).
// Errors: DOS_INVALID_DRIVE, DOS_PATH_NOT_FOUND (a directory on the way is
// missing, or the path is too long), DOS_DRIVE_NOT_READY.
int dos_resolve(const char* dos_path, char* host_path, size_t host_size, char* canonical = nullptr);

// Host folder of a drive's current directory (for running host programs in
// it); drive 0 = the current drive, 1 = A, as for dos_get_cwd.
int dos_host_directory(int drive, char* host_path, size_t host_size);

// ------------------------------------------------------------------- drives

int dos_get_drive();           // 19h: 0 = A
int dos_set_drive(int drive);  // 0Eh: returns the number of drives DOS reports
bool dos_drive_exists(int drive);
// 47h: drive 0 = current, 1 = A; a buffer of 65 bytes, no leading "\".
int dos_get_cwd(int drive, char* buffer);
int dos_chdir(const char* dos_path);  // 3Bh
int dos_mkdir(const char* dos_path);  // 39h
int dos_rmdir(const char* dos_path);  // 3Ah

// ------------------------------------------------------------------- files

enum DosAccess : int { DOS_READ = 0, DOS_WRITE = 1, DOS_READ_WRITE = 2 };
enum DosSeek : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

// Handles are host file descriptors. They are not passed on to started
// programs unless dos_set_inherit says so. "PRN" opens the machine's printer
// (text mode: a carriage return goes before every line feed); "NUL" the null
// device; "CON" the console.
int dos_create(const char* dos_path, int attribute, int* handle);         // 3Ch, truncates
int dos_open(const char* dos_path, int access, int* handle);              // 3Dh
int dos_close(int handle);                                                // 3Eh
int dos_read(int handle, void* buffer, int count, int* done);             // 3Fh
int dos_write(int handle, const void* buffer, int count, int* done);      // 40h
int dos_seek(int handle, int32_t offset, int whence, int32_t* position);  // 42h
int dos_delete(const char* dos_path);                                     // 41h
int dos_rename(const char* from, const char* to);               // 56h; fails when `to` exists
int dos_get_attributes(const char* dos_path, int* attributes);  // 43h
int dos_set_inherit(int handle, bool inherit);
// Makes the file of the handle readable and writable by its owner alone;
// what holds rights or secrets is kept only once this has succeeded.
int dos_owner_only(int handle);
int dos_dup(int handle, int* copy);         // 45h
int dos_force_dup(int handle, int target);  // 46h

// Whether a name (no directory) is one the machine makes: 1 to 8
// characters, optionally a dot and 1 to 3 more, of letters, digits and
// $ & # @ ! % ' ( ) - { } ^ ~ ` _. Creating, renaming to or making a
// directory of any other new name fails with DOS_ACCESS_DENIED, and the
// directory search passes over host names that are not such names.
bool dos_name_valid(const char* name);

// Replaces a file in one step: flushes `temporary` to disk and renames it
// over `target`; on failure the target is as it was.
// A target that is not a plain file (a pipe, a device node) or is
// read-only is refused; a replaced file keeps its mode and, where the host
// allows it, its owner and group.
int dos_commit(int handle);  // 68h
int dos_replace(const char* temporary, const char* target);
// The same in steps, for a caller that replaces many files (COPY): the
// new file, still under its temporary name, takes the owner and mode of
// the file it is to replace (dos_take_over) before its contents are
// committed (dos_commit); dos_put_in_place then gives it the name, with
// the same checks as dos_replace. The old version is given up only once
// the new one is on the disk, at the cost of one flush a file; the new
// name is not itself flushed, as the name of a new file is not.
int dos_take_over(int handle, const char* target);
int dos_put_in_place(const char* temporary, const char* target);
// The cheaper way for many files: dos_place_later takes the handle of a
// temporary whose contents are all written (and that has taken over its
// target's owner), with the same checks as dos_put_in_place, and keeps it;
// the temporary takes its target's name at dos_places_done, once all the
// files waiting are flushed together: one wait for the disk for many
// files, and each old version kept until its new one is on the disk.
// Opening a waiting target, or more files than wait at once, does it
// before. dos_places_done gives the first error and how many failed (each
// of those removed, its target as it was).
int dos_place_later(int handle, const char* temporary, const char* target);
int dos_places_done(int* failed);
// True when the last part of a path is a device name of the PC (CON, PRN,
// AUX, NUL, COM1 to COM4, LPT1 to LPT3, CLOCK$) under any extension: a
// name that never stands for a file, whether or not this machine has
// that device. Those this machine has not (AUX, COM1 to COM4, LPT2, LPT3,
// CLOCK$) open nothing: creating or opening them fails with
// DOS_ACCESS_DENIED.
bool dos_is_device_name(const char* dos_path);
// 5Bh: creates a file that must not exist yet (DOS_FILE_EXISTS when it
// does), so that no two callers, in this program or another, ever write
// through the same new file.
int dos_create_new(const char* dos_path, int attribute, int* handle);

// What tells one version of a file from the next without reading it: the
// host's change time in nanoseconds, size and file number (a replaced file
// is a new one). Errors as for dos_get_attributes.
struct DosFileStamp {
    int64_t modified_ns;
    int64_t size;
    uint64_t device;
    uint64_t inode;
    bool operator==(const DosFileStamp&) const = default;
};
int dos_file_stamp(const char* dos_path, DosFileStamp* stamp);

// Temporary files: a writer makes each with dos_create_temporary, a new
// file as dos_create_new makes it, which the machine keeps marked as that
// writer's for as long as the writer lives, until the file takes its
// target's name or is deleted. What a writer that is gone (killed in the
// middle) left is cleared the next time a temporary is made in that
// folder: its temporary files are removed and its replaces of several
// files finished. Temporary names have the extension "$$$", or "#" and two
// more of "#", "$", "%" and digits ("MAIN.###", "MAIN.##$", "MAIN.#12");
// dos_create_temporary makes no other.
bool dos_is_temporary_name(const char* name);
int dos_create_temporary(const char* dos_path, int* handle);
// 5Ah: a temporary of a name no file has in `directory` ("" or ending in
// "\\" or ":"), of the form "0123ABCD.$$$"; its DOS path into `path`.
int dos_create_unique(const char* directory, char* path, size_t size, int* handle);

// Replaces up to DOS_REPLACE_MAX files in one step, as dos_replace does one
// (each temporary flushed and renamed over its target, with the same
// checks): after a kill at any moment, the targets are all the old files or
// all the new ones. A small record of the replace (the first target's
// name with the extension "#@#") is on the disk before the first rename
// and removed after the last; a record whose writer is gone is finished by
// dos_finish_replaces of its first target, or when a temporary is made in
// its folder. All the checks come before the first rename.
constexpr int DOS_REPLACE_MAX = 4;
int dos_replace_together(const char* const* temporaries, const char* const* targets, int count);
// Finishes a replace of several files whose first target is `dos_path`,
// left by a writer that is gone; nothing when there is none or it lives.
void dos_finish_replaces(const char* dos_path);

enum DosAttribute : int {
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

// Directory search (4Eh, 4Fh) with DOS wildcards "*" and "?" over 8.3 names.
struct DosFindData {
    char pattern_dir[160];  // DOS folder being searched ("C:\MENU")
    char pattern[13];       // name pattern, upper case
    int search_attributes;
    long position;  // entries already returned
    // Result:
    int attributes;
    uint32_t size;
    int year, month, day, hour, minute, second;
    char name[13];  // upper case 8.3 name
    // Where the search goes on: entries come in name order, each after the
    // last one returned, so that files deleted meanwhile make none missed.
    // Host names that do not fit 8.3 are not shown, and of host names that
    // differ only in case, only the one a DOS path of that name opens (the
    // first in byte order: the upper case one when there is one).
    char last_host[13];
    char last_upper[13];
    uint32_t listing;  // the machine's sorted listing of the folder, while it is this search's
    int listing_index;
    bool ended;  // the last name was given: nothing follows
};
int dos_find_first(const char* dos_pattern, int attributes, DosFindData* find);
int dos_find_next(DosFindData* find);

// Free and total space of a drive in bytes (36h).
int dos_disk_space(int drive, uint64_t* free_bytes, uint64_t* total_bytes);

// ------------------------------------------------------------- environment

// The environment strings ("NAME=value"), in order, ended by a null pointer.
// The machine sets COMSPEC=C:\COMMAND.COM at start when the host has none.
const char* const* dos_environment();
// Sets or removes (empty value) a variable of this program's environment;
// started programs receive the changed copy.
int dos_setenv(const char* name, const char* value);

// -------------------------------------------------------- load and execute

// 4Bh subfunction 0: runs the program at the DOS path with the command tail
// (count byte, text, optional carriage return) and a copy of the
// environment, and waits for it to end. The console is handed over to the
// program while it runs and taken back afterwards. Errors:
// DOS_FILE_NOT_FOUND, DOS_PATH_NOT_FOUND, DOS_ACCESS_DENIED,
// DOS_INSUFFICIENT_MEMORY, DOS_INVALID_FORMAT. The byte after the text is
// read: a carriage return there is passed on.
int dos_exec(const char* dos_path, const uint8_t* tail);
// Exit code of the last program dos_exec ran (4Dh); a program ended by a
// signal gives 128 plus the signal number.
int dos_exit_code();

// A terminal of the program's own, as the console host gives every program
// of a session its pseudo-terminal: the program leads a new session with
// `terminal` as controlling terminal and standard handles; beside them only
// the descriptors in `keep` stay open; `env` entries ("NAME=value") replace
// the variables of those names, and LINES and COLUMNS are dropped, since
// the terminal says its size. A loader that dies takes the program with it.
struct ProgramTerminal {
    int terminal;
    int keep[4];         // -1: unused
    const char* env[4];  // nullptr: unused
};

// Starts the program at the DOS path as dos_exec does (the command tail in
// TAVO_TAIL, argv[0] the DOS path and the tail split after it as the PC's
// start-up code splits it, the machine's environment), on `terminal`, and
// returns without waiting: *pid is the program's, for the caller to wait
// for. The same errors as dos_exec when it did not start.
int dos_start_program(const char* dos_path, const uint8_t* tail, const ProgramTerminal* terminal,
                      int* pid);

// Runs a host program (a file of the host, outside the drives) in the host
// folder `directory` with an argument vector, waiting for it like dos_exec.
int dos_exec_host(const char* host_file, char* const* argv, const char* directory);

// Signals whose default action ends a process: the faults of a program's
// own code (a crash, abort, a trap), and all the others, which come from
// outside (kill, a limit of the login, the terminal).
bool signal_is_fault(int sig);
bool signal_ends_process(int sig);

// Everything a session starts ends with it. The caller becomes the reaper
// of every orphan among its descendants (those that left its process
// groups or whose parent ended), so they stay where it can find them.
void dos_keep_descendants();
// Sends `sig` to every process below the caller (direct or not, whatever
// group or session it left for); the number signalled. Async-signal-safe,
// for a handler that ends the session at once.
int dos_signal_descendants(int sig);
// Waits for ended descendants other than `own` (-1: none spared), whose
// status the caller's own wait takes, and leaves no zombie of the rest.
void dos_reap_strays(int own);
// Ends every descendant: asked (SIGHUP, SIGTERM) and given `grace_ms`, then
// killed; returns once none is left.
void dos_end_descendants(int grace_ms);

// ------------------------------------------------------------------- clock

struct DosDate {
    int year, month, day, weekday;  // weekday 0 = Sunday
};
struct DosTime {
    int hour, minute, second, hundredths;
};
void dos_get_date(DosDate* date);                                    // 2Ah
void dos_get_time(DosTime* time);                                    // 2Ch
int dos_set_date(int year, int month, int day);                      // 2Bh: 0 or 0xFF (refused)
int dos_set_time(int hour, int minute, int second, int hundredths);  // 2Dh: 0 or 0xFF
// BIOS tick count since midnight, 18.2 ticks per second (1Ah function 00h).
uint32_t bios_get_ticks();
constexpr uint32_t TICKS_PER_DAY = 1573040;

// Milliseconds of the machine clock since the epoch (host clock plus the
// machine's offset, or a test's clock).
int64_t machine_clock_ms();

// ---------------------------------------------------- break, memory, misc

int dos_get_break();         // 33h AL=0: 0 off, 1 on
void dos_set_break(int on);  // 33h AL=1

// Ctrl-Break handler (23h): the machine never ends a program on Ctrl-C in
// the console's raw mode; this records that the program asked for it.
void dos_ignore_break();

// Critical-error trap (24h): while installed, a DOS call that meets a drive
// that cannot be read fails at once (DOS_DRIVE_NOT_READY) and sets *flag = 1.
// Without it the call fails the same way and no flag is set.
void dos_set_critical_trap(int16_t* flag);
// A program's own critical-error handler, as COMMAND.COM installs one:
// called with the error (19 to 31) and the drive (0 = A, -1 unknown) when
// a call meets it; the call then fails as above.
void dos_set_critical_handler(void (*handler)(int error, int drive));

// 48h with 65,535 paragraphs: the largest free block, from the host's
// available memory, in paragraphs of 16 bytes.
uint32_t dos_largest_free_paragraphs();
// All the memory the machine has, in bytes (the host's), for MEM.
uint64_t dos_total_memory_bytes();

// Printer status (BIOS 17h function 02h): 90h (selected, not busy) when the
// machine's printer can be written, else 08h (I/O error) ored with 20h.
int bios_printer_status(int port);

// ---------------------------------------------------------------- testing

// Everything below belongs to the test doubles (library
// tavo_platform_fakes, through seam.h): only tests link it.

// The seam through which tests make file calls fail: the next `count` calls
// of the given kind fail with `error` (DOS_OK clears it). For a write, a
// short write of `short_count` bytes may be chosen instead (error DOS_OK).
enum DosFaultKind : int {
    FAULT_OPEN,
    FAULT_CREATE,
    FAULT_READ,
    FAULT_WRITE,
    FAULT_RENAME,
    FAULT_CLOSE,
    FAULT_MODE
};
void dos_inject_fault(int kind, int error, int count = 1, int short_count = -1);
// The program ends at once, as a kill would end it, before the nth rename
// that puts a file in place from now on (1 the next); 0 clears it.
void dos_end_at_rename(int nth);

// A clock for tests: from now on machine_clock_ms returns `epoch_ms` until
// advanced. Host clock again with a negative value.
void machine_clock_fake(int64_t epoch_ms);
void machine_clock_advance(int64_t ms);

// The tests' name for machine_start_in.
int machine_start_for_test(const char* folder);
