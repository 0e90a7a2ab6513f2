// The machine's commands on whole trees of files: MOVE (files to another
// place, or a directory to a new name), XCOPY (files and, with /S, the
// subdirectories under them) and DELTREE (a directory and all it holds).
// Each goes through the same file services as COPY and DEL, so a full or
// read-only drive answers as it does there.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "command/shell_internal.h"

namespace shell {

namespace {

constexpr int SEARCH_ALL = DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;

// A name in a directory, with a "\" between them where there is none.
void in_folder(char* out, size_t size, const char* directory, const char* name) {
    copy_text(out, size, directory);
    size_t n = std::strlen(out);
    if (n > 0 && out[n - 1] != '\\' && out[n - 1] != ':') append_text(out, size, "\\");
    append_text(out, size, name);
}

// The switches a command knows, "/-Y" among them; the first other one is
// said and false returned.
bool switches_known(const ParamList& params, const char* known) {
    for (int i = 0; i < params.count; ++i) {
        const char* word = params.word[i];
        if (word[0] != '/' || same_name(word, "/-Y")) continue;
        if (word[1] == '\0' || word[2] != '\0' ||
            std::strchr(known, ascii_upper(word[1])) == nullptr) {
            sayf("Invalid switch - %s\r\n", word + 1);
            return false;
        }
    }
    return true;
}

// The words of a command into the state's parameters, its names cut to
// 8.3 as every command's are, its switches checked, from `least` to `most`
// names (0: any number). False when the command is done with that, its
// status in `*status`.
bool take_words(CommandState* state, const char* tail, const char* known, int least, int most,
                int* status) {
    split_params(tail, &state->params);
    cut_params_to_8_3(&state->params);
    const ParamList& params = state->params;
    *status = STATUS_FAILED;
    if (!switches_known(params, known)) return false;
    int plain = param_count_plain(params);
    if (plain < least) {
        say("Required parameter missing\r\n");
        return false;
    }
    if ((most > 0 && plain > most) || params.truncated) {
        say("Too many parameters\r\n");
        return false;
    }
    return true;
}

// The names `pattern` matches after `after` (the search gives them in name
// order) into the state's table, as many as fit, since a command that
// changes the directory must not search it meanwhile. False when more
// names follow than fitted.
bool collect_after(CommandState* state, const char* pattern, int attributes, const char* after) {
    state->name_count = 0;
    DosFindData find;
    for (int error = dos_find_first(pattern, attributes, &find); error == DOS_OK;
         error = dos_find_next(&find)) {
        if (is_dot_name(find.name) || std::strcmp(find.name, after) <= 0) continue;
        if (state->name_count == NAME_TABLE_SIZE) return false;
        copy_text(state->names[state->name_count++], 13, find.name);
    }
    return true;
}

// The table is done with: the names after its last one. False when there
// are none.
bool next_names(CommandState* state, const char* pattern, int attributes, bool* complete) {
    if (state->name_count == 0) return false;
    char last[13];
    copy_text(last, sizeof last, state->names[state->name_count - 1]);
    *complete = collect_after(state, pattern, attributes, last);
    return state->name_count > 0;
}

// The canonical form of a path the machine can resolve, or the path as
// given, in upper case.
void full_path(const char* path, char* out, size_t size) {
    char canonical[DOS_MAX_PATH + 2];
    if (canonical_path(path, canonical)) {
        copy_text(out, size, canonical);
    } else {
        copy_text(out, size, path);
        ascii_upper_text(out);
    }
}

bool names_device(const char* path) {
    char name[COMMAND_LINE_SIZE + 16];
    device_name(path, name, sizeof name);
    return dos_is_device_name(name);
}

// Whether `inner` is `outer` or lies below it (canonical paths).
bool is_within(const char* inner, const char* outer) {
    size_t n = std::strlen(outer);
    if (std::strncmp(inner, outer, n) != 0) return false;
    return inner[n] == '\0' || inner[n] == '\\' || (n > 0 && outer[n - 1] == '\\');
}

// ------------------------------------------------------------------ MOVE

void say_moved(const char* from, const char* to, const char* outcome) {
    char a[DOS_MAX_PATH + 32];
    char b[DOS_MAX_PATH + 32];
    full_path(from, a, sizeof a);
    full_path(to, b, sizeof b);
    for (char* p = a; *p; ++p) *p = ascii_lower(*p);
    for (char* p = b; *p; ++p) *p = ascii_lower(*p);
    sayf("%s => %s [%s]\r\n", a, b, outcome);
}

// One file to its new place: a new name on the same drive, else a copy
// and the old file deleted once the copy is whole. False when it stayed.
bool move_file(CommandState* state, const char* from, const char* to, bool* confirm) {
    int answer = ask_overwrite(state, confirm, to);
    if (answer != OVERWRITE_YES) return answer == OVERWRITE_NO;
    int error = is_file(to) ? dos_replace(from, to) : dos_rename(from, to);
    if (error == DOS_NOT_SAME_DEVICE) {
        // A file that cannot be deleted (a read-only drive) is not copied
        // either: a move happens whole or not at all.
        int probe = -1;
        if (dos_open(from, DOS_WRITE, &probe) != DOS_OK) {
            say_moved(from, to, "Unable to remove source");
            return false;
        }
        dos_close(probe);
        if (!copy_file_whole(state, from, to)) {
            say_moved(from, to, "Unable to create destination");
            return false;
        }
        if (dos_delete(from) != DOS_OK) {
            say_moved(from, to, "Unable to remove source");
            return false;
        }
        error = DOS_OK;
    }
    if (error != DOS_OK) {
        say_moved(
            from, to,
            error == DOS_FILE_NOT_FOUND ? "Unable to open source" : "Unable to create destination");
        return false;
    }
    say_moved(from, to, "ok");
    return true;
}

// One name of the command's: not onto itself.
bool move_named(CommandState* state, const char* from, const char* to, bool* confirm) {
    char from_full[DOS_MAX_PATH + 32];
    char to_full[DOS_MAX_PATH + 32];
    full_path(from, from_full, sizeof from_full);
    full_path(to, to_full, sizeof to_full);
    if (same_name(from_full, to_full)) {
        say_moved(from, to, "File cannot be moved onto itself");
        return false;
    }
    return move_file(state, from, to, confirm);
}

// A directory to a new name in the same parent, as the PC's MOVE allows.
int rename_directory(const char* from, const char* to) {
    char from_full[DOS_MAX_PATH + 32];
    char to_full[DOS_MAX_PATH + 32];
    full_path(from, from_full, sizeof from_full);
    full_path(to, to_full, sizeof to_full);
    char from_parent[DOS_MAX_PATH + 32];
    char to_parent[DOS_MAX_PATH + 32];
    const char* name = nullptr;
    split_dos_path(from_full, from_parent, sizeof from_parent, &name);
    split_dos_path(to_full, to_parent, sizeof to_parent, &name);
    if (!same_name(from_parent, to_parent) || has_wildcard(to)) {
        say_moved(from, to, "Unable to move a directory to another place");
        return STATUS_FAILED;
    }
    if (dos_rename(from, to) != DOS_OK) {
        say_moved(from, to, "Unable to create destination");
        return STATUS_FAILED;
    }
    say_moved(from, to, "ok");
    return 0;
}

}  // namespace

int cmd_move(CommandState* state, const char* tail) {
    int status = 0;
    if (!take_words(state, tail, "Y", 2, 0, &status)) return status;
    const ParamList& params = state->params;
    int plain = param_count_plain(params);
    bool confirm = overwrite_default(state);
    take_overwrite_switches(params, &confirm);
    const char* destination = param_plain(params, plain - 1);
    for (int i = 0; i < plain; ++i) {
        if (!drive_valid(param_plain(params, i))) {
            say(INVALID_DRIVE);
            return STATUS_FAILED;
        }
    }
    const char* first = param_plain(params, 0);
    if (plain == 2 && !has_wildcard(first) && is_directory(first)) {
        if (!is_directory(destination)) return rename_directory(first, destination);
        say_moved(first, destination, "Unable to move a directory to another place");
        return STATUS_FAILED;
    }
    bool into_directory = is_directory(destination);
    bool many = plain > 2 || has_wildcard(first);
    if (many && !into_directory) {
        say("Cannot move multiple files to a single file\r\n");
        return STATUS_FAILED;
    }
    bool failed = false;
    int moved = 0;
    for (int i = 0; i < plain - 1 && !interrupted; ++i) {
        const char* source = param_plain(params, i);
        char pattern[COMMAND_LINE_SIZE + 8];
        search_pattern(source, false, pattern, sizeof pattern);
        char directory[COMMAND_LINE_SIZE + 8];
        const char* name = nullptr;
        split_dos_path(pattern, directory, sizeof directory, &name);
        bool complete = collect_after(state, pattern, 0, "");
        if (state->name_count == 0) {
            char shown[DOS_MAX_PATH + 32];
            full_path(source, shown, sizeof shown);
            sayf("File not found - %s\r\n", shown);
            failed = true;
            continue;
        }
        while (!interrupted) {
            for (int n = 0; n < state->name_count && !interrupted; ++n) {
                char from[COMMAND_LINE_SIZE + 16];
                join_path(from, sizeof from, directory, state->names[n]);
                char to[COMMAND_LINE_SIZE + 16];
                if (into_directory) {
                    in_folder(to, sizeof to, destination, state->names[n]);
                } else {
                    copy_text(to, sizeof to, destination);
                }
                if (move_named(state, from, to, &confirm)) {
                    ++moved;
                } else {
                    failed = true;
                }
            }
            if (complete || !next_names(state, pattern, 0, &complete)) break;
        }
    }
    return failed || moved == 0 ? STATUS_FAILED : 0;
}

// ----------------------------------------------------------------- XCOPY

namespace {

struct XcopyRun {
    CommandState* state;
    bool ask_each;   // /P
    bool recurse;    // /S
    bool empty_too;  // /E
    bool confirm;    // of replacing
    bool stopped;    // the target failed, or input ended at a question
    int copied;
    char name[16];             // the name pattern of every directory
    char target_template[16];  // "*.*", or the one name of a file target
};

// The files of `from` that match the pattern into `to`, then with /S each
// subdirectory into one of its name. `to` is made once something goes into
// it (with /E even when nothing does).
void xcopy_directory(XcopyRun* run, const char* from, const char* to, bool made) {
    char pattern[DOS_MAX_PATH + 32];
    in_folder(pattern, sizeof pattern, from, run->name);
    DosFindData find;
    for (int error = dos_find_first(pattern, 0, &find);
         error == DOS_OK && !run->stopped && !interrupted; error = dos_find_next(&find)) {
        char source[DOS_MAX_PATH + 32];
        in_folder(source, sizeof source, from, find.name);
        if (run->ask_each) {
            char question[DOS_MAX_PATH + 48];
            std::snprintf(question, sizeof question, "%s (Y/N)?", source);
            char answer = ask_letter(run->state, question, "YN", ASK_SHOWN);
            if (answer == 0) run->stopped = true;
            if (answer != 'Y') continue;
        } else {
            sayf("%s\r\n", source);
        }
        if (!made) {
            if (!is_directory(to) && dos_mkdir(to) != DOS_OK) {
                say("Unable to create directory\r\n");
                run->stopped = true;
                return;
            }
            made = true;
        }
        char to_name[13];
        if (!apply_name_template(find.name, run->target_template, to_name)) {
            copy_text(to_name, sizeof to_name, find.name);
        }
        char target[DOS_MAX_PATH + 32];
        in_folder(target, sizeof target, to, to_name);
        char source_full[DOS_MAX_PATH + 32];
        char target_full[DOS_MAX_PATH + 32];
        full_path(source, source_full, sizeof source_full);
        full_path(target, target_full, sizeof target_full);
        if (same_name(source_full, target_full)) {
            say("File cannot be copied onto itself\r\n");
            run->stopped = true;
            return;
        }
        int answer = ask_overwrite(run->state, &run->confirm, target);
        if (answer == OVERWRITE_STOP) run->stopped = true;
        if (answer != OVERWRITE_YES) continue;
        if (!copy_file_whole(run->state, source, target)) {
            run->stopped = true;
            return;
        }
        ++run->copied;
    }
    if (!run->recurse || run->stopped || interrupted) return;
    if (run->empty_too && !made && !is_directory(to)) {
        if (dos_mkdir(to) != DOS_OK) {
            say("Unable to create directory\r\n");
            run->stopped = true;
            return;
        }
    }
    char all[DOS_MAX_PATH + 32];
    in_folder(all, sizeof all, from, "*.*");
    for (int error = dos_find_first(all, SEARCH_ALL, &find);
         error == DOS_OK && !run->stopped && !interrupted; error = dos_find_next(&find)) {
        if (!(find.attributes & DOS_ATTR_DIRECTORY) || is_dot_name(find.name)) continue;
        char below_from[DOS_MAX_PATH + 32];
        char below_to[DOS_MAX_PATH + 32];
        in_folder(below_from, sizeof below_from, from, find.name);
        in_folder(below_to, sizeof below_to, to, find.name);
        if (std::strlen(below_from) > DOS_MAX_PATH || std::strlen(below_to) > DOS_MAX_PATH) {
            continue;  // deeper than the machine's paths reach
        }
        xcopy_directory(run, below_from, below_to, is_directory(below_to));
    }
}

}  // namespace

int cmd_xcopy(CommandState* state, const char* tail) {
    int status = 0;
    if (!take_words(state, tail, "PSEVY", 1, 2, &status)) return status;
    const ParamList& params = state->params;
    int plain = param_count_plain(params);
    XcopyRun run{};
    run.state = state;
    run.ask_each = param_has_switch(params, 'P');
    run.recurse = param_has_switch(params, 'S');
    run.empty_too = run.recurse && param_has_switch(params, 'E');
    run.confirm = overwrite_default(state);
    take_overwrite_switches(params, &run.confirm);
    const char* source = param_plain(params, 0);
    const char* destination = plain > 1 ? param_plain(params, 1) : "";
    if (!drive_valid(source) || !drive_valid(destination)) {
        say(INVALID_DRIVE);
        return STATUS_FAILED;
    }
    char pattern[COMMAND_LINE_SIZE + 8];
    search_pattern(source, false, pattern, sizeof pattern);
    char from[COMMAND_LINE_SIZE + 8];
    pattern_directory_text(pattern, from, sizeof from);
    char unused[COMMAND_LINE_SIZE + 8];
    const char* name = nullptr;
    split_dos_path(pattern, unused, sizeof unused, &name);
    copy_text(run.name, sizeof run.name, name);
    copy_text(run.target_template, sizeof run.target_template, "*.*");

    // Where the copies go: a directory, or for a target not there yet what
    // the user says it is.
    char to[COMMAND_LINE_SIZE + 8];
    size_t length = std::strlen(destination);
    bool ends_in_folder =
        length == 0 || destination[length - 1] == '\\' || destination[length - 1] == ':';
    if (ends_in_folder || is_directory(destination)) {
        full_path(length == 0 ? "." : destination, to, sizeof to);
    } else if (has_wildcard(destination) || is_file(destination) || names_device(destination)) {
        char directory[COMMAND_LINE_SIZE + 8];
        const char* last = nullptr;
        split_dos_path(destination, directory, sizeof directory, &last);
        copy_text(run.target_template, sizeof run.target_template, last);
        full_path(directory[0] == '\0' ? "." : directory, to, sizeof to);
    } else {
        char question[COMMAND_LINE_SIZE + 128];
        std::snprintf(question, sizeof question,
                      "Does %s specify a file name\r\nor directory name on the target\r\n"
                      "(F = file, D = directory)?",
                      destination);
        char answer = ask_letter(state, question, "FD", ASK_SHOWN);
        if (answer == 0) return STATUS_FAILED;
        if (answer == 'D') {
            full_path(destination, to, sizeof to);
        } else {
            char directory[COMMAND_LINE_SIZE + 8];
            const char* last = nullptr;
            split_dos_path(destination, directory, sizeof directory, &last);
            copy_text(run.target_template, sizeof run.target_template, last);
            full_path(directory[0] == '\0' ? "." : directory, to, sizeof to);
        }
    }
    // A tree copied into itself would never end.
    if (run.recurse && is_within(to, from)) {
        say("Cannot perform a cyclic copy\r\n");
        return STATUS_FAILED;
    }
    say("Reading source file(s)...\r\n");
    xcopy_directory(&run, from, to, is_directory(to));
    if (interrupted) return STATUS_FAILED;
    if (run.copied == 0 && !run.stopped) {
        char missing[DOS_MAX_PATH + 32];
        full_path(source, missing, sizeof missing);
        DosFindData find;
        if (dos_find_first(pattern, 0, &find) != DOS_OK && !run.recurse) {
            sayf("File not found - %s\r\n", missing);
        }
    }
    sayf("%9d File(s) copied\r\n", run.copied);
    return run.stopped ? STATUS_FAILED : 0;
}

// --------------------------------------------------------------- DELTREE

namespace {

// A file DELTREE removes whatever its attributes: a read-only one is
// made writable first, as the PC clears its attributes.
bool delete_any_file(const char* path) {
    if (dos_delete(path) == DOS_OK) return true;
    int attributes = 0;
    if (dos_get_attributes(path, &attributes) != DOS_OK || !(attributes & DOS_ATTR_READONLY)) {
        return false;
    }
    char host[1024];
    struct stat info {};
    if (dos_resolve(path, host, sizeof host) != DOS_OK || stat(host, &info) != 0) return false;
    if (chmod(host, (info.st_mode & 07777) | S_IWUSR) != 0) return false;
    return dos_delete(path) == DOS_OK;
}

// A directory that is a link to another place of the drive: what it shows
// is not the tree's to delete.
bool is_link(const char* path) {
    char host[1024];
    struct stat info {};
    return dos_resolve(path, host, sizeof host) == DOS_OK && lstat(host, &info) == 0 &&
           S_ISLNK(info.st_mode);
}

// Everything in a directory, then the directory itself.
bool delete_tree(const char* directory) {
    if (is_link(directory)) return false;
    bool whole = true;
    char all[DOS_MAX_PATH + 32];
    in_folder(all, sizeof all, directory, "*.*");
    DosFindData find;
    for (int error = dos_find_first(all, SEARCH_ALL, &find); error == DOS_OK && !interrupted;
         error = dos_find_next(&find)) {
        if (is_dot_name(find.name)) continue;
        char path[DOS_MAX_PATH + 32];
        in_folder(path, sizeof path, directory, find.name);
        // Deeper than the machine's paths reach: nothing there can be named.
        if (std::strlen(path) > static_cast<size_t>(DOS_MAX_PATH)) {
            whole = false;
            continue;
        }
        bool done =
            (find.attributes & DOS_ATTR_DIRECTORY) ? delete_tree(path) : delete_any_file(path);
        whole = whole && done;
    }
    return !interrupted && whole && dos_rmdir(directory) == DOS_OK;
}

enum DeleteResult { DELETE_DONE, DELETE_KEPT, DELETE_FAILED, DELETE_STOP };

// One name of the command's, after the question unless /Y.
int delete_named(CommandState* state, const char* target, bool ask) {
    char shown[DOS_MAX_PATH + 32];
    full_path(target, shown, sizeof shown);
    bool folder = is_directory(target);
    if (ask) {
        char question[DOS_MAX_PATH + 80];
        std::snprintf(question, sizeof question,
                      folder ? "Delete directory \"%s\" and all its subdirectories? [yn] "
                             : "Delete file \"%s\"? [yn] ",
                      shown);
        char answer = ask_letter(state, question, "YN", ASK_SHOWN);
        if (answer == 0) return DELETE_STOP;
        if (answer == 'N') return DELETE_KEPT;
    }
    sayf("Deleting %s...\r\n", shown);
    if (!(folder ? delete_tree(target) : delete_any_file(target))) {
        say("Access denied\r\n");
        return DELETE_FAILED;
    }
    return DELETE_DONE;
}

}  // namespace

int cmd_deltree(CommandState* state, const char* tail) {
    int status = 0;
    if (!take_words(state, tail, "Y", 1, 0, &status)) return status;
    const ParamList& params = state->params;
    int plain = param_count_plain(params);
    bool ask = !param_has_switch(params, 'Y');
    bool failed = false;
    for (int i = 0; i < plain && !interrupted; ++i) {
        const char* path = param_plain(params, i);
        if (!drive_valid(path)) {
            say(INVALID_DRIVE);
            failed = true;
            continue;
        }
        char pattern[COMMAND_LINE_SIZE + 8];
        copy_text(pattern, sizeof pattern, path);
        char directory[COMMAND_LINE_SIZE + 8];
        const char* name = nullptr;
        split_dos_path(pattern, directory, sizeof directory, &name);
        bool complete = collect_after(state, pattern, SEARCH_ALL, "");
        if (state->name_count == 0) {
            say("File not found\r\n");
            failed = true;
        }
        while (!interrupted) {
            for (int n = 0; n < state->name_count && !interrupted; ++n) {
                char target[COMMAND_LINE_SIZE + 16];
                join_path(target, sizeof target, directory, state->names[n]);
                int result = delete_named(state, target, ask);
                if (result == DELETE_STOP) return STATUS_FAILED;
                failed = failed || result == DELETE_FAILED;
            }
            if (complete || !next_names(state, pattern, SEARCH_ALL, &complete)) break;
        }
    }
    return failed ? STATUS_FAILED : 0;
}

}  // namespace shell
