// The line editor. The screen is redrawn from the first position that
// changed to the end of the line, with relative cursor moves, so it works
// wherever the prompt left the cursor. A line that ends exactly at the
// right edge gets its line end at once: the terminal would otherwise hold
// its cursor in the last column, where moves and erasing go wrong.
#include "command/line_editor.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/dos/bytes.h"
#include "platform/console/cp437.h"
#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "platform/input/line_keys.h"

namespace {

constexpr int LINE_KEY_F3 = PC_KEY_F1 + 2;
constexpr int LINE_KEY_F6 = PC_KEY_F1 + 5;
constexpr int LINE_KEY_F7 = PC_KEY_F1 + 6;
constexpr int LINE_KEY_F8 = PC_KEY_F1 + 7;
constexpr int LINE_KEY_F9 = PC_KEY_F1 + 8;
constexpr int LINE_KEY_ALT_F7 = 256 + 110;
constexpr int LINE_KEY_CTRL_LEFT = 256 + 115;
constexpr int LINE_KEY_CTRL_RIGHT = 256 + 116;
constexpr char CTRL_Z = 0x1A;
constexpr char WIDE_CELL = 0x7F;  // the byte of a cell whose character the code page lacks

// DECSCUSR: the PC's underline for overwrite, a block for insert.
constexpr char CURSOR_OVERWRITE[] = "\x1b[3 q";
constexpr char CURSOR_INSERT[] = "\x1b[1 q";

// Text of at most a command line's length into a field of COMMAND_LINE_SIZE.
void copy_text_field(char* out, const char* text) {
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(COMMAND_LINE_MAX)) n = COMMAND_LINE_MAX;
    std::memmove(out, text, n);
    out[n] = '\0';
}

void put_bytes(LineEditor* e, const char* bytes, int n) {
    if (e->output_length + n > EDITOR_OUTPUT_SIZE) return;  // cannot happen for one key
    std::memcpy(e->output + e->output_length, bytes, static_cast<size_t>(n));
    e->output_length += n;
}

void put(LineEditor* e, const char* text) {
    put_bytes(e, text, static_cast<int>(std::strlen(text)));
}

void putf(LineEditor* e, const char* format, int value) {
    char text[24];
    int n = std::snprintf(text, sizeof text, format, value);
    put_bytes(e, text, n);
}

void beep(LineEditor* e) {
    put(e, "\a");
}

// Characters that the terminal shows in two columns (East Asian wide).
bool is_double_width(uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
           (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
           (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Columns the line takes on the terminal before `position`.
int columns_before(const LineEditor* e, int position) {
    int columns = 0;
    for (int i = 0; i < position; ++i) columns += e->wide[i] && is_double_width(e->wide[i]) ? 2 : 1;
    return columns;
}

int row_of(const LineEditor* e, int position) {
    return (e->origin + columns_before(e, position)) / e->width;
}
int col_of(const LineEditor* e, int position) {
    return (e->origin + columns_before(e, position)) % e->width;
}

int utf8_encode(uint32_t cp, char* out) {
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | cp >> 6);
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | cp >> 12);
        out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | cp >> 18);
    out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Bytes a cell takes in the line the interpreter is given.
int cell_bytes(const LineEditor* e, int position) {
    char out[4];
    return e->wide[position] ? utf8_encode(e->wide[position], out) : 1;
}

int line_bytes(const LineEditor* e) {
    int n = 0;
    for (int i = 0; i < e->length; ++i) n += cell_bytes(e, i);
    return n;
}

// The cells of `from` to `to` in the interpreter's form of a line.
void encode_cells(const LineEditor* e, int from, int to, char* out) {
    int n = 0;
    for (int i = from; i < to && n + 4 < COMMAND_LINE_SIZE; ++i) {
        if (e->wide[i]) {
            n += utf8_encode(e->wide[i], out + n);
        } else {
            out[n++] = e->text[i];
        }
    }
    out[n] = '\0';
}

// A line in the interpreter's form (history, template) as the cells.
void load_line(LineEditor* e, const char* line) {
    std::memset(e->wide, 0, sizeof e->wide);
    int n = 0;
    for (const char* p = line; *p != '\0' && n < COMMAND_LINE_MAX;) {
        uint32_t wide = 0;
        int k = line_char(p, &wide);
        e->text[n] = wide ? WIDE_CELL : *p;
        e->wide[n++] = wide;
        p += k;
    }
    e->text[n] = '\0';
    e->length = n;
    e->cursor = n;
}

bool any_wide(const LineEditor* e) {
    for (int i = 0; i < e->length; ++i) {
        if (e->wide[i]) return true;
    }
    return false;
}

void move_to(LineEditor* e, int position) {
    int rows = row_of(e, position) - row_of(e, e->at);
    if (rows < 0) putf(e, "\x1b[%dA", -rows);
    if (rows > 0) putf(e, "\x1b[%dB", rows);
    if (col_of(e, position) != col_of(e, e->at)) putf(e, "\x1b[%dG", col_of(e, position) + 1);
    e->at = position;
}

// Draws the line from `from` to its end, erases what is left of a longer
// line before, and puts the cursor where it belongs.
void redraw(LineEditor* e, int from) {
    move_to(e, from);
    for (int i = from; i < e->length; ++i) {
        char glyph[4];
        int n = e->wide[i] ? utf8_encode(e->wide[i], glyph)
                           : cp437_to_utf8(static_cast<uint8_t>(e->text[i]), glyph);
        put_bytes(e, glyph, n);
    }
    e->at = e->length;
    if (e->length > from && col_of(e, e->length) == 0) put(e, "\r\n");
    int columns = columns_before(e, e->length);
    if (e->shown > columns) put(e, "\x1b[J");
    e->shown = columns;
    move_to(e, e->cursor);
}

void set_text(LineEditor* e, const char* text) {
    load_line(e, text);
    redraw(e, 0);
}

// A character put at the cursor, inserted or over the one there; false
// when the line is full.
bool type_char(LineEditor* e, char c, bool insert, uint32_t wide = 0) {
    char encoded[4];
    int need = wide ? utf8_encode(wide, encoded) : 1;
    bool adds = insert || e->cursor == e->length;
    int freed = adds ? 0 : cell_bytes(e, e->cursor);
    // The line the interpreter is given holds at most a command line's bytes.
    if (line_bytes(e) - freed + need > COMMAND_LINE_MAX) return false;
    if (adds) {
        if (e->length >= COMMAND_LINE_MAX) return false;
        std::memmove(e->text + e->cursor + 1, e->text + e->cursor,
                     static_cast<size_t>(e->length - e->cursor + 1));
        std::memmove(e->wide + e->cursor + 1, e->wide + e->cursor,
                     sizeof e->wide[0] * static_cast<size_t>(e->length - e->cursor + 1));
        ++e->length;
    }
    e->wide[e->cursor] = wide;
    e->text[e->cursor++] = wide ? WIDE_CELL : c;
    return true;
}

// A character typed, in the current mode; a beep when the line is full.
void type_key(LineEditor* e, char c, uint32_t wide = 0) {
    int from = e->cursor;
    if (type_char(e, c, e->insert, wide)) {
        redraw(e, from);
    } else {
        beep(e);
    }
}

void delete_at(LineEditor* e, int position) {
    std::memmove(e->text + position, e->text + position + 1,
                 static_cast<size_t>(e->length - position));
    std::memmove(e->wide + position, e->wide + position + 1,
                 sizeof e->wide[0] * static_cast<size_t>(e->length - position));
    --e->length;
    e->wide[e->length] = 0;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

int word_left(const LineEditor* e) {
    int p = e->cursor;
    while (p > 0 && is_blank(e->text[p - 1])) --p;
    while (p > 0 && !is_blank(e->text[p - 1])) --p;
    return p;
}

int word_right(const LineEditor* e) {
    int p = e->cursor;
    while (p < e->length && !is_blank(e->text[p])) ++p;
    while (p < e->length && is_blank(e->text[p])) ++p;
    return p;
}

// ------------------------------------------------------------- history

void history_walk(LineEditor* e, int step) {
    int next = e->history_index + step;
    if (e->history == nullptr || next < 0 || next > e->history->count) {
        beep(e);
        return;
    }
    if (e->history_index == e->history->count) encode_cells(e, 0, e->length, e->typed);
    e->history_index = next;
    set_text(e, next == e->history->count ? e->typed : e->history->lines[next]);
}

// PgUp and PgDn: the oldest or the newest line.
void history_end(LineEditor* e, bool oldest) {
    if (e->history == nullptr || e->history->count == 0) {
        beep(e);
        return;
    }
    history_walk(e, (oldest ? 0 : e->history->count - 1) - e->history_index);
}

bool begins_with(const char* line, const char* prefix, int length) {
    for (int i = 0; i < length; ++i) {
        if (line[i] == '\0' || ascii_upper(line[i]) != ascii_upper(prefix[i])) return false;
    }
    return true;
}

// F8: back from the line shown, round to the newest, to one that begins
// as the line does up to the cursor; the cursor stays, so F8 again goes on
// further back with the same beginning.
void history_search(LineEditor* e) {
    const LineHistory* h = e->history;
    if (h == nullptr || h->count == 0) {
        beep(e);
        return;
    }
    int prefix = e->cursor;
    char typed[COMMAND_LINE_SIZE];
    encode_cells(e, 0, prefix, typed);
    int length = static_cast<int>(std::strlen(typed));
    for (int step = 1; step <= h->count; ++step) {
        int i = ((e->history_index - step) % h->count + h->count) % h->count;
        if (!begins_with(h->lines[i], typed, length)) continue;
        if (e->history_index == h->count) encode_cells(e, 0, e->length, e->typed);
        e->history_index = i;
        set_text(e, h->lines[i]);
        e->cursor = prefix < e->length ? prefix : e->length;
        move_to(e, e->cursor);
        return;
    }
    beep(e);
}

// Leaves the line for what goes below it (F7's list, F9's question).
void below_line(LineEditor* e) {
    move_to(e, e->length);
    if (e->length == 0 || col_of(e, e->length) != 0) put(e, "\r\n");
}

// F9's question takes digits, Backspace, Esc and Return.
int number_key(LineEditor* e, int key) {
    if (key >= '0' && key <= '9' && e->number_length < 3) {
        e->number[e->number_length++] = static_cast<char>(key);
        put_bytes(e, e->number + e->number_length - 1, 1);
    } else if (key == PC_KEY_BACKSPACE && e->number_length > 0) {
        --e->number_length;
        put(e, "\b \b");
    } else if (key == PC_KEY_RETURN || key == PC_KEY_ESC) {
        int n = 0;
        for (int i = 0; i < e->number_length; ++i) n = n * 10 + (e->number[i] - '0');
        if (key == PC_KEY_RETURN && n >= 1 && n <= e->history->count) {
            if (e->history_index == e->history->count) encode_cells(e, 0, e->length, e->typed);
            e->history_index = n - 1;
            load_line(e, e->history->lines[n - 1]);
        }
        e->numbering = false;
        put(e, "\r\n");
        return LINE_SHOW;
    } else {
        beep(e);
    }
    return LINE_EDITING;
}

// ----------------------------------------------------------- completion

bool is_word_break(char c) {
    return is_blank(c) || c == '<' || c == '>' || c == '|' || c == '"';
}

// The `index`-th name (from 0) that completes `word`, in the search's
// order; the count of all matches when there are fewer.
int find_match(const char* word, int index, char* name) {
    char pattern[COMMAND_LINE_SIZE + 8];
    copy_text_field(pattern, word);
    const char* last = nullptr;
    char directory[COMMAND_LINE_SIZE];
    split_dos_path(word, directory, sizeof directory, &last);
    if (!has_wildcard(last)) {
        size_t n = std::strlen(pattern);
        std::snprintf(pattern + n, sizeof pattern - n, "%s",
                      std::strchr(last, '.') != nullptr ? "*" : "*.*");
    }
    DosFindData find;
    int count = 0;
    int error = dos_find_first(pattern, DOS_ATTR_DIRECTORY, &find);
    while (error == DOS_OK) {
        if (std::strcmp(find.name, ".") != 0 && std::strcmp(find.name, "..") != 0) {
            if (count == index) {
                std::snprintf(name, COMMAND_LINE_SIZE, "%s", find.name);
                return index + 1;
            }
            ++count;
        }
        error = dos_find_next(&find);
    }
    return count;
}

int count_matches(const char* word) {
    char name[COMMAND_LINE_SIZE];
    return find_match(word, INT_MAX, name);
}

// Tab and Shift-Tab: the word before the cursor becomes the next or the
// previous name that completes it, round from either end; what followed
// the cursor stays after it.
void complete(LineEditor* e, int step) {
    // Names are the code page's: a line with other characters has none.
    if (any_wide(e)) {
        beep(e);
        return;
    }
    if (!e->completing) {
        int start = e->cursor;
        while (start > 0 && !is_word_break(e->text[start - 1])) --start;
        e->word_start = start;
        std::memcpy(e->word, e->text + start, static_cast<size_t>(e->cursor - start));
        e->word[e->cursor - start] = '\0';
        copy_text_field(e->after, e->text + e->cursor);
        e->match = step > 0 ? -1 : 0;
        e->completing = true;
    }
    char name[COMMAND_LINE_SIZE];
    int wanted = e->match + step;
    int found = wanted >= 0 ? find_match(e->word, wanted, name) : 0;
    if (wanted < 0 || found <= wanted) {
        // Past either end: round to the other one.
        int count = wanted < 0 ? count_matches(e->word) : found;
        if (count == 0) {
            beep(e);
            return;
        }
        wanted = wanted < 0 ? count - 1 : 0;
        find_match(e->word, wanted, name);
    }
    // The directory part stays as typed; the name is the one found.
    char directory[COMMAND_LINE_SIZE];
    const char* last = nullptr;
    split_dos_path(e->word, directory, sizeof directory, &last);
    char line[3 * COMMAND_LINE_SIZE];
    std::snprintf(line, sizeof line, "%.*s%s%s", e->word_start, e->text, directory, name);
    int cursor = static_cast<int>(std::strlen(line));
    std::snprintf(line + cursor, sizeof line - static_cast<size_t>(cursor), "%s", e->after);
    if (std::strlen(line) > static_cast<size_t>(COMMAND_LINE_MAX)) {
        beep(e);
        return;
    }
    e->match = wanted;
    load_line(e, line);
    e->cursor = cursor;
    redraw(e, e->word_start);
}

// --------------------------------------------------------------- keys

void toggle_insert(LineEditor* e) {
    e->insert = !e->insert;
    put(e, e->insert ? CURSOR_INSERT : CURSOR_OVERWRITE);
}

// The template's character at cell `index`: false past its end.
bool template_cell(const char* t, int index, char* c, uint32_t* wide) {
    if (t == nullptr) return false;
    for (int i = 0;; ++i) {
        int k = line_char(t, wide);
        if (k == 0) return false;
        if (i == index) {
            *c = *t;
            return true;
        }
        t += k;
    }
}

void copy_template(LineEditor* e, bool all) {
    char c = 0;
    uint32_t wide = 0;
    if (!template_cell(e->template_line, e->cursor, &c, &wide)) {
        beep(e);
        return;
    }
    int from = e->cursor;
    do {
        if (!type_char(e, c, false, wide)) break;
    } while (all && template_cell(e->template_line, e->cursor, &c, &wide));
    redraw(e, from);
}

int finish(LineEditor* e) {
    e->cursor = e->length;
    move_to(e, e->length);
    if (e->length == 0 || col_of(e, e->length) != 0) put(e, "\r\n");
    if (e->insert) put(e, CURSOR_OVERWRITE);
    e->insert = false;
    return LINE_DONE;
}

}  // namespace

void history_add(LineHistory* history, const char* line) {
    const char* p = line;
    while (is_blank(*p)) ++p;
    if (*p == '\0') return;
    if (history->count > 0 && std::strcmp(history->lines[history->count - 1], line) == 0) return;
    if (history->count == HISTORY_MAX) {
        std::memmove(history->lines[0], history->lines[1],
                     sizeof history->lines[0] * (HISTORY_MAX - 1));
        --history->count;
    }
    copy_text_field(history->lines[history->count++], line);
}

void line_editor_begin(LineEditor* editor, int width, int origin, LineHistory* history,
                       const char* template_line) {
    std::memset(editor, 0, sizeof *editor);
    editor->width = width > 0 ? width : 80;
    editor->origin = origin >= 0 ? origin % editor->width : 0;
    editor->history = history;
    editor->template_line = template_line;
    editor->history_index = history != nullptr ? history->count : 0;
    put(editor, CURSOR_OVERWRITE);
}

void line_editor_line(const LineEditor* e, char* out) {
    encode_cells(e, 0, e->length, out);
}

void line_editor_show(LineEditor* e, int origin) {
    e->origin = origin >= 0 ? origin % e->width : 0;
    e->at = 0;
    e->shown = 0;
    redraw(e, 0);
}

int line_editor_key(LineEditor* e, int key) {
    if (key != PC_KEY_TAB && key != PC_KEY_SHIFT_TAB) e->completing = false;
    if (e->numbering) return number_key(e, key);
    switch (key) {
        case PC_KEY_RETURN:
            return finish(e);
        case PC_KEY_LEFT:
            if (e->cursor > 0) move_to(e, --e->cursor);
            break;
        case PC_KEY_RIGHT:
            if (e->cursor < e->length) {
                move_to(e, ++e->cursor);
            } else {
                copy_template(e, false);  // at the end, Right takes the template's next
            }
            break;
        case PC_KEY_HOME:
            move_to(e, e->cursor = 0);
            break;
        case PC_KEY_END:
            move_to(e, e->cursor = e->length);
            break;
        case LINE_KEY_CTRL_LEFT:
            move_to(e, e->cursor = word_left(e));
            break;
        case LINE_KEY_CTRL_RIGHT:
            move_to(e, e->cursor = word_right(e));
            break;
        case PC_KEY_BACKSPACE:
            if (e->cursor == 0) break;
            delete_at(e, --e->cursor);
            redraw(e, e->cursor);
            break;
        case PC_KEY_DEL:
            if (e->cursor == e->length) break;
            delete_at(e, e->cursor);
            redraw(e, e->cursor);
            break;
        case PC_KEY_INS:
            toggle_insert(e);
            break;
        case PC_KEY_ESC:
            load_line(e, "");
            if (e->history != nullptr) e->history_index = e->history->count;
            redraw(e, 0);
            break;
        case PC_KEY_F1:
            copy_template(e, false);
            break;
        case LINE_KEY_F3:
            copy_template(e, true);
            break;
        case PC_KEY_UP:
            history_walk(e, -1);
            break;
        case PC_KEY_DOWN:
            history_walk(e, 1);
            break;
        case PC_KEY_PGUP:
            history_end(e, true);
            break;
        case PC_KEY_PGDN:
            history_end(e, false);
            break;
        case LINE_KEY_F8:
            history_search(e);
            break;
        case LINE_KEY_F7:
            if (e->history == nullptr || e->history->count == 0) {
                beep(e);
                break;
            }
            below_line(e);
            return LINE_LIST;
        case LINE_KEY_F9:
            if (e->history == nullptr || e->history->count == 0) {
                beep(e);
                break;
            }
            below_line(e);
            put(e, "Line number: ");
            e->numbering = true;
            e->number_length = 0;
            break;
        case LINE_KEY_ALT_F7:
            if (e->history == nullptr) break;
            e->history->count = 0;
            e->history_index = 0;
            break;
        case PC_KEY_TAB:
            complete(e, 1);
            break;
        case PC_KEY_SHIFT_TAB:
            complete(e, -1);
            break;
        case LINE_KEY_F6:
        case CTRL_Z:
            type_key(e, CTRL_Z);
            break;
        default:
            if (key >= LINE_KEY_UNICODE) {
                type_key(e, WIDE_CELL, static_cast<uint32_t>(key - LINE_KEY_UNICODE));
            } else if (key >= 32 && key < 256 && key != 127) {
                type_key(e, static_cast<char>(key));
            }
            break;
    }
    return LINE_EDITING;
}
