// FOR and CALL, and the small commands about the machine: VOL, VERIFY,
// MEM, TRUENAME and DOSKEY, with the messages of the PC's interpreter.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "command/shell_internal.h"

namespace shell {

namespace {

bool is_set_separator(char c) {
    return is_blank(c) || c == ',' || c == ';' || c == '=';
}

// The keyword at `text` (case-insensitive) ended by a blank or by `also`;
// returns what follows it, or null.
const char* take_keyword(const char* text, const char* keyword, char also) {
    size_t n = std::strlen(keyword);
    for (size_t i = 0; i < n; ++i)
        if (ascii_upper(text[i]) != keyword[i]) return nullptr;
    if (!is_blank(text[n]) && (also == '\0' || text[n] != also)) return nullptr;
    return skip_blanks(text + n);
}

int for_syntax_error(CommandState* state) {
    state->in_for = false;
    say("Syntax error\r\n");
    return STATUS_FAILED;
}

// One turn of the loop: the command with every %V replaced by `value`.
int for_turn(CommandState* state, char variable, const char* command, const char* value) {
    char line[COMMAND_LINE_SIZE];
    size_t n = 0;
    for (const char* p = command; *p != '\0' && n < COMMAND_LINE_MAX; ++p) {
        if (p[0] == '%' && p[1] == variable) {
            for (const char* v = value; *v != '\0' && n < COMMAND_LINE_MAX; ++v) line[n++] = *v;
            ++p;
        } else {
            line[n++] = *p;
        }
    }
    line[n] = '\0';
    if (state->echo_on) {
        say("\r\n");
        show_prompt();
        sayf("%s\r\n", line);
    }
    return execute_line(state, line);
}

}  // namespace

// FOR %V IN (set) DO command: the command once for each word of the set,
// a word with wildcards standing for the names of the files it matches.
int cmd_for(CommandState* state, const char* tail) {
    if (state->in_for) {
        say("FOR cannot be nested\r\n");
        return STATUS_FAILED;
    }
    state->in_for = true;
    const char* p = skip_blanks(tail);
    if (p[0] != '%' || p[1] == '\0' || p[1] == '%' || is_blank(p[1]) || !is_blank(p[2])) {
        return for_syntax_error(state);
    }
    char variable = p[1];
    p = take_keyword(skip_blanks(p + 2), "IN", '(');
    if (p == nullptr || *p != '(') return for_syntax_error(state);
    const char* close = std::strchr(p, ')');
    if (close == nullptr) return for_syntax_error(state);
    char set[COMMAND_LINE_SIZE];
    size_t set_length = static_cast<size_t>(close - p - 1);
    std::memcpy(set, p + 1, set_length);
    set[set_length] = '\0';
    const char* command = take_keyword(skip_blanks(close + 1), "DO", '\0');
    if (command == nullptr || *command == '\0') return for_syntax_error(state);
    char command_copy[COMMAND_LINE_SIZE];
    copy_text(command_copy, sizeof command_copy, command);

    int status = state->status;
    char* word = set;
    // A batch file started without CALL takes over the batch: the loop ends.
    state->batch_chained = false;
    auto going_on = [state] {
        return !interrupted && !state->exit_requested && !state->batch_abort &&
               !state->batch_chained;
    };
    while (*word != '\0' && going_on()) {
        while (is_set_separator(*word)) ++word;
        if (*word == '\0') break;
        char* end = word;
        while (*end != '\0' && !is_set_separator(*end)) ++end;
        char saved = *end;
        *end = '\0';
        char pattern[COMMAND_LINE_SIZE];
        cut_path_to_8_3(word, pattern, sizeof pattern);
        if (!has_wildcard(word)) {
            status = for_turn(state, variable, command_copy, word);
        } else {
            // The names first: the command may change the directory.
            int count = 0;
            DosFindData find;
            int error = dos_find_first(pattern, 0, &find);
            while (error == DOS_OK && count < FOR_NAMES_MAX) {
                copy_text(state->for_names[count++], 13, find.name);
                error = dos_find_next(&find);
            }
            char directory[COMMAND_LINE_SIZE];
            const char* name = nullptr;
            split_dos_path(pattern, directory, sizeof directory, &name);
            for (int i = 0; i < count && going_on(); ++i) {
                char value[COMMAND_LINE_SIZE + 16];
                join_path(value, sizeof value, directory, state->for_names[i]);
                status = for_turn(state, variable, command_copy, value);
            }
        }
        *end = saved;
        word = end;
    }
    state->in_for = false;
    return state->status = status;
}

int cmd_call(CommandState* state, const char* tail) {
    return call_batch(state, tail);
}

// --------------------------------------------------------- VOL, VERIFY, MEM

int cmd_vol(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    const char* path = param_plain(state->params, 0);
    if (path == nullptr) path = "";
    if (param_count_plain(state->params) > 1) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    if (!drive_valid(path) || (path[0] != '\0' && (path[1] != ':' || path[2] != '\0'))) {
        say(INVALID_DRIVE);
        return STATUS_FAILED;
    }
    sayf("\r\n Volume in drive %c has no label\r\n", 'A' + path_drive(path));
    return 0;
}

int cmd_verify(CommandState* state, const char* tail) {
    const char* text = skip_blanks(tail);
    if (*text == '\0') {
        say(state->verify_on ? "VERIFY is on\r\n" : "VERIFY is off\r\n");
        return 0;
    }
    if (same_name(text, "ON") || same_name(text, "OFF")) {
        state->verify_on = same_name(text, "ON");
        return 0;
    }
    say("Must specify ON or OFF\r\n");
    return STATUS_FAILED;
}

// The machine's memory: all of it, what is free, and the largest program
// that can be loaded (the figure the loader's DOS prompt shows in K).
int cmd_mem(CommandState*, const char*) {
    uint64_t free_bytes = uint64_t{dos_largest_free_paragraphs()} * 16;
    uint64_t total = dos_total_memory_bytes();
    if (total < free_bytes) total = free_bytes;
    sayf("\r\n%12" PRIu64 " bytes total memory\r\n%12" PRIu64 " bytes available\r\n%12" PRIu64
         " largest executable program size\r\n",
         total, free_bytes, free_bytes);
    return 0;
}

// ---------------------------------------------------- TRUENAME, DOSKEY

namespace {

// A name part of a pattern as the PC gives it back: "*" is "?" to the
// part's end ("MA*" of eight is "MA??????").
void fill_wildcard_part(const char* part, size_t length, size_t width, char* out, size_t* used) {
    for (size_t i = 0; i < length && i < width; ++i) {
        if (part[i] == '*') {
            for (size_t k = i; k < width; ++k) out[(*used)++] = '?';
            return;
        }
        out[(*used)++] = ascii_upper(part[i]);
    }
}

}  // namespace

// The full name DOS gives a path: drive, every directory from the root,
// upper case, cut to 8.3; a device as "X:/NAME".
int cmd_truename(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    cut_params_to_8_3(&state->params);
    if (param_count_plain(state->params) > 1) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    const char* path = param_plain(state->params, 0);
    if (path == nullptr) path = ".";
    if (!drive_valid(path)) {
        say(INVALID_DRIVE);
        return STATUS_FAILED;
    }
    char directory[COMMAND_LINE_SIZE];
    const char* name = nullptr;
    split_dos_path(path, directory, sizeof directory, &name);
    if (dos_is_device_name(path)) {
        char device[9];
        size_t n = std::strcspn(name, ".");
        if (n > 8) n = 8;
        for (size_t i = 0; i < n; ++i) device[i] = ascii_upper(name[i]);
        device[n] = '\0';
        sayf("%c:/%s\r\n", 'A' + path_drive(path), device);
        return 0;
    }
    // A pattern's directory is resolved with a stand-in for its name.
    char resolved[COMMAND_LINE_SIZE + 2];
    bool wild = has_wildcard(name);
    if (wild) {
        copy_text(resolved, sizeof resolved, directory);
        append_text(resolved, sizeof resolved, "A");
    } else {
        copy_text(resolved, sizeof resolved, path);
    }
    char canonical[DOS_MAX_PATH + 2];
    if (!canonical_path(resolved, canonical)) {
        say("Path not found\r\n");
        return STATUS_FAILED;
    }
    if (wild) {
        char pattern[13];
        size_t used = 0;
        const char* dot = std::strchr(name, '.');
        fill_wildcard_part(name, dot ? static_cast<size_t>(dot - name) : std::strlen(name), 8,
                           pattern, &used);
        if (dot != nullptr && dot[1] != '\0') {
            pattern[used++] = '.';
            fill_wildcard_part(dot + 1, std::strlen(dot + 1), 3, pattern, &used);
        }
        pattern[used] = '\0';
        canonical[std::strlen(canonical) - 1] = '\0';  // the stand-in
        sayf("%s%s\r\n", canonical, pattern);
        return 0;
    }
    sayf("%s\r\n", canonical);
    return 0;
}

// The history keys are always there; DOSKEY /HISTORY lists the lines kept.
int cmd_doskey(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    const ParamList& params = state->params;
    for (int i = 0; i < params.count; ++i) {
        const char* word = params.word[i];
        bool history = same_name(word, "/HISTORY") || same_name(word, "/H");
        if (word[0] == '/' && !history) {
            sayf("Invalid switch - %s\r\n", word + 1);
            return STATUS_FAILED;
        }
        if (word[0] != '/') {
            say("Invalid parameter\r\n");  // no macros on this machine
            return STATUS_FAILED;
        }
    }
    if (params.count == 0) return 0;
    history_load(state);
    for (int i = 0; i < state->history.count; ++i) sayf("%s\r\n", state->history.lines[i]);
    return 0;
}

}  // namespace shell
