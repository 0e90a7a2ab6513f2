// The operating system half of the machine layer keeps all of its state in
// one struct, shared by its modules (machine, paths, files, programs, clock,
// printer): the machine folder and settings, the command tail and its
// argument split, the environment, the session state that is global on the
// PC, the device handles and the seams of the tests. Not for the programs.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos.h"

constexpr int MACHINE_DRIVES = 26;
constexpr int MACHINE_PATH = PATH_MAX;
constexpr int TAIL_SIZE = 128;
constexpr int MAX_ARGS = 64;
constexpr int ENV_TEXT_SIZE = 65536;
constexpr int ENV_MAX_ENTRIES = 1024;
constexpr int DEVICE_SLOTS = 256;  // handles below this may be devices
constexpr int PRINT_JOBS = 8;      // printer pipes open at once
constexpr int AUDIT_USER_SIZE = 64;
constexpr int AUDIT_MESSAGE_SIZE = 2048;  // every field at its longest, escaped, fits

constexpr int HELD_TEMPORARIES = 32;
constexpr int PLACES_PENDING = 512;  // COPY's files written, waiting for one flush

// A temporary file whose contents are written, waiting for the flush of its
// batch before it takes its target's name (dos_place_later).
struct PendingPlace {
    int fd;  // the writer's handle, kept open until then
    size_t target_dir_length;
    char temporary[MACHINE_PATH];
    char target[MACHINE_PATH];
};

// What is global on the PC, shared by the programs of one session.
struct SessionState {
    int current_drive;  // 0 = A
    int break_on;
    int64_t clock_offset_ms;
    char cwd[MACHINE_DRIVES][DOS_MAX_DIR + 1];  // without drive and leading "\"
    // The drive whose \MENU\TAVOMENU.DAT is the session's own stack file
    // (the loader's start-up drive), or -1.
    int stack_drive;
};
constexpr int SESSION_RECORD_SIZE = 8 + 1 + 1 + 8 + MACHINE_DRIVES * (DOS_MAX_DIR + 1) + 1 + 4;

// DEVICE_ABSENT: a name the PC keeps for a device this machine has not (AUX,
// COM1 to COM4, LPT2, LPT3, CLOCK$): it opens nothing and is never a file.
enum DeviceKind : uint8_t { DEVICE_NONE = 0, DEVICE_PRINTER, DEVICE_NUL, DEVICE_CON, DEVICE_ABSENT };

struct DeviceSlot {
    uint8_t kind;
    uint8_t last_byte;  // the printer's text mode looks at what went before
    int8_t job;         // print job of a printer pipe, or -1
};

struct PrintJob {
    pid_t pid;       // 0 when the slot is free
    int references;  // handles sharing the pipe (dup)
    bool stalled;    // the command took nothing for too long: the printer is not ready
    bool ended;      // the command was waited for already
    int status;      // its wait status then
};

// The next names of the folder a search is going through, in search order:
// one pass over the folder takes the names that follow the last one
// returned, as many as the listing holds. One listing holds a whole folder
// of up to FIND_WHOLE names, so that DIR or COPY of a big folder reads it
// once; the others FIND_WINDOW names, a search of n names costing
// n / FIND_WINDOW passes, so memory stays fixed however big the folder is.
// A few searches at once (COPY's source while DIR runs in a batch) each
// keep their own; a new one takes the whole listing when it is free.
constexpr int FIND_WINDOW = 4096;
constexpr int FIND_WHOLE = 1 << 19;
constexpr int FIND_LISTINGS = 3;
struct FindEntry {
    char host[13];
    char upper[13];
};
struct FindListing {
    uint32_t serial;  // the search it belongs to (DosFindData::listing), 0 free
    uint32_t used;    // when a search last took a name from it, for reuse
    int count;
    bool last_window;  // the pass found no names after these
    char dir[MACHINE_PATH];   // the host folder of the pass
    char root[MACHINE_PATH];  // and its drive's
};

struct Machine {
    bool started;
    char folder[MACHINE_PATH];  // real path of the machine folder
    bool mono;
    bool prompts_locked;
    bool logon_pam;  // logon=pam: the logon asks the host's PAM
    int drives_setting;
    char printer[MACHINE_PATH];  // a host file, or "|command"
    // The audit trail: off only when the settings say audit=off; the
    // system log's socket, /dev/log unless audit.socket names another.
    bool audit_off;
    char audit_socket[108];  // the room of a unix socket's address

    bool in_session;
    bool session_owner;
    int session_fd;
    // Outside a session: the state a program of the machine shares with the
    // one that started it and the ones it starts (an unnamed file, handed
    // down by descriptor), as DOS state is global; -1 when there is none.
    int handed_state_fd;
    bool state_from_starter;  // the file came from the program that started this one
    char session_path[MACHINE_PATH];  // the session state file
    // The session's folder, locked by its loader for as long as it lives,
    // and the host file behind the session's stack file.
    int session_live_fd;
    char session_dir[MACHINE_PATH];
    char stack_host[MACHINE_PATH];
    SessionState state;  // in-process, or the last copy read from the session file
    // The file's time and size when the copy was read: the copy holds
    // while they do (session_fresh clear: read again at the next use).
    timespec session_mtime;
    off_t session_size;
    bool session_fresh;
    // The record as last read or written: a read that finds it again has
    // nothing to decode.
    uint8_t session_raw[SESSION_RECORD_SIZE];
    bool session_raw_valid;

    uint8_t tail[TAIL_SIZE];
    char program_path[DOS_MAX_PATH + 1];
    char arg_text[TAIL_SIZE + 1];
    const char* args[MAX_ARGS + 1];
    int arg_count;

    char env_text[ENV_TEXT_SIZE];
    int env_used;
    const char* env[ENV_MAX_ENTRIES + 1];
    int env_count;

    int16_t* critical_flag;
    void (*critical_handler)(int error, int drive);
    bool break_ignored;

    int exit_code;

    int drive_count;  // fixed at start, as DOS fixes it at boot

    // The audit trail's user outside a session.
    char audit_user[AUDIT_USER_SIZE];

    // Drives that MACHINE.INI maps onto host folders of their own
    // (drive.F=/srv/menus ro); a drive not mapped is the machine folder's F.
    struct DriveMap {
        bool mapped;
        bool read_only;
        char folder[MACHINE_PATH];
    } drive_maps[MACHINE_DRIVES];
    // The maps written since they were last cleared (bit 0 = A); the others
    // are zero, and a look at them would touch a page of each for nothing.
    uint32_t drive_maps_written;

    // Real paths of the drive folders, kept while the folder is the same.
    // Whether the folder could be read, asked again when its owner, mode
    // or change time is not the one seen then.
    struct DriveRoot {
        dev_t device;
        ino_t inode;
        char real[MACHINE_PATH];
        bool access_known;
        bool readable;
        timespec changed;
    } drive_roots[MACHINE_DRIVES];

    // The last folder found to hold no name with a small letter: a name
    // looked up there without regard to case is its upper case spelling or
    // nothing, so a miss needs no pass over the folder. It holds while the
    // folder's time is the one seen; the machine's own new names (upper
    // case) move that time on with them.
    struct UpperFolder {
        bool valid;
        dev_t device;
        ino_t inode;
        timespec mtime;
    } upper_folder;

    // The temporary files this program writes, each with a lock of the
    // machine's own on it (a descriptor apart from the writer's handle)
    // until it takes its name or is deleted: the lock tells a writer that
    // lives from one that is gone.
    struct HeldTemporary {
        bool used;
        int fd;
        char host[MACHINE_PATH];  // where it is until it takes its name
    } held[HELD_TEMPORARIES];
    int held_count;
    // The folder last cleared of what dead writers left, and when: a
    // program that makes many temporaries in one folder looks once.
    struct SweptFolder {
        bool valid;
        char folder[MACHINE_PATH];
        int64_t at_ms;
    } swept;
    uint32_t unique_serial;  // the next name dos_create_unique tries
    PendingPlace pending[PLACES_PENDING];
    int pending_count;
    int pending_limit;  // what the handles a program may have open leave of PLACES_PENDING

    FindListing listings[FIND_LISTINGS];  // the first one is the whole listing
    FindEntry whole_entries[FIND_WHOLE];
    FindEntry window_entries[FIND_LISTINGS - 1][FIND_WINDOW];
    uint32_t listing_serial;
    uint32_t listing_clock;

    DeviceSlot devices[DEVICE_SLOTS];
    PrintJob jobs[PRINT_JOBS];
};

extern Machine g_machine;

// ------------------------------------------------ between the modules

// The session state from the session file when there is one: read again
// when the file changed or the program started another and waited for it
// (session_refresh), else the copy.
const SessionState& session_read();
void session_refresh();
// Read, change and write back in one step (under the file's lock).
template <typename Change>
void session_update(Change change);
void session_lock(bool exclusive);
void session_unlock();
void session_load();
void session_store();
// Outside a session, the program's state written to the file that a
// program it starts shares with it (made on first use); its descriptor,
// or -1 inside a session or when no file can be made. The descriptor
// reaches the program in HANDED_STATE_VARIABLE.
int machine_hand_down_state();
constexpr const char* HANDED_STATE_VARIABLE = "TAVO_STATE_FD";

template <typename Change>
void session_update(Change change) {
    session_lock(true);
    session_load();
    change(g_machine.state);
    session_store();
    session_unlock();
}

// The host file behind the session's \MENU\TAVOMENU.DAT on `drive`, or
// nullptr when that name is an ordinary file there.
const char* machine_stack_host(int drive);

// Session record codec, for the file and its tests.
void session_encode(const SessionState& state, uint8_t* bytes);
bool session_decode(const uint8_t* bytes, SessionState* state);

// A DOS error for an errno value; `exists_dir` tells 2 from 3 for ENOENT.
int dos_error_from_errno(int e, bool for_write = false);
// Reports a drive that cannot be read or written to the critical-error
// trap and handler; returns the error.
int dos_critical(int error, int drive = -1);
// The write-protect error of a read-only drive.
int dos_write_protect(int drive);
// The file fault seam (seam.h): true when the next call of `kind` is to
// fail; *error and *short_count say how.
bool fault_take(int kind, int* error, int* short_count);

// A name the machine made in the host folder `dir`, which stood as
// `before` just ahead of it: a folder known to hold only upper case names
// still does.
void folder_gained_upper_name(const char* dir, const struct stat& before);

// Host folder of a drive (0 = A) and whether it is one; `real` wants its
// real path, for the checks that nothing leaves it.
bool drive_folder(int drive, char* out, size_t size, bool real = false);
// Whether the machine settings make a drive read-only.
bool drive_read_only(int drive);
// The drive and DOS directory ("C:\MENU") of a host path inside a drive.
bool host_to_dos(const char* host_path, int* drive, char* dos_dir, size_t size);

// Device named by a DOS path ("PRN", "C:\X\NUL.TXT"), or DEVICE_NONE.
int device_of(const char* dos_path);

// The printer sink.
int printer_open(int* handle);
int printer_write(int handle, const uint8_t* bytes, int count, int* done);
// Before the last handle of a print job is closed: waits, a bounded time,
// until the command has taken what was sent (or has ended).
void printer_wait_taken(int handle, int job);
int printer_close_job(int job);

// Splits a command tail as a PC start-up code does; returns the word count.
int tail_split(const uint8_t* tail, char* text, size_t text_size, const char** words,
               int max_words);
// Parses TAVO_TAIL's hex into a tail; false when it is not well formed.
bool tail_from_hex(const char* hex, uint8_t* tail);
// The tail as TAVO_TAIL carries it: count, text and the CR when there is one.
void tail_to_hex(const uint8_t* tail, char* hex, size_t size);

void environment_init(char** host_env);
void devices_reset();

// A DOS path resolved into the host: the drive, the host path and the
// canonical DOS path, and what is there.
struct Resolved {
    int drive;
    bool exists;
    bool is_dir;
    size_t host_dir_length;  // host[0 .. host_dir_length) is the folder holding the name
    char host[MACHINE_PATH];
    char canonical[DOS_MAX_PATH + 1];
    const char* name;  // the last name inside `canonical` ("" for a root)
    bool read_only;    // on a read-only drive: writes fail with DOS_WRITE_PROTECT
};
// With `wildcards`, the last name may hold "*" and "?" and is not looked up.
int resolve(const char* dos_path, Resolved* r, bool wildcards = false);
bool ascii_equal_nocase(const char* a, const char* b);
// Whether the real path `real` is `root` or lies below it.
bool path_inside(const char* real, const char* root);
// snprintf that says whether everything fitted.
bool format_into(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
