// The machine's own filters: SORT, FIND and MORE, as the PC's DOS has them
// on its disk. They read standard input (or, for SORT and FIND, files
// named), write standard output, and so work in pipes and redirections.
// They come after the programs of the machine's drives, before the host's
// PATH, whose programs of the same names take other arguments.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command/shell_internal.h"
#include "platform/console/cp437.h"
#include "platform/input/line_keys.h"

namespace shell {

namespace {

constexpr char CTRL_Z = 0x1A;
constexpr int FILTER_LINE_SIZE = 4096;  // a longer line goes on as the next one
constexpr int SCREEN_ROWS = 25;

// FIND's statuses, which batch files test with IF ERRORLEVEL.
constexpr int FIND_FOUND = 0;
constexpr int FIND_NONE = 1;
constexpr int FIND_ERROR = 2;

void reader_begin(LineReader* reader, int handle) {
    reader->handle = handle;
    reader->position = reader->count = 0;
    reader->ended = false;
    reader->skip_line_feed = false;
}

// The next byte; -1 at the end of input or on Ctrl-C. Read directly, so
// that Ctrl-C ends a wait on the console.
int reader_byte(LineReader* reader) {
    while (reader->position == reader->count) {
        if (reader->ended || interrupted) return -1;
        ssize_t got = read(reader->handle, reader->bytes, sizeof reader->bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            reader->ended = true;
            return -1;
        }
        reader->position = 0;
        reader->count = static_cast<int>(got);
    }
    uint8_t c = reader->bytes[reader->position++];
    if (c == CTRL_Z) {
        reader->ended = true;
        reader->position = reader->count;
        return -1;
    }
    return c;
}

// One line into `line` (terminated, without its line end); its length,
// or -1 when the input has ended.
int reader_line(LineReader* reader, char* line, int size) {
    int n = 0;
    bool any = false;
    while (true) {
        int c = reader_byte(reader);
        if (c < 0) break;
        if (reader->skip_line_feed) {
            reader->skip_line_feed = false;
            if (c == '\n') continue;
        }
        any = true;
        if (c == '\r') {
            reader->skip_line_feed = true;
            break;
        }
        if (c == '\n') break;
        line[n++] = static_cast<char>(c);
        if (n + 1 == size) break;
    }
    line[n] = '\0';
    return any ? n : -1;
}

// A line of text out: on the screen as its character set shows it.
void put_line(const char* text, int length) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    write_console(bytes, length, !utf8_valid(bytes, length));
    write_console(reinterpret_cast<const uint8_t*>("\r\n"), 2, false);
}

bool wants_help(const ParamList& params) {
    for (int i = 0; i < params.count; ++i) {
        if (std::strcmp(params.word[i], "/?") == 0) return true;
    }
    return false;
}

// Opens a file a filter is given; -1 (and the message) when it cannot.
int open_input(const char* path, const char* program) {
    int handle = -1;
    if (has_wildcard(path) || dos_open(path, DOS_READ, &handle) != DOS_OK) {
        char name[COMMAND_LINE_SIZE];
        copy_text(name, sizeof name, path);
        ascii_upper_text(name);
        sayf("%s: File not found - %s\r\n", program, name);
        return -1;
    }
    return handle;
}

// ------------------------------------------------------------------ SORT

constexpr char HELP_SORT[] =
    "Puts lines in order: those of a file, or what comes in.\r\n\r\n"
    "SORT [/R] [/+n] [[drive1:][path1]filename1] [> [drive2:][path2]filename2]\r\n"
    "[command |] SORT [/R] [/+n] [> [drive2:][path2]filename2]\r\n\r\n"
    "  /R   From the end of the order to its start.\r\n"
    "  /+n  By the characters from column n on.\r\n\r\n"
    "Small and capital letters sort alike.\r\n";

// Compares two lines from `column` (0-based) on, without regard to the
// case of letters; equal keys keep the order the lines came in.
bool sorts_before(const SortTable& table, int a, int b, int column, bool reverse) {
    const char* x = table.text + table.start[a];
    const char* y = table.text + table.start[b];
    int lx = table.length[a] > column ? table.length[a] - column : 0;
    int ly = table.length[b] > column ? table.length[b] - column : 0;
    x += table.length[a] - lx;
    y += table.length[b] - ly;
    int n = lx < ly ? lx : ly;
    int order = 0;
    for (int i = 0; i < n && order == 0; ++i) {
        order = static_cast<uint8_t>(ascii_upper(x[i])) - static_cast<uint8_t>(ascii_upper(y[i]));
    }
    if (order == 0) order = lx - ly;
    if (order == 0) return a < b;
    return reverse ? order > 0 : order < 0;
}

int filter_sort(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    cut_params_to_8_3(&state->params);
    const ParamList& params = state->params;
    if (wants_help(params)) {
        say(HELP_SORT);
        return 0;
    }
    bool reverse = false;
    int column = 0;
    const char* file = nullptr;
    for (int i = 0; i < params.count; ++i) {
        const char* word = params.word[i];
        if (word[0] != '/') {
            if (file != nullptr) {
                say("SORT: Too many parameters\r\n");
                return STATUS_FAILED;
            }
            file = word;
        } else if (same_name(word, "/R")) {
            reverse = true;
        } else if (word[1] == '+' && word[2] >= '1' && word[2] <= '9') {
            column = 0;
            const char* p = word + 2;
            while (*p >= '0' && *p <= '9' && column < 100000) column = column * 10 + (*p++ - '0');
            if (*p != '\0') {
                sayf("SORT: Invalid switch - %s\r\n", word);
                return STATUS_FAILED;
            }
            --column;
        } else {
            sayf("SORT: Invalid switch - %s\r\n", word);
            return STATUS_FAILED;
        }
    }
    int handle = 0;
    if (file != nullptr && (handle = open_input(file, "SORT")) < 0) return STATUS_FAILED;

    SortTable& table = state->sort;
    table.count = 0;
    table.used = 0;
    LineReader& reader = state->reader;
    reader_begin(&reader, handle);
    bool full = false;
    char line[FILTER_LINE_SIZE];
    for (int n; !full && (n = reader_line(&reader, line, sizeof line)) >= 0;) {
        if (table.count == SORT_LINES_MAX || table.used + n > SORT_TEXT_SIZE) {
            full = true;
            break;
        }
        std::memcpy(table.text + table.used, line, static_cast<size_t>(n));
        table.start[table.count] = table.used;
        table.length[table.count] = n;
        table.order[table.count] = table.count;
        ++table.count;
        table.used += n;
    }
    if (handle != 0) dos_close(handle);
    if (interrupted) return STATUS_FAILED;
    // As the PC's: what does not fit its memory is not sorted at all.
    if (full) {
        say("SORT: Insufficient memory\r\n");
        return STATUS_FAILED;
    }
    std::sort(table.order, table.order + table.count, [&table, column, reverse](int a, int b) {
        return sorts_before(table, a, b, column, reverse);
    });
    for (int i = 0; i < table.count && !interrupted; ++i) {
        int k = table.order[i];
        put_line(table.text + table.start[k], table.length[k]);
    }
    return 0;
}

// ------------------------------------------------------------------ FIND

constexpr char HELP_FIND[] =
    "Shows the lines that hold a text, in files or in what comes in.\r\n\r\n"
    "FIND [/V] [/C] [/N] [/I] \"string\" [[drive:][path]filename[ ...]]\r\n\r\n"
    "  /V        The lines that do not hold it.\r\n"
    "  /C        Only how many lines hold it.\r\n"
    "  /N        Each line with its number.\r\n"
    "  /I        Small and capital letters alike.\r\n"
    "  \"string\"  The text, in double quotes (\"\" in it for one).\r\n\r\n"
    "Without a file, FIND reads what is typed or piped to it.\r\n";

struct FindRequest {
    bool invert;
    bool count_only;
    bool numbers;
    bool any_case;
    char text[COMMAND_LINE_SIZE];
    int text_length;
};

bool line_holds(const FindRequest& request, const char* line, int length) {
    int n = request.text_length;
    for (int i = 0; i + n <= length; ++i) {
        int k = 0;
        while (k < n && (request.any_case ? ascii_upper(line[i + k]) == ascii_upper(request.text[k])
                                          : line[i + k] == request.text[k])) {
            ++k;
        }
        if (k == n) return true;
    }
    return false;
}

// Searches one input; the count of lines that matched.
int find_in(CommandState* state, const FindRequest& request, int handle, const char* name) {
    LineReader& reader = state->reader;
    reader_begin(&reader, handle);
    if (name != nullptr && !request.count_only) sayf("\r\n---------- %s\r\n", name);
    int matched = 0;
    int number = 0;
    char line[FILTER_LINE_SIZE];
    for (int n; !interrupted && (n = reader_line(&reader, line, sizeof line)) >= 0;) {
        ++number;
        if (line_holds(request, line, n) == request.invert) continue;
        ++matched;
        if (request.count_only) continue;
        if (request.numbers) sayf("[%d]", number);
        put_line(line, n);
    }
    if (request.count_only) {
        if (name != nullptr) {
            sayf("\r\n---------- %s: %d\r\n", name, matched);
        } else {
            sayf("%d\r\n", matched);
        }
    }
    return matched;
}

// The words of FIND: switches, the text in double quotes (two of them in
// it stand for one), and the files. False (and the message) when wrong.
bool parse_find(const char* tail, FindRequest* request, const char** files) {
    *request = FindRequest{};
    const char* p = skip_blanks(tail);
    bool have_text = false;
    while (*p != '\0') {
        if (*p == '/') {
            char letter = ascii_upper(p[1]);
            if (letter == 'V')
                request->invert = true;
            else if (letter == 'C')
                request->count_only = true;
            else if (letter == 'N')
                request->numbers = true;
            else if (letter == 'I')
                request->any_case = true;
            else {
                sayf("FIND: Invalid switch - /%c\r\n", p[1]);
                return false;
            }
            p = skip_blanks(p + 2);
            continue;
        }
        if (*p != '"' || have_text) break;
        int n = 0;
        for (++p; *p != '\0'; ++p) {
            if (*p == '"') {
                if (p[1] != '"') break;
                ++p;
            }
            if (n + 1 < static_cast<int>(sizeof request->text)) request->text[n++] = *p;
        }
        if (*p != '"') break;
        request->text[n] = '\0';
        request->text_length = n;
        have_text = true;
        p = skip_blanks(p + 1);
    }
    if (!have_text) {
        say("FIND: Parameter format not correct\r\n");
        return false;
    }
    *files = p;
    return true;
}

int filter_find(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    if (wants_help(state->params)) {
        say(HELP_FIND);
        return 0;
    }
    FindRequest request;
    const char* files = nullptr;
    if (!parse_find(tail, &request, &files)) return FIND_ERROR;
    if (*files == '\0') return find_in(state, request, 0, nullptr) > 0 ? FIND_FOUND : FIND_NONE;
    split_params(files, &state->params);
    cut_params_to_8_3(&state->params);
    const ParamList& params = state->params;
    int matched = 0;
    bool failed = false;
    for (int i = 0; i < params.count && !interrupted; ++i) {
        const char* path = params.word[i];
        if (path[0] == '/') {
            sayf("FIND: Invalid switch - %s\r\n", path);
            return FIND_ERROR;
        }
        int handle = open_input(path, "FIND");
        if (handle < 0) {
            failed = true;
            continue;
        }
        char name[COMMAND_LINE_SIZE];
        copy_text(name, sizeof name, path);
        ascii_upper_text(name);
        matched += find_in(state, request, handle, name);
        dos_close(handle);
    }
    if (failed) return FIND_ERROR;
    return matched > 0 ? FIND_FOUND : FIND_NONE;
}

// ------------------------------------------------------------------ MORE

constexpr char HELP_MORE[] =
    "Shows text a screenful at a time.\r\n\r\n"
    "MORE [drive:][path]filename\r\nMORE < [drive:][path]filename\r\n"
    "command-name | MORE\r\n\r\n"
    "After each screenful, a key shows the next one.\r\n";

// A key from the terminal itself (handle 2), as standard input is the
// text shown; false at its end or on Ctrl-C.
bool more_key(CommandState* state) {
    int terminal = dup(2);
    if (terminal < 0) return false;
    int saved = dup(0);
    dup2(terminal, 0);
    close(terminal);
    int key = read_key(state);
    dup2(saved, 0);
    close(saved);
    return key > 0;
}

int filter_more(CommandState* state, const char* tail) {
    split_params(tail, &state->params);
    cut_params_to_8_3(&state->params);
    const ParamList& params = state->params;
    if (wants_help(params)) {
        say(HELP_MORE);
        return 0;
    }
    if (const char* bad = param_unknown_switch(params, "")) {
        sayf("Invalid switch - %s\r\n", bad + 1);
        return STATUS_FAILED;
    }
    if (param_count_plain(params) > 1) {
        say("Too many parameters\r\n");
        return STATUS_FAILED;
    }
    int handle = 0;
    const char* file = param_plain(params, 0);
    if (file != nullptr && (handle = open_input(file, "MORE")) < 0) return STATUS_FAILED;
    // Pages only where someone reads them and can answer: into a file or a
    // pipe, or without a terminal for the key, it all goes.
    bool paged = output_is_console() && isatty(2);
    int width = line_keys_width();
    LineReader& reader = state->reader;
    reader_begin(&reader, handle);
    char line[FILTER_LINE_SIZE];
    int rows = 0;
    bool stopped = false;
    for (int n; !stopped && !interrupted && (n = reader_line(&reader, line, sizeof line)) >= 0;) {
        put_line(line, n);
        rows += n > 0 ? (n + width - 1) / width : 1;
        if (paged && rows >= SCREEN_ROWS - 1) {
            say("-- More --");
            stopped = !more_key(state);
            say("\r\n");
            rows = 0;
        }
    }
    if (handle != 0) dos_close(handle);
    return interrupted ? STATUS_FAILED : 0;
}

struct Filter {
    const char* name;
    BuiltinHandler handler;
};

const Filter FILTERS[] = {{"SORT", filter_sort}, {"FIND", filter_find}, {"MORE", filter_more}};

}  // namespace

BuiltinHandler find_filter(const char* word) {
    // The name alone or with the extension its program has on the PC.
    char name[COMMAND_LINE_SIZE];
    copy_text(name, sizeof name, word);
    char* dot = std::strchr(name, '.');
    if (dot != nullptr) {
        if (!same_name(dot, ".EXE") && !same_name(dot, ".COM")) return nullptr;
        *dot = '\0';
    }
    for (const Filter& filter : FILTERS) {
        if (same_name(filter.name, name)) return filter.handler;
    }
    return nullptr;
}

}  // namespace shell
