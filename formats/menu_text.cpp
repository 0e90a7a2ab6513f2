// The menu text form: a line parser into file bytes and a writer from file
// bytes. Both work over caller buffers only; the writer shows each field in
// the shortest form that converts back to the same bytes.
#include "formats/menu_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/console/cp437.h"

namespace {

// Colours for menus written without them: the installer's colour-screen set.
constexpr uint8_t DEFAULT_COLORS[11] = {0x12, 0x21, 0x2E, 0x1F, 0x1E, 0x1C,
                                        0x1F, 0x00, 0x1E, 0x4E, 0x1B};

// The index is the 4-bit colour number, so the order is fixed. A foreground can be any of the 16
// names, a background only one of the first eight, because color_to_text masks it with 7.
const char* const COLOR_NAMES[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light-gray",    "dark-gray", "light-blue", "light-green", "light-cyan",
    "light-red", "light-magenta", "yellow",    "white",
};

// In this table and the next two the index is the byte kept in the record. Entry 0 is null because
// 0 has no name: name_index skips it, and the writer shows a 0 as a plain number.
const char* const TYPE_NAMES[5] = {nullptr, "command", "menu", "comment", "rule"};
const char* const PROMPT_NAMES[5] = {nullptr, "none", "command", "parameters", "both"};
const char* const RETURN_NAMES[6] = {nullptr, "none", "any-key", "exit", "terminate", "logoff"};

// Ties a key of the text form to the header byte that holds its colour.
struct ColorField {
    const char* name;
    int offset;
};
// The order matters twice: entry i takes DEFAULT_COLORS[i] when a parse starts, and it is also key
// K_COLOR0 + i. Reorder the three together.
const ColorField COLOR_FIELDS[11] = {
    {"outer_frame_color", HEADER_OUTER_FRAME_COLOR},
    {"inner_frame_color", HEADER_INNER_FRAME_COLOR},
    {"unselected_color", HEADER_UNSELECTED_COLOR},
    {"selected_color", HEADER_SELECTED_COLOR},
    {"status_color", HEADER_STATUS_COLOR},
    {"heading_color", HEADER_HEADING_COLOR},
    {"message_color", HEADER_MESSAGE_COLOR},
    {"shadow_color", HEADER_SHADOW_COLOR},
    {"quick_key_color", HEADER_QUICK_KEY_COLOR},
    {"comment_color", HEADER_COMMENT_COLOR},
    {"prompt_color", HEADER_PROMPT_COLOR},
};

// How a text field is kept in its record.
enum FieldKind { TERMINATED, PADDED };
// The size counts the whole field, terminator included. The kind decides what fills the unused
// tail: zeros for TERMINATED, blanks for PADDED.
struct TextField {
    const char* name;
    int offset;
    int size;
    FieldKind kind;
};
// Entries stand in the order of K_HEADING1 to K_HELP_FILE, since parse_header_line uses the index
// found here directly as the key.
const TextField HEADER_TEXTS[4] = {
    {"heading1", HEADER_HEADING, HEADING_SIZE, TERMINATED},
    {"heading2", HEADER_HEADING + HEADING_SIZE, HEADING_SIZE, TERMINATED},
    {"heading3", HEADER_HEADING + 2 * HEADING_SIZE, HEADING_SIZE, TERMINATED},
    {"help_file", HEADER_HELP_FILE, MENU_PATH_SIZE, TERMINATED},
};
// Item texts in the order the writer puts them; the description is written
// separately because of its normalisation, and the password is special.
const TextField ITEM_TEXTS[7] = {
    {"command_line", ITEM_COMMAND_LINE, ITEM_TEXT_SIZE, TERMINATED},
    {"parameters_line", ITEM_PARAMETERS_LINE, ITEM_TEXT_SIZE, TERMINATED},
    {"command_prompt", ITEM_COMMAND_PROMPT, ITEM_TEXT_SIZE, TERMINATED},
    {"parameters_prompt", ITEM_PARAMETERS_PROMPT, ITEM_TEXT_SIZE, TERMINATED},
    {"access_rights", ITEM_ACCESS_RIGHTS, ACCESS_RIGHTS_SIZE, PADDED},
    {"diskette_message", ITEM_DISKETTE_MESSAGE, DISKETTE_MESSAGE_SIZE, TERMINATED},
    {"description", ITEM_DESCRIPTION, ITEM_TEXT_SIZE, TERMINATED},
};
// The writer's loop over ITEM_TEXTS stops before this index, so the description has to stay the
// last entry of the table.
constexpr int DESCRIPTION_FIELD = 6;

void set_error(MenuTextError* e, int line, const char* format, ...) {
    if (!e) return;
    e->line = line;
    va_list args;
    va_start(args, format);
    vsnprintf(e->message, sizeof e->message, format, args);
    va_end(args);
}

// ------------------------------------------------------------------ parsing

struct Cursor {
    // A half-open range inside one line of the caller's text. There is no terminating zero at the
    // end, so every read has to be checked against it first.
    const char* p;
    const char* end;
};

bool at_blank(const Cursor& c) {
    return c.p < c.end && (*c.p == ' ' || *c.p == '\t');
}
void skip_blanks(Cursor* c) {
    while (at_blank(*c)) ++c->p;
}
// Takes the cursor by value, so looking past trailing blanks does not move the caller's position.
bool at_end(Cursor c) {
    skip_blanks(&c);
    return c.p >= c.end;
}

// The next word (up to a blank), copied into `word`; false when too long.
bool take_word(Cursor* c, char* word, size_t size) {
    // At the end of the line this succeeds with an empty word, so callers that need a word must
    // check for it. A buffer of 8 takes words of up to 7 characters. On failure the word holds the
    // part that fitted, and the cursor stands inside the word.
    skip_blanks(c);
    size_t n = 0;
    while (c->p < c->end && !at_blank(*c)) {
        if (n + 1 >= size) {
            word[n] = '\0';
            return false;
        }
        word[n++] = *c->p++;
    }
    word[n] = '\0';
    return true;
}

// Returns -1 for anything that is not a hex digit, so callers can use it as a test as well as a
// conversion.
int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// A number: 0xNN or decimal, 0..limit.
bool parse_number(const char* word, int limit, int* value) {
    // The limit is tested after each digit, which also keeps v from overflowing on long input:
    // with a limit of 255 it never passes 255 * 16 + 15 = 4095. For example 0x1E gives 1 * 16 + 14
    // = 30. On failure the caller's value is left as it was.
    int v = 0;
    const char* p = word;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        // A bare "0x" is no number, just as an empty word is none in the decimal branch.
        if (!*p) return false;
        for (; *p; ++p) {
            int d = hex_digit(*p);
            if (d < 0) return false;
            v = v * 16 + d;
            if (v > limit) return false;
        }
    } else {
        if (!*p) return false;
        for (; *p; ++p) {
            if (*p < '0' || *p > '9') return false;
            v = v * 10 + (*p - '0');
            if (v > limit) return false;
        }
    }
    *value = v;
    return true;
}

// One UTF-8 character starting at p; returns its length, 0 when malformed.
int decode_utf8(const char* p, const char* end, uint32_t* cp) {
    // The lead byte alone gives the length. A continuation byte (0x80 to 0xBF) gives 0, so it is
    // refused as a start. The caller must have at least one byte at p.
    uint8_t b = static_cast<uint8_t>(*p);
    int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || b >= 0xF8 || end - p < n) return 0;
    // The mask drops the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. The bytes
    // C3 A9 give 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t v = b & (0x3F >> (n - 1));
    for (int i = 1; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(p[i]);
        if ((c & 0xC0) != 0x80) return 0;
        v = (v << 6) | (c & 0x3F);
    }
    *cp = v;
    return n;
}

// A text value: "quoted" or hex NN NN ...; the bytes go to out[0..*count).
bool parse_text(Cursor* c, uint8_t* out, int capacity, int* count, bool* explicit_raw, char* why,
                size_t why_size) {
    // The reason for a failure goes to `why` without the field name, which the caller puts in
    // front. On failure `out` may be partly filled, so callers parse into a scratch buffer and
    // copy only after success.
    skip_blanks(c);
    *count = 0;
    *explicit_raw = false;
    if (c->p < c->end && *c->p == '"') {
        ++c->p;
        for (;;) {
            if (c->p >= c->end) {
                snprintf(why, why_size, "text without its closing quote");
                return false;
            }
            char ch = *c->p;
            if (ch == '"') {
                ++c->p;
                break;
            }
            int byte;
            if (ch == '\\') {
                // Room for two characters is needed before the one after the backslash may be
                // looked at.
                if (c->end - c->p < 2) {
                    snprintf(why, why_size, "a lone \\ at the end of the line");
                    return false;
                }
                // Only \\, \" and \x with two hex digits are escapes. So C:\DOS keeps its
                // backslash and \x41 becomes the single byte 0x41, but a path such as \xab has to
                // be typed as \\xab.
                char e = c->p[1];
                if (e == '\\' || e == '"') {
                    byte = static_cast<uint8_t>(e);
                    c->p += 2;
                } else if (e == 'x' && c->end - c->p >= 4 && hex_digit(c->p[2]) >= 0 &&
                           hex_digit(c->p[3]) >= 0) {
                    byte = hex_digit(c->p[2]) * 16 + hex_digit(c->p[3]);
                    c->p += 4;
                } else {
                    // Any other backslash is itself: DOS paths read as typed.
                    byte = '\\';
                    ++c->p;
                }
            } else if (static_cast<uint8_t>(ch) >= 0x80) {
                uint32_t cp = 0;
                int n = decode_utf8(c->p, c->end, &cp);
                if (n == 0) {
                    snprintf(why, why_size, "malformed UTF-8");
                    return false;
                }
                // A negative result means the character has no place in the code page. It is
                // refused rather than replaced, so that no text changes silently.
                byte = unicode_to_cp437(cp);
                if (byte < 0) {
                    snprintf(why, why_size, "U+%04X is not a code page 437 character",
                             static_cast<unsigned>(cp));
                    return false;
                }
                c->p += n;
            } else if (static_cast<uint8_t>(ch) < 0x20 || ch == 0x7F) {
                snprintf(why, why_size, "control character in text (use \\xNN)");
                return false;
            } else {
                byte = static_cast<uint8_t>(ch);
                ++c->p;
            }
            // The limit counts converted bytes, not bytes of the source line: a three-byte UTF-8
            // character or a \xNN takes one place in the field.
            if (*count >= capacity) {
                snprintf(why, why_size, "text longer than the field's %d bytes", capacity);
                return false;
            }
            out[(*count)++] = static_cast<uint8_t>(byte);
        }
        // Anything but blanks after the closing quote is an error, and that includes a # remark:
        // comments are recognised only at the start of a line.
        if (!at_end(*c)) {
            snprintf(why, why_size, "something after the closing quote");
            return false;
        }
        return true;
    }
    // A word too long for this buffer cannot be "hex" either, so both cases end in the same
    // message.
    char word[8];
    if (!take_word(c, word, sizeof word) || strcmp(word, "hex") != 0) {
        snprintf(why, why_size, "expected a quoted text or hex bytes");
        return false;
    }
    *explicit_raw = true;
    // The word hex with nothing after it is accepted and gives zero bytes, which leaves the field
    // entirely to its filler.
    while (!at_end(*c)) {
        char byte_word[8];
        if (!take_word(c, byte_word, sizeof byte_word) || strlen(byte_word) != 2 ||
            hex_digit(byte_word[0]) < 0 || hex_digit(byte_word[1]) < 0) {
            snprintf(why, why_size, "hex bytes are two hex digits each");
            return false;
        }
        if (*count >= capacity) {
            snprintf(why, why_size, "more than the field's %d bytes", capacity);
            return false;
        }
        out[(*count)++] =
            static_cast<uint8_t>(hex_digit(byte_word[0]) * 16 + hex_digit(byte_word[1]));
    }
    return true;
}

// Returns the code for a name, which is its index, or -1. Null entries are passed over because
// strcmp must not see them.
int name_index(const char* word, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (names[i] && strcmp(word, names[i]) == 0) return i;
    return -1;
}

// A code byte: one of the names, or a number.
bool parse_code(const char* word, const char* const* names, int count, int* value) {
    // Names are tried first, then numbers.
    int i = name_index(word, names, count);
    if (i >= 0) {
        *value = i;
        return true;
    }
    // "any_key" for those who write names the C way.
    if (names == RETURN_NAMES && strcmp(word, "any_key") == 0) {
        *value = RETURN_ANY_KEY;
        return true;
    }
    // Numbers without a name are accepted up to 255, so a code that put_code could only write as a
    // number reads back unchanged.
    return parse_number(word, 255, value);
}

// The state of one parse. Records are kept in file layout while lines are read, and the flags note
// what the text stated itself, which decides what menu_text_to_bytes fills in at the end. It is
// cleared with memset, so it must stay plain data.
struct Parse {
    uint8_t header[MENU_RECORD_SIZE];
    uint8_t items[MAX_ITEMS][MENU_RECORD_SIZE];
    int item_count;
    // Indexed by Key. The highest header key is 7 + 11 = 18 and the highest item key is 12, so 32
    // places suffice; adding keys must keep below that.
    bool header_set[32];
    bool item_set[MAX_ITEMS][32];
    // True when the item's password was given in its stored form, so that it is not scrambled a
    // second time.
    bool stored_password[MAX_ITEMS];
    // An explicit width turns off the normalising of descriptions altogether; see the end of
    // menu_text_to_bytes.
    bool have_item_width;
    bool have_box_visible;
};

// Keys of the text form; the index is used to find duplicates.
enum Key : int {
    K_HEADING1,
    K_HEADING2,
    K_HEADING3,
    K_HELP_FILE,
    K_PASSWORD_KEY,
    K_ITEM_WIDTH,
    K_BOX_VISIBLE,
    K_COLOR0,  // 11 colours follow
    // Follows the colour keys directly, so it is also >= K_COLOR0 and must be tested before them.
    K_HEADER_RESERVED = K_COLOR0 + 11,
    // item keys
    I_COMMAND_LINE = 0,
    // Item keys start again from 0 because they index item_set, not header_set. Up to
    // I_DESCRIPTION they are also indexes into ITEM_TEXTS, so both lists must keep the same order.
    I_PARAMETERS_LINE,
    I_COMMAND_PROMPT,
    I_PARAMETERS_PROMPT,
    I_ACCESS_RIGHTS,
    I_DISKETTE_MESSAGE,
    I_DESCRIPTION,
    I_PROMPT_TYPE,
    I_RETURN_TYPE,
    I_QUICK_KEY_POS,
    I_DISKETTE_DRIVE,
    I_PASSWORD,
    I_RESERVED,
};

// Parses into a local buffer first, so the record changes only when the whole value is good.
bool set_text(const TextField& f, uint8_t* record, Cursor* c, int line, MenuTextError* e) {
    uint8_t bytes[MENU_RECORD_SIZE];
    int count = 0;
    bool raw = false;
    char why[96];
    if (!parse_text(c, bytes, f.size, &count, &raw, why, sizeof why)) {
        set_error(e, line, "%s: %s", f.name, why);
        return false;
    }
    // A quoted text that fills a TERMINATED field leaves no room for its zero and is refused,
    // unless it contains a zero itself. Hex bytes may fill the field completely: that is how
    // put_text writes a field in which no zero was found.
    if (f.kind == TERMINATED && !raw && count == f.size && memchr(bytes, 0, f.size) == nullptr) {
        set_error(e, line, "%s: longer than %d characters", f.name, f.size - 1);
        return false;
    }
    // The whole field is overwritten with its filler before the bytes go in, so nothing of the
    // earlier contents remains behind a shorter value.
    memset(record + f.offset, f.kind == PADDED ? ' ' : 0, static_cast<size_t>(f.size));
    memcpy(record + f.offset, bytes, static_cast<size_t>(count));
    return true;
}

bool set_reserved(uint8_t* record, int offset, int size, Cursor* c, int line, MenuTextError* e) {
    char word[8];
    // Looks at the first word through a copy, because parse_text has to read the word hex again
    // from the start. A longer word is cut to 7 characters and so cannot match.
    Cursor look = *c;
    take_word(&look, word, sizeof word);
    if (strcmp(word, "hex") != 0) {
        set_error(e, line, "reserved: expected hex bytes");
        return false;
    }
    uint8_t bytes[MENU_RECORD_SIZE];
    int count = 0;
    bool raw = false;
    char why[96];
    if (!parse_text(c, bytes, size, &count, &raw, why, sizeof why)) {
        set_error(e, line, "reserved: %s", why);
        return false;
    }
    memset(record + offset, 0, static_cast<size_t>(size));
    memcpy(record + offset, bytes, static_cast<size_t>(count));
    return true;
}

// The rest of the line as one value word; false when more follows.
bool single_word(Cursor* c, char* word, size_t size) {
    // Refuses an empty value as well as a second word, so callers need no checks of their own.
    return take_word(c, word, size) && word[0] && at_end(*c);
}

// Turns the key name into a Key, refuses a repeat, then lets the key choose how the value is read.
// It is used only until the first item line.
bool parse_header_line(Parse* s, const char* key, Cursor* c, int line, MenuTextError* e) {
    uint8_t* h = s->header;
    int k = -1;
    for (int i = 0; i < 4; ++i)
        if (strcmp(key, HEADER_TEXTS[i].name) == 0) k = i;
    if (k < 0 && strcmp(key, "password_key") == 0) k = K_PASSWORD_KEY;
    if (k < 0 && strcmp(key, "item_width") == 0) k = K_ITEM_WIDTH;
    if (k < 0 && strcmp(key, "box_visible") == 0) k = K_BOX_VISIBLE;
    if (k < 0 && strcmp(key, "reserved") == 0) k = K_HEADER_RESERVED;
    for (int i = 0; k < 0 && i < 11; ++i)
        if (strcmp(key, COLOR_FIELDS[i].name) == 0) k = K_COLOR0 + i;
    if (k < 0) {
        set_error(e, line, "unknown menu field \"%s\"", key);
        return false;
    }
    if (s->header_set[k]) {
        set_error(e, line, "%s given twice", key);
        return false;
    }
    // Marked before the value is read. That does no harm, since a bad value ends the whole parse.
    s->header_set[k] = true;
    if (k <= K_HELP_FILE) return set_text(HEADER_TEXTS[k], h, c, line, e);
    if (k == K_HEADER_RESERVED)
        return set_reserved(h, HEADER_RESERVED, HEADER_RESERVED_SIZE, c, line, e);
    if (k >= K_COLOR0) {
        // A colour can be several words, so the rest of the line is taken as one string. It is
        // copied because color_from_text needs a terminating zero. Trailing blanks are cut off
        // since parse_number would refuse "0x1E " with one.
        skip_blanks(c);
        char text[64];
        size_t n = static_cast<size_t>(c->end - c->p);
        uint8_t color = 0;
        if (n >= sizeof text) n = sizeof text - 1;
        memcpy(text, c->p, n);
        text[n] = '\0';
        while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = '\0';
        if (!color_from_text(text, &color)) {
            set_error(e, line, "%s: \"%s\" is no colour (say \"yellow on blue\" or 0x1E)", key,
                      text);
            return false;
        }
        h[COLOR_FIELDS[k - K_COLOR0].offset] = color;
        return true;
    }
    char word[16];
    int limit = 255;
    int value = 0;
    if (!single_word(c, word, sizeof word) || !parse_number(word, limit, &value)) {
        set_error(e, line, "%s: expected a number from 0 to %d", key, limit);
        return false;
    }
    if (k == K_PASSWORD_KEY) h[HEADER_PASSWORD_KEY] = static_cast<uint8_t>(value);
    if (k == K_ITEM_WIDTH) {
        h[HEADER_ITEM_WIDTH] = static_cast<uint8_t>(value);
        // The flag is needed because the byte alone cannot tell a width that was given from the
        // one in the blank header.
        s->have_item_width = true;
    }
    if (k == K_BOX_VISIBLE) {
        h[HEADER_BOX_VISIBLE] = static_cast<uint8_t>(value);
        s->have_box_visible = true;
    }
    return true;
}

// Fills the item begun last. At least one item must exist, or the index would be -1;
// menu_text_to_bytes sees to that by sending lines to parse_header_line while the count is 0.
bool parse_item_line(Parse* s, const char* key, Cursor* c, int line, MenuTextError* e) {
    int index = s->item_count - 1;
    uint8_t* it = s->items[index];
    int k = -1;
    for (int i = 0; i < 7; ++i)
        if (strcmp(key, ITEM_TEXTS[i].name) == 0) k = i;
    if (k < 0 && strcmp(key, "prompt_type") == 0) k = I_PROMPT_TYPE;
    if (k < 0 && strcmp(key, "return_type") == 0) k = I_RETURN_TYPE;
    if (k < 0 && strcmp(key, "quick_key_pos") == 0) k = I_QUICK_KEY_POS;
    if (k < 0 && strcmp(key, "diskette_drive") == 0) k = I_DISKETTE_DRIVE;
    // Both spellings share one key, so an item can have a password or a stored_password but not
    // both.
    if (k < 0 && (strcmp(key, "password") == 0 || strcmp(key, "stored_password") == 0))
        k = I_PASSWORD;
    if (k < 0 && strcmp(key, "reserved") == 0) k = I_RESERVED;
    if (k < 0) {
        set_error(e, line, "unknown item field \"%s\"", key);
        return false;
    }
    if (s->item_set[index][k]) {
        set_error(e, line, "%s given twice in item %d", k == I_PASSWORD ? "password" : key,
                  index + 1);
        return false;
    }
    s->item_set[index][k] = true;
    if (k <= I_DESCRIPTION) return set_text(ITEM_TEXTS[k], it, c, line, e);
    if (k == I_PASSWORD) {
        // The bytes go into the record as typed in either case. Scrambling waits until
        // menu_text_to_bytes builds the output, and this flag tells it which items to leave alone.
        s->stored_password[index] = strcmp(key, "stored_password") == 0;
        // A field description made on the spot, so that an error names the spelling the user
        // wrote.
        const TextField f = {key, ITEM_PASSWORD, PASSWORD_SIZE, PADDED};
        return set_text(f, it, c, line, e);
    }
    if (k == I_RESERVED) return set_reserved(it, ITEM_RESERVED, ITEM_RESERVED_SIZE, c, line, e);
    char word[16];
    int value = 0;
    // The result is kept rather than acted on here, so that each branch can report failure with
    // its own list of accepted values.
    bool ok = single_word(c, word, sizeof word);
    if (k == I_PROMPT_TYPE) {
        if (!ok || !parse_code(word, PROMPT_NAMES, 5, &value)) {
            set_error(e, line, "prompt_type: none, command, parameters, both or a number");
            return false;
        }
        it[ITEM_PROMPT_TYPE] = static_cast<uint8_t>(value);
    } else if (k == I_RETURN_TYPE) {
        if (!ok || !parse_code(word, RETURN_NAMES, 6, &value)) {
            set_error(e, line, "return_type: none, any-key, exit, terminate, logoff or a number");
            return false;
        }
        it[ITEM_RETURN_TYPE] = static_cast<uint8_t>(value);
    } else if (k == I_QUICK_KEY_POS) {
        if (ok && strcmp(word, "none") == 0) {
            value = NO_QUICK_KEY;
        } else if (!ok || !parse_number(word, 255, &value)) {
            set_error(e, line, "quick_key_pos: a position from 0 to 49, or none");
            return false;
        }
        it[ITEM_QUICK_KEY_POS] = static_cast<uint8_t>(value);
    } else {  // diskette drive
        if (ok && strcmp(word, "none") == 0) {
            value = NO_DISKETTE;
        } else if (ok && strlen(word) == 1 && word[0] > ' ' && word[0] < 0x7F) {
            // A single printable character stands for itself, digits included: "5" stores 0x35,
            // while 0x05 stores 5. For that reason the next branch takes numbers only with the 0x
            // prefix, and a value such as 12 is refused.
            value = static_cast<uint8_t>(word[0]);
        } else if (!ok || !parse_number(word, 255, &value) || word[0] != '0' || word[1] != 'x') {
            set_error(e, line, "diskette_drive: a drive letter, none, or a byte as 0xNN");
            return false;
        }
        it[ITEM_DISKETTE_DRIVE] = static_cast<uint8_t>(value);
    }
    return true;
}

bool begin_item(Parse* s, Cursor* c, int line, MenuTextError* e) {
    // Tested before anything is written, since the new record goes to items[item_count].
    if (s->item_count >= MAX_ITEMS) {
        set_error(e, line, "more than %d items", MAX_ITEMS);
        return false;
    }
    char word[16];
    int type = 0;
    if (!single_word(c, word, sizeof word) || !parse_code(word, TYPE_NAMES, 5, &type)) {
        set_error(e, line, "item: command, menu, comment, rule or a number");
        return false;
    }
    // The blank item is laid down first and the type set over it, so each field the text leaves
    // out keeps its blank value.
    encode_menu_item(blank_menu_item(), s->items[s->item_count]);
    s->items[s->item_count][ITEM_TYPE] = static_cast<uint8_t>(type);
    // Counted only once the line is accepted; from here on parse_item_line works on this record.
    ++s->item_count;
    return true;
}

}  // namespace

// Returns the number of bytes written, or 0 with the error filled in. Nothing goes to `bytes`
// until all lines are accepted and the capacity is known to suffice.
size_t menu_text_to_bytes(const char* text, size_t length, uint8_t* bytes, size_t capacity,
                          MenuTextError* error) {
    Parse s;
    memset(&s, 0, sizeof s);
    // Defaults come first and the text is laid over them: the blank header, then the colour set,
    // then whatever the lines state.
    encode_menu_header(blank_menu_header(), s.header);
    for (int i = 0; i < 11; ++i) s.header[COLOR_FIELDS[i].offset] = DEFAULT_COLORS[i];

    const char* p = text;
    const char* end = text + length;
    int line = 0;
    while (p < end) {
        ++line;
        // The last line may lack its newline; it then ends where the text ends. A carriage return
        // before the newline is dropped, so both line endings read the same.
        const char* eol = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        const char* stop = eol;
        if (stop > p && stop[-1] == '\r') --stop;
        Cursor c = {p, stop};
        // Moved on before the line is looked at, because the `continue` for empty and comment
        // lines would otherwise read the same line for ever.
        p = eol < end ? eol + 1 : end;
        skip_blanks(&c);
        if (c.p >= c.end || *c.p == '#') continue;
        char key[24];
        // A key too long for the buffer can match no known field, so it is reported as unknown
        // with the part that fitted.
        if (!take_word(&c, key, sizeof key)) {
            set_error(error, line, "unknown field \"%s...\"", key);
            return 0;
        }
        bool ok;
        // The first item line ends the header for good: after it the same key, such as reserved,
        // is looked up among the item fields.
        if (strcmp(key, "item") == 0)
            ok = begin_item(&s, &c, line, error);
        else if (s.item_count == 0)
            ok = parse_header_line(&s, key, &c, line, error);
        else
            ok = parse_item_line(&s, key, &c, line, error);
        if (!ok) return 0;
    }
    if (s.item_count == 0) {
        set_error(error, 0, "a menu needs at least one item");
        return 0;
    }
    // One record for the header and one for each item, so a menu with three items takes four
    // records.
    size_t size = static_cast<size_t>(MENU_RECORD_SIZE) * (1 + s.item_count);
    if (capacity < size) {
        set_error(error, 0, "no room for %zu bytes", size);
        return 0;
    }
    // Set before the header is decoded below, so that the decoded header carries the count too.
    s.header[HEADER_ITEM_COUNT] = static_cast<uint8_t>(s.item_count);

    // Width, box and descriptions, as the editor would save them unless the
    // text fixes them.
    Menu m;
    decode_menu_header(s.header, &m.header);
    // Worked out from the header only when the text was silent. The writer leaves the line out
    // under the same test, so the value comes back.
    if (!s.have_box_visible) m.header.box_visible = menu_box_visible(m.header);
    for (int i = 0; i < s.item_count; ++i) decode_menu_item(s.items[i], &m.items[i]);
    // Needs all items decoded, and may change the header's width as well as the descriptions, so
    // the header is encoded only after this call.
    if (!s.have_item_width) normalise_descriptions(&m.header, m.items);
    encode_menu_header(m.header, bytes);
    for (int i = 0; i < s.item_count; ++i) {
        MenuItem& it = m.items[i];
        // A blank password means none and stays blank. The others are scrambled with the key from
        // the header, and this must happen before the item is encoded in the line below.
        if (!s.stored_password[i] && !password_is_blank(it.password))
            scramble_password(it.password, m.header.password_key);
        encode_menu_item(it, bytes + MENU_RECORD_SIZE * (1 + i));
    }
    return size;
}

bool menu_text_to_menu(const char* text, size_t length, Menu* menu, MenuTextError* error) {
    // Goes through the file form on purpose: the caller gets just what decode_menu makes of the
    // file, with widths, descriptions and passwords treated the same way.
    uint8_t bytes[MENU_FILE_MAX_SIZE];
    size_t size = menu_text_to_bytes(text, length, bytes, sizeof bytes, error);
    if (size == 0) return false;
    if (decode_menu(bytes, size, menu) != IO_OK) {
        set_error(error, 0, "the menu does not read back");
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ colours

void color_to_text(uint8_t color, char* text, size_t size) {
    // Bit 7 is blink, bits 4 to 6 are the background and the low four bits the foreground. So 0x1E
    // gives "yellow on blue" and 0x9E gives "blink yellow on blue".
    snprintf(text, size, "%s%s on %s", (color & 0x80) ? "blink " : "", COLOR_NAMES[color & 0x0F],
             COLOR_NAMES[(color >> 4) & 0x07]);
}

// The reverse of color_to_text, which also takes a plain number from 0 to 255. The colour is set
// only on success.
bool color_from_text(const char* text, uint8_t* color) {
    int value = 0;
    if (parse_number(text, 255, &value)) {
        *color = static_cast<uint8_t>(value);
        return true;
    }
    char words[4][24] = {};
    int n = 0;
    Cursor c = {text, text + strlen(text)};
    while (!at_end(c)) {
        // The longest form has four words, as in "blink yellow on blue". The count is tested
        // first, so that a fifth word is refused before words[n] is used.
        if (n == 4 || !take_word(&c, words[n], sizeof words[n])) return false;
        ++n;
    }
    int first = 0;
    int blink = 0;
    if (n > 0 && strcmp(words[0], "blink") == 0) {
        blink = 0x80;
        first = 1;
    }
    // After an optional blink exactly three words must remain, the middle one being "on".
    if (n - first != 3 || strcmp(words[first + 1], "on") != 0) return false;
    auto colour = [](const char* w) {
        // "grey" is as good as "gray".
        char name[24];
        // Works on a copy, since the spelling is changed in place: "light-grey" becomes
        // "light-gray" and is then found in the table.
        snprintf(name, sizeof name, "%s", w);
        char* g = strstr(name, "grey");
        if (g) g[2] = 'a';
        return name_index(name, COLOR_NAMES, 16);
    };
    int fg = colour(words[first]);
    int bg = colour(words[first + 2]);
    // Backgrounds stop at 7 because the next bit is blink. "yellow on light-blue" would need 9 and
    // is refused.
    if (fg < 0 || bg < 0 || bg > 7) return false;
    *color = static_cast<uint8_t>(blink | bg << 4 | fg);
    return true;
}

// ------------------------------------------------------------------ writing

namespace {

// Collects the text and remembers whether it ran out of room. The size leaves out the terminating
// zero.
struct Out {
    char* text;
    size_t capacity;
    size_t size;
    bool full;
};

// Once something did not fit, every later call does nothing. The writer can therefore emit freely
// and test `full` once at the end.
void emit(Out* o, const char* format, ...) {
    if (o->full) return;
    va_list args;
    va_start(args, format);
    size_t room = o->capacity - o->size;
    int n = vsnprintf(o->text + o->size, room, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, without the zero. Being equal to the room is thus
    // already a cut, and the buffer must be at least one byte larger than the text.
    if (n < 0 || static_cast<size_t>(n) >= room) {
        o->full = true;
        return;
    }
    o->size += static_cast<size_t>(n);
}

void put_utf8(Out* o, uint32_t cp) {
    // Zero-filled, so the bytes are terminated whatever their number. U+2591, for example, becomes
    // E2 96 91.
    char b[5] = {};
    if (cp < 0x80) {
        b[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | (cp >> 6));
        b[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (cp >> 12));
        b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        b[0] = static_cast<char>(0xF0 | (cp >> 18));
        b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[3] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    emit(o, "%s", b);
}

// Whether a backslash at bytes[i] would be read as the start of an escape.
bool backslash_needs_escape(const uint8_t* bytes, int count, int i) {
    // A single backslash here would join the closing quote to read as \" and the text would not
    // end.
    if (i + 1 >= count) return true;  // before the closing quote
    // Take a backslash followed by the byte 0x01, which is written \x01. With a single backslash
    // in front the result would be \\x01, which reads as a backslash and the letters x01.
    uint8_t next = bytes[i + 1];
    // Whatever is not written as itself starts with a backslash of its own.
    if (next == '\\' || next == '"' || next < 0x20 || next >= 0x7F) return true;
    // A backslash before x is ambiguous only when two hex digits follow: \x41 needs doubling, \xyz
    // does not.
    return next == 'x' && i + 3 < count && hex_digit(static_cast<char>(bytes[i + 2])) >= 0 &&
           hex_digit(static_cast<char>(bytes[i + 3])) >= 0;
}

// The counterpart of the quoted branch of parse_text. Each byte is written so that parse_text
// turns it back into that same byte.
void put_quoted(Out* o, const uint8_t* bytes, int count) {
    emit(o, "\"");
    for (int i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b == '"') {
            emit(o, "\\\"");
        } else if (b == '\\') {
            emit(o, backslash_needs_escape(bytes, count, i) ? "\\\\" : "\\");
        } else if (b >= 0x20 && b < 0x7F) {
            emit(o, "%c", b);
        } else if (b >= 0x80 && unicode_to_cp437(cp437_to_unicode(b)) == b &&
                   cp437_to_unicode(b) >= 0x80) {
            // Written as a character only if the conversion back gives this very byte and the
            // character lies outside ASCII. Otherwise the branch below writes the number, as it
            // does for control bytes and 0x7F.
            put_utf8(o, cp437_to_unicode(b));
        } else {
            emit(o, "\\x%02X", b);
        }
    }
    emit(o, "\"");
}

void put_hex(Out* o, const uint8_t* bytes, int count) {
    emit(o, "hex");
    for (int i = 0; i < count; ++i) emit(o, " %02X", bytes[i]);
}

// A text field in the shortest form that reads back to the same bytes;
// nothing when it holds its default (empty or blank).
void put_text(Out* o, const char* indent, const char* name, const uint8_t* field, int size,
              FieldKind kind) {
    if (kind == PADDED) {
        // Trailing blanks are dropped because set_text pads with blanks again. A field of nothing
        // but blanks gets no line at all.
        int n = size;
        while (n > 0 && field[n - 1] == ' ') --n;
        if (n == 0) return;
        emit(o, "%s%s ", indent, name);
        put_quoted(o, field, n);
        emit(o, "\n");
        return;
    }
    // With no zero in the field, its quoted form would be refused by set_text as too long, so all
    // bytes are written as hex.
    const void* nul = memchr(field, 0, static_cast<size_t>(size));
    if (!nul) {
        emit(o, "%s%s ", indent, name);
        put_hex(o, field, size);
        emit(o, "\n");
        return;
    }
    // Counts back from the end instead of stopping at the first zero, so bytes behind an inner
    // zero are kept: A, 0, B, 0, 0 is written as "A\x00B". The trailing zeros return when set_text
    // fills the field.
    int n = size;
    while (n > 0 && field[n - 1] == 0) --n;
    if (n == 0) return;
    emit(o, "%s%s ", indent, name);
    put_quoted(o, field, n);
    emit(o, "\n");
}

void put_reserved(Out* o, const char* indent, const uint8_t* field, int size) {
    // Trailing zeros can go because set_reserved fills with zeros; a field of zeros only needs no
    // line.
    int n = size;
    while (n > 0 && field[n - 1] == 0) --n;
    if (n == 0) return;
    emit(o, "%sreserved ", indent);
    put_hex(o, field, n);
    emit(o, "\n");
}

void put_code(Out* o, const char* name, uint8_t value, const char* const* names, int count) {
    // The bound is tested before the table is read, and a null entry falls through to the number,
    // so every byte value has a form that parse_code accepts.
    if (value < count && names[value])
        emit(o, "  %s %s\n", name, names[value]);
    else
        emit(o, "  %s %d\n", name, value);
}

}  // namespace

size_t menu_bytes_to_text(const uint8_t* bytes, size_t size, char* text, size_t capacity,
                          MenuTextError* error) {
    Menu menu;
    // decode_menu checks the length and the item count. Only after that may the loops below read
    // the records straight from `bytes`.
    int status = decode_menu(bytes, size, &menu);
    if (status == IO_READ_ERROR) {
        set_error(error, 0, "not a menu file: shorter than its header and items");
        return 0;
    }
    if (status == IO_INVALID) {
        // The byte is shown as a signed number, so 0xFF is reported as -1.
        set_error(error, 0, "not a menu file: item count %d is outside 1 to 16",
                  static_cast<int8_t>(bytes[HEADER_ITEM_COUNT]));
        return 0;
    }
    const MenuHeader& h = menu.header;
    int count = h.item_count;
    const uint8_t* header = bytes;

    // Does the editor's normalisation give these very bytes? Then the text
    // form leaves width and padding to it.
    Menu normal = menu;
    // Run on a copy, so the menu as read stays available for the comparison and for writing.
    normalise_descriptions(&normal.header, normal.items);
    bool normalised = normal.header.item_width == h.item_width;
    for (int i = 0; normalised && i < count; ++i)
        normalised =
            memcmp(normal.items[i].description, menu.items[i].description, ITEM_TEXT_SIZE) == 0;

    Out o = {text, capacity, 0, false};
    for (int i = 0; i < 4; ++i) {
        const TextField& f = HEADER_TEXTS[i];
        put_text(&o, "", f.name, header + f.offset, f.size, f.kind);
    }
    emit(&o, "password_key 0x%02X\n", h.password_key);
    // This line is also a switch: when it is present the parser leaves descriptions exactly as
    // given, and when it is absent it normalises them. It must therefore be written whenever the
    // comparison above failed.
    if (!normalised) emit(&o, "item_width %d\n", h.item_width);
    if (h.box_visible != menu_box_visible(h)) emit(&o, "box_visible %d\n", h.box_visible);
    for (int i = 0; i < 11; ++i) {
        char name[40];
        color_to_text(header[COLOR_FIELDS[i].offset], name, sizeof name);
        emit(&o, "%s %s\n", COLOR_FIELDS[i].name, name);
    }
    put_reserved(&o, "", header + HEADER_RESERVED, HEADER_RESERVED_SIZE);

    for (int i = 0; i < count; ++i) {
        // Texts are taken from the raw record, so that bytes behind a terminator are not lost;
        // codes come from the decoded item.
        const uint8_t* rec = bytes + MENU_RECORD_SIZE * (1 + i);
        const MenuItem& it = menu.items[i];
        emit(&o, "\n");
        if (it.item_type < 5 && TYPE_NAMES[it.item_type])
            emit(&o, "item %s\n", TYPE_NAMES[it.item_type]);
        else
            emit(&o, "item %d\n", it.item_type);
        // The description first: it is what the item is known by.
        uint8_t description[ITEM_TEXT_SIZE];
        memcpy(description, rec + ITEM_DESCRIPTION, ITEM_TEXT_SIZE);
        if (normalised) {
            // When the parser is going to restore the padding, the trailing blanks are cut and the
            // rest is zeroed, so that put_text shows just the words. Otherwise the field is
            // written with all its bytes.
            int n = field_length(reinterpret_cast<const char*>(description), DESCRIPTION_MAX);
            while (n > 0 && description[n - 1] == ' ') --n;
            memset(description + n, 0, ITEM_TEXT_SIZE - static_cast<size_t>(n));
        }
        put_text(&o, "  ", "description", description, ITEM_TEXT_SIZE, TERMINATED);
        // Values equal to the blank ones get no line here or in the two tests below; the parser
        // then keeps what blank_menu_item supplied.
        if (it.quick_key_pos != NO_QUICK_KEY) emit(&o, "  quick_key_pos %d\n", it.quick_key_pos);
        if (it.prompt_type != PROMPT_NONE)
            put_code(&o, "prompt_type", it.prompt_type, PROMPT_NAMES, 5);
        if (it.return_type != RETURN_NONE)
            put_code(&o, "return_type", it.return_type, RETURN_NAMES, 6);
        for (int f = 0; f < DESCRIPTION_FIELD; ++f) {
            const TextField& field = ITEM_TEXTS[f];
            put_text(&o, "  ", field.name, rec + field.offset, field.size, field.kind);
        }
        // The password in plain text, unless unscrambling lost a byte
        // (a stored byte that reads back as a blank); then as stored.
        char plain[PASSWORD_SIZE];
        memcpy(plain, it.password, PASSWORD_SIZE);
        char again[PASSWORD_SIZE];
        memcpy(again, plain, PASSWORD_SIZE);
        // Repeats what menu_text_to_bytes will do with a plain password, blank check included, so
        // the comparison below shows whether the plain form would give back the stored bytes.
        if (!password_is_blank(again)) scramble_password(again, h.password_key);
        if (memcmp(again, rec + ITEM_PASSWORD, PASSWORD_SIZE) == 0)
            put_text(&o, "  ", "password", reinterpret_cast<const uint8_t*>(plain), PASSWORD_SIZE,
                     PADDED);
        else
            put_text(&o, "  ", "stored_password", rec + ITEM_PASSWORD, PASSWORD_SIZE, PADDED);
        uint8_t drive = static_cast<uint8_t>(it.diskette_drive);
        if (drive != NO_DISKETTE) {
            // Only printable characters other than # are written as a letter. A # goes out as
            // 0x23, and blanks, control bytes and high bytes take the same 0xNN form.
            if (drive > ' ' && drive < 0x7F && drive != '#')
                emit(&o, "  diskette_drive %c\n", drive);
            else
                emit(&o, "  diskette_drive 0x%02X\n", drive);
        }
        put_reserved(&o, "  ", rec + ITEM_RESERVED, ITEM_RESERVED_SIZE);
    }
    // The only test for lack of room, which is enough because emit stops for good at the first
    // piece that does not fit.
    if (o.full) {
        set_error(error, 0, "no room for the text form");
        return 0;
    }
    if (o.size < capacity) text[o.size] = '\0';
    // The length does not count the terminating zero.
    return o.size;
}
