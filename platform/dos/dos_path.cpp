// DOS paths over host folders: drives, the current drive and each drive's
// current directory, and the resolver that turns "C:\MENU\MAIN.MNU",
// "\MENU\X", "UTIL\SORT" or "A:PROG" into a host path inside the drive's
// folder. Names are matched without regard to case (a new name is made in
// upper case), ".." stops at the root, and nothing, symbolic links
// included, leads out of the drive's folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/dos/bytes.h"
#include "platform/dos/machine_state.h"

namespace {

constexpr int INPUT_LIMIT = 127;  // what fits a DOS command line
constexpr int MAX_DEPTH = 40;     // "C:\" + 64 characters holds at most 32 names

// Both slashes separate names on input. The canonical path that resolve builds uses the backslash
// alone.
bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Characters DOS refuses in a name.
bool bad_name_char(unsigned char c, bool wildcards) {
    // The character arrives unsigned, so bytes from 0x80 up are not mistaken for control codes, as
    // they would be where plain char is signed.
    if (c < 0x20) return true;
    if (c == '*' || c == '?') return !wildcards;
    return strchr("\"+,:;<=>[]|", c) != nullptr;
}

// A match means the folder has not changed since it was recorded as holding no name with small
// letters. Device and inode identify the folder, the modification time its contents.
bool same_folder(const Machine::UpperFolder& known, const struct stat& folder) {
    return known.valid && known.device == folder.st_dev && known.inode == folder.st_ino &&
           known.mtime.tv_sec == folder.st_mtim.tv_sec &&
           known.mtime.tv_nsec == folder.st_mtim.tv_nsec;
}

// Finds `name` in the host folder `dir` without regard to case: the upper
// case spelling first, then the spelling given, then the first match in
// byte order, so that the choice does not depend on the directory order.
bool find_entry(const char* dir, const char* name, char* found, size_t size, struct stat* st) {
    char path[MACHINE_PATH];
    char upper[NAME_MAX + 1];
    size_t n = strlen(name);
    if (n > NAME_MAX) return false;
    for (size_t i = 0; i <= n; ++i) upper[i] = ascii_upper(name[i]);
    for (const char* candidate : {static_cast<const char*>(upper), name}) {
        // resolve passes names that are already in upper case, so for them the second spelling
        // equals the first and is not looked up twice.
        if (candidate == name && strcmp(name, upper) == 0) break;
        int k = snprintf(path, sizeof path, "%s/%s", dir, candidate);
        // lstat reports a link itself, even one whose target is gone. resolve depends on this to
        // see links and check where they lead.
        if (k > 0 && k < static_cast<int>(sizeof path) && lstat(path, st) == 0) {
            snprintf(found, size, "%s", candidate);
            return true;
        }
    }
    // The folder as it stands before the pass: a change during it moves the
    // time, so that the next miss looks again.
    Machine::UpperFolder& known = g_machine.upper_folder;
    struct stat folder;
    bool have_folder = stat(dir, &folder) == 0;
    // With no small letters in the folder, an entry that matches apart from case is spelled in
    // upper case, and that spelling has just failed. The miss is therefore final, and the folder
    // need not be read.
    if (have_folder && same_folder(known, folder)) return false;
    DIR* d = opendir(dir);
    if (!d) return false;
    bool any = false, small_letters = false;
    while (dirent* e = readdir(d)) {
        for (const char* c = e->d_name; *c && !small_letters; ++c)
            small_letters = *c >= 'a' && *c <= 'z';
        if (!ascii_equal_nocase(e->d_name, name)) continue;
        // Byte order puts capitals first: of "main.mnu" and "Main.mnu", the latter wins because
        // 'M' (0x4D) is below 'm' (0x6D).
        if (!any || strcmp(e->d_name, found) < 0) snprintf(found, size, "%s", e->d_name);
        any = true;
    }
    closedir(d);
    // There is one record for the whole machine, so a newly read folder replaces the one before. A
    // folder with small letters is not recorded and is read again on the next miss.
    if (have_folder && !small_letters)
        known = {true, folder.st_dev, folder.st_ino, folder.st_mtim};
    if (!any) return false;
    // The entry may have gone since the pass, and the caller needs st filled for the spelling that
    // was found, so it is looked up once more.
    int k = snprintf(path, sizeof path, "%s/%s", dir, found);
    return k > 0 && k < static_cast<int>(sizeof path) && lstat(path, st) == 0;
}

// A stack of path names stored back to back, each with its terminator; start holds offsets into
// text and used is the first free byte. MENU then UTIL gives offsets 0 and 5 and used 10. The text
// has room for a full current directory plus the longest input, with a terminator for both.
struct Names {
    char text[INPUT_LIMIT + DOS_MAX_DIR + 2];
    int start[MAX_DEPTH];
    int count;
    size_t used;
};

// Both limits are tested before anything is written, so a refused name leaves the stack as it was.
// Upper case is applied here, which is why new files and canonical paths come out in capitals.
bool push_name(Names* n, const char* name, size_t length) {
    if (n->count >= MAX_DEPTH || n->used + length + 1 > sizeof n->text) return false;
    n->start[n->count++] = static_cast<int>(n->used);
    for (size_t i = 0; i < length; ++i) n->text[n->used++] = ascii_upper(name[i]);
    n->text[n->used++] = '\0';
    return true;
}

void pop_name(Names* n) {
    if (n->count == 0) return;  // ".." at a root stays there
    // Dropping a name just moves the free position back to its start: with MENU and UTIL stacked,
    // used goes from 10 to 5 and the next name overwrites UTIL.
    n->used = static_cast<size_t>(n->start[--n->count]);
}

// Splits `text` at separators into `names`, applying "." and "..".
// `last_wild`: the final name may hold wildcards. Returns DOS_OK, or
// DOS_PATH_NOT_FOUND / DOS_FILE_NOT_FOUND for a bad name.
int add_names(Names* names, const char* text, bool last_wild) {
    // One leading separator is skipped, and the caller decides whether it means the root. A second
    // one yields an empty name and an error.
    const char* p = is_separator(*text) ? text + 1 : text;
    while (*p) {
        const char* end = p;
        while (*end && !is_separator(*end)) ++end;
        // A name followed by a separator does not count as last, even if nothing comes after it.
        // "MENU\" is accepted, but "*.MNU\" is refused even when wildcards are allowed.
        bool last = *end == '\0';
        size_t length = static_cast<size_t>(end - p);
        while (length > 0 && p[length - 1] == ' ') --length;  // DOS pads names with blanks
        if (length == 0) return DOS_PATH_NOT_FOUND;           // "A\\B", or a name of blanks
        if (length == 1 && p[0] == '.') {
        } else if (length == 2 && p[0] == '.' && p[1] == '.') {
            pop_name(names);
        } else {
            bool dots = true;
            for (size_t i = 0; i < length; ++i) {
                dots = dots && p[i] == '.';
                if (bad_name_char(static_cast<unsigned char>(p[i]), last && last_wild))
                    return last ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND;
            }
            // One and two dots were handled above, so this refuses names of three dots or more.
            if (dots) return DOS_PATH_NOT_FOUND;
            if (!push_name(names, p, length)) return DOS_PATH_NOT_FOUND;
        }
        p = *end ? end + 1 : end;
    }
    return DOS_OK;
}

}  // namespace

// Keeps the record of a folder usable after a name was added to it, since the new entry moves the
// modification time. `before` must be the folder's state from just before the addition, and the
// new name must hold no small letters; neither is checked here. If the folder was replaced or
// cannot be read, the record is dropped.
void folder_gained_upper_name(const char* dir, const struct stat& before) {
    Machine::UpperFolder& known = g_machine.upper_folder;
    if (!same_folder(known, before)) return;
    struct stat after;
    if (stat(dir, &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino)
        known.mtime = after.st_mtim;
    else
        known.valid = false;
}

bool path_inside(const char* real, const char* root) {
    size_t n = strlen(root);
    // The character after the prefix must end a name: with root "/d/C", "/d/C/X" is inside but
    // "/d/CX" is not. The comparison is plain text, so both paths must already be free of links
    // and "..".
    return strncmp(real, root, n) == 0 && (real[n] == '\0' || real[n] == '/');
}

bool ascii_equal_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ascii_upper(*a) != ascii_upper(*b)) return false;
    // At least one string has ended here, so they are equal only if both have: "AB" against "ABC"
    // compares the terminator with 'C'.
    return *a == *b;
}

bool drive_read_only(int drive) {
    return drive >= 0 && drive < MACHINE_DRIVES && g_machine.drive_maps[drive].read_only;
}

// Finds the host folder of a drive, 0 being A. With `real` set, the answer is the path with links
// resolved, kept in drive_roots until the folder's device or inode changes; otherwise it is the
// path as configured. An unmapped drive is looked for under its capital letter, then its small
// one.
bool drive_folder(int drive, char* out, size_t size, bool real) {
    if (drive < 0 || drive >= MACHINE_DRIVES || !g_machine.started) return false;
    char path[MACHINE_PATH];
    struct stat st;
    const Machine::DriveMap& map = g_machine.drive_maps[drive];
    char letters[2] = {static_cast<char>('A' + drive), static_cast<char>('a' + drive)};
    // A mapped drive is its folder alone, also when that is missing.
    for (int i = 0; i < (map.mapped ? 1 : 2); ++i) {
        bool fits = map.mapped ? format_into(path, sizeof path, "%s", map.folder)
                               : format_into(path, sizeof path, "%s/%c", g_machine.folder, letters[i]);
        if (!fits) return false;
        if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
            if (real) {
                Machine::DriveRoot& root = g_machine.drive_roots[drive];
                if (root.real[0] == '\0' || root.device != st.st_dev || root.inode != st.st_ino) {
                    root.access_known = false;
                    if (!realpath(path, root.real)) {
                        // An empty text marks the root as not resolved, so the next call tries
                        // again instead of using what realpath left behind.
                        root.real[0] = '\0';
                        return false;
                    }
                    root.device = st.st_dev;
                    root.inode = st.st_ino;
                }
                // A change of owner or mode moves the change time.
                if (root.access_known && (root.changed.tv_sec != st.st_ctim.tv_sec ||
                                          root.changed.tv_nsec != st.st_ctim.tv_nsec))
                    root.access_known = false;
                // resolve tests access rights once and relies on access_known afterwards;
                // comparing this time on the next call is what makes it ask again.
                root.changed = st.st_ctim;
                snprintf(out, size, "%s", root.real);
            } else {
                snprintf(out, size, "%s", path);
            }
            return true;
        }
    }
    return false;
}

// Turns a host path into its DOS form on the first drive whose folder contains it. The host path
// must have its links resolved, as the root it is compared with has. With root "/d/c",
// "/d/c/menu/sub" becomes "C:\MENU\SUB". The outputs are written only on success.
bool host_to_dos(const char* host_path, int* drive, char* dos_dir, size_t size) {
    char root[MACHINE_PATH];
    for (int d = 0; d < MACHINE_DRIVES; ++d) {
        if (!drive_folder(d, root, sizeof root, true) || !path_inside(host_path, root)) continue;
        char out[DOS_MAX_PATH + 2];
        size_t used = static_cast<size_t>(snprintf(out, sizeof out, "%c:\\", 'A' + d));
        for (const char* p = host_path + strlen(root); *p; ++p) {
            if (used + 1 >= sizeof out) return false;
            if (*p == '/') {
                // The slash right after the root is already covered by the backslash in "C:\".
                if (p == host_path + strlen(root)) continue;
                out[used++] = '\\';
            } else {
                out[used++] = ascii_upper(*p);
            }
        }
        out[used] = '\0';
        if (used > static_cast<size_t>(DOS_MAX_PATH) || used + 1 > size) return false;
        memcpy(dos_dir, out, used + 1);
        *drive = d;
        return true;
    }
    return false;
}

// Works in two stages: the names are first settled as text, ".." included, then looked up one by
// one on the host. A missing final name still returns DOS_OK with exists false, so that callers
// can create it; a missing folder on the way is an error. After an error, r may be partly filled.
int resolve(const char* dos_path, Resolved* r, bool wildcards) {
    memset(r, 0, sizeof *r);
    // name points into r's own canonical buffer, so it is good only while r stays in place.
    r->name = r->canonical;
    if (!g_machine.started || !dos_path) return DOS_INVALID_DRIVE;
    if (strlen(dos_path) > INPUT_LIMIT) return DOS_PATH_NOT_FOUND;
    const SessionState& state = session_read();
    int drive = state.current_drive;
    const char* p = dos_path;
    if (p[0] && p[1] == ':') {
        char letter = ascii_upper(p[0]);
        if (letter < 'A' || letter > 'Z') return DOS_INVALID_DRIVE;
        drive = letter - 'A';
        p += 2;
    }
    char root[MACHINE_PATH];
    // This also rejects drive numbers out of range, so it must come before drive indexes
    // drive_roots and cwd. The resolved root is needed for the link check further down.
    if (!drive_folder(drive, root, sizeof root, true)) return DOS_INVALID_DRIVE;
    // A drive folder that cannot be read is a drive that is not ready.
    Machine::DriveRoot& known = g_machine.drive_roots[drive];
    if (!known.access_known) {
        // Listing a folder needs read permission, and reaching what lies in it needs execute
        // permission.
        known.readable = access(root, R_OK | X_OK) == 0;
        known.access_known = true;
    }
    if (!known.readable) {
        known.access_known = false;  // asked again next time: it may come back
        return dos_critical(DOS_DRIVE_NOT_READY, drive);
    }

    Names names{};
    if (!is_separator(*p)) {
        // The current directory goes in first so that ".." can climb out of it: in C:\MENU,
        // "..\UTIL" pushes MENU, drops it and pushes UTIL. A failed call may leave some names
        // behind, hence the full reset.
        int error = add_names(&names, state.cwd[drive], false);
        if (error != DOS_OK) names = Names{};  // a damaged directory text means the root
    }
    // An empty rest, as in "C:", adds nothing and so means the drive's current directory.
    int error = add_names(&names, p, wildcards);
    if (error != DOS_OK) return error;

    r->drive = drive;
    r->read_only = drive_read_only(drive);
    size_t used =
        static_cast<size_t>(snprintf(r->canonical, sizeof r->canonical, "%c:\\", 'A' + drive));
    for (int i = 0; i < names.count; ++i) {
        const char* name = names.text + names.start[i];
        size_t n = strlen(name);
        // The first name needs no backslash because "C:\" ends in one. Adding UTIL to "C:\MENU"
        // needs 7 + 4 + 1 = 12 characters.
        size_t need = used + n + (i > 0 ? 1 : 0);
        if (need > static_cast<size_t>(DOS_MAX_PATH)) return DOS_PATH_NOT_FOUND;
        if (i > 0) r->canonical[used++] = '\\';
        memcpy(r->canonical + used, name, n + 1);
        used += n;
        if (i == names.count - 1) r->name = r->canonical + used - n;
    }
    // For the root the name is the empty string, which dos_rmdir uses to recognize it.
    if (names.count == 0) r->name = r->canonical + used;

    // Every session has a stack file of its own behind the one name.
    if (const char* stack = machine_stack_host(drive);
        stack && strcmp(r->canonical + 3, "MENU\\TAVOMENU.DAT") == 0) {
        if (!format_into(r->host, sizeof r->host, "%s", stack)) return DOS_PATH_NOT_FOUND;
        r->read_only = false;  // it lies in the machine folder, not on the drive
        // The folder part of host is its first host_dir_length characters, without the slash.
        r->host_dir_length = static_cast<size_t>(strrchr(r->host, '/') - r->host);
        struct stat st;
        r->exists = lstat(r->host, &st) == 0;
        r->is_dir = r->exists && S_ISDIR(st.st_mode);
        return DOS_OK;
    }

    // Walk the host, folder by folder.
    size_t host_used = strlen(root);
    // From here on, host holds a folder that exists, and host_used is its length. A path without
    // names ends with the root itself.
    memcpy(r->host, root, host_used + 1);
    r->exists = true;
    r->is_dir = true;
    r->host_dir_length = host_used;
    for (int i = 0; i < names.count; ++i) {
        bool last = i == names.count - 1;
        const char* name = names.text + names.start[i];
        char found[NAME_MAX + 1];
        r->host_dir_length = host_used;
        // A pattern is not looked up: it is appended as text and reported as not existing, leaving
        // the matching to the caller.
        bool wild = last && wildcards && strpbrk(name, "*?");
        struct stat st;
        bool present = !wild && find_entry(r->host, name, found, sizeof found, &st);
        // An existing entry keeps its host spelling, while a new one gets the upper case form.
        const char* use = present ? found : name;
        size_t n = strlen(use);
        // Counts the slash before the name and the terminator after it.
        if (host_used + 1 + n + 1 > sizeof r->host) return DOS_PATH_NOT_FOUND;
        r->host[host_used++] = '/';
        memcpy(r->host + host_used, use, n + 1);
        host_used += n;
        if (!present) {
            if (!last) return DOS_PATH_NOT_FOUND;
            r->exists = false;
            r->is_dir = false;
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            char real[MACHINE_PATH];
            // realpath also fails for a link whose target is missing, so that link is refused as
            // well. host keeps the path of the link, not of its target.
            if (!realpath(r->host, real) || !path_inside(real, root))
                return last ? DOS_ACCESS_DENIED : DOS_PATH_NOT_FOUND;
            // st described the link; following it lets is_dir tell about the target.
            if (stat(r->host, &st) != 0) return last ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND;
        }
        r->is_dir = S_ISDIR(st.st_mode);
        if (!last && !r->is_dir) return DOS_PATH_NOT_FOUND;
    }
    return DOS_OK;
}

int dos_resolve(const char* dos_path, char* host_path, size_t host_size, char* canonical) {
    Resolved r;
    int error = resolve(dos_path, &r);
    if (error != DOS_OK) return error;
    // The size is checked before either output is written. canonical has no size of its own and
    // must have room for DOS_MAX_PATH characters and the terminator.
    if (strlen(r.host) + 1 > host_size) return DOS_PATH_NOT_FOUND;
    memcpy(host_path, r.host, strlen(r.host) + 1);
    if (canonical) memcpy(canonical, r.canonical, strlen(r.canonical) + 1);
    return DOS_OK;
}

// Drive 0 is the current drive and 1 is A, so 3 resolves "C:.", the current directory of C.
int dos_host_directory(int drive, char* host_path, size_t host_size) {
    char path[4] = {'.', 0, 0, 0};
    if (drive > 0) {
        path[0] = static_cast<char>('A' + drive - 1);
        path[1] = ':';
        path[2] = '.';
    }
    return dos_resolve(path, host_path, host_size);
}

// ------------------------------------------------------------- drives

int dos_get_drive() {
    return session_read().current_drive;
}

// Here 0 is A. An unknown drive changes nothing and the count is returned either way, so success
// has to be checked with dos_get_drive.
int dos_set_drive(int drive) {
    if (dos_drive_exists(drive))
        session_update([drive](SessionState& s) { s.current_drive = drive; });
    return machine_drive_count();
}

bool dos_drive_exists(int drive) {
    char root[MACHINE_PATH];
    return drive_folder(drive, root, sizeof root);
}

// Here 0 is the current drive and 1 is A. The text has neither drive letter nor leading backslash,
// and buffer must hold DOS_MAX_DIR + 1 bytes whatever its length.
int dos_get_cwd(int drive, char* buffer) {
    const SessionState& s = session_read();
    int d = drive == 0 ? s.current_drive : drive - 1;
    if (!dos_drive_exists(d)) return DOS_INVALID_DRIVE;
    memcpy(buffer, s.cwd[d], DOS_MAX_DIR + 1);
    buffer[DOS_MAX_DIR] = '\0';
    return DOS_OK;
}

// Changes the directory of the drive named in the path without making that drive current:
// "A:\DATA" given while on C affects A alone.
int dos_chdir(const char* dos_path) {
    Resolved r;
    int error = resolve(dos_path, &r);
    if (error != DOS_OK) return error == DOS_DRIVE_NOT_READY ? error : DOS_PATH_NOT_FOUND;
    if (!r.exists || !r.is_dir) return DOS_PATH_NOT_FOUND;
    // Skips "C:\", so "C:\MENU\UTIL" is stored as "MENU\UTIL" and the root as an empty text, the
    // form resolve reads back.
    const char* dir = r.canonical + 3;
    if (strlen(dir) > static_cast<size_t>(DOS_MAX_DIR)) return DOS_PATH_NOT_FOUND;
    int drive = r.drive;
    session_update(
        [drive, dir](SessionState& s) { snprintf(s.cwd[drive], sizeof s.cwd[drive], "%s", dir); });
    return DOS_OK;
}

int dos_mkdir(const char* dos_path) {
    Resolved r;
    int error = resolve(dos_path, &r);
    // A bad character in the final name comes back as a missing file, which makes no sense for a
    // directory, so it is reported as a missing path.
    if (error != DOS_OK) return error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error;
    // A drive's root counts as existing, so it is refused here too.
    if (r.exists || device_of(dos_path) != DEVICE_NONE || !dos_name_valid(r.name))
        return DOS_ACCESS_DENIED;
    if (r.read_only) return dos_write_protect(r.drive);
    if (mkdir(r.host, 0777) != 0) {
        error = dos_error_from_errno(errno, true);
        return error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error;
    }
    return DOS_OK;
}

int dos_rmdir(const char* dos_path) {
    Resolved r;
    int error = resolve(dos_path, &r);
    if (error != DOS_OK) return error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error;
    if (!r.exists || !r.is_dir) return DOS_PATH_NOT_FOUND;
    if (r.read_only) return dos_write_protect(r.drive);
    if (r.name[0] == '\0') return DOS_ACCESS_DENIED;  // a drive's root stays
    const SessionState& s = session_read();
    // Both texts came from a canonical path in upper case, so an exact comparison is enough. The
    // directory checked is that of the target's drive, which need not be the current drive.
    if (strcmp(s.cwd[r.drive], r.canonical + 3) == 0) return DOS_CURRENT_DIRECTORY;
    struct stat st;
    // resolve follows links when it sets is_dir, so a link to a folder gets this far; lstat looks
    // at the link itself.
    if (lstat(r.host, &st) == 0 && S_ISLNK(st.st_mode)) return DOS_ACCESS_DENIED;
    // rmdir removes only an empty directory; otherwise errno supplies the DOS error.
    if (rmdir(r.host) != 0) {
        error = dos_error_from_errno(errno, true);
        return error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error;
    }
    return DOS_OK;
}
