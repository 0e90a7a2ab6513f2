// The loader's pure decisions: dispatch, the command template, the memory
// figure, the outcome rule, the blanker's limit, and the key and cell
// translations of the console host.
#include "loader/core.h"

#include <vterm.h>

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/input.h"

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
    int vterm_key;  // a VTermKey, or VTERM_KEY_FUNCTION(n)
    int modifiers;
};

// BIOS scan codes of the extended keys the PC programs use.
constexpr ExtendedKey EXTENDED[] = {
    {15, VTERM_KEY_TAB, VTERM_MOD_SHIFT},
    {71, VTERM_KEY_HOME, 0},
    {72, VTERM_KEY_UP, 0},
    {73, VTERM_KEY_PAGEUP, 0},
    {75, VTERM_KEY_LEFT, 0},
    {77, VTERM_KEY_RIGHT, 0},
    {79, VTERM_KEY_END, 0},
    {80, VTERM_KEY_DOWN, 0},
    {81, VTERM_KEY_PAGEDOWN, 0},
    {82, VTERM_KEY_INS, 0},
    {83, VTERM_KEY_DEL, 0},
    {115, VTERM_KEY_LEFT, VTERM_MOD_CTRL},
    {116, VTERM_KEY_RIGHT, VTERM_MOD_CTRL},
    {117, VTERM_KEY_END, VTERM_MOD_CTRL},
    {118, VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL},
    {119, VTERM_KEY_HOME, VTERM_MOD_CTRL},
    {132, VTERM_KEY_PAGEUP, VTERM_MOD_CTRL},
    {133, VTERM_KEY_FUNCTION(11), 0},
    {134, VTERM_KEY_FUNCTION(12), 0},
};

// Alt with a letter: scan codes 16..25, 30..38, 44..50 in keyboard order.
constexpr char ALT_ROWS[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
constexpr int ALT_FIRST_SCAN = 16;

}  // namespace

KeySend key_to_send(int key_code) {
    if (key_code <= 0) return {SEND_NOTHING, 0, 0};
    if (key_code < 256) {
        switch (key_code) {
            case KEY_RETURN:
                return {SEND_KEY, VTERM_KEY_ENTER, 0};
            case KEY_TAB:
                return {SEND_KEY, VTERM_KEY_TAB, 0};
            case KEY_ESC:
                return {SEND_KEY, VTERM_KEY_ESCAPE, 0};
            case KEY_BACKSPACE:
                return {SEND_KEY, VTERM_KEY_BACKSPACE, 0};
            default:
                break;
        }
        // Control characters (Ctrl with a letter) go as their own byte; the
        // emulator's own Ctrl encoding would not give the PC's codes.
        if (key_code < 32 || key_code == 127)
            return {SEND_CHAR, static_cast<uint32_t>(key_code), 0};
        return {SEND_CHAR, cp437_to_unicode(static_cast<uint8_t>(key_code)), 0};
    }
    int scan = key_code - 256;
    for (const ExtendedKey& k : EXTENDED)
        if (k.scan == scan) return {SEND_KEY, static_cast<uint32_t>(k.vterm_key), k.modifiers};
    if (scan >= 59 && scan <= 68)
        return {SEND_KEY, static_cast<uint32_t>(VTERM_KEY_FUNCTION(scan - 58)), 0};
    if (scan >= 84 && scan <= 93)
        return {SEND_KEY, static_cast<uint32_t>(VTERM_KEY_FUNCTION(scan - 83)), VTERM_MOD_SHIFT};
    if (scan >= 94 && scan <= 103)
        return {SEND_KEY, static_cast<uint32_t>(VTERM_KEY_FUNCTION(scan - 93)), VTERM_MOD_CTRL};
    if (scan >= 104 && scan <= 113)
        return {SEND_KEY, static_cast<uint32_t>(VTERM_KEY_FUNCTION(scan - 103)), VTERM_MOD_ALT};
    if (scan >= ALT_FIRST_SCAN && scan < ALT_FIRST_SCAN + static_cast<int>(sizeof ALT_ROWS - 1)) {
        char letter = ALT_ROWS[scan - ALT_FIRST_SCAN];
        if (letter) return {SEND_CHAR, static_cast<uint32_t>(letter - 'A' + 'a'), VTERM_MOD_ALT};
    }
    if (scan >= 120 && scan <= 131) {  // Alt with 1..9, 0, -, =
        static const char digits[] = "1234567890-=";
        return {SEND_CHAR, static_cast<uint32_t>(digits[scan - 120]), VTERM_MOD_ALT};
    }
    return {SEND_NOTHING, 0, 0};
}

// ------------------------------------------------------- screen to the PC

namespace {

uint32_t xterm_rgb(int index) {
    static const uint32_t base[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                      0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (index < 16) return base[index];
    if (index < 232) {
        int i = index - 16;
        static const int level[6] = {0, 95, 135, 175, 215, 255};
        return static_cast<uint32_t>(level[i / 36] << 16 | level[(i / 6) % 6] << 8 | level[i % 6]);
    }
    int g = 8 + 10 * (index - 232);
    return static_cast<uint32_t>(g << 16 | g << 8 | g);
}

int nearest_of_16(uint32_t rgb) {
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        uint32_t c = xterm_rgb(i);
        long dr = static_cast<long>(rgb >> 16 & 0xFF) - static_cast<long>(c >> 16 & 0xFF);
        long dg = static_cast<long>(rgb >> 8 & 0xFF) - static_cast<long>(c >> 8 & 0xFF);
        long db = static_cast<long>(rgb & 0xFF) - static_cast<long>(c & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best_d = d, best = i;
    }
    return best;
}

// ANSI index of a model colour, or -1 for the default.
int ansi_index(int colour, bool rgb) {
    if (colour < 0) return -1;
    if (rgb) return nearest_of_16(static_cast<uint32_t>(colour));
    if (colour < 16) return colour;
    return nearest_of_16(xterm_rgb(colour));
}

}  // namespace

void model_cell_to_pc(const ModelCell& cell, uint8_t* ch, uint8_t* attribute) {
    if (cell.ch == 0 || cell.ch == 0xFFFFFFFFu) {
        *ch = ' ';
    } else {
        int c = unicode_to_cp437(cell.ch);
        *ch = c < 0 ? '?' : static_cast<uint8_t>(c);
    }
    int fg_ansi = ansi_index(cell.fg, cell.fg_rgb);
    int bg_ansi = ansi_index(cell.bg, cell.bg_rgb);
    int fg = fg_ansi < 0 ? 7 : ansi_to_pc_colour(fg_ansi);
    int bg = bg_ansi < 0 ? 0 : ansi_to_pc_colour(bg_ansi);
    // Bold is how line programs ask for the bright colours.
    if (cell.bold && fg < 8) fg += 8;
    if (cell.reverse) {
        int t = fg;
        fg = bg;
        bg = t;
    }
    *attribute = static_cast<uint8_t>((fg & 15) | (bg & 7) << 4 | (cell.blink ? 0x80 : 0));
}

int attribute_sgr(int attribute, char* out, int size) {
    int fg = pc_to_ansi_colour(attribute & 15);
    int bg = pc_to_ansi_colour((attribute >> 4) & 7);
    int n = snprintf(out, static_cast<size_t>(size), "\x1b[0;%d;%d%sm",
                     fg < 8 ? 30 + fg : 90 + fg - 8, 40 + bg, attribute & 0x80 ? ";5" : "");
    return n < size ? n : size - 1;
}
