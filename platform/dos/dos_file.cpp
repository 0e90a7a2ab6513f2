// Files and handles on DOS paths: create, open, read, write, seek, close,
// delete, rename, replace in one step, attributes, the directory search and
// the devices PRN, NUL and CON. Handles are host descriptors, closed on
// exec unless a program asks for them to be inherited. Failures come back
// as DOS error numbers, and the test seam can make any of these calls fail.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/bytes.h"
#include "platform/console/console.h"
#include "platform/dos/machine_state.h"
#include "platform/dos/seam.h"

void places_before_open(const char* host);

namespace {

DeviceSlot* slot(int handle) {
    return handle >= 0 && handle < DEVICE_SLOTS ? &g_machine.devices[handle] : nullptr;
}

void forget(int handle) {
    if (DeviceSlot* s = slot(handle)) *s = DeviceSlot{DEVICE_NONE, 0, -1};
}

bool valid_handle(int handle) {
    return handle >= 0 && fcntl(handle, F_GETFD) != -1;
}

// Errors of calls on a path: ENOENT is "file not found" when the folder is
// there (the resolver has checked it is).
int path_error(int e, bool for_write = false) {
    return dos_error_from_errno(e, for_write);
}

int open_device(int kind, int access, int* handle) {
    int fd = -1;
    switch (kind) {
        case DEVICE_PRINTER:
            return printer_open(handle);
        case DEVICE_NUL:
            fd = open("/dev/null", (access == DOS_READ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
            break;
        case DEVICE_CON:
            fd = fcntl(access == DOS_READ ? 0 : 1, F_DUPFD_CLOEXEC, 3);
            break;
        default:
            return DOS_ACCESS_DENIED;
    }
    if (fd < 0) return path_error(errno, true);
    if (fd >= DEVICE_SLOTS) {
        // Past the table a device cannot be told from a file.
        close(fd);
        return DOS_TOO_MANY_OPEN_FILES;
    }
    g_machine.devices[fd] = DeviceSlot{static_cast<uint8_t>(kind), 0, -1};
    *handle = fd;
    return DOS_OK;
}

bool is_writable_mode(mode_t mode) {
    return (mode & S_IWUSR) != 0;
}

// A file the machine may open: a regular one (a pipe or device node in a
// drive would block or worse), and for writing one without the read-only
// attribute, whoever the host user is.
bool plain_file(const char* host, bool for_write) {
    struct stat st;
    if (stat(host, &st) != 0) return true;  // let open report it
    if (!S_ISREG(st.st_mode)) return false;
    return !for_write || is_writable_mode(st.st_mode);
}

// FCB form of a name: 8 + 3 characters, blank padded, "*" filling the rest
// of its part with "?". False when the name does not fit 8.3.
bool fcb_form(const char* name, char* out) {
    memset(out, ' ', 11);
    const char* dot = strchr(name, '.');
    if (name[0] == '.') return false;
    if (dot && strchr(dot + 1, '.')) return false;
    size_t base = dot ? static_cast<size_t>(dot - name) : strlen(name);
    const char* ext = dot ? dot + 1 : "";
    auto fill = [](const char* from, size_t n, char* to, size_t width) {
        size_t k = 0;
        for (size_t i = 0; i < n; ++i) {
            char c = from[i];
            if (c == '*') {
                while (k < width) to[k++] = '?';
                return true;
            }
            if (k >= width || c == ' ') return false;
            to[k++] = ascii_upper(c);
        }
        return true;
    };
    return fill(name, base, out, 8) && fill(ext, strlen(ext), out + 8, 3);
}

bool fcb_match(const char* pattern11, const char* name11) {
    for (int i = 0; i < 11; ++i)
        if (pattern11[i] != '?' && pattern11[i] != name11[i]) return false;
    return true;
}

void fill_time(DosFindData* f, time_t t) {
    struct tm tm;
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) {
        // Before 1980 DOS has no date.
        f->year = 1980, f->month = 1, f->day = 1, f->hour = f->minute = f->second = 0;
        return;
    }
    f->year = tm.tm_year + 1900;
    f->month = tm.tm_mon + 1;
    f->day = tm.tm_mday;
    f->hour = tm.tm_hour;
    f->minute = tm.tm_min;
    f->second = tm.tm_sec & ~1;  // two-second steps
}

int attributes_of(const char* name, const struct stat& st) {
    int a = 0;
    if (S_ISDIR(st.st_mode))
        a |= DOS_ATTR_DIRECTORY;
    else
        a |= DOS_ATTR_ARCHIVE;
    if (!is_writable_mode(st.st_mode)) a |= DOS_ATTR_READONLY;
    if (name[0] == '.') a |= DOS_ATTR_HIDDEN;
    return a;
}

// Normal files always match; hidden, system and directory entries only
// when asked for.
bool attributes_wanted(int found, int wanted) {
    int special = found & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
    return (special & ~wanted) == 0;
}

// Whether a folder entry is a name the search may show; its names go to
// `out`. What it is (file or folder) is looked at when it is given, after
// the names that differ only in case have given way to the first one.
bool entry_wanted(const char* root, const char* dir, const dirent* e, const char* pattern11,
                  FindEntry* out) {
    const char* n = e->d_name;
    if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0) return false;
    char name11[11];
    // Names that do not fit 8.3 are not shown to the machine.
    size_t length = strlen(n);
    if (length > 12 || !dos_name_valid(n) || !fcb_form(n, name11) || !fcb_match(pattern11, name11))
        return false;
    if (e->d_type != DT_DIR && e->d_type != DT_REG) {
        char path[MACHINE_PATH];
        struct stat st;
        if (!format_into(path, sizeof path, "%s/%s", dir, n) || lstat(path, &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) {
            // A link out of the drive is not shown, as it cannot be opened.
            char real[MACHINE_PATH];
            if (!realpath(path, real) || !path_inside(real, root) || stat(path, &st) != 0)
                return false;
        }
    }
    memcpy(out->host, n, length + 1);
    for (size_t i = 0; i <= length; ++i) out->upper[i] = ascii_upper(n[i]);
    return true;
}

// Search order: by the DOS name, then by the host's spelling.
bool entry_before(const char* upper, const char* host, const FindEntry& than) {
    int c = strcmp(upper, than.upper);
    return c < 0 || (c == 0 && strcmp(host, than.host) < 0);
}

bool entry_order(const FindEntry& a, const FindEntry& b) {
    return entry_before(a.upper, a.host, b);
}

FindEntry* entries_of(const FindListing* l) {
    long index = l - g_machine.listings;
    return index == 0 ? g_machine.whole_entries : g_machine.window_entries[index - 1];
}

int capacity_of(const FindListing* l) {
    return l == &g_machine.listings[0] ? FIND_WHOLE : FIND_WINDOW;
}

// One pass over the folder: the names after the DOS name `after` (all
// names when it is empty), as many as the listing holds, sorted. A heap
// keeps the smallest so far with its greatest on top, so a name past the
// listing costs one comparison. Of names that differ only in case the
// first in byte order stays: it is the file that name opens.
bool fill_window(const char* pattern11, const char* after, FindListing* l) {
    l->count = 0;
    l->last_window = true;
    DIR* d = opendir(l->dir);
    if (!d) return false;
    FindEntry* e = entries_of(l);
    int capacity = capacity_of(l);
    while (dirent* found = readdir(d)) {
        FindEntry entry;
        if (!entry_wanted(l->root, l->dir, found, pattern11, &entry)) continue;
        if (after[0] && strcmp(entry.upper, after) <= 0) continue;
        if (l->count == capacity) {
            l->last_window = false;
            if (!entry_order(entry, e[0])) continue;
            std::pop_heap(e, e + l->count, entry_order);
            e[l->count - 1] = entry;
        } else {
            e[l->count++] = entry;
        }
        std::push_heap(e, e + l->count, entry_order);
    }
    closedir(d);
    std::sort_heap(e, e + l->count, entry_order);
    int kept = 0;
    for (int i = 0; i < l->count; ++i)
        if (kept == 0 || strcmp(e[i].upper, e[kept - 1].upper) != 0) e[kept++] = e[i];
    // A name cut off by a full listing may have its first spelling in it
    // and others after: the next pass starts after the name, not the spelling.
    l->count = kept;
    return true;
}

// The listing of a search, or one for a new search: the whole listing
// when it is free or its search has taken no name for long (one left
// unfinished, as by Ctrl-C), else a free one, else the least recently used.
FindListing* listing_for(const DosFindData* f, bool* own) {
    *own = false;
    FindListing* oldest = &g_machine.listings[0];
    FindListing* free_one = nullptr;
    for (FindListing& l : g_machine.listings) {
        if (f->listing != 0 && l.serial == f->listing) {
            *own = true;
            return &l;
        }
        if (l.serial == 0 && !free_one) free_one = &l;
        if (l.used < oldest->used) oldest = &l;
    }
    FindListing* whole = &g_machine.listings[0];
    if (g_machine.listing_clock - whole->used > static_cast<uint32_t>(FIND_WINDOW)) return whole;
    return free_one ? free_one : oldest;
}

// Fills the result from the entry, unless it is gone or no longer wanted.
bool give_entry(DosFindData* f, const char* dir, const char* host, const char* upper) {
    char path[MACHINE_PATH];
    struct stat st;
    if (!format_into(path, sizeof path, "%s/%s", dir, host) || stat(path, &st) != 0) return false;
    if (!attributes_wanted(attributes_of(host, st), f->search_attributes)) return false;
    snprintf(f->last_host, sizeof f->last_host, "%s", host);
    snprintf(f->last_upper, sizeof f->last_upper, "%s", upper);
    snprintf(f->name, sizeof f->name, "%s", upper);
    f->attributes = attributes_of(host, st);
    f->size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    fill_time(f, st.st_mtime);
    ++f->position;
    return true;
}

// "." and ".." first, in a folder that is not a root; false when both are
// behind the search.
bool give_dots(DosFindData* f, const Resolved& r, const char* pattern11) {
    bool at_root = r.name[0] == '\0';
    while (!at_root && f->position < 2) {
        const char* dot = f->position == 0 ? "." : "..";
        ++f->position;
        if (!(f->search_attributes & DOS_ATTR_DIRECTORY)) continue;
        char dot11[11];
        memset(dot11, ' ', 11);
        memcpy(dot11, dot, strlen(dot));
        if (!fcb_match(pattern11, dot11)) continue;
        struct stat st;
        if (stat(r.host, &st) != 0) continue;
        snprintf(f->name, sizeof f->name, "%s", dot);
        f->attributes = DOS_ATTR_DIRECTORY;
        f->size = 0;
        fill_time(f, st.st_mtime);
        return true;
    }
    if (f->position < 2) f->position = 2;
    return false;
}

int find_entry_after(DosFindData* f) {
    if (f->ended) return DOS_NO_MORE_FILES;
    char pattern11[11];
    if (!fcb_form(f->pattern, pattern11)) return DOS_NO_MORE_FILES;
    bool own = false;
    FindListing* l = listing_for(f, &own);
    // A search that has its listing goes on in the folder the listing was
    // made of; a new one, or one whose listing another search took, looks
    // the folder up and makes one of the names after the last it returned,
    // so that deleting while searching misses nothing.
    if (!own || f->position < 2) {
        Resolved r;
        int error = resolve(f->pattern_dir, &r);
        if (error != DOS_OK) return error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error;
        if (!r.exists || !r.is_dir) return DOS_PATH_NOT_FOUND;
        if (give_dots(f, r, pattern11)) return DOS_OK;
        if (!own) {
            if (!drive_folder(r.drive, l->root, sizeof l->root, true)) return DOS_INVALID_DRIVE;
            snprintf(l->dir, sizeof l->dir, "%s", r.host);
            l->serial = ++g_machine.listing_serial;
            if (l->serial == 0) l->serial = ++g_machine.listing_serial;
            f->listing = l->serial;
            f->listing_index = 0;
            if (!fill_window(pattern11, f->last_upper, l)) {
                l->serial = 0;
                return path_error(errno);
            }
        }
    }
    l->used = ++g_machine.listing_clock;
    const FindEntry* e = entries_of(l);
    for (;;) {
        // A file deleted since the pass is passed over.
        while (f->listing_index < l->count) {
            const FindEntry& entry = e[f->listing_index++];
            if (!give_entry(f, l->dir, entry.host, entry.upper)) continue;
            if (f->listing_index == l->count && l->last_window) {
                // Nothing follows: the listing is free for the next search.
                l->serial = 0;
                f->listing = 0;
                f->ended = true;
            }
            return DOS_OK;
        }
        if (l->last_window || l->count == 0) {
            l->serial = 0;
            f->listing = 0;
            f->ended = true;
            return DOS_NO_MORE_FILES;
        }
        char after[13];
        memcpy(after, e[l->count - 1].upper, sizeof after);
        f->listing_index = 0;
        if (!fill_window(pattern11, after, l)) {
            l->serial = 0;
            return path_error(errno);
        }
    }
}

// ------------------------------------------------------------ temporaries

void end_here_when_asked() {
    if (g_seams.before_rename) g_seams.before_rename();
}

// The slot of the machine's lock on a temporary file, or -1.
int held_temporary(const char* host) {
    if (g_machine.held_count == 0) return -1;
    for (int i = 0; i < HELD_TEMPORARIES; ++i) {
        const Machine::HeldTemporary& h = g_machine.held[i];
        if (h.used && strcmp(h.host, host) == 0) return i;
    }
    return -1;
}

// The file has its name or is gone: the lock has done its work.
void release_temporary(int slot) {
    if (slot < 0) return;
    Machine::HeldTemporary& h = g_machine.held[slot];
    close(h.fd);
    h = Machine::HeldTemporary{};
    --g_machine.held_count;
}

}  // namespace

void devices_reset() {
    for (int i = 0; i < DEVICE_SLOTS; ++i) forget(i);
}

namespace {

// The name part of a path's last component, before any extension, as
// devices answer under any extension; false when it is too long for one.
bool device_base(const char* dos_path, char base[9]) {
    if (!dos_path) return false;
    const char* name = dos_path;
    for (const char* p = dos_path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    size_t n = 0;
    while (name[n] && name[n] != '.' && name[n] != ' ' && n < 8) {
        base[n] = name[n];
        ++n;
    }
    base[n] = '\0';
    return !name[n] || name[n] == '.' || name[n] == ' ';
}

}  // namespace

bool dos_is_device_name(const char* dos_path) {
    static const char* const RESERVED[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                           "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    char base[9];
    if (!device_base(dos_path, base)) return false;
    for (const char* name : RESERVED)
        if (ascii_equal_nocase(base, name)) return true;
    return false;
}

int device_of(const char* dos_path) {
    char base[9];
    if (!device_base(dos_path, base)) return DEVICE_NONE;
    if (ascii_equal_nocase(base, "PRN") || ascii_equal_nocase(base, "LPT1")) return DEVICE_PRINTER;
    if (ascii_equal_nocase(base, "NUL")) return DEVICE_NUL;
    if (ascii_equal_nocase(base, "CON")) return DEVICE_CON;
    static const char* const ABSENT[] = {"AUX",  "COM1", "COM2", "COM3",  "COM4",
                                         "LPT2", "LPT3", "CLOCK$"};
    for (const char* absent : ABSENT)
        if (ascii_equal_nocase(base, absent)) return DEVICE_ABSENT;
    return DEVICE_NONE;
}

bool dos_name_valid(const char* name) {
    // Letters, digits and the PC's few other name characters; no byte
    // above 7Fh, since host names are UTF-8 and the machine could not
    // show such a name again.
    auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               (c != '\0' && strchr("$&#@!%'()-{}^~`_", c) != nullptr);
    };
    size_t base = 0;
    const char* p = name;
    while (allowed(*p)) ++p, ++base;
    if (base == 0 || base > 8) return false;
    if (*p == '\0') return true;
    if (*p != '.') return false;
    size_t ext = 0;
    for (++p; *p; ++p, ++ext)
        if (!allowed(*p)) return false;
    return ext <= 3;
}

namespace {

// The host folder that holds a resolved name, and how it stands now.
bool folder_as_it_stands(const Resolved& r, char* folder, size_t size, struct stat* st) {
    return format_into(folder, size, "%.*s", static_cast<int>(r.host_dir_length), r.host) &&
           stat(folder, st) == 0;
}

// `made`: the path resolved already (`resolved`), or where to say how it
// resolved.
int create_file(const char* dos_path, int attribute, bool exclusive, int* handle,
                Resolved* made = nullptr, bool resolved = false) {
    console_note_activity();
    int error = DOS_OK, short_count = 0;
    if (fault_take(FAULT_CREATE, &error, &short_count)) return dos_critical(error);
    Resolved local;
    Resolved& r = made ? *made : local;
    if (!resolved) error = resolve(dos_path, &r);
    if (error != DOS_OK) return error;
    if (int kind = device_of(dos_path)) return open_device(kind, DOS_READ_WRITE, handle);
    if (r.read_only) return dos_write_protect(r.drive);
    if (attribute & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) return DOS_ACCESS_DENIED;
    if (r.is_dir) return DOS_ACCESS_DENIED;
    if (exclusive && r.exists) return DOS_FILE_EXISTS;
    if (!r.exists && !dos_name_valid(r.name)) return DOS_ACCESS_DENIED;
    if (r.exists && !plain_file(r.host, true)) return DOS_ACCESS_DENIED;
    mode_t mode = (attribute & DOS_ATTR_READONLY) ? 0444 : 0666;
    char folder[MACHINE_PATH];
    struct stat before;
    bool known = !r.exists && folder_as_it_stands(r, folder, sizeof folder, &before);
    int flags = exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC;
    int fd = open(r.host, O_RDWR | O_CREAT | flags | O_CLOEXEC, mode);
    if (fd < 0) return exclusive && errno == EEXIST ? DOS_FILE_EXISTS : path_error(errno, true);
    // The name is made upper case (resolve): a folder of such names stays one.
    if (known) folder_gained_upper_name(folder, before);
    forget(fd);
    *handle = fd;
    return DOS_OK;
}

}  // namespace

int dos_create(const char* dos_path, int attribute, int* handle) {
    return create_file(dos_path, attribute, false, handle);
}

int dos_create_new(const char* dos_path, int attribute, int* handle) {
    return create_file(dos_path, attribute, true, handle);
}

int dos_open(const char* dos_path, int access, int* handle) {
    console_note_activity();
    int error = DOS_OK, short_count = 0;
    if (fault_take(FAULT_OPEN, &error, &short_count)) return dos_critical(error);
    int mode = access & 7;  // sharing and inheritance bits are not the handle's mode
    if (mode > DOS_READ_WRITE) return DOS_INVALID_ACCESS;
    Resolved r;
    error = resolve(dos_path, &r);
    if (error != DOS_OK) return error;
    if (int kind = device_of(dos_path)) return open_device(kind, mode, handle);
    if (!r.exists) return DOS_FILE_NOT_FOUND;
    if (g_machine.pending_count > 0) places_before_open(r.host);
    if (r.read_only && mode != DOS_READ) return dos_write_protect(r.drive);
    if (r.is_dir || !plain_file(r.host, mode != DOS_READ)) return DOS_ACCESS_DENIED;
    static const int FLAGS[] = {O_RDONLY, O_WRONLY, O_RDWR};
    int fd = open(r.host, FLAGS[mode] | O_CLOEXEC);
    if (fd < 0) return path_error(errno, mode != DOS_READ);
    forget(fd);
    *handle = fd;
    return DOS_OK;
}

int dos_close(int handle) {
    console_note_activity();
    int error = DOS_OK, short_count = 0;
    bool fail = fault_take(FAULT_CLOSE, &error, &short_count);
    if (!valid_handle(handle)) return DOS_INVALID_HANDLE;
    int job = -1;
    if (DeviceSlot* s = slot(handle)) job = s->kind == DEVICE_PRINTER ? s->job : -1;
    forget(handle);
    if (job >= 0) printer_wait_taken(handle, job);
    // The handle is gone even when the seam says the close failed.
    int closed = close(handle) == 0 || errno == EINTR ? DOS_OK : path_error(errno, true);
    if (job >= 0) {
        int printed = printer_close_job(job);
        if (closed == DOS_OK) closed = printed;
    }
    return fail ? dos_critical(error) : closed;
}

int dos_owner_only(int handle) {
    int error = DOS_OK, short_count = 0;
    if (fault_take(FAULT_MODE, &error, &short_count)) return dos_critical(error);
    if (!valid_handle(handle)) return DOS_INVALID_HANDLE;
    return fchmod(handle, 0600) == 0 ? DOS_OK : path_error(errno, true);
}

int dos_read(int handle, void* buffer, int count, int* done) {
    console_note_activity();
    *done = 0;
    int error = DOS_OK, short_count = 0;
    if (fault_take(FAULT_READ, &error, &short_count)) return dos_critical(error);
    if (!valid_handle(handle)) return DOS_INVALID_HANDLE;
    if (count <= 0) return DOS_OK;
    int flags = fcntl(handle, F_GETFL);
    if ((flags & O_ACCMODE) == O_WRONLY) return DOS_ACCESS_DENIED;
    ssize_t n;
    do n = read(handle, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EISDIR ? DOS_ACCESS_DENIED : path_error(errno);
    *done = static_cast<int>(n);
    return DOS_OK;
}

int dos_write(int handle, const void* buffer, int count, int* done) {
    console_note_activity();
    *done = 0;
    int error = DOS_OK, short_count = -1;
    bool fault = fault_take(FAULT_WRITE, &error, &short_count);
    if (fault && error != DOS_OK) return dos_critical(error);
    if (!valid_handle(handle)) return DOS_INVALID_HANDLE;
    int flags = fcntl(handle, F_GETFL);
    if ((flags & O_ACCMODE) == O_RDONLY) return DOS_ACCESS_DENIED;
    if (count < 0) return DOS_INVALID_FUNCTION;
    // A short write chosen by the test seam really writes what it reports.
    if (fault && short_count >= 0 && short_count < count) count = short_count;
    DeviceSlot* s = slot(handle);
    if (s && s->kind == DEVICE_PRINTER)
        return printer_write(handle, static_cast<const uint8_t*>(buffer), count, done);
    if (count == 0) {
        // A write of nothing sets the file's length to the position, as on the PC.
        struct stat st;
        if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) {
            off_t at = lseek(handle, 0, SEEK_CUR);
            if (at >= 0 && ftruncate(handle, at) != 0) return path_error(errno, true);
        }
        return DOS_OK;
    }
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    int written = 0;
    while (written < count) {
        ssize_t n = write(handle, p + written, static_cast<size_t>(count - written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // DOS has no "disk full": the write just comes back short.
            if (errno == ENOSPC || errno == EDQUOT) break;
            *done = written;
            return path_error(errno, true);
        }
        if (n == 0) break;
        written += static_cast<int>(n);
    }
    *done = written;
    return DOS_OK;
}

int dos_seek(int handle, int32_t offset, int whence, int32_t* position) {
    *position = 0;
    if (whence < DOS_SEEK_SET || whence > DOS_SEEK_END) return DOS_INVALID_FUNCTION;
    if (!valid_handle(handle)) return DOS_INVALID_HANDLE;
    static const int WHENCE[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // DOS takes the offset of a move from the start as unsigned.
    off_t by = whence == DOS_SEEK_SET ? static_cast<off_t>(static_cast<uint32_t>(offset)) : offset;
    off_t at = lseek(handle, by, WHENCE[whence]);
    if (at < 0) {
        if (errno == ESPIPE) return DOS_OK;  // devices stay at 0
        return path_error(errno);
    }
    *position = static_cast<int32_t>(static_cast<uint32_t>(at));
    return DOS_OK;
}

int dos_delete(const char* dos_path) {
    console_note_activity();
    Resolved r;
    int error = resolve(dos_path, &r);
    if (error != DOS_OK) return error;
    if (device_of(dos_path) != DEVICE_NONE) return DOS_ACCESS_DENIED;
    if (!r.exists) return DOS_FILE_NOT_FOUND;
    if (r.read_only) return dos_write_protect(r.drive);
    if (r.is_dir) return DOS_ACCESS_DENIED;
    struct stat st;
    if (lstat(r.host, &st) == 0 && !S_ISLNK(st.st_mode) && !is_writable_mode(st.st_mode))
        return DOS_ACCESS_DENIED;  // read-only
    int held = held_temporary(r.host);
    if (unlink(r.host) != 0) return path_error(errno, true);
    release_temporary(held);
    return DOS_OK;
}

int dos_rename(const char* from, const char* to) {
    console_note_activity();
    int error = DOS_OK, short_count = 0;
    if (fault_take(FAULT_RENAME, &error, &short_count)) return dos_critical(error);
    Resolved a, b;
    error = resolve(from, &a);
    if (error != DOS_OK) return error;
    if (!a.exists) return DOS_FILE_NOT_FOUND;
    if (a.name[0] == '\0') return DOS_ACCESS_DENIED;
    error = resolve(to, &b);
    if (error != DOS_OK) return error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error;
    if (a.drive != b.drive) return DOS_NOT_SAME_DEVICE;
    if (a.read_only || b.read_only) return dos_write_protect(a.read_only ? a.drive : b.drive);
    if (b.exists || device_of(to) != DEVICE_NONE || device_of(from) != DEVICE_NONE)
        return DOS_ACCESS_DENIED;
    if (!dos_name_valid(b.name)) return DOS_ACCESS_DENIED;
    // The new name is upper case (resolve): a folder of such names stays one.
    char folder[MACHINE_PATH];
    struct stat before;
    bool known = folder_as_it_stands(b, folder, sizeof folder, &before);
    // Link then unlink: the target is never replaced, even by a race.
    if (!a.is_dir) {
        end_here_when_asked();
        if (link(a.host, b.host) == 0) {
            release_temporary(held_temporary(a.host));
            unlink(a.host);
            if (known) folder_gained_upper_name(folder, before);
            return DOS_OK;
        }
        if (errno == EEXIST) return DOS_ACCESS_DENIED;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK)
            return path_error(errno, true);
    }
    // A folder cannot go into itself.
    if (rename(a.host, b.host) != 0)
        return errno == EINVAL ? DOS_ACCESS_DENIED : path_error(errno, true);
    if (known) folder_gained_upper_name(folder, before);
    return DOS_OK;
}

namespace {

// The file to be replaced keeps its owner and mode in the new one. Only a
// privileged user can give a file away; anyone else keeps at least the
// group where allowed.
void take_owner(int fd, const struct stat& old_file) {
    if (fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
        int group_kept = fchown(fd, static_cast<uid_t>(-1), old_file.st_gid);
        (void)group_kept;
    }
    int mode_kept = fchmod(fd, old_file.st_mode & 07777);
    (void)mode_kept;
}

// What a replace checks before it touches anything: `a` the temporary file,
// `b` the target, and the target's old file when there is one.
int replace_checks(const char* temporary, const char* target, Resolved* a, Resolved* b,
                   struct stat* old_file, bool* replacing) {
    int error = resolve(temporary, a);
    if (error != DOS_OK) return error;
    if (!a->exists) return DOS_FILE_NOT_FOUND;
    if (a->is_dir) return DOS_ACCESS_DENIED;
    error = resolve(target, b);
    if (error != DOS_OK) return error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error;
    if (a->drive != b->drive) return DOS_NOT_SAME_DEVICE;
    if (a->read_only || b->read_only) return dos_write_protect(a->read_only ? a->drive : b->drive);
    if (b->is_dir || device_of(target) != DEVICE_NONE) return DOS_ACCESS_DENIED;
    // Only a plain file is replaced, and not a read-only one (a delete would
    // refuse it too); a pipe or device node in a drive stays what it is.
    *replacing = b->exists && stat(b->host, old_file) == 0;
    if (*replacing && (!S_ISREG(old_file->st_mode) || !is_writable_mode(old_file->st_mode)))
        return DOS_ACCESS_DENIED;
    if (!b->exists && !dos_name_valid(b->name)) return DOS_ACCESS_DENIED;
    return DOS_OK;
}

// The temporary file takes the target's name; `sync_folder` also puts the
// new name itself on the disk.
int put_host_name(const char* from, const char* to, size_t to_dir_length, bool sync_folder) {
    char folder[MACHINE_PATH];
    struct stat before;
    bool known = format_into(folder, sizeof folder, "%.*s", static_cast<int>(to_dir_length), to) &&
                 stat(folder, &before) == 0;
    end_here_when_asked();
    int held = held_temporary(from);
    if (rename(from, to) != 0) return path_error(errno, true);
    release_temporary(held);
    // The name it gets is upper case, or one the folder had already.
    if (known) folder_gained_upper_name(folder, before);
    if (!sync_folder) return DOS_OK;
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return DOS_OK;
}

int put_name(const Resolved& a, const Resolved& b, bool sync_folder) {
    return put_host_name(a.host, b.host, b.host_dir_length, sync_folder);
}

// The start of every replace: the test seam, then the checks.
int replace_begin(const char* temporary, const char* target, Resolved* a, Resolved* b,
                  struct stat* old_file, bool* replacing) {
    console_note_activity();
    int error = DOS_OK, short_count = 0;
    if (fault_take(FAULT_RENAME, &error, &short_count)) return dos_critical(error);
    return replace_checks(temporary, target, a, b, old_file, replacing);
}

// The new contents, with the old file's owner, reach the disk before the
// name points at them.
int flush_new_file(const Resolved& a, bool replacing, const struct stat& old_file) {
    int fd = open(a.host, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path_error(errno);
    if (replacing) take_owner(fd, old_file);
    int synced = fsync(fd);
    int sync_error = synced != 0 ? errno : 0;  // before close can change it
    close(fd);
    return synced != 0 && sync_error != EINVAL ? path_error(sync_error, true) : DOS_OK;
}

// With `committed`, the caller has put the new contents and the old file's
// owner on the disk already (dos_take_over, dos_commit).
int replace(const char* temporary, const char* target, bool committed) {
    Resolved a, b;
    struct stat old_file;
    bool replacing = false;
    int error = replace_begin(temporary, target, &a, &b, &old_file, &replacing);
    if (error == DOS_OK && !committed) error = flush_new_file(a, replacing, old_file);
    return error == DOS_OK ? put_name(a, b, !committed) : error;
}

}  // namespace

int dos_replace(const char* temporary, const char* target) {
    return replace(temporary, target, false);
}

int dos_put_in_place(const char* temporary, const char* target) {
    return replace(temporary, target, true);
}

namespace {

// One flush of the whole file system a file is on, where the host has it:
// what many files wrote reaches the disk in one go. Each file's own flush
// then has nothing left to wait for; without it each does the work.
bool flush_file_system(int fd) {
#ifdef SYS_syncfs
    return syscall(SYS_syncfs, fd) == 0;
#else
    (void)fd;
    return false;
#endif
}

}  // namespace

int dos_place_later(int handle, const char* temporary, const char* target) {
    if (!valid_handle(handle)) return DOS_INVALID_HANDLE;
    Resolved a, b;
    struct stat old_file;
    bool replacing = false;
    int error = replace_begin(temporary, target, &a, &b, &old_file, &replacing);
    if (error != DOS_OK) return error;
    if (g_machine.pending_limit == 0) {
        // Each waiting file keeps its handle: half of what is allowed at most.
        struct rlimit files;
        long allowed =
            getrlimit(RLIMIT_NOFILE, &files) == 0 ? static_cast<long>(files.rlim_cur) : 256;
        g_machine.pending_limit =
            static_cast<int>(std::clamp(allowed / 2 - 32, 1L, long{PLACES_PENDING}));
    }
    if (g_machine.pending_count >= g_machine.pending_limit) {
        int failed = 0;
        dos_places_done(&failed);
    }
    PendingPlace& p = g_machine.pending[g_machine.pending_count++];
    p.fd = handle;
    p.target_dir_length = b.host_dir_length;
    snprintf(p.temporary, sizeof p.temporary, "%s", a.host);
    snprintf(p.target, sizeof p.target, "%s", b.host);
    forget(handle);
    return DOS_OK;
}

int dos_places_done(int* failed) {
    *failed = 0;
    int first = DOS_OK;
    int count = g_machine.pending_count;
    g_machine.pending_count = 0;
    // All the flushes first: the disk takes the batch in one go, and only
    // then does any old version give way.
    bool on_disk[PLACES_PENDING];
    if (count > 1) flush_file_system(g_machine.pending[0].fd);
    for (int i = 0; i < count; ++i) {
        PendingPlace& p = g_machine.pending[i];
        on_disk[i] = fsync(p.fd) == 0 || errno == EINVAL || errno == EROFS;
    }
    for (int i = 0; i < count; ++i) {
        PendingPlace& p = g_machine.pending[i];
        int error = on_disk[i] ? DOS_OK : DOS_WRITE_FAULT;
        if (error == DOS_OK)
            error = put_host_name(p.temporary, p.target, p.target_dir_length, false);
        if (error != DOS_OK) {
            release_temporary(held_temporary(p.temporary));
            unlink(p.temporary);
            ++*failed;
            if (first == DOS_OK) first = error;
        }
        close(p.fd);
    }
    return first;
}

// A file opened while its new version waits for its name is the new one.
void places_before_open(const char* host) {
    for (int i = 0; i < g_machine.pending_count; ++i)
        if (strcmp(g_machine.pending[i].target, host) == 0) {
            int failed = 0;
            dos_places_done(&failed);
            return;
        }
}

int dos_take_over(int handle, const char* target) {
    if (!valid_handle(handle)) return DOS_INVALID_HANDLE;
    Resolved r;
    int error = resolve(target, &r);
    if (error != DOS_OK) return error;
    struct stat old_file;
    if (r.exists && !r.is_dir && stat(r.host, &old_file) == 0 && S_ISREG(old_file.st_mode))
        take_owner(handle, old_file);
    return DOS_OK;
}

int dos_commit(int handle) {
    console_note_activity();
    if (!valid_handle(handle)) return DOS_INVALID_HANDLE;
    if (fsync(handle) != 0 && errno != EINVAL && errno != EROFS) return path_error(errno, true);
    return DOS_OK;
}

// ------------------------------------------------- temporaries and records

namespace {

constexpr char RECORD_EXTENSION[] = "#@#";
constexpr char RECORD_MAGIC[] = "TAVO REPLACE 1\n";
constexpr int RECORD_SIZE = 2048;
constexpr int64_t SWEEP_AGAIN_MS = 10000;
constexpr time_t LEFT_FOR_SECONDS = 5;

int64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

const char* extension_of(const char* name) {
    const char* dot = strrchr(name, '.');
    return dot ? dot + 1 : "";
}

bool is_record_name(const char* name) {
    return strcmp(extension_of(name), RECORD_EXTENSION) == 0;
}

// Whether a file is a writer's that is gone: nobody holds the lock on it.
// The caller keeps `fd` (locked) open while it removes the file, so that a
// writer that made it this instant finds it taken and passes to another name.
bool writer_gone(const char* host, int* fd, int how) {
    *fd = open(host, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (*fd < 0) return false;
    struct stat st, now;
    if (flock(*fd, how | LOCK_NB) != 0 || fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        lstat(host, &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
        close(*fd);
        *fd = -1;
        return false;
    }
    return true;
}

// The pairs of a record: DOS paths, a tab between, a line each.
int parse_record(char* text, const char** temporaries, const char** targets) {
    if (strncmp(text, RECORD_MAGIC, strlen(RECORD_MAGIC)) != 0) return -1;
    int count = 0;
    char* line = text + strlen(RECORD_MAGIC);
    while (*line && count < DOS_REPLACE_MAX) {
        char* end = strchr(line, '\n');
        char* tab = strchr(line, '\t');
        if (!end || !tab || tab > end) return -1;
        *tab = *end = '\0';
        temporaries[count] = line;
        targets[count++] = tab + 1;
        line = end + 1;
    }
    return *line ? -1 : count;
}

// Finishes the replace a record tells of when its writer is gone: every
// temporary named there that is still there takes its target's name (they
// were all on the disk before the record was), then the record goes. A
// file of that name that is no record of the machine's is left alone.
void finish_record(const char* host) {
    int fd = -1;
    if (!writer_gone(host, &fd, LOCK_EX)) return;
    char text[RECORD_SIZE + 1];
    ssize_t n = read(fd, text, RECORD_SIZE);
    text[n > 0 ? n : 0] = '\0';
    const char* temporaries[DOS_REPLACE_MAX];
    const char* targets[DOS_REPLACE_MAX];
    int count = n > 0 ? parse_record(text, temporaries, targets) : -1;
    for (int i = 0; i < count; ++i) {
        Resolved a, b;
        if (resolve(temporaries[i], &a) != DOS_OK || !a.exists || a.is_dir) continue;
        if (!dos_is_temporary_name(a.name) || resolve(targets[i], &b) != DOS_OK) continue;
        if (a.drive != b.drive || a.read_only || b.is_dir) continue;
        // A temporary of that name that a living writer holds is another's.
        int temporary = -1;
        if (!writer_gone(a.host, &temporary, LOCK_SH)) continue;
        int renamed = rename(a.host, b.host);
        (void)renamed;
        close(temporary);
    }
    if (count >= 0) unlink(host);
    close(fd);
}

bool machine_made(const char* name) {
    for (const char* c = name; *c; ++c)
        if (*c >= 'a' && *c <= 'z') return false;
    return dos_name_valid(name);
}

// What writers that are gone left in a folder: their replaces finished
// first, since they need their temporaries, then the temporaries removed.
// True when it removed or renamed anything.
bool sweep_folder(const char* folder) {
    Machine::SweptFolder& swept = g_machine.swept;
    int64_t now = monotonic_ms();
    if (swept.valid && now - swept.at_ms < SWEEP_AGAIN_MS && strcmp(swept.folder, folder) == 0)
        return false;
    swept.valid = format_into(swept.folder, sizeof swept.folder, "%s", folder);
    swept.at_ms = now;
    DIR* d = opendir(folder);
    if (!d) return false;
    bool changed = false;
    char path[MACHINE_PATH];
    for (int pass = 0; pass < 2; ++pass) {
        rewinddir(d);
        while (dirent* e = readdir(d)) {
            if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
            // Only names the machine makes: DOS names, in upper case.
            if (!machine_made(e->d_name)) continue;
            bool record = is_record_name(e->d_name);
            if (pass == 0 ? !record : record || !dos_is_temporary_name(e->d_name)) continue;
            if (!format_into(path, sizeof path, "%s/%s", folder, e->d_name)) continue;
            if (pass == 0) {
                finish_record(path);
                changed = true;
                continue;
            }
            int fd = -1;
            if (!writer_gone(path, &fd, LOCK_SH)) continue;
            // A file written a moment ago may be a writer's that takes no
            // lock (output redirected to such a name): it waits its turn.
            struct stat st;
            if (fstat(fd, &st) == 0 && time(nullptr) - st.st_mtime >= LEFT_FOR_SECONDS)
                changed |= unlink(path) == 0;
            close(fd);
        }
    }
    closedir(d);
    return changed;
}

// The machine's own lock on a temporary just made; false when a sweep of
// another program took it first (it is removing the file).
bool hold_temporary(const char* host, int handle) {
    for (Machine::HeldTemporary& h : g_machine.held) {
        if (h.used) continue;
        int fd = open(host, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            !format_into(h.host, sizeof h.host, "%s", host)) {
            if (fd >= 0) close(fd);
            return false;
        }
        h.used = true;
        h.fd = fd;
        ++g_machine.held_count;
        return true;
    }
    // More temporaries at once than slots: the writer's handle holds it.
    return flock(handle, LOCK_EX | LOCK_NB) == 0;
}

// The record's DOS path: the first target's, with the record's extension.
bool record_path(const char* canonical, char* out, size_t size) {
    const char* name = strrchr(canonical, '\\');
    name = name ? name + 1 : canonical;
    const char* dot = strchr(name, '.');
    int keep = static_cast<int>((dot ? dot : name + strlen(name)) - canonical);
    return format_into(out, size, "%.*s.%s", keep, canonical, RECORD_EXTENSION);
}

bool write_all_fd(int fd, const char* text, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        text += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

void sync_folder_of(const Resolved& r) {
    char folder[MACHINE_PATH];
    if (!format_into(folder, sizeof folder, "%.*s", static_cast<int>(r.host_dir_length), r.host))
        return;
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

}  // namespace

bool dos_is_temporary_name(const char* name) {
    const char* ext = extension_of(name);
    if (strchr(name, '.') == nullptr || strlen(ext) != 3) return false;
    if (strcmp(ext, "$$$") == 0) return true;
    auto mark = [](char c) { return c == '#' || c == '$' || c == '%' || (c >= '0' && c <= '9'); };
    return ext[0] == '#' && mark(ext[1]) && mark(ext[2]);
}

int dos_create_temporary(const char* dos_path, int* handle) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Resolved r;
        int error = resolve(dos_path, &r);
        if (error != DOS_OK) return error;
        if (!dos_is_temporary_name(r.name) || device_of(dos_path) != DEVICE_NONE)
            return DOS_ACCESS_DENIED;
        char folder[MACHINE_PATH];
        // What a sweep removed may be this very name: looked up again then.
        bool swept = !r.read_only &&
                     format_into(folder, sizeof folder, "%.*s", static_cast<int>(r.host_dir_length),
                                 r.host) &&
                     sweep_folder(folder);
        error = create_file(dos_path, 0, true, handle, &r, !swept);
        if (error != DOS_OK) return error;
        if (hold_temporary(r.host, *handle)) return DOS_OK;
        // A sweep took it the moment it was made: it is gone or going.
        dos_close(*handle);
        *handle = -1;
    }
    return DOS_FILE_EXISTS;
}

int dos_create_unique(const char* directory, char* path, size_t size, int* handle) {
    uint32_t& serial = g_machine.unique_serial;
    // Programs of one machine start apart, so that they seldom meet.
    if (serial == 0) serial = static_cast<uint32_t>(getpid()) * 40503u | 1u;
    for (int attempt = 0; attempt < 256; ++attempt) {
        if (!format_into(path, size, "%s%08X.$$$", directory, serial++)) return DOS_PATH_NOT_FOUND;
        int error = dos_create_temporary(path, handle);
        if (error != DOS_FILE_EXISTS) return error;
    }
    return DOS_FILE_EXISTS;
}

int dos_replace_together(const char* const* temporaries, const char* const* targets, int count) {
    if (count < 1 || count > DOS_REPLACE_MAX) return DOS_INVALID_FUNCTION;
    if (count == 1) return dos_replace(temporaries[0], targets[0]);
    Resolved a[DOS_REPLACE_MAX], b[DOS_REPLACE_MAX];
    char text[RECORD_SIZE];
    size_t used = strlen(RECORD_MAGIC);
    memcpy(text, RECORD_MAGIC, used);
    int error = DOS_OK;
    for (int i = 0; i < count; ++i) {
        struct stat old_file;
        bool replacing = false;
        error = replace_begin(temporaries[i], targets[i], &a[i], &b[i], &old_file, &replacing);
        if (error != DOS_OK) return error;
        for (int k = 0; k < i; ++k)
            if (strcmp(b[k].host, b[i].host) == 0 || strcmp(a[k].host, a[i].host) == 0)
                return DOS_ACCESS_DENIED;
        // Each new file on the disk before the record.
        error = flush_new_file(a[i], replacing, old_file);
        if (error != DOS_OK) return error;
        int n =
            snprintf(text + used, sizeof text - used, "%s\t%s\n", a[i].canonical, b[i].canonical);
        if (n < 0 || used + static_cast<size_t>(n) >= sizeof text) return DOS_PATH_NOT_FOUND;
        used += static_cast<size_t>(n);
    }
    char record[DOS_MAX_PATH + 8];
    Resolved r;
    if (!record_path(b[0].canonical, record, sizeof record)) return DOS_PATH_NOT_FOUND;
    error = resolve(record, &r);
    if (error != DOS_OK) return error;
    // One left by a writer that is gone is finished first; one of a writer
    // that lives means the same files are being saved now.
    if (r.exists) finish_record(r.host);
    int fd = open(r.host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? DOS_ACCESS_DENIED : path_error(errno, true);
    bool kept = flock(fd, LOCK_EX | LOCK_NB) == 0 && write_all_fd(fd, text, used) && fsync(fd) == 0;
    if (!kept) {
        unlink(r.host);
        close(fd);
        return DOS_WRITE_FAULT;
    }
    sync_folder_of(r);
    // From here the replace is done, by this program or the next that looks.
    int result = DOS_OK;
    for (int i = 0; i < count; ++i) {
        int placed = put_name(a[i], b[i], false);
        if (placed != DOS_OK && result == DOS_OK) result = placed;
    }
    sync_folder_of(b[0]);
    for (int i = 1; i < count; ++i)
        if (b[i].host_dir_length != b[0].host_dir_length ||
            strncmp(b[i].host, b[0].host, b[0].host_dir_length) != 0)
            sync_folder_of(b[i]);
    end_here_when_asked();
    unlink(r.host);
    close(fd);
    return result;
}

void dos_finish_replaces(const char* dos_path) {
    Resolved t;
    if (resolve(dos_path, &t) != DOS_OK || t.read_only) return;
    char record[DOS_MAX_PATH + 8];
    if (!record_path(t.canonical, record, sizeof record)) return;
    // The record's name is the machine's own, upper case: no search for it.
    const char* name = strrchr(record, '\\');
    char host[MACHINE_PATH];
    if (!name || !format_into(host, sizeof host, "%.*s/%s", static_cast<int>(t.host_dir_length),
                              t.host, name + 1))
        return;
    struct stat st;
    if (lstat(host, &st) == 0 && S_ISREG(st.st_mode)) finish_record(host);
}

int dos_get_attributes(const char* dos_path, int* attributes) {
    *attributes = 0;
    Resolved r;
    int error = resolve(dos_path, &r);
    if (error != DOS_OK) return error;
    if (device_of(dos_path) != DEVICE_NONE) return DOS_OK;
    if (!r.exists) return DOS_FILE_NOT_FOUND;
    struct stat st;
    if (stat(r.host, &st) != 0) return path_error(errno);
    *attributes = attributes_of(r.name, st);
    if (r.name[0] == '\0') *attributes = DOS_ATTR_DIRECTORY;
    return DOS_OK;
}

int dos_file_stamp(const char* dos_path, DosFileStamp* stamp) {
    *stamp = DosFileStamp{};
    Resolved r;
    int error = resolve(dos_path, &r);
    if (error != DOS_OK) return error;
    if (!r.exists || r.is_dir || device_of(dos_path) != DEVICE_NONE) return DOS_FILE_NOT_FOUND;
    struct stat st;
    if (stat(r.host, &st) != 0) return path_error(errno);
    stamp->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp->size = static_cast<int64_t>(st.st_size);
    stamp->device = static_cast<uint64_t>(st.st_dev);
    stamp->inode = static_cast<uint64_t>(st.st_ino);
    return DOS_OK;
}

int dos_set_inherit(int handle, bool inherit) {
    int flags = handle >= 0 ? fcntl(handle, F_GETFD) : -1;
    if (flags < 0) return DOS_INVALID_HANDLE;
    flags = inherit ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC;
    return fcntl(handle, F_SETFD, flags) == 0 ? DOS_OK : DOS_INVALID_HANDLE;
}

namespace {
void copy_slot(int from, int to) {
    DeviceSlot* a = slot(from);
    DeviceSlot* b = slot(to);
    if (!b) return;
    *b = a ? *a : DeviceSlot{DEVICE_NONE, 0, -1};
    if (b->kind == DEVICE_PRINTER && b->job >= 0) ++g_machine.jobs[b->job].references;
}
}  // namespace

int dos_dup(int handle, int* copy) {
    if (!valid_handle(handle)) return DOS_INVALID_HANDLE;
    int fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return path_error(errno);
    if (fd >= DEVICE_SLOTS && slot(handle) && slot(handle)->kind != DEVICE_NONE) {
        close(fd);
        return DOS_TOO_MANY_OPEN_FILES;
    }
    copy_slot(handle, fd);
    *copy = fd;
    return DOS_OK;
}

int dos_force_dup(int handle, int target) {
    if (!valid_handle(handle) || target < 0) return DOS_INVALID_HANDLE;
    if (handle == target) return DOS_OK;
    if (target >= DEVICE_SLOTS && slot(handle) && slot(handle)->kind != DEVICE_NONE)
        return DOS_TOO_MANY_OPEN_FILES;
    // The target is closed first, as DOS does; a print job it held ends.
    int job = -1;
    if (DeviceSlot* s = slot(target)) job = s->kind == DEVICE_PRINTER ? s->job : -1;
    // The standard handles always go to the programs started.
    int r = target <= 2 ? dup2(handle, target) : dup3(handle, target, O_CLOEXEC);
    if (r < 0) return path_error(errno);
    forget(target);
    if (job >= 0) printer_close_job(job);
    copy_slot(handle, target);
    return DOS_OK;
}

int dos_find_first(const char* dos_pattern, int attributes, DosFindData* find) {
    console_note_activity();
    memset(find, 0, sizeof *find);
    Resolved r;
    int error = resolve(dos_pattern, &r, true);
    if (error != DOS_OK) return error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error;
    size_t dir_length = static_cast<size_t>(r.name - r.canonical);
    if (dir_length > 3) --dir_length;  // the separator before the name
    snprintf(find->pattern_dir, sizeof find->pattern_dir, "%.*s", static_cast<int>(dir_length),
             r.canonical);
    if (r.name[0] == '\0' || strlen(r.name) > 12) return DOS_NO_MORE_FILES;
    snprintf(find->pattern, sizeof find->pattern, "%s", r.name);
    find->search_attributes = attributes;
    if (attributes == DOS_ATTR_VOLUME) return DOS_NO_MORE_FILES;  // drives have no label
    return find_entry_after(find);
}

int dos_find_next(DosFindData* find) {
    console_note_activity();
    if (!find->pattern[0]) return DOS_NO_MORE_FILES;
    return find_entry_after(find);
}

int dos_disk_space(int drive, uint64_t* free_bytes, uint64_t* total_bytes) {
    *free_bytes = *total_bytes = 0;
    int d = drive == 0 ? dos_get_drive() : drive - 1;
    char root[MACHINE_PATH];
    if (!drive_folder(d, root, sizeof root)) return DOS_INVALID_DRIVE;
    struct statvfs vfs;
    if (statvfs(root, &vfs) != 0) return path_error(errno);
    *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    *total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    return DOS_OK;
}
