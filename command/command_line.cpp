// Parsing of command lines for the command interpreter: pure functions over
// fixed buffers, so the parser can be tested from a table and fuzzed.
#include "command/command_line.h"

#include <cstring>

#include "platform/dos/bytes.h"
#include "platform/console/cp437.h"

namespace {

// Turns a typed line into a command word, a tail and redirection targets, then breaks tails down
// further for whoever runs the command. parse_command_line comes first, and split_builtin_word may
// then move part of the word into the tail. A tail can be split by split_arguments, which honours
// quotes, or by split_params, whose words the param_ functions query. The rest works on names and
// text: wildcard templates, 8.3 cutting, directory splitting, and lines that mix code page 437
// bytes with UTF-8. Results go into the caller's buffers, and nothing is allocated.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
// NUL counts as an end, so the splitters that are given no length stop at the end of their string.
bool is_line_end(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

// Reads a redirection file name starting at line[*at]; blanks before it
// are skipped. The name ends at a blank or another redirection character.
int take_redirect_name(const char* line, size_t length, size_t* at, char* out) {
    size_t i = *at;
    while (i < length && is_blank(line[i])) ++i;
    size_t n = 0;
    bool quoted = false;
    while (i < length && !is_line_end(line[i])) {
        char c = line[i];
        // Quotes are dropped from the name but let it hold blanks and redirection characters. An
        // unclosed quote runs to the end of the line.
        if (c == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && (is_blank(c) || c == '<' || c == '>' || c == '|')) break;
        // One byte stays free for the NUL, so a name has at most REDIRECT_SIZE - 1 characters.
        if (n + 1 >= REDIRECT_SIZE) return PARSE_TOO_LONG;
        out[n++] = c;
        ++i;
    }
    out[n] = '\0';
    *at = i;
    // An empty pair of quotes also ends here with n at 0, the same as no name at all.
    return n == 0 ? PARSE_NO_REDIRECT : PARSE_OK;
}

}  // namespace

// Redirections are lifted out wherever they stand, then what remains is split at its first blank.
// "SORT <IN.TXT /R" gives input "IN.TXT", word "SORT" and tail "  /R", since the blanks on both
// sides of the redirection stay.
int parse_command_line(const char* line, size_t length, ParsedLine* parsed) {
    std::memset(parsed, 0, sizeof *parsed);
    size_t end = 0;
    while (end < length && !is_line_end(line[end])) ++end;

    // The line without its redirections, at most COMMAND_LINE_MAX characters.
    char rest[COMMAND_LINE_SIZE];
    size_t rest_length = 0;
    bool quoted = false;
    for (size_t i = 0; i < end;) {
        char c = line[i];
        // The quote only shields "<" and ">" here. It stays in the text, because split_arguments
        // needs it later.
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '<' || c == '>')) {
            bool output = c == '>';
            ++i;
            bool append = false;
            if (output && i < end && line[i] == '>') {
                append = true;
                ++i;
            }
            char name[REDIRECT_SIZE];
            int status = take_redirect_name(line, end, &i, name);
            if (status != PARSE_OK) return status;
            if (output) {
                // A later redirection in the same direction replaces the earlier one, and `append`
                // goes with the name that wins.
                std::memcpy(parsed->output, name, sizeof name);
                parsed->append = append;
            } else {
                std::memcpy(parsed->input, name, sizeof name);
            }
            continue;
        }
        // Characters past the limit are dropped, but the scan goes on, so a redirection further
        // along still counts.
        if (rest_length < COMMAND_LINE_MAX) rest[rest_length++] = c;
        ++i;
    }
    rest[rest_length] = '\0';

    size_t i = 0;
    while (i < rest_length && is_blank(rest[i])) ++i;
    if (i < rest_length && rest[i] == '@') {
        ++i;
        while (i < rest_length && is_blank(rest[i])) ++i;
    }
    // A line of redirections alone also ends here, with their names already in `parsed`.
    if (i == rest_length) return PARSE_EMPTY;
    size_t w = 0;
    while (i < rest_length && !is_blank(rest[i])) parsed->word[w++] = rest[i++];
    parsed->word[w] = '\0';
    // Trailing blanks are not part of what a program sees either.
    size_t tail_end = rest_length;
    while (tail_end > i && is_blank(rest[tail_end - 1])) --tail_end;
    std::memcpy(parsed->tail, rest + i, tail_end - i);
    parsed->tail[tail_end - i] = '\0';
    return PARSE_OK;
}

// Splits a built-in from a parameter typed against it: "DIR/W" with tail " C:" becomes word "DIR"
// and tail "/W C:". The word is left alone if it is a built-in whole, or if the part before the
// first delimiter is not one.
void split_builtin_word(ParsedLine* parsed, bool (*is_builtin)(const char* name)) {
    char* word = parsed->word;
    if (is_builtin(word)) return;
    size_t cut = std::strcspn(word, "/\\.;,=+");
    if (cut == 0 || word[cut] == '\0') return;
    char name[COMMAND_LINE_SIZE];
    std::memcpy(name, word, cut);
    name[cut] = '\0';
    if (!is_builtin(name)) return;
    if (word[cut] == '.') {
        // TIME.EXE names a program; any other dot ("ECHO.", "CD..") begins
        // the built-in's parameter.
        const char* ext = word + cut + 1;
        size_t ext_len = std::strcspn(ext, "/\\.;,=+");
        char name_ext[4] = "";
        // The extension ends at the next delimiter, so "TIME.EXE/X" still names a program.
        if (ext_len == 3) {
            for (int k = 0; k < 3; ++k) name_ext[k] = ascii_upper(ext[k]);
            name_ext[3] = '\0';
            if (std::strcmp(name_ext, "COM") == 0 || std::strcmp(name_ext, "EXE") == 0 ||
                std::strcmp(name_ext, "BAT") == 0) {
                return;
            }
        }
    }
    char tail[COMMAND_LINE_SIZE];
    size_t moved = std::strlen(word + cut);
    size_t old_tail = std::strlen(parsed->tail);
    // Word and tail from parse_command_line share one line of at most COMMAND_LINE_MAX characters
    // and fit. For other input the old tail's end is given up.
    if (moved + old_tail > COMMAND_LINE_MAX) old_tail = COMMAND_LINE_MAX - moved;
    std::memcpy(tail, word + cut, moved);
    std::memcpy(tail + moved, parsed->tail, old_tail);
    tail[moved + old_tail] = '\0';
    // The new tail is joined in a local buffer because the old one is part of it. The word is cut
    // last, since the moved text was read from it.
    std::memcpy(parsed->tail, tail, moved + old_tail + 1);
    word[cut] = '\0';
}

void argument_list_clear(ArgumentList* list) {
    list->count = 0;
    list->argv[0] = nullptr;
}

// Appends to the list, so several texts can fill one; argument_list_clear must come before the
// first. The argv entries point into the list's own storage, so a bytewise copy would still point
// into the original. On false the arguments completed earlier remain.
bool split_arguments(const char* text, ArgumentList* list) {
    // Find where the storage in use ends.
    size_t used = 0;
    if (list->count > 0) {
        const char* last = list->argv[list->count - 1];
        used = static_cast<size_t>(last - list->storage) + std::strlen(last) + 1;
    }
    const size_t capacity = sizeof list->storage;
    size_t i = 0;
    while (true) {
        while (is_blank(text[i])) ++i;
        if (is_line_end(text[i])) break;
        if (list->count >= ARG_MAX || used >= capacity) return false;
        char* start = list->storage + used;
        bool quoted = false;
        while (!is_line_end(text[i]) && (quoted || !is_blank(text[i]))) {
            char c = text[i];
            // A backslash before a quote gives a plain quote that neither opens nor closes
            // anything. Elsewhere a backslash is an ordinary character, as paths need.
            if (c == '\\' && text[i + 1] == '"') {
                c = '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            if (used + 1 >= capacity) {
                list->storage[used] = '\0';
                return false;
            }
            list->storage[used++] = c;
            ++i;
        }
        // Quotes with nothing between them reach this point too and make an empty argument.
        list->storage[used++] = '\0';
        list->argv[list->count++] = start;
        list->argv[list->count] = nullptr;
    }
    return true;
}

// Runs of separators count as one and quotes have no meaning: "A,,B/S/P" gives "A", "B", "/S" and
// "/P".
void split_params(const char* text, ParamList* params) {
    params->count = 0;
    params->truncated = false;
    size_t used = 0;
    size_t i = 0;
    auto is_separator = [](char c) { return is_blank(c) || c == ',' || c == ';' || c == '='; };
    while (true) {
        while (is_separator(text[i])) ++i;
        if (is_line_end(text[i])) return;
        // Asks for room for at least one character and its NUL before a word is begun.
        if (params->count >= PARAM_MAX || used + 2 >= sizeof params->storage) {
            params->truncated = true;
            return;
        }
        // The first character is taken untested, so a "/" opens a switch instead of ending an
        // empty word.
        char* start = params->storage + used;
        // A switch is "/" and the characters up to the next separator or
        // "/"; any other word ends at a separator or a "/".
        params->storage[used++] = text[i++];
        // A word that fills the storage is cut here. What is left of it meets the room test on the
        // next round and sets `truncated`.
        while (!is_line_end(text[i]) && !is_separator(text[i]) && text[i] != '/' &&
               used + 1 < sizeof params->storage) {
            params->storage[used++] = text[i++];
        }
        params->storage[used++] = '\0';
        params->word[params->count++] = start;
    }
}

int param_count_plain(const ParamList& params) {
    int n = 0;
    for (int i = 0; i < params.count; ++i) n += params.word[i][0] != '/';
    return n;
}

// `index` counts from 0 over the words that are not switches: in "/Y A B", index 1 is "B". Null
// when there are too few.
const char* param_plain(const ParamList& params, int index) {
    for (int i = 0; i < params.count; ++i) {
        if (params.word[i][0] == '/') continue;
        if (index-- == 0) return params.word[i];
    }
    return nullptr;
}

bool param_has_switch(const ParamList& params, char letter) {
    for (int i = 0; i < params.count; ++i) {
        const char* w = params.word[i];
        // The switch must be exactly one letter, so "/-Y" does not count as "/Y".
        if (w[0] == '/' && ascii_upper(w[1]) == ascii_upper(letter) && w[2] == '\0') return true;
    }
    return false;
}

const char* param_unknown_switch(const ParamList& params, const char* known) {
    for (int i = 0; i < params.count; ++i) {
        const char* w = params.word[i];
        if (w[0] != '/') continue;
        // A bare "/" needs its own test, as strchr would find the NUL that ends `known`. The
        // letters in `known` must be upper case.
        if (w[1] == '\0' || w[2] != '\0' || std::strchr(known, ascii_upper(w[1])) == nullptr)
            return w;
    }
    return nullptr;
}

bool has_wildcard(const char* name) {
    return std::strpbrk(name, "*?") != nullptr;
}

// Builds a target name from a source name and a pattern, base and extension apart: "REPORT.TXT"
// with "A*.*" gives "AEPORT.TXT". A pattern without a dot yields no extension. `out` needs 13
// bytes, for 8 + 1 + 3 and the NUL.
bool apply_name_template(const char* name, const char* pattern, char* out) {
    // Name and extension of the source, and of the pattern.
    const char* dot = std::strrchr(name, '.');
    size_t name_len = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    const char* name_ext = dot ? dot + 1 : "";
    const char* pdot = std::strchr(pattern, '.');
    size_t pat_len = pdot ? static_cast<size_t>(pdot - pattern) : std::strlen(pattern);
    const char* pat_ext = pdot ? pdot + 1 : "";

    auto fill = [](const char* src, size_t src_len, const char* pat, size_t pat_len, size_t max,
                   char* dst) {
        size_t n = 0;
        for (size_t i = 0; i < pat_len && n < max; ++i) {
            char p = pat[i];
            if (p == '*') {
                // The star copies from its own position, not from the start of the source, which
                // is why "A*" replaces the first letter.
                for (size_t k = i; k < src_len && n < max; ++k) dst[n++] = src[k];
                break;
            }
            if (p == '?') {
                // Past the end of the source a "?" adds nothing, so the result may be shorter than
                // the pattern.
                if (i < src_len) dst[n++] = src[i];
            } else {
                dst[n++] = ascii_upper(p);
            }
        }
        return n;
    };
    size_t n = fill(name, name_len, pattern, pat_len, 8, out);
    if (n == 0) {
        out[0] = '\0';
        return false;
    }
    char ext[4];
    size_t e = fill(name_ext, std::strlen(name_ext), pat_ext, std::strlen(pat_ext), 3, ext);
    if (e > 0) {
        out[n++] = '.';
        std::memcpy(out + n, ext, e);
        n += e;
    }
    out[n] = '\0';
    return true;
}

// The directory keeps its last separator: "C:\DOS\X.TXT" gives "C:\DOS\" and "X.TXT", "A:X" gives
// "A:" and "X". A colon counts only as the second character. `name` points into `path`, so it
// lives no longer than that, and a short `directory` buffer cuts only the directory.
void split_dos_path(const char* path, char* directory, size_t directory_size, const char** name) {
    const char* last = nullptr;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || (*p == ':' && p == path + 1)) last = p;
    }
    *name = last ? last + 1 : path;
    if (directory_size == 0) return;
    size_t dir_len = last ? static_cast<size_t>(last - path) + 1 : 0;
    if (dir_len >= directory_size) dir_len = directory_size - 1;
    std::memcpy(directory, path, dir_len);
    directory[dir_len] = '\0';
}

namespace {

// One name of `length` bytes at `name`, cut to 8.3 into `out` at `*used`.
void cut_name_to_8_3(const char* name, size_t length, char* out, size_t size, size_t* used) {
    const char* dot = static_cast<const char*>(std::memchr(name, '.', length));
    size_t base = dot ? static_cast<size_t>(dot - name) : length;
    size_t ext = dot ? length - base - 1 : 0;
    // Only a name with a base and at most one dot is cut: "LONGFILENAME.TEXT" becomes
    // "LONGFILE.TEX".
    bool plain = base > 0 && (dot == nullptr || std::memchr(dot + 1, '.', ext) == nullptr);
    if (plain) {
        if (base > 8) base = 8;
        if (ext > 3) ext = 3;
    } else {
        base = length;  // ".", "..", ".X", "A.B.C": as given
        dot = nullptr;
    }
    auto put = [&](const char* from, size_t n) {
        for (size_t i = 0; i < n && *used + 1 < size; ++i) out[(*used)++] = from[i];
    };
    put(name, base);
    // The length takes in the dot, so "NAME." keeps its dot.
    if (dot != nullptr) put(dot, ext + 1);
}

}  // namespace

void cut_path_to_8_3(const char* path, char* out, size_t size) {
    if (size == 0) return;
    size_t used = 0;
    const char* p = path;
    // The drive is copied apart, so its two characters do not count towards the eight of the first
    // name.
    if (p[0] != '\0' && p[1] == ':') {
        for (int i = 0; i < 2 && used + 1 < size; ++i) out[used++] = p[i];
        p += 2;
    }
    while (*p != '\0') {
        if (*p == '\\' || *p == '/') {
            if (used + 1 < size) out[used++] = *p;
            ++p;
            continue;
        }
        const char* end = p;
        while (*end != '\0' && *end != '\\' && *end != '/') ++end;
        cut_name_to_8_3(p, static_cast<size_t>(end - p), out, size, &used);
        p = end;
    }
    out[used] = '\0';
}

// Returns the bytes taken by the character at `text`, 0 at the end. `wide` is set only for a UTF-8
// character that code page 437 lacks; otherwise one byte is taken as a code page character.
int line_char(const char* text, uint32_t* wide) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(text);
    *wide = 0;
    if (b[0] == 0) return 0;
    int n = b[0] >= 0xC2 && b[0] <= 0xDF   ? 2
            : b[0] >= 0xE0 && b[0] <= 0xEF ? 3
            : b[0] >= 0xF0 && b[0] <= 0xF4 ? 4
                                           : 1;
    if (n == 1) return 1;
    for (int i = 1; i < n; ++i) {
        // A NUL fails this test, so a sequence broken off by the end of the text is not read past
        // it.
        if ((b[i] & 0xC0) != 0x80) return 1;
    }
    if (!utf8_valid(b, n)) return 1;
    uint32_t cp = b[0] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    // Each further byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC, the euro sign,
    // which the code page lacks.
    for (int i = 1; i < n; ++i) cp = (cp << 6) | (b[i] & 0x3F);
    // A character the code page has came as its byte: these bytes are the
    // code page's own characters.
    if (unicode_to_cp437(cp) >= 0) return 1;
    *wide = cp;
    return n;
}

bool line_to_utf8(const char* text, char* out, size_t size) {
    size_t used = 0;
    for (const char* p = text; *p != '\0';) {
        uint32_t wide = 0;
        int n = line_char(p, &wide);
        char glyph[4];
        int g = n;
        if (wide != 0 || static_cast<uint8_t>(*p) < 0x80) {
            std::memcpy(glyph, p, static_cast<size_t>(n));
        } else {
            g = cp437_to_utf8(static_cast<uint8_t>(*p), glyph);
        }
        // Counts the NUL as well. On false `out` holds an unterminated beginning and must not be
        // used as a string.
        if (used + static_cast<size_t>(g) + 1 > size) return false;
        std::memcpy(out + used, glyph, static_cast<size_t>(g));
        used += static_cast<size_t>(g);
        p += n;
    }
    out[used] = '\0';
    return true;
}

// Only ASCII letters are compared without regard to case.
bool same_name(const char* a, const char* b) {
    while (*a && *b) {
        if (ascii_upper(*a) != ascii_upper(*b)) return false;
        ++a;
        ++b;
    }
    // At least one string has ended, so they are equal only if both have: "ABC" and "ABCD" differ
    // here.
    return *a == *b;
}
