// The built-in commands on files and directories: COPY, TYPE, DEL, REN,
// MD, CD, RD and the drive change, with the messages of the PC's
// interpreter.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command/shell_internal.h"
#include "platform/console/cp437.h"
#include "platform/input/line_keys.h"

namespace shell {

// ------------------------------------------------------------ TYPE's text

namespace {

constexpr char CTRL_Z = 0x1A;

// Text ends at its first Ctrl-Z: `got` bytes of `bytes` are cut there; true
// when the mark was among them.
bool cut_at_end_mark(const uint8_t* bytes, int* got) {
    const void* mark = std::memchr(bytes, CTRL_Z, static_cast<size_t>(*got));
    if (mark == nullptr) return false;
    *got = static_cast<int>(static_cast<const uint8_t*>(mark) - bytes);
    return true;
}

// Whether what is left of an open file (up to the first Ctrl-Z when
// `text`) is code page 437 rather than UTF-8; the file is read through and
// put back where it stood. A device, which stays at 0, cannot be read
// twice: what it gives goes to the screen as it comes.
bool is_cp437_text(CommandState* state, int handle, bool text) {
    int32_t start = 0;
    int32_t end = 0;
    int32_t position = 0;
    dos_seek(handle, 0, DOS_SEEK_CUR, &start);
    dos_seek(handle, 0, DOS_SEEK_END, &end);
    if (end == 0) return false;  // a device, or an empty file
    dos_seek(handle, start, DOS_SEEK_SET, &position);
    Utf8Check check;
    utf8_check_begin(&check);
    bool ended = false;
    while (!ended && !interrupted) {
        int got = 0;
        if (dos_read(handle, state->buffer, COPY_BUFFER_SIZE, &got) != DOS_OK || got == 0) break;
        if (text) ended = cut_at_end_mark(state->buffer, &got);
        utf8_check_feed(&check, state->buffer, got);
    }
    dos_seek(handle, start, DOS_SEEK_SET, &position);
    return !utf8_check_end(&check);
}

// Writes what is left of an open file to the screen, up to the first
// Ctrl-Z when `text`. On a terminal, a file that is not all UTF-8 is code
// page 437 and shows as its glyphs; a UTF-8 file (most host files) as it
// is. Elsewhere the bytes go unchanged. False when the file could not be
// read to its end.
bool show_file(CommandState* state, int handle, bool text) {
    bool as_cp437 = output_is_console() && is_cp437_text(state, handle, text);
    bool ended = false;
    while (!ended && !interrupted) {
        int got = 0;
        if (dos_read(handle, state->buffer, COPY_BUFFER_SIZE, &got) != DOS_OK) return false;
        if (got == 0) break;
        if (text) ended = cut_at_end_mark(state->buffer, &got);
        write_console(state->buffer, got, as_cp437);
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------------ COPY

namespace {

// Keeps the host's execute bits and modification time of the source, so a
// copied program still runs and a copy looks as old as its original.
void copy_host_details(const char* from, const char* to) {
    char from_host[1024];
    char to_host[1024];
    if (dos_resolve(from, from_host, sizeof from_host) != DOS_OK ||
        dos_resolve(to, to_host, sizeof to_host) != DOS_OK) {
        return;
    }
    struct stat info {};
    if (stat(from_host, &info) != 0) return;
    struct stat target {};
    if (stat(to_host, &target) == 0 && (info.st_mode & 0111)) {
        mode_t exec_bits = info.st_mode & 0111 & ((target.st_mode & 0444) >> 2);
        chmod(to_host, (target.st_mode & 07777) | exec_bits);
    }
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    utimensat(AT_FDCWD, to_host, times, 0);
}

// A device named by a DOS path ("NUL", "A:\\X\\CON.TXT", "PRN:").
bool is_device(const char* path) {
    char name[COMMAND_LINE_SIZE + 16];
    device_name(path, name, sizeof name);
    return dos_is_device_name(name);
}

// Whether the path names that device, as CON or NUL (any extension).
bool device_is(const char* path, const char* device) {
    if (!is_device(path)) return false;
    const char* name = nullptr;
    char directory[COMMAND_LINE_SIZE + 16];
    split_dos_path(path, directory, sizeof directory, &name);
    char base[16];
    copy_text(base, sizeof base, name);
    if (char* dot = std::strchr(base, '.')) *dot = '\0';
    size_t n = std::strlen(base);
    if (n > 0 && base[n - 1] == ':') base[n - 1] = '\0';
    return same_name(base, device);
}

const char* last_name(const char* canonical) {
    const char* slash = std::strrchr(canonical, '\\');
    return slash != nullptr ? slash + 1 : canonical;
}

enum CopyResult {
    COPY_DONE,
    COPY_NO_SOURCE,
    COPY_NO_TARGET,
    COPY_DISK_FULL,
    COPY_READ_ERROR,
    COPY_NOT_READY,
    COPY_BROKEN,  // Ctrl-C: nothing more is said
};

// How a file is taken: as it is, or as text that ends at its first Ctrl-Z
// (a target in text mode gets one at its end).
enum CopyMode { MODE_DEFAULT, MODE_TEXT, MODE_BINARY };

constexpr int COPY_NAMES_MAX = 16;

struct CopyName {
    char text[COMMAND_LINE_SIZE];
    CopyMode mode;
};

struct CopyRequest {
    CopyName sources[COPY_NAMES_MAX];
    int source_count;
    CopyName target;
    bool has_target;
    bool confirm;  // a file already there is only replaced once the user says so
};

void report_copy_error(int result) {
    switch (result) {
        case COPY_NO_SOURCE:
            say("File not found\r\n");
            break;
        case COPY_NO_TARGET:
            say("File creation error\r\n");
            break;
        case COPY_DISK_FULL:
            say("Insufficient disk space\r\n");
            break;
        case COPY_READ_ERROR:
            say("File read error\r\n");
            break;
        case COPY_NOT_READY:
            say("Printer Not Ready\r\n");
            break;
        default:
            break;
    }
}

}  // namespace

int ask_overwrite(CommandState* state, bool* confirm, const char* to) {
    if (!*confirm || is_device(to) || !is_file(to)) return OVERWRITE_YES;
    char question[COMMAND_LINE_SIZE + DOS_MAX_PATH + 32];
    std::snprintf(question, sizeof question, "Overwrite %s (Yes/No/All)?", to);
    switch (ask_letter(state, question, "YNA", ASK_SHOWN)) {
        case 'Y':
            return OVERWRITE_YES;
        case 'N':
            return OVERWRITE_NO;
        case 'A':
            *confirm = false;
            return OVERWRITE_YES;
        default:
            return OVERWRITE_STOP;  // no answer replaces nothing
    }
}

void take_overwrite_switches(const ParamList& params, bool* confirm) {
    for (int i = 0; i < params.count; ++i) {
        if (same_name(params.word[i], "/Y")) *confirm = false;
        if (same_name(params.word[i], "/-Y")) *confirm = true;
    }
}

// At the prompt a file already there is replaced only when the user says
// so; batch files and "/C" replace it, as they always have.
bool overwrite_default(CommandState* state) {
    bool confirm = state->at_prompt && !state->in_batch;
    if (const char* preset = environment_value("COPYCMD")) {
        ParamList words;
        split_params(preset, &words);
        take_overwrite_switches(words, &confirm);
    }
    return confirm;
}

namespace {

// What parse_copy has seen of the words so far.
struct CopyWords {
    CopyRequest* request;
    CopyMode mode;   // of the last "/A" or "/B"
    CopyName* last;  // the name a switch after it applies to
    bool joining;    // the next name joins the sources
    int groups;      // 1 while the names are sources, 2 at the target
};

// One name of `n` characters: another source while names are joined by
// "+", else the first of the next group (the sources, then the target).
// False (and the message) when there is no room for it.
bool add_copy_name(CopyWords* words, const char* text, size_t n) {
    CopyRequest* request = words->request;
    if (!words->joining) ++words->groups;
    if (words->groups > 2 || (words->groups == 2 && words->joining)) {
        say("Too many parameters\r\n");
        return false;
    }
    CopyName* name = nullptr;
    if (words->groups == 1) {
        if (request->source_count == COPY_NAMES_MAX) {
            say("Too many parameters\r\n");
            return false;
        }
        name = &request->sources[request->source_count++];
    } else {
        name = &request->target;
        request->has_target = true;
    }
    if (n >= sizeof name->text) n = sizeof name->text - 1;
    std::memcpy(name->text, text, n);
    name->text[n] = '\0';
    cut_path_to_8_3(name->text, name->text, sizeof name->text);
    name->mode = words->mode;
    words->last = name;
    return true;
}

// The first switch COPY does not know, or null.
const char* unknown_copy_switch(const ParamList& params) {
    for (int i = 0; i < params.count; ++i) {
        if (same_name(params.word[i], "/-Y")) continue;
        ParamList one{};
        one.word[0] = params.word[i];
        one.count = 1;
        if (const char* bad = param_unknown_switch(one, "ABVY")) return bad;
    }
    return nullptr;
}

// The words of the command: sources joined by "+" (blanks around it
// allowed), then the target; "/A" and "/B" apply to the name before them
// and to every one after, until the next. False (and a message) when the
// words make no copy.
bool parse_copy(CommandState* state, const char* tail, CopyRequest* request) {
    split_params(tail, &state->params);
    const ParamList& params = state->params;
    if (const char* bad = unknown_copy_switch(params)) {
        sayf("Invalid switch - %s\r\n", bad + 1);
        return false;
    }
    take_overwrite_switches(params, &request->confirm);
    request->source_count = 0;
    request->has_target = false;
    request->target = CopyName{"", MODE_DEFAULT};  // none named: no end mark is added
    CopyWords words{request, MODE_DEFAULT, nullptr, false, 0};
    for (int i = 0; i < params.count; ++i) {
        const char* word = params.word[i];
        if (word[0] == '/') {
            char letter = ascii_upper(word[1]);
            if (letter == 'A' || letter == 'B') {
                words.mode = letter == 'A' ? MODE_TEXT : MODE_BINARY;
                if (words.last != nullptr) words.last->mode = words.mode;
            }
            continue;
        }
        const char* p = word;
        if (*p == '+') words.joining = words.groups > 0;
        while (*p != '\0') {
            while (*p == '+') ++p;
            if (*p == '\0') break;
            size_t n = std::strcspn(p, "+");
            if (!add_copy_name(&words, p, n)) return false;
            p += n;
            words.joining = *p == '+';
        }
        words.joining = words.joining || (p > word && p[-1] == '+');
    }
    if (params.truncated) {
        say("Too many parameters\r\n");
        return false;
    }
    if (request->source_count == 0) {
        say("Required parameter missing\r\n");
        return false;
    }
    return true;
}

// Where a copy is written: the screen, a device as it is, or a file
// through a temporary file in the target's directory that replaces it only
// once it is whole, so a copy that fails (a full disk) leaves the old file
// as it was.
struct CopyTarget {
    char path[COMMAND_LINE_SIZE + 16];
    char temporary[COMMAND_LINE_SIZE + 32];
    int handle;  // -1 for the screen
    bool device;
    bool console;
    bool fresh;  // no file had the name when the copy began: no old version to keep safe
    bool later;  // one of many: it takes its name with the others, after one flush
    const char* details_from;  // the source whose host details the new file takes, or nullptr
};

int target_open(const char* path, CopyTarget* target) {
    copy_text(target->path, sizeof target->path, path);
    target->device = is_device(path);
    target->console = device_is(path, "CON");
    target->handle = -1;
    target->temporary[0] = '\0';
    target->fresh = false;
    target->later = false;
    target->details_from = nullptr;
    if (target->console) return COPY_DONE;
    if (target->device) {
        return dos_create(path, 0, &target->handle) == DOS_OK ? COPY_DONE : COPY_NO_TARGET;
    }
    // The target's name must be one the machine can make before anything is
    // written, and so must its directory.
    char canonical[DOS_MAX_PATH + 2];
    if (!canonical_path(path, canonical) || !dos_name_valid(last_name(canonical))) {
        return COPY_NO_TARGET;
    }
    // A read-only file is not replaced, as DEL would not remove it.
    int attributes = 0;
    int found = dos_get_attributes(path, &attributes);
    if (found == DOS_OK && (attributes & DOS_ATTR_READONLY)) return COPY_NO_TARGET;
    target->fresh = found == DOS_FILE_NOT_FOUND;
    // A new file of this copy's own, which no other program or session
    // writes through, takes the target's name once it is whole: a reader
    // meanwhile sees the old file or the new one.
    char directory[COMMAND_LINE_SIZE];
    const char* name = nullptr;
    split_dos_path(path, directory, sizeof directory, &name);
    if (dos_create_unique(directory, target->temporary, sizeof target->temporary,
                          &target->handle) == DOS_OK) {
        // The new version has the old one's owner and mode before it is
        // written, so that one flush puts both on the disk.
        if (!target->fresh) dos_take_over(target->handle, path);
        return COPY_DONE;
    }
    target->temporary[0] = '\0';
    return COPY_NO_TARGET;
}

// Bytes into the target; on the screen as the interpreter's text is shown.
bool target_write(const CopyTarget& target, const void* bytes, int count) {
    if (target.console) {
        const uint8_t* text = static_cast<const uint8_t*>(bytes);
        write_console(text, count, !utf8_valid(text, count));
        return true;
    }
    int written = 0;
    return dos_write(target.handle, bytes, count, &written) == DOS_OK && written == count;
}

// A device that takes nothing has no disk to be full: it is the printer.
int device_close(CopyTarget* target, int result) {
    if (dos_close(target->handle) != DOS_OK && result == COPY_DONE) result = COPY_DISK_FULL;
    return result == COPY_DISK_FULL ? COPY_NOT_READY : result;
}

// A new name costs no trip to the disk: the temporary file takes it
// without replacing anything. A file made meanwhile under that name by
// another program is replaced the safe way.
int place_new_file(CopyTarget* target) {
    int closed = dos_close(target->handle);
    target->handle = -1;
    if (closed != DOS_OK) return COPY_DISK_FULL;
    if (dos_rename(target->temporary, target->path) == DOS_OK) return COPY_DONE;
    return dos_replace(target->temporary, target->path) == DOS_OK ? COPY_DONE : COPY_NO_TARGET;
}

// An old version is only given up once the new one is on the disk.
int place_over_old_file(CopyTarget* target) {
    if (target->later) {
        int handle = target->handle;
        target->handle = -1;
        if (dos_place_later(handle, target->temporary, target->path) == DOS_OK) return COPY_DONE;
        dos_close(handle);
        return COPY_NO_TARGET;
    }
    int result = COPY_DONE;
    if (dos_commit(target->handle) != DOS_OK) result = COPY_DISK_FULL;
    if (dos_close(target->handle) != DOS_OK) result = COPY_DISK_FULL;
    target->handle = -1;
    if (result != COPY_DONE) return result;
    return dos_put_in_place(target->temporary, target->path) == DOS_OK ? COPY_DONE : COPY_NO_TARGET;
}

// Ends the copy into the target: `result` is how the copying went, the
// return how the whole copy did. A file that did not come out whole leaves
// the old one as it was.
int target_close(CopyTarget* target, int result, CopyMode mode) {
    if (target->console) return result;
    if (result == COPY_DONE && mode == MODE_TEXT && !target_write(*target, &CTRL_Z, 1)) {
        result = COPY_DISK_FULL;
    }
    if (target->device) return device_close(target, result);
    // The new file has its details before it has its name.
    if (result == COPY_DONE && target->details_from)
        copy_host_details(target->details_from, target->temporary);
    if (result == COPY_DONE) {
        result = target->fresh ? place_new_file(target) : place_over_old_file(target);
    } else {
        dos_close(target->handle);
    }
    if (result != COPY_DONE) dos_delete(target->temporary);
    return result;
}

// The console as a source: lines from the keyboard (edited as at the
// prompt) until one holds Ctrl-Z, or the bytes of a redirected input up to
// Ctrl-Z.
int copy_console_into(CommandState* state, const CopyTarget& target) {
    if (line_keys_available()) {
        while (true) {
            char line[COMMAND_LINE_SIZE + 2];
            if (read_console_line(state, line, COMMAND_LINE_SIZE, false) < 0) {
                return interrupted ? COPY_BROKEN : COPY_DONE;
            }
            char* mark = std::strchr(line, CTRL_Z);
            if (mark != nullptr) {
                *mark = '\0';
            } else {
                append_text(line, sizeof line, "\r\n");
            }
            if (!target_write(target, line, static_cast<int>(std::strlen(line)))) {
                return COPY_DISK_FULL;
            }
            if (mark != nullptr) return COPY_DONE;
        }
    }
    bool ended = false;
    while (!ended) {
        int got = 0;
        if (dos_read(0, state->buffer, COPY_BUFFER_SIZE, &got) != DOS_OK || got == 0) break;
        ended = cut_at_end_mark(state->buffer, &got);
        if (!target_write(target, state->buffer, got)) return COPY_DISK_FULL;
    }
    return interrupted ? COPY_BROKEN : COPY_DONE;
}

// The rest of an open file into the target.
int copy_bytes(CommandState* state, int in, bool text, const CopyTarget& target) {
    while (!interrupted) {
        int got = 0;
        if (dos_read(in, state->buffer, COPY_BUFFER_SIZE, &got) != DOS_OK) return COPY_READ_ERROR;
        if (got == 0) break;
        bool ended = text && cut_at_end_mark(state->buffer, &got);
        if (!target_write(target, state->buffer, got)) return COPY_DISK_FULL;
        if (ended) break;
    }
    return COPY_DONE;
}

// Adds one source to the open target.
int copy_into(CommandState* state, const char* from, CopyMode mode, const CopyTarget& target) {
    if (device_is(from, "CON")) return copy_console_into(state, target);
    int in = -1;
    if (dos_open(from, DOS_READ, &in) != DOS_OK) return COPY_NO_SOURCE;
    bool text = mode == MODE_TEXT;
    int result = COPY_DONE;
    if (target.console) {
        if (!show_file(state, in, text)) result = COPY_READ_ERROR;
    } else {
        result = copy_bytes(state, in, text, target);
    }
    dos_close(in);
    if (interrupted && result == COPY_DONE) result = COPY_BROKEN;
    return result;
}

// Copies one file (or device) to one target.
// `later`: one of many, put in place with the others (copy_each).
int copy_one(CommandState* state, const char* from, CopyMode from_mode, const char* to,
             CopyMode to_mode, bool later = false) {
    if (!is_device(from) && !is_file(from)) return COPY_NO_SOURCE;
    CopyTarget target;
    int result = target_open(to, &target);
    if (result != COPY_DONE) return result;
    target.later = later;
    if (!is_device(from)) target.details_from = from;
    result = copy_into(state, from, from_mode, target);
    return target_close(&target, result, to_mode);
}

}  // namespace

bool copy_file_whole(CommandState* state, const char* from, const char* to) {
    int result = copy_one(state, from, MODE_BINARY, to, MODE_BINARY);
    report_copy_error(result);
    return result == COPY_DONE;
}

namespace {

// Joined files are text unless "/B" says otherwise: each source ends at its
// first Ctrl-Z and the target gets one. The console is text even alone; a
// device target gets no mark unless "/A" asks for it.
CopyMode joined_mode(CopyMode mode, bool text) {
    return mode == MODE_DEFAULT && text ? MODE_TEXT : mode;
}

// Several sources into one target, in their order; each source may be a
// wildcard (its files in name order) or a device.
int copy_joined(CommandState* state, const CopyRequest& request, const char* to) {
    char to_canonical[DOS_MAX_PATH + 2] = "";
    canonical_path(to, to_canonical);
    char first_canonical[DOS_MAX_PATH + 2] = "";
    canonical_path(request.sources[0].text, first_canonical);
    bool joining = request.source_count > 1 || has_wildcard(request.sources[0].text);
    bool from_console = device_is(request.sources[0].text, "CON");
    // "COPY A+B" adds to A: the user asked for that file to change.
    bool confirm = request.confirm && !same_name(to_canonical, first_canonical);
    int answer = ask_overwrite(state, &confirm, to);
    if (answer != OVERWRITE_YES) {
        say("        0 File(s) copied\r\n");
        return answer == OVERWRITE_NO ? 0 : STATUS_FAILED;
    }
    CopyTarget target;
    int result = target_open(to, &target);
    if (result != COPY_DONE) {
        report_copy_error(result);
        say("        0 File(s) copied\r\n");
        return STATUS_FAILED;
    }
    char temporary_canonical[DOS_MAX_PATH + 2] = "";
    if (target.temporary[0] != '\0') canonical_path(target.temporary, temporary_canonical);
    bool any = false;
    // The names are shown when several files go in, not for one device.
    bool listed = request.source_count > 1 || has_wildcard(request.sources[0].text);
    for (int i = 0; i < request.source_count && result == COPY_DONE; ++i) {
        const CopyName& source = request.sources[i];
        CopyMode mode = joined_mode(source.mode, joining || device_is(source.text, "CON"));
        if (is_device(source.text)) {
            result = copy_into(state, source.text, mode, target);
            any = true;
            continue;
        }
        char pattern[COMMAND_LINE_SIZE + 8];
        search_pattern(source.text, false, pattern, sizeof pattern);
        char directory[COMMAND_LINE_SIZE + 8];
        const char* name = nullptr;
        split_dos_path(pattern, directory, sizeof directory, &name);
        DosFindData find;
        int error = dos_find_first(pattern, 0, &find);
        for (; error == DOS_OK && result == COPY_DONE && !interrupted;
             error = dos_find_next(&find)) {
            char from[COMMAND_LINE_SIZE + 16];
            join_path(from, sizeof from, directory, find.name);
            char from_canonical[DOS_MAX_PATH + 2] = "";
            canonical_path(from, from_canonical);
            // The target met by a wildcard after the first source is passed
            // over ("COPY *.TXT ALL.TXT" leaves the old ALL.TXT out), as is
            // the new version being written. Named, it goes in as it was:
            // it is only replaced once the copy is whole.
            if (same_name(from_canonical, temporary_canonical)) continue;
            if (same_name(from_canonical, to_canonical) && any && has_wildcard(source.text)) {
                continue;
            }
            if (listed) sayf("%s\r\n", from);
            result = copy_into(state, from, mode, target);
            any = true;
        }
    }
    if (!any && result == COPY_DONE) result = COPY_NO_SOURCE;
    bool text_target = (joining || from_console) && !target.device;
    result = target_close(&target, result, joined_mode(request.target.mode, text_target));
    if (result == COPY_BROKEN) return STATUS_FAILED;
    report_copy_error(result);
    sayf("%9d File(s) copied\r\n", result == COPY_DONE ? 1 : 0);
    return result == COPY_DONE ? 0 : STATUS_FAILED;
}

// The first source as COPY reads it: its search pattern, the directory of
// the files it finds, and its last name (with a wildcard, each file it
// matches is copied). A device is its own pattern.
struct CopySource {
    char pattern[COMMAND_LINE_SIZE + 8];
    char directory[COMMAND_LINE_SIZE + 8];
    const char* name;  // in `pattern`
    bool device;
};

void copy_source(const char* text, CopySource* source) {
    source->device = is_device(text);
    if (source->device) {
        copy_text(source->pattern, sizeof source->pattern, text);
    } else {
        search_pattern(text, false, source->pattern, sizeof source->pattern);
    }
    split_dos_path(source->pattern, source->directory, sizeof source->directory, &source->name);
}

// Where the copies go: a device (its name in `directory`), a directory
// with the template "*.*" (the names stay), or a directory and the
// template of one name (several sources are then joined into it).
struct CopyDestination {
    char directory[COMMAND_LINE_SIZE + 8];
    char name_template[COMMAND_LINE_SIZE];
    bool device;
};

void copy_destination(const char* target, CopyDestination* destination) {
    char* directory = destination->directory;
    const size_t size = sizeof destination->directory;
    copy_text(destination->name_template, sizeof destination->name_template, "*.*");
    destination->device = is_device(target);
    const char* name = nullptr;
    split_dos_path(target, directory, size, &name);
    if (destination->device) {
        copy_text(directory, size, target);
        destination->name_template[0] = '\0';
    } else if (*name == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
               (!has_wildcard(name) && is_directory(target))) {
        copy_text(directory, size, target);
        size_t n = std::strlen(directory);
        if (n > 0 && directory[n - 1] != '\\' && directory[n - 1] != ':') {
            append_text(directory, size, "\\");
        }
    } else {
        copy_text(destination->name_template, sizeof destination->name_template, name);
    }
}

// The target of a source name: the device, or the name the template makes
// of it (the source's own where it makes none) in the destination.
void target_path(const CopyDestination& destination, const char* source_name, char* to,
                 size_t size) {
    if (destination.device) {
        copy_text(to, size, destination.directory);
        return;
    }
    char to_name[13];
    if (!apply_name_template(source_name, destination.name_template, to_name)) {
        copy_text(to_name, sizeof to_name, source_name);
    }
    join_path(to, size, destination.directory, to_name);
}

// Each file the first source matches to a target of its own.
int copy_each(CommandState* state, const CopyRequest& request, const CopySource& source,
              const CopyDestination& destination) {
    bool confirm = request.confirm;
    DosFindData find;
    int error = dos_find_first(source.pattern, 0, &find);
    if (error != DOS_OK) {
        say("File not found\r\n");
        say("        0 File(s) copied\r\n");
        return STATUS_FAILED;
    }
    bool many = has_wildcard(source.name);
    int copied = 0;
    bool failed = false;
    for (; error == DOS_OK && !interrupted; error = dos_find_next(&find)) {
        char from[COMMAND_LINE_SIZE + 16];
        join_path(from, sizeof from, source.directory, find.name);
        char to[COMMAND_LINE_SIZE + 16];
        target_path(destination, find.name, to, sizeof to);
        char from_canonical[DOS_MAX_PATH + 2] = "";
        char to_canonical[DOS_MAX_PATH + 2] = "";
        canonical_path(from, from_canonical);
        canonical_path(to, to_canonical);
        if (from_canonical[0] != '\0' && same_name(from_canonical, to_canonical)) {
            // Said once and the copying ends, as on the PC.
            say("File cannot be copied onto itself\r\n");
            failed = true;
            break;
        }
        if (many) sayf("%s\r\n", from);
        int answer = ask_overwrite(state, &confirm, to);
        if (answer == OVERWRITE_NO) continue;
        if (answer == OVERWRITE_STOP) {
            failed = true;
            break;
        }
        int result = copy_one(state, from, request.sources[0].mode, to, request.target.mode, many);
        if (result == COPY_DONE) {
            ++copied;
            continue;
        }
        report_copy_error(result);
        failed = true;
        // A source that cannot be read is passed over; a target that cannot
        // be written, or Ctrl-C, ends the copying.
        if (result == COPY_DISK_FULL || result == COPY_NO_TARGET || result == COPY_NOT_READY ||
            result == COPY_BROKEN) {
            break;
        }
    }
    // The files written over old ones take their names now, all flushed first.
    int not_placed = 0;
    if (dos_places_done(&not_placed) != DOS_OK) {
        report_copy_error(COPY_DISK_FULL);
        copied -= not_placed;
        failed = true;
    }
    sayf("%9d File(s) copied\r\n", copied);
    return (failed || copied == 0) ? STATUS_FAILED : 0;
}

// "COPY /B NAME+,,", the PC's way to give files the date and time of now
// without changing them: the one name before the "+" into `name`, false
// when the words are any other copy.
bool touch_name(CommandState* state, const char* tail, char* name, size_t size) {
    const char* plus = std::strchr(tail, '+');
    if (plus == nullptr) return false;
    const char* rest = skip_blanks(plus + 1);
    if (*rest != ',') return false;
    for (; *rest != '\0'; ++rest) {
        if (*rest == '/' && (ascii_upper(rest[1]) == 'A' || ascii_upper(rest[1]) == 'B')) {
            ++rest;
        } else if (*rest != ',' && !is_blank(*rest)) {
            return false;
        }
    }
    char before[COMMAND_LINE_SIZE];
    size_t n = static_cast<size_t>(plus - tail);
    if (n >= sizeof before) return false;
    std::memcpy(before, tail, n);
    before[n] = '\0';
    split_params(before, &state->params);
    if (param_count_plain(state->params) != 1 || param_unknown_switch(state->params, "AB")) {
        return false;
    }
    copy_text(name, size, param_plain(state->params, 0));
    return true;
}

// The date and time of now for one file, which must be one the machine may
// write, as a copy onto it would.
int touch_file(const char* path) {
    int handle = -1;
    if (dos_open(path, DOS_WRITE, &handle) != DOS_OK) return COPY_NO_TARGET;
    int64_t now = machine_clock_ms();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(now / 1000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(now % 1000) * 1000000L;
    int result = futimens(handle, times) == 0 ? COPY_DONE : COPY_NO_TARGET;
    if (dos_close(handle) != DOS_OK) result = COPY_NO_TARGET;
    return result;
}

int copy_touch(const char* name) {
    if (!drive_valid(name)) {
        say(INVALID_DRIVE);
        return STATUS_FAILED;
    }
    char pattern[COMMAND_LINE_SIZE + 8];
    search_pattern(name, false, pattern, sizeof pattern);
    char directory[COMMAND_LINE_SIZE + 8];
    const char* last = nullptr;
    split_dos_path(pattern, directory, sizeof directory, &last);
    bool many = has_wildcard(last);
    int touched = 0;
    int result = COPY_NO_SOURCE;
    DosFindData find;
    for (int error = dos_find_first(pattern, 0, &find); error == DOS_OK && !interrupted;
         error = dos_find_next(&find)) {
        char path[COMMAND_LINE_SIZE + 16];
        join_path(path, sizeof path, directory, find.name);
        if (many) sayf("%s\r\n", path);
        result = touch_file(path);
        if (result != COPY_DONE) break;
        ++touched;
    }
    if (interrupted) return STATUS_FAILED;
    report_copy_error(result);
    sayf("%9d File(s) copied\r\n", touched);
    return result == COPY_DONE ? 0 : STATUS_FAILED;
}

}  // namespace

int cmd_copy(CommandState* state, const char* tail) {
    char touched[COMMAND_LINE_SIZE];
    if (touch_name(state, tail, touched, sizeof touched)) return copy_touch(touched);
    CopyRequest request;
    request.confirm = overwrite_default(state);
    if (!parse_copy(state, tail, &request)) return STATUS_FAILED;
    for (int i = 0; i < request.source_count; ++i) {
        if (!drive_valid(request.sources[i].text)) {
            say(INVALID_DRIVE);
            return STATUS_FAILED;
        }
    }
    bool plus = request.source_count > 1;
    // "COPY A+B" joins onto the first source.
    const char* target = request.has_target ? request.target.text
                         : plus             ? request.sources[0].text
                                            : "";
    if (!drive_valid(target)) {
        say(INVALID_DRIVE);
        return STATUS_FAILED;
    }
    CopySource source;
    copy_source(request.sources[0].text, &source);
    CopyDestination destination;
    copy_destination(target, &destination);
    bool join = plus || source.device || destination.device ||
                (has_wildcard(source.name) && !has_wildcard(destination.name_template));
    if (!join) return copy_each(state, request, source, destination);
    // One target: the device, or the name the template gives the first
    // source (a device as source keeps its own name, which is refused).
    char to[COMMAND_LINE_SIZE + 16];
    target_path(destination, source.name, to, sizeof to);
    if (source.device && !destination.device && is_device(to)) {
        say("File cannot be copied onto itself\r\n        0 File(s) copied\r\n");
        return STATUS_FAILED;
    }
    return copy_joined(state, request, to);
}

// ------------------------------------------------------- one path given

namespace {

const char* single_path(CommandState* state, const char* tail, bool* too_many) {
    split_params(tail, &state->params);
    cut_params_to_8_3(&state->params);
    *too_many = param_count_plain(state->params) > 1;
    return param_plain(state->params, 0);
}

// The path of a command that takes exactly one (TYPE, DEL, MD, RD);
// nullptr, with the reason said, when there is none or more than one.
const char* required_path(CommandState* state, const char* tail) {
    bool too_many = false;
    const char* path = single_path(state, tail, &too_many);
    if (path == nullptr) {
        say("Required parameter missing\r\n");
        return nullptr;
    }
    if (too_many) {
        say("Too many parameters\r\n");
        return nullptr;
    }
    return path;
}

// TYPE CON: the lines as the terminal edits them, up to one that holds
// Ctrl-Z or the end of input; Ctrl-C ends it. Quit and suspend are
// characters meanwhile, so that no key ends or stops the interpreter. Read
// directly rather than through dos_read, which would sleep through Ctrl-C.
int type_console(CommandState* state) {
    bool text = line_keys_text_begin();
    bool ended = false;
    while (!ended && !interrupted) {
        ssize_t n = read(0, state->buffer, COPY_BUFFER_SIZE);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        int got = static_cast<int>(n);
        ended = cut_at_end_mark(state->buffer, &got);
        write_console(state->buffer, got, !utf8_valid(state->buffer, got));
    }
    if (text) line_keys_text_end();
    if (interrupted) {
        say("\r\n");  // the terminal has shown the ^C
        return STATUS_FAILED;
    }
    return 0;
}

}  // namespace

// ------------------------------------------------------------------ TYPE

int cmd_type(CommandState* state, const char* tail) {
    const char* path = required_path(state, tail);
    if (path == nullptr) return STATUS_FAILED;
    if (has_wildcard(path)) {
        say("Invalid filename or file not found\r\n");
        return STATUS_FAILED;
    }
    if (device_is(path, "CON")) return type_console(state);
    int handle = -1;
    if (dos_open(path, DOS_READ, &handle) != DOS_OK) {
        say("File not found\r\n");
        return STATUS_FAILED;
    }
    // Text ends at the first Ctrl-Z, as the PC's TYPE stops there.
    bool whole = show_file(state, handle, true);
    dos_close(handle);
    return whole ? 0 : STATUS_FAILED;
}

// ------------------------------------------------------------- DEL, REN

namespace {

// Collects the names of the files matching `pattern` into the state's
// table; false when there were more than fit.
bool collect_names(CommandState* state, const char* pattern) {
    state->name_count = 0;
    DosFindData find;
    for (int error = dos_find_first(pattern, 0, &find); error == DOS_OK;
         error = dos_find_next(&find)) {
        if (find.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) continue;
        if (state->name_count == NAME_TABLE_SIZE) return false;
        copy_text(state->names[state->name_count++], 13, find.name);
    }
    return true;
}

bool is_all_files(const char* name) {
    char result[13];
    // Every name keeps itself under the pattern: the pattern matches all.
    return apply_name_template("ABCDEFGH.IJK", name, result) &&
           std::strcmp(result, "ABCDEFGH.IJK") == 0 && apply_name_template("A", name, result) &&
           std::strcmp(result, "A") == 0;
}

// "Are you sure (Y/N)?" until the answer is one of them: 'Y' or 'N', or
// 0 when input ends first.
char ask_sure(CommandState* state) {
    while (true) {
        say("Are you sure (Y/N)?");
        char answer[COMMAND_LINE_SIZE];
        if (read_console_line(state, answer, sizeof answer, false) < 0) {
            say("\r\n");
            return 0;
        }
        char letter = ascii_upper(*skip_blanks(answer));
        if (letter == 'Y' || letter == 'N') return letter;
    }
}

}  // namespace

namespace {

// DEL /P: each file's full name and a question; 'Y', 'N', or something
// else when the user ended the command (Ctrl-C, the end of input).
char ask_delete(CommandState* state, const char* file) {
    char canonical[DOS_MAX_PATH + 2];
    if (!canonical_path(file, canonical)) copy_text(canonical, sizeof canonical, file);
    char question[DOS_MAX_PATH + 32];
    std::snprintf(question, sizeof question, "%s,    Delete (Y/N)?", canonical);
    return ask_letter(state, question, "YN", 0);
}

}  // namespace

int cmd_del(CommandState* state, const char* tail) {
    const char* path = required_path(state, tail);
    if (path == nullptr) return STATUS_FAILED;
    if (const char* bad = param_unknown_switch(state->params, "P")) {
        sayf("Invalid switch - %s\r\n", bad + 1);
        return STATUS_FAILED;
    }
    bool each = param_has_switch(state->params, 'P');
    if (!drive_valid(path)) {
        say(INVALID_DRIVE);
        return STATUS_FAILED;
    }
    char pattern[COMMAND_LINE_SIZE + 8];
    search_pattern(path, false, pattern, sizeof pattern);
    char directory[COMMAND_LINE_SIZE + 8];
    const char* name = nullptr;
    split_dos_path(pattern, directory, sizeof directory, &name);
    // Asking for each file is the care that "Are you sure" stands for.
    if (!each && is_all_files(name)) {
        say("All files in directory will be deleted!\r\n");
        char answer = ask_sure(state);
        if (answer == 'N') return 0;
        if (answer != 'Y') return STATUS_FAILED;
    }
    int deleted = 0;
    int found = 0;
    bool failed = false;
    bool more = true;
    bool stopped = false;
    while (more && !interrupted && !stopped) {
        more = !collect_names(state, pattern);
        found += state->name_count;
        int before = deleted;
        for (int i = 0; i < state->name_count && !stopped; ++i) {
            char file[COMMAND_LINE_SIZE + 16];
            join_path(file, sizeof file, directory, state->names[i]);
            char answer = each ? ask_delete(state, file) : 'Y';
            if (answer == 'N') continue;
            if (answer != 'Y') {
                stopped = true;
            } else if (dos_delete(file) == DOS_OK) {
                ++deleted;
            } else {
                failed = true;
            }
        }
        // A full table that changes nothing ends it; the files kept at the
        // question are not asked about twice.
        if (deleted == before || each) break;
    }
    if (found == 0 || (deleted == 0 && failed)) {
        say(failed ? "Access denied\r\n" : "File not found\r\n");
        return STATUS_FAILED;
    }
    if (failed) {
        say("Access denied\r\n");
        return STATUS_FAILED;
    }
    return stopped ? STATUS_FAILED : 0;
}

int cmd_ren(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    cut_params_to_8_3(&state->params);
    const ParamList& params = state->params;
    int plain = param_count_plain(params);
    if (plain < 2) {
        say("Required parameter missing\r\n");
        return STATUS_FAILED;
    }
    if (plain > 2) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    const char* from = param_plain(params, 0);
    const char* to = param_plain(params, 1);
    if (!drive_valid(from)) {
        say(INVALID_DRIVE);
        return STATUS_FAILED;
    }
    // The new name is a name only: it stays in the directory of the old.
    if (std::strchr(to, '\\') != nullptr || std::strchr(to, ':') != nullptr) {
        say("Invalid parameter\r\n");
        return STATUS_FAILED;
    }
    char directory[COMMAND_LINE_SIZE + 8];
    const char* name = nullptr;
    split_dos_path(from, directory, sizeof directory, &name);
    bool complete = collect_names(state, from);
    if (state->name_count == 0) {
        say("Duplicate file name or File not found\r\n");
        return STATUS_FAILED;
    }
    bool failed = false;
    for (int i = 0; i < state->name_count; ++i) {
        char new_name[13];
        if (!apply_name_template(state->names[i], to, new_name)) {
            failed = true;
            continue;
        }
        if (same_name(state->names[i], new_name)) continue;
        char old_path[COMMAND_LINE_SIZE + 16];
        char new_path[COMMAND_LINE_SIZE + 16];
        join_path(old_path, sizeof old_path, directory, state->names[i]);
        join_path(new_path, sizeof new_path, directory, new_name);
        if (dos_rename(old_path, new_path) != DOS_OK) failed = true;
    }
    if (failed || !complete) {
        say("Duplicate file name or File not found\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

// ------------------------------------------------------ MD, CD, RD, drive

namespace {

// MD and RD: exactly one directory, one operation, one message on failure.
int directory_command(CommandState* state, const char* tail, int (*operation)(const char*),
                      const char* failure) {
    const char* path = required_path(state, tail);
    if (path == nullptr) return STATUS_FAILED;
    if (operation(path) != DOS_OK) {
        say(failure);
        return STATUS_FAILED;
    }
    return 0;
}

}  // namespace

int cmd_md(CommandState* state, const char* tail) {
    return directory_command(state, tail, dos_mkdir, "Unable to create directory\r\n");
}

int cmd_rd(CommandState* state, const char* tail) {
    return directory_command(state, tail, dos_rmdir,
                             "Invalid path, not directory,\r\nor directory not empty\r\n");
}

// CD alone or with a drive ("CD A:") says where that drive stands.
int cmd_cd(CommandState* state, const char* tail) {
    bool too_many = false;
    const char* path = single_path(state, tail, &too_many);
    if (too_many) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    if (path != nullptr && !drive_valid(path)) {
        say(INVALID_DRIVE);
        return STATUS_FAILED;
    }
    if (path == nullptr || (path[1] == ':' && path[2] == '\0')) {
        char text[DOS_MAX_PATH + 8];
        current_directory_text(path != nullptr ? path_drive(path) : dos_get_drive(), text,
                               sizeof text);
        sayf("%s\r\n", text);
        return 0;
    }
    if (dos_chdir(path) != DOS_OK) {
        say("Invalid directory\r\n");
        return STATUS_FAILED;
    }
    return 0;
}

int change_drive(const char* word) {
    int drive = path_drive(word);
    if (drive < 0 || !dos_drive_exists(drive)) {
        say(INVALID_DRIVE);
        return STATUS_FAILED;
    }
    dos_set_drive(drive);
    return 0;
}

}  // namespace shell
