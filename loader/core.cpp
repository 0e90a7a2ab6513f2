// The loader's pure decisions: dispatch, the command template, the memory
// figure, the outcome rule, the blanker's limit, and the key and cell
// translations of the console host.
#include "loader/core.h"

#include <cstdio>
#include <cstring>

#include "platform/console/cp437.h"
#include "platform/input/input.h"

// ------------------------------------------------------------ dispatch

namespace {

struct DispatchRow {
    int code;
    DispatchEntry entry;
};

// The action codes and what follows them; anything else runs the command
// and comes back to the menu.
constexpr DispatchRow DISPATCH[] = {
    {ACTION_MENU, {false, false, false, AFTER_MENU}},
    {ACTION_EXIT, {false, false, false, AFTER_EXIT}},
    {ACTION_LOGOFF, {false, false, false, AFTER_LOGOFF}},
    {ACTION_SHELL, {true, false, false, AFTER_MENU}},
    {ACTION_RUN, {true, false, false, AFTER_MENU}},
    {ACTION_RUN_WAIT, {true, true, false, AFTER_MENU}},
    {ACTION_RUN_EXIT, {true, false, false, AFTER_EXIT}},
    {ACTION_RUN_LOGOFF, {true, false, false, AFTER_LOGOFF}},
    {ACTION_RUN_SHELL, {true, false, true, AFTER_MENU}},
};
constexpr DispatchEntry DISPATCH_OTHER = {true, false, false, AFTER_MENU};

}  // namespace

DispatchEntry dispatch_entry(int action) {
    for (const DispatchRow& row : DISPATCH)
        if (row.code == action) return row.entry;
    return DISPATCH_OTHER;
}

// ------------------------------------------------------ command template

bool take_comspec(const char* value, char comspec_path[STACK_PROGRAM_PATH_SIZE]) {
    memset(comspec_path, 0, STACK_PROGRAM_PATH_SIZE);
    if (!value) return true;
    size_t n = strlen(value);
    if (n > STACK_PROGRAM_PATH_SIZE - 1) return false;
    memcpy(comspec_path, value, n);
    return true;
}

bool build_command_template(const char* comspec, const uint8_t* own_tail, CommandRecord* record) {
    memset(record, 0, sizeof *record);
    command_set_program(record, comspec);
    // The text runs from the count's next byte up to a carriage return.
    int count = own_tail ? own_tail[0] : 0;
    int length = 0;
    while (length < count && own_tail[1 + length] != 13) ++length;
    uint8_t* tail = record->command_tail;
    tail[1] = '/';
    tail[2] = 'C';
    if (length == 0) {
        tail[3] = ' ';
        return true;
    }
    if (length + 2 > STACK_TAIL_MAX_TEXT) {
        // A cut command could do something else than the one typed.
        tail[3] = ' ';
        return false;
    }
    memcpy(tail + 3, own_tail + 1, static_cast<size_t>(length));
    tail[0] = static_cast<uint8_t>(length + 2);
    tail[3 + length] = 13;
    return true;
}

// --------------------------------------------------------- memory figure

uint64_t memory_figure_kb(uint64_t free_paragraphs) {
    if (free_paragraphs <= SHELL_RESERVE_PARAGRAPHS) return 0;
    uint64_t p = free_paragraphs - SHELL_RESERVE_PARAGRAPHS;
    return p / 64 + (p % 64 >= 32 ? 1 : 0);
}

int format_memory_figure(uint64_t kb, char* out, int size) {
    int n = snprintf(out, static_cast<size_t>(size), "%lluK", static_cast<unsigned long long>(kb));
    return n < size ? n : size - 1;
}

// ---------------------------------------------------------------- outcome

namespace {
bool starts_with(const uint8_t* row, const char* word) {
    for (int i = 0; word[i]; ++i)
        if (row[i] != static_cast<uint8_t>(word[i])) return false;
    return true;
}
}  // namespace

uint16_t outcome_from_screen(const uint8_t* row0, const uint8_t* row1, int exit_status) {
    uint16_t seen = OUTCOME_NONE;
    if (starts_with(row0, "Bad"))
        seen = OUTCOME_BAD_COMMAND;
    else if (starts_with(row0, "Pro") || starts_with(row1, "Pro"))
        seen = OUTCOME_NO_MEMORY;
    if (seen == OUTCOME_BAD_COMMAND && exit_status == COMMAND_STATUS_BAD_COMMAND) return seen;
    if (seen == OUTCOME_NO_MEMORY && exit_status == COMMAND_STATUS_NO_MEMORY) return seen;
    return OUTCOME_NONE;
}

// ---------------------------------------------------------------- blanker

uint32_t idle_limit_ticks(const ConfigRecord& config) {
    // The digits as characters minus "0", whatever they are: the record is
    // the installer's, and "00" is a legal way to blank at once.
    int tens = static_cast<uint8_t>(config.blank_minutes[0]) - '0';
    int units = static_cast<uint8_t>(config.blank_minutes[1]) - '0';
    int minutes = tens * 10 + units;
    if (minutes < 0) minutes = 0;
    return static_cast<uint32_t>(minutes) * 60u * 18u;
}

bool blanking_on(const ConfigRecord& config) {
    return config.screen_blanking != 'N';
}

int64_t blank_after_ms(uint32_t limit_ticks, double tick_ms) {
    uint32_t ticks = limit_ticks == 0 ? 1 : limit_ticks;
    return static_cast<int64_t>(ticks * tick_ms + 0.5);
}

// ------------------------------------------------------ keys to the child

namespace {

struct ExtendedKey {
    int scan;
    int key;  // ChildKey
    int modifiers;
};

// BIOS scan codes of the extended keys the PC programs use.
constexpr ExtendedKey EXTENDED[] = {
    {15, CHILD_KEY_TAB, INPUT_MOD_SHIFT},
    {71, CHILD_KEY_HOME, 0},
    {72, CHILD_KEY_UP, 0},
    {73, CHILD_KEY_PAGEUP, 0},
    {75, CHILD_KEY_LEFT, 0},
    {77, CHILD_KEY_RIGHT, 0},
    {79, CHILD_KEY_END, 0},
    {80, CHILD_KEY_DOWN, 0},
    {81, CHILD_KEY_PAGEDOWN, 0},
    {82, CHILD_KEY_INS, 0},
    {83, CHILD_KEY_DEL, 0},
    {115, CHILD_KEY_LEFT, INPUT_MOD_CTRL},
    {116, CHILD_KEY_RIGHT, INPUT_MOD_CTRL},
    {117, CHILD_KEY_END, INPUT_MOD_CTRL},
    {118, CHILD_KEY_PAGEDOWN, INPUT_MOD_CTRL},
    {119, CHILD_KEY_HOME, INPUT_MOD_CTRL},
    {132, CHILD_KEY_PAGEUP, INPUT_MOD_CTRL},
    {133, CHILD_KEY_F1 + 10, 0},
    {134, CHILD_KEY_F1 + 11, 0},
};

// Alt with a letter: scan codes 16..25, 30..38, 44..50 in keyboard order.
constexpr char ALT_ROWS[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
constexpr int ALT_FIRST_SCAN = 16;

}  // namespace

KeySend key_to_send(int key_code) {
    if (key_code <= 0) return {SEND_NOTHING, 0, 0};
    if (key_code < 256) {
        switch (key_code) {
            case PC_KEY_RETURN:
                return {SEND_KEY, CHILD_KEY_ENTER, 0};
            case PC_KEY_TAB:
                return {SEND_KEY, CHILD_KEY_TAB, 0};
            case PC_KEY_ESC:
                return {SEND_KEY, CHILD_KEY_ESCAPE, 0};
            case PC_KEY_BACKSPACE:
                return {SEND_KEY, CHILD_KEY_BACKSPACE, 0};
            default:
                break;
        }
        // Control characters (Ctrl with a letter) go as their own byte; an
        // encoding of Ctrl with the letter would not give the PC's codes.
        if (key_code < 32 || key_code == 127)
            return {SEND_CHAR, static_cast<uint32_t>(key_code), 0};
        return {SEND_CHAR, cp437_to_unicode(static_cast<uint8_t>(key_code)), 0};
    }
    int scan = key_code - 256;
    for (const ExtendedKey& k : EXTENDED)
        if (k.scan == scan) return {SEND_KEY, static_cast<uint32_t>(k.key), k.modifiers};
    if (scan >= 59 && scan <= 68)
        return {SEND_KEY, static_cast<uint32_t>(CHILD_KEY_F1 + scan - 59), 0};
    if (scan >= 84 && scan <= 93)
        return {SEND_KEY, static_cast<uint32_t>(CHILD_KEY_F1 + scan - 84), INPUT_MOD_SHIFT};
    if (scan >= 94 && scan <= 103)
        return {SEND_KEY, static_cast<uint32_t>(CHILD_KEY_F1 + scan - 94), INPUT_MOD_CTRL};
    if (scan >= 104 && scan <= 113)
        return {SEND_KEY, static_cast<uint32_t>(CHILD_KEY_F1 + scan - 104), INPUT_MOD_ALT};
    if (scan >= ALT_FIRST_SCAN && scan < ALT_FIRST_SCAN + static_cast<int>(sizeof ALT_ROWS - 1)) {
        char letter = ALT_ROWS[scan - ALT_FIRST_SCAN];
        if (letter) return {SEND_CHAR, static_cast<uint32_t>(letter - 'A' + 'a'), INPUT_MOD_ALT};
    }
    if (scan >= 120 && scan <= 131) {  // Alt with 1..9, 0, -, =
        static const char digits[] = "1234567890-=";
        return {SEND_CHAR, static_cast<uint32_t>(digits[scan - 120]), INPUT_MOD_ALT};
    }
    return {SEND_NOTHING, 0, 0};
}

// ------------------------------------------------------- screen to the PC

namespace {

// ANSI index of a model colour, or -1 for the default.
int ansi_index(uint32_t colour) {
    switch (colour & COLOUR_KIND) {
        case COLOUR_INDEXED: {
            int index = static_cast<int>(colour & 0xFF);
            return index < 16 ? index : nearest_palette_colour(palette_rgb(index), 16);
        }
        case COLOUR_RGB:
            return nearest_palette_colour(colour & COLOUR_VALUE, 16);
        default:
            return -1;
    }
}

}  // namespace

void model_cell_to_pc(const TermCell& cell, uint8_t* ch, uint8_t* attribute) {
    uint32_t c0 = cell.ch[0];
    if (cell.width == 0 || c0 == 0 || c0 == ' ') {
        *ch = ' ';
    } else if (c0 >= 0x20 && c0 < 0x7F) {
        *ch = static_cast<uint8_t>(c0);
    } else {
        int c = cell.width == 1 ? unicode_to_cp437(c0) : -1;
        *ch = c < 0 ? '?' : static_cast<uint8_t>(c);
    }
    int fg_ansi = ansi_index(cell.fg);
    int bg_ansi = ansi_index(cell.bg);
    int fg = fg_ansi < 0 ? 7 : ansi_to_pc_colour(fg_ansi);
    int bg = bg_ansi < 0 ? 0 : ansi_to_pc_colour(bg_ansi);
    // Bold is how line programs ask for the bright colours.
    if ((cell.attributes & CELL_BOLD) && fg < 8) fg += 8;
    if (cell.attributes & CELL_REVERSE) {
        int t = fg;
        fg = bg;
        bg = t;
    }
    *attribute =
        static_cast<uint8_t>((fg & 15) | (bg & 7) << 4 | (cell.attributes & CELL_BLINK ? 0x80 : 0));
}

int attribute_sgr(int attribute, char* out, int size) {
    int fg = pc_to_ansi_colour(attribute & 15);
    int bg = pc_to_ansi_colour((attribute >> 4) & 7);
    int n = snprintf(out, static_cast<size_t>(size), "\x1b[0;%d;%d%sm",
                     fg < 8 ? 30 + fg : 90 + fg - 8, 40 + bg, attribute & 0x80 ? ";5" : "");
    return n < size ? n : size - 1;
}
