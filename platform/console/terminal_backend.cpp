// The console on a real terminal. Output goes through ncursesw: video memory
// is compared with a shadow copy of what was last drawn, only the cells that
// differ are handed to curses, and one doupdate sends them. Input does not
// go through curses: the tty's bytes are read raw and decoded by input.h, so
// that Esc, Alt and the mouse mean the same here as in the console host.
//
// Inside the console host there is one screen, as on the PC, so the
// alternate screen must not be entered: curses is started with its output
// going to the null device (where the start-up strings end up), the
// strings that enter and leave the alternate screen are then emptied in
// place, and only then is the output pointed at the terminal. Outside the
// host the alternate screen is used as any full-screen program uses it.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/console/console_state.h"
#include "platform/console/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/console/term_cell.h"

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>

// From the terminfo library; its header's capability macros would clash
// with ordinary names.
extern "C" {
struct term;
int setupterm(const char* name, int fd, int* error);
struct term* set_curterm(struct term* terminal);
int del_curterm(struct term* terminal);
}

namespace {

constexpr char TOO_SMALL[] = "The terminal must be at least 80 columns by 25 rows";
// Mouse reports (SGR form, which carries every button, modifier and cell)
// and bracketed paste: the decoder knows both, and the console host passes
// them on to the programs that asked.
constexpr char MOUSE_ON[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?2004h";
constexpr char MOUSE_OFF[] = "\x1b[?2004l\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr int READ_CHUNK = 256;
// More than a frame of 80 x 25 cells in 24-bit colour ever takes.
constexpr rlim_t GATHER_SIZE_LIMIT = 1 << 20;
// How long a look at the tty that found nothing stands for the next ones.
constexpr int64_t SHARED_LOOK_MS = 1;
constexpr int CELL_DIRECT = 1 << 24;
// The terminal is given back on the way out of every signal that ends the
// program; a crash too (signal_ends_process).
constexpr int FATAL_COUNT = NSIG;

struct TerminalState {
    int fd;      // the tty: input, and output once curses is set up
    int out_fd;  // curses' output descriptor
    // Curses sends every cursor movement in a write of its own. A frame is
    // gathered in this memory file instead (behind out_fd while `gathering`)
    // and reaches the terminal in one write: whoever reads the terminal, the
    // console host or the user's own, wakes once a frame, not once a row.
    int gather_fd;  // -1: written as curses writes it
    bool gathering;
    FILE* out;
    FILE* in;
    SCREEN* screen;
    termios saved;
    bool saved_taken;  // `saved` was read: only then is it put back
    bool in_session;
    bool suspended;
    bool hung_up;
    bool too_small_shown;
    int colours;                     // 16, 8 or 0
    bool unicode;                    // the locale writes UTF-8
    bool encodable[256];             // without UTF-8: the locale's character set has the glyph
    int cursor_state;                // -1 unknown, 0 hidden, 1 shown
    const char* set_cursor_style;    // terminfo Ss, or null when the terminal has none
    const char* reset_cursor_style;  // Se
    int cursor_style;                // the style last set, 0 none
    bool shadow_valid;
    uint8_t shadow[VIDEO_BYTES];
    TermCell shadow_cells[SCREEN_ROWS * SCREEN_COLS];  // the same for the host's cells
    // Colours of the host's cells: 0 none, 8, 16, 256, or CELL_DIRECT for
    // 24-bit colour.
    int cell_colours;
    int pair_base;  // the PC's first colour pair: 1 where pair 0 is the terminal's default
    uint32_t last_rgb;  // the last RGB value mapped to the palette, and its colour
    int last_rgb_colour;
    // Colour pairs of the host's cells, made as they are first needed,
    // after the PC's own pairs.
    struct PairSlot {
        int fg, bg, pair;  // pair 0: a free slot
    } pair_slots[4096];
    int pairs_used;
    bool pc_pair_made[1 + 16 * 8];  // the PC's pairs (pair_of) given to curses
    int first_cell_pair, next_cell_pair;
    bool pairs_renewed;  // made again during a draw: the screen is drawn once more
    // Runs of equal cells (blanks, lines, a bar) are the rule: the curses
    // form of the cell drawn last is used again for the next equal one.
    bool last_valid;
    TermCell last_cell;  // the host's cell, or in video mode:
    uint16_t last_pc;    // the character and attribute of video memory
    cchar_t last_cchar;
    // Where the 80 x 25 screen starts on a larger terminal: centred.
    int top, left;
    // The cursor as last drawn: with the shadow, what makes a draw needless.
    bool drawn_visible;
    int drawn_row, drawn_col, drawn_start;
    InputDecoder decoder;
    // When a look at the tty last found nothing to read (monotonic ms, -1
    // none): the key, button and motion reads of one poll of the program
    // then share that look instead of each asking the kernel again.
    int64_t empty_since_ms;
    struct sigaction old_fatal[FATAL_COUNT];
    bool fatal_installed[FATAL_COUNT];
    struct sigaction old_winch;
    // Written by the fatal-signal handler, which may only write bytes.
    char restore[160];
    int restore_length;
};

TerminalState g_term = {};
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resize_fd = -1;

int64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void write_all(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void write_text(const char* text) {
    write_all(g_term.gathering ? g_term.gather_fd : g_term.fd, text, strlen(text));
}

// After endwin, curses sets the terminal's modes again through its output
// descriptor at the next update: that one is written straight.
void frame_begin() {
    if (g_term.gather_fd < 0 || g_term.gathering || isendwin()) return;
    g_term.gathering = dup3(g_term.gather_fd, g_term.out_fd, O_CLOEXEC) >= 0;
}

void frame_end() {
    if (!g_term.gathering) return;
    g_term.gathering = false;
    dup3(g_term.fd, g_term.out_fd, O_CLOEXEC);
    off_t length = lseek(g_term.gather_fd, 0, SEEK_CUR);
    char chunk[32768];
    for (off_t at = 0; at < length;) {
        size_t want = static_cast<size_t>(length - at) < sizeof chunk
                          ? static_cast<size_t>(length - at)
                          : sizeof chunk;
        ssize_t got = pread(g_term.gather_fd, chunk, want, at);
        if (got <= 0) break;
        write_all(g_term.fd, chunk, static_cast<size_t>(got));
        at += got;
    }
    lseek(g_term.gather_fd, 0, SEEK_SET);
}

void on_winch(int sig) {
    g_resized = 1;
    int fd = g_resize_fd;
    if (fd >= 0) {
        int saved = errno;
        unsigned char b = static_cast<unsigned char>(sig);
        ssize_t r = write(fd, &b, 1);
        (void)r;
        errno = saved;
    }
}

void restore_terminal() {
    if (g_term.saved_taken) tcsetattr(g_term.fd, TCSANOW, &g_term.saved);
    write_all(g_term.fd, g_term.restore, static_cast<size_t>(g_term.restore_length));
}

void on_fatal(int sig) {
    restore_terminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

const char* capability(const char* name) {
    const char* s = tigetstr(name);
    return s && s != reinterpret_cast<const char*>(-1) && *s ? s : nullptr;
}

void empty_capability(const char* name) {
    char* s = tigetstr(name);
    if (s && s != reinterpret_cast<char*>(-1)) s[0] = '\0';
}

void build_restore() {
    char* p = g_term.restore;
    size_t room = sizeof g_term.restore;
    // The keypad back in its numeric mode, which a child may have changed.
    const char* rmkx = capability("rmkx");
    int n = snprintf(p, room, "%s\x1b[0m\x1b[?25h%s", MOUSE_OFF,
                     rmkx && strlen(rmkx) < 16 ? rmkx : "\x1b>");
    const char* se = g_term.reset_cursor_style;
    if (se && strlen(se) < room - n - 3) n += snprintf(p + n, room - n, "%s", se);
    if (!g_term.in_session) {
        const char* rmcup = capability("rmcup");
        if (rmcup && strlen(rmcup) < room - n - 3) n += snprintf(p + n, room - n, "%s", rmcup);
    }
    n += snprintf(p + n, room - n, "\r\n");
    g_term.restore_length = n < static_cast<int>(room) ? n : static_cast<int>(room) - 1;
}

void install_signals(const bool default_before[FATAL_COUNT]) {
    struct sigaction sa = {};
    sa.sa_handler = on_fatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int i = 0; i < FATAL_COUNT; ++i) {
        // A handler the program set itself (the console host's) stays.
        g_term.fatal_installed[i] = default_before[i];
        if (default_before[i]) sigaction(i, &sa, &g_term.old_fatal[i]);
    }
    struct sigaction winch = {};
    winch.sa_handler = on_winch;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, &g_term.old_winch);
}

void remove_signals() {
    for (int i = 0; i < FATAL_COUNT; ++i) {
        if (!g_term.fatal_installed[i]) continue;
        // One the program set meanwhile is its own.
        struct sigaction now = {};
        sigaction(i, nullptr, &now);
        if (now.sa_handler == on_fatal) sigaction(i, &g_term.old_fatal[i], nullptr);
    }
    sigaction(SIGWINCH, &g_term.old_winch, nullptr);
}

// Colour pair of a foreground and background in ANSI order. Where there
// are pairs enough, pair 0 is left the terminal's own default colours (the
// console host's cells have those) and the PC's pairs follow it; else pair
// 0, which cannot be changed, is made the brightest foreground on black
// and the numbering runs down from there.
// The PC's colour pairs are made as they are first drawn: a screen uses a
// handful of the 128.
short pair_of(int fg, int bg) {
    int n = g_term.colours;
    int pair = g_term.pair_base + bg * n + (n - 1 - fg);
    if (pair != 0 && !g_term.pc_pair_made[pair]) {
        init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
        g_term.pc_pair_made[pair] = true;
    }
    return static_cast<short>(pair);
}

// What erased parts of the terminal show: black for the PC's screen, the
// terminal's own background for the host's cells.
void set_background(bool cells) {
    if (g_term.colours == 0) return;
    bkgdset(COLOR_PAIR(cells || g_term.pair_base == 0 ? 0 : pair_of(7, 0)));
}

void setup_colours() {
    g_term.colours = 0;
    g_term.cell_colours = 0;
    if (!has_colors() || start_color() == ERR) return;
    if (tigetflag("RGB") > 0 || COLORS >= 0x1000000)
        g_term.cell_colours = CELL_DIRECT;
    else if (COLORS >= 256)
        g_term.cell_colours = 256;
    else if (COLORS >= 16)
        g_term.cell_colours = 16;
    else if (COLORS >= 8)
        g_term.cell_colours = 8;
    g_term.last_rgb = 0xFFFFFFFFu;
    if (COLORS >= 16 && COLOR_PAIRS >= 128)
        g_term.colours = 16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64)
        g_term.colours = 8;
    else
        return;
    int n = g_term.colours;
    g_term.pair_base = COLOR_PAIRS > n * 8 ? 1 : 0;
    if (g_term.pair_base)
        assume_default_colors(-1, -1);
    else
        assume_default_colors(n - 1, 0);
    g_term.first_cell_pair = g_term.next_cell_pair = g_term.pair_base + n * 8;
    memset(g_term.pc_pair_made, 0, sizeof g_term.pc_pair_made);
    set_background(false);
}

// Code page 437 needs characters beyond ASCII. A locale left unset (C or
// POSIX) means only that nobody chose one, and terminals speak UTF-8; a
// locale the user did choose is kept.
void choose_locale() {
    const char* name = setlocale(LC_CTYPE, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    if (!name || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0)
        setlocale(LC_CTYPE, "C.UTF-8");
}

// Looked up before curses starts, since curses keeps memory of a start
// that failed.
bool terminal_type_known(const char* name, int fd) {
    int error = 0;
    if (setupterm(name, fd, &error) != OK) return false;
    del_curterm(set_curterm(nullptr));
    return true;
}

void take_size() {
    winsize ws = {};
    if (ioctl(g_term.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    g_term.top = LINES > SCREEN_ROWS ? (LINES - SCREEN_ROWS) / 2 : 0;
    g_term.left = COLS > SCREEN_COLS ? (COLS - SCREEN_COLS) / 2 : 0;
    clearok(curscr, TRUE);
    werase(stdscr);
    g_term.shadow_valid = false;
    g_term.too_small_shown = false;
}

void check_resize() {
    if (!g_resized) return;
    g_resized = 0;
    take_size();
}

bool big_enough() {
    return LINES >= SCREEN_ROWS && COLS >= SCREEN_COLS;
}

// The PC's cursor blinks; low start lines make a block (the field editor's
// insert mode), high ones an underline. The character cell has 8 scan lines,
// 14 on the monochrome adapter.
int cursor_style_of(int start) {
    int height = g_console.mode == 7 ? 14 : 8;
    return (start & 0x1F) * 2 > height ? 3 : 1;
}

void set_cursor_style(int style) {
    if (!g_term.set_cursor_style || style == g_term.cursor_style) return;
    g_term.cursor_style = style;
    const char* text = tiparm(g_term.set_cursor_style, style);
    if (text) write_text(text);
}

// Once curses has let go: the terminal's own cursor style again.
void reset_cursor_style() {
    if (g_term.cursor_style && g_term.reset_cursor_style) write_text(g_term.reset_cursor_style);
    g_term.cursor_style = 0;
}

void show_cursor(bool visible) {
    int state = visible ? 1 : 0;
    if (g_term.cursor_state == state) return;
    g_term.cursor_state = state;
    curs_set(state);
}

// A glyph from the terminal's own line-drawing set, through curses' table.
void draw_line_glyph(int row, int col, char acs, attr_t attrs, int pair) {
    wchar_t line[CCHARW_MAX + 1] = {};
    attr_t line_attrs = 0;
    short line_pair = 0;
    getcchar(NCURSES_WACS(acs), line, &line_attrs, &line_pair, nullptr);
    cchar_t c;
    setcchar(&c, line, attrs | (line_attrs & A_ALTCHARSET), 0, &pair);
    mvwadd_wch(stdscr, row + g_term.top, col + g_term.left, &c);
}

void draw_cell(int row, int col, uint8_t ch, uint8_t attribute) {
    uint16_t pc = static_cast<uint16_t>(ch | attribute << 8);
    if (g_term.last_valid && g_term.last_pc == pc) {
        mvwadd_wch(stdscr, row + g_term.top, col + g_term.left, &g_term.last_cchar);
        return;
    }
    CellStyle s = cell_style(attribute, g_console.mode == 7, g_term.colours);
    attr_t attrs = A_NORMAL;
    if (s.bold) attrs |= A_BOLD;
    if (s.blink) attrs |= A_BLINK;
    if (s.underline) attrs |= A_UNDERLINE;
    if (s.reverse) attrs |= A_REVERSE;
    short pair = g_term.colours ? pair_of(s.fg, s.bg) : 0;
    wchar_t text[2] = {static_cast<wchar_t>(s.invisible ? ' ' : cp437_to_unicode(ch)), 0};
    if (!g_term.unicode && text[0] >= 0x80 && !g_term.encodable[ch]) {
        GlyphFallback f = cp437_fallback(ch);
        if (f.line_drawing) {
            draw_line_glyph(row, col, f.ch, attrs, pair);
            return;
        }
        text[0] = static_cast<wchar_t>(f.ch);
    }
    cchar_t c;
    setcchar(&c, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row + g_term.top, col + g_term.left, &c);
    g_term.last_valid = true;
    g_term.last_pc = pc;
    g_term.last_cchar = c;
}

// A colour of a cell as curses takes it (-1: the terminal's default), as
// near as the terminal can show it; a bright colour on an eight-colour
// terminal is the dark one, in bold when it is the foreground.
int curses_colour(uint32_t colour, bool foreground, attr_t* attrs) {
    uint32_t kind = colour & COLOUR_KIND;
    int n = g_term.cell_colours;
    if (n == 0 || (kind != COLOUR_INDEXED && kind != COLOUR_RGB)) return -1;
    int index = static_cast<int>(colour & 0xFF);
    uint32_t rgb = kind == COLOUR_RGB ? colour & COLOUR_VALUE : palette_rgb(index);
    if (n == CELL_DIRECT) {
        // Colours below 8 are the terminal's own eight there.
        if (kind == COLOUR_INDEXED && index < 8) return index;
        return rgb < 8 ? 8 : static_cast<int>(rgb);
    }
    if (kind == COLOUR_INDEXED && index < n) return index;
    if (kind == COLOUR_INDEXED && n == 8 && index < 16) {
        if (foreground) *attrs |= A_BOLD;
        return index - 8;
    }
    if (rgb != g_term.last_rgb) {
        g_term.last_rgb = rgb;
        g_term.last_rgb_colour = nearest_palette_colour(rgb, n);
    }
    return g_term.last_rgb_colour;
}

// The colour pair of a cell's colours. When the table is full it starts
// again, and the draw under way is done again with the new pairs.
int cell_pair(int fg, int bg) {
    if (g_term.colours == 0) return 0;
    // Pair 0 has the terminal's own colours, or else is the PC's white on
    // black and the cells' default colours need a pair of their own.
    if (fg == -1 && bg == -1 && g_term.pair_base) return 0;
    constexpr int SLOTS = static_cast<int>(sizeof g_term.pair_slots / sizeof g_term.pair_slots[0]);
    if (g_term.pairs_used >= SLOTS * 3 / 4 || g_term.next_cell_pair >= COLOR_PAIRS) {
        if (g_term.first_cell_pair + SCREEN_ROWS * SCREEN_COLS > COLOR_PAIRS) {
            // Too few pairs for a screenful: the PC's pairs stand in.
            return pair_of(fg < 0 ? 7 : fg % 8, bg < 0 ? 0 : bg % 8);
        }
        memset(g_term.pair_slots, 0, sizeof g_term.pair_slots);
        g_term.pairs_used = 0;
        g_term.next_cell_pair = g_term.first_cell_pair;
        g_term.pairs_renewed = true;
    }
    unsigned h = (static_cast<unsigned>(fg) * 2654435761u ^ static_cast<unsigned>(bg) * 40503u) %
                 static_cast<unsigned>(SLOTS);
    for (;;) {
        TerminalState::PairSlot& slot = g_term.pair_slots[h];
        if (slot.pair == 0) {
            slot = {fg, bg, g_term.next_cell_pair++};
            ++g_term.pairs_used;
            init_extended_pair(slot.pair, fg, bg);
            return slot.pair;
        }
        if (slot.fg == fg && slot.bg == bg) return slot.pair;
        h = (h + 1) % static_cast<unsigned>(SLOTS);
    }
}

bool valid_code_point(uint32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// One of the host's cells. `cols` is how many columns the terminal may
// give it: a character the terminal takes as wider than the model does
// would push the rest of the row.
void draw_full_cell(int row, int col, const TermCell& cell) {
    if (g_term.last_valid && memcmp(&cell, &g_term.last_cell, sizeof cell) == 0) {
        mvwadd_wch(stdscr, row + g_term.top, col + g_term.left, &g_term.last_cchar);
        return;
    }
    attr_t attrs = A_NORMAL;
    uint16_t a = cell.attributes;
    if (a & CELL_BOLD) attrs |= A_BOLD;
    if (a & CELL_DIM) attrs |= A_DIM;
    if (a & CELL_ITALIC) attrs |= A_ITALIC;
    if (a & CELL_UNDERLINE) attrs |= A_UNDERLINE;
    if (a & CELL_BLINK) attrs |= A_BLINK;
    if (a & CELL_REVERSE) attrs |= A_REVERSE;
    int fg = curses_colour(cell.fg, true, &attrs);
    int bg = curses_colour(cell.bg, false, &attrs);
    int pair = cell_pair(fg, bg);
    wchar_t text[CCHARW_MAX + 1] = {};
    int n = 0;
    if (!(a & CELL_CONCEAL)) {
        for (int i = 0; i < CELL_CHARS && cell.ch[i] && n < CCHARW_MAX; ++i) {
            uint32_t c = valid_code_point(cell.ch[i]) ? cell.ch[i] : 0xFFFD;
            int w = wcwidth(static_cast<wchar_t>(c));
            if (i == 0 && w == 0) text[n++] = L' ';  // a mark alone sits on a blank
            if (i == 0 && w < 0) c = 0xFFFD;
            // The terminal would give it two columns where the model has one.
            if (i == 0 && w == 2 && cell.width != 2) c = 0xFFFD;
            if (n < CCHARW_MAX) text[n++] = static_cast<wchar_t>(c);
        }
    }
    if (n == 0) text[n++] = L' ';
    text[n] = 0;
    if (!g_term.unicode && text[0] >= 0x80) {
        char bytes[MB_LEN_MAX];
        bool shown = wctomb(bytes, text[0]) > 0;
        wctomb(nullptr, 0);
        if (!shown) {
            int pc = unicode_to_cp437(static_cast<uint32_t>(text[0]));
            GlyphFallback f =
                pc >= 0 ? cp437_fallback(static_cast<uint8_t>(pc)) : GlyphFallback{false, '?'};
            if (f.line_drawing) {
                draw_line_glyph(row, col, f.ch, attrs, pair);
                return;
            }
            text[0] = static_cast<wchar_t>(f.ch);
            text[1] = 0;
        }
    }
    cchar_t c;
    setcchar(&c, text, attrs, 0, &pair);
    mvwadd_wch(stdscr, row + g_term.top, col + g_term.left, &c);
    // A pair made again for this cell changes what the earlier ones mean.
    g_term.last_valid = !g_term.pairs_renewed;
    g_term.last_cell = cell;
    g_term.last_cchar = c;
}

// The host's cells that changed since the last draw (all of them with
// `all`); the right half of a wide character is drawn with its left.
void draw_cells(bool all) {
    const TermCell* cells = g_console.cells;
    g_term.pairs_renewed = false;
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; ++i) {
        const TermCell& cell = cells[i];
        TermCell& shadow = g_term.shadow_cells[i];
        if (!all && memcmp(&cell, &shadow, sizeof cell) == 0) continue;
        shadow = cell;
        int col = i % SCREEN_COLS;
        if (cell.width == 0 && col > 0 && cells[i - 1].width == 2) {
            if (wcwidth(static_cast<wchar_t>(cells[i - 1].ch[0])) == 2) continue;
            draw_full_cell(i / SCREEN_COLS, col, blank_cell(cell.bg));
            continue;
        }
        draw_full_cell(i / SCREEN_COLS, col, cell.width == 0 ? blank_cell(cell.bg) : cell);
        if (g_term.pairs_renewed) {
            // The cells drawn before now have pairs that mean other colours.
            g_term.pairs_renewed = false;
            all = true;
            i = -1;
        }
    }
}

void draw_too_small() {
    if (g_term.too_small_shown) return;
    g_term.too_small_shown = true;
    g_term.shadow_valid = false;
    frame_begin();
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    mvwaddstr(stdscr, 0, 0, TOO_SMALL);
    show_cursor(false);
    wnoutrefresh(stdscr);
    doupdate();
    frame_end();
}

// Once curses has let go: the terminal's cursor to the BIOS cursor (a
// cursor parked below the screen to hide it goes to the last row).
void place_terminal_cursor() {
    int row = g_console.cursor_row < SCREEN_ROWS ? g_console.cursor_row : SCREEN_ROWS - 1;
    int col = g_console.cursor_col < SCREEN_COLS ? g_console.cursor_col : SCREEN_COLS - 1;
    char at[32];
    snprintf(at, sizeof at, "\x1b[%d;%dH", row + 1 + g_term.top, col + 1 + g_term.left);
    write_text(at);
}

void note_hang_up(short revents) {
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) g_term.hung_up = true;
}

}  // namespace

// ------------------------------------------------------------ styles

GlyphFallback cp437_fallback(uint8_t ch) {
    // Lines by their shape: double and mixed lines fall back to single ones.
    static constexpr struct {
        uint8_t byte;
        char acs;
    } LINES[] = {
        {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'},
        {0xD6, 'l'}, {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'}, {0xC0, 'm'}, {0xC8, 'm'},
        {0xD4, 'm'}, {0xD3, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'}, {0xC3, 't'},
        {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
        {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'},
        {0xD0, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'}, {0xDB, '0'}, {0xDC, '0'},
        {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'}, {0xFE, '0'}, {0xB0, 'h'}, {0xB1, 'a'}, {0xB2, 'a'},
        {0x18, '-'}, {0x1E, '-'}, {0x19, '.'}, {0x1F, '.'}, {0x1A, '+'}, {0x10, '+'}, {0x1B, ','},
        {0x11, ','}, {0x07, '~'}, {0xF9, '~'}, {0xFA, '~'}, {0x04, '`'}, {0xF8, 'f'}, {0xF1, 'g'},
        {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},
    };
    for (const auto& l : LINES)
        if (l.byte == ch) return {true, l.acs};
    // The rest by a letter or sign that looks alike.
    static constexpr char ASCII[257] =
        " oo+++++#o#oodd*"  // 00
        "><|!PS_|^v><L-^v"  // 10
        " !\"#$%&'()*+,-./"
        "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
        "CueaaaaceeeiiiAA"   // 80
        "EaAooouuyOUcLYPf"   // 90
        "aiounNao?--24!<>"   // A0
        "##########|+++++"   // B0
        "++++-+++++++=+++"   // C0
        "++++++++++++####"   // D0
        "aBGpSsutOOOdoone"   // E0
        "=+><||/~o.. n2# ";  // F0
    return {false, ASCII[ch]};
}

CellStyle cell_style(int attribute, bool mono_mode, int colours) {
    CellStyle s = {};
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    s.blink = (attribute & 0x80) != 0;
    if (mono_mode) {
        // The monochrome adapter knows only normal, bright, underlined,
        // reverse and invisible.
        s.fg = 7;
        s.bg = 0;
        s.bold = (fg & 8) != 0;
        if (bg == 7 && (fg & 7) == 0)
            s.reverse = true;
        else if ((fg & 7) == 0 && bg == 0)
            s.invisible = true;
        else if ((fg & 7) == 1 && bg == 0)
            s.underline = true;
        return s;
    }
    if (colours >= 16) {
        s.fg = pc_to_ansi_colour(fg);
        s.bg = pc_to_ansi_colour(bg);
    } else if (colours >= 8) {
        s.fg = pc_to_ansi_colour(fg & 7);
        s.bg = pc_to_ansi_colour(bg);
        s.bold = (fg & 8) != 0;
    } else {
        s.fg = 7;
        s.bg = 0;
        s.bold = (fg & 8) != 0;
        s.reverse = bg != 0;
        s.invisible = (fg & 7) == bg && !(fg & 8);
    }
    return s;
}

// ------------------------------------------------------------ open, close

int terminal_open() {
    static bool used = false;
    clear_static_state(&g_term, sizeof g_term, &used);
    g_term.gather_fd = -1;
    g_term.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_term.fd < 0) {
        if (!isatty(STDIN_FILENO)) return ENOTTY;
        g_term.fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
        if (g_term.fd < 0) return errno;
    }
    g_term.saved_taken = tcgetattr(g_term.fd, &g_term.saved) == 0;
    g_term.in_session = machine_in_session() && !g_console.outside_session;

    bool default_before[FATAL_COUNT];
    for (int i = 0; i < FATAL_COUNT; ++i) {
        struct sigaction old = {};
        default_before[i] = signal_ends_process(i) && sigaction(i, nullptr, &old) == 0 &&
                            old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO);
    }

    choose_locale();
    g_term.unicode = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!g_term.unicode) {
        for (int b = 0; b < 256; ++b) {
            char bytes[MB_LEN_MAX];
            g_term.encodable[b] =
                wctomb(bytes, static_cast<wchar_t>(cp437_to_unicode(static_cast<uint8_t>(b)))) > 0;
            wctomb(nullptr, 0);
        }
    }
    const char* term = getenv("TERM");
    if (!term || !*term) term = "xterm";
    // Inside the console host the type is the emulator's own, which the
    // host sets, and a program there never tries a second start: curses
    // is not asked twice.
    if (!g_term.in_session && !terminal_type_known(term, g_term.fd)) {
        close(g_term.fd);
        return EINVAL;
    }
    g_term.out_fd = g_term.in_session ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                                      : fcntl(g_term.fd, F_DUPFD_CLOEXEC, 3);
    int in_fd = fcntl(g_term.fd, F_DUPFD_CLOEXEC, 3);
    g_term.out = g_term.out_fd >= 0 ? fdopen(g_term.out_fd, "w") : nullptr;
    g_term.in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (g_term.out && g_term.in) g_term.screen = newterm(term, g_term.out, g_term.in);
    if (!g_term.screen) {
        if (g_term.out)
            fclose(g_term.out);
        else if (g_term.out_fd >= 0)
            close(g_term.out_fd);
        if (g_term.in)
            fclose(g_term.in);
        else if (in_fd >= 0)
            close(in_fd);
        close(g_term.fd);
        return EINVAL;
    }
    set_term(g_term.screen);
    if (g_term.in_session) {
        doupdate();  // what curses sends at start goes to the null device
        empty_capability("smcup");
        empty_capability("rmcup");
        dup3(g_term.fd, g_term.out_fd, O_CLOEXEC);
        def_shell_mode();
    }
    // The memory file counts against the limit on file sizes: under a tight
    // one (a program started to see a full disk) frames are written straight.
    rlimit file_size{};
    if (getrlimit(RLIMIT_FSIZE, &file_size) != 0 || file_size.rlim_cur == RLIM_INFINITY ||
        file_size.rlim_cur >= GATHER_SIZE_LIMIT)
        g_term.gather_fd = memfd_create("tavo-frame", MFD_CLOEXEC);
    raw();
    // Input is read raw, never through curses: no look for typeahead at
    // every update.
    typeahead(-1);
    noecho();
    nonl();
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    setup_colours();
    take_size();
    install_signals(default_before);
    g_term.set_cursor_style = capability("Ss");
    g_term.reset_cursor_style = capability("Se");
    build_restore();
    input_decoder_init(&g_term.decoder);
    g_term.empty_since_ms = -1;
    g_term.cursor_state = -1;
    write_text(MOUSE_ON);
    return 0;
}

void terminal_close() {
    if (!g_term.screen) return;
    if (!g_term.suspended) {
        write_text(MOUSE_OFF);
        if (g_console.keypad_application) terminal_keypad(false);
        endwin();
        reset_cursor_style();
    }
    // Where the PC program left the cursor, the next one goes on.
    if (g_term.in_session) place_terminal_cursor();
    delscreen(g_term.screen);
    g_term.screen = nullptr;
    if (g_term.saved_taken) tcsetattr(g_term.fd, TCSANOW, &g_term.saved);
    remove_signals();
    fclose(g_term.out);
    fclose(g_term.in);
    if (g_term.gather_fd >= 0) close(g_term.gather_fd);
    g_term.gather_fd = -1;
    close(g_term.fd);
    g_term.fd = -1;
}

void terminal_suspend() {
    if (!g_term.screen || g_term.suspended) return;
    if (g_console.signal_on) terminal_draw();
    write_text(MOUSE_OFF);
    if (g_console.keypad_application) terminal_keypad(false);
    endwin();
    reset_cursor_style();
    g_term.suspended = true;
    if (g_term.in_session) place_terminal_cursor();
}

void terminal_resume() {
    if (!g_term.screen || !g_term.suspended) return;
    g_term.suspended = false;
    g_term.cursor_state = -1;
    g_term.empty_since_ms = -1;
    input_decoder_init(&g_term.decoder);
    take_size();
    write_text(MOUSE_ON);
    if (g_console.keypad_application) terminal_keypad(true);
    terminal_draw();
}

// ------------------------------------------------------------ output

void terminal_draw() {
    if (!g_term.screen || g_term.suspended) return;
    check_resize();
    if (g_console.blanked) return;
    if (!big_enough()) {
        draw_too_small();
        return;
    }
    g_term.too_small_shown = false;
    const uint8_t* video = g_console.video;
    bool all = !g_term.shadow_valid;
    bool visible = !cursor_shape_hidden(g_console.cursor_start, g_console.cursor_end) &&
                   g_console.cursor_row < SCREEN_ROWS && g_console.cursor_col < SCREEN_COLS;
    bool cells = g_console.cells_on;
    // A program polls the keyboard many times a second; most of those find
    // nothing new to show, and then curses is not asked at all.
    if (!all && visible == g_term.drawn_visible &&
        (!visible ||
         (g_console.cursor_row == g_term.drawn_row && g_console.cursor_col == g_term.drawn_col &&
          g_console.cursor_start == g_term.drawn_start)) &&
        (cells ? memcmp(g_console.cells, g_term.shadow_cells, sizeof g_term.shadow_cells) == 0
               : memcmp(video, g_term.shadow, VIDEO_BYTES) == 0))
        return;
    g_term.drawn_visible = visible;
    g_term.drawn_row = g_console.cursor_row;
    g_term.drawn_col = g_console.cursor_col;
    g_term.drawn_start = g_console.cursor_start;
    g_term.last_valid = false;
    frame_begin();
    if (cells) {
        draw_cells(all);
    } else {
        for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; ++i) {
            const uint8_t* v = video + i * 2;
            uint8_t* s = g_term.shadow + i * 2;
            if (!all && v[0] == s[0] && v[1] == s[1]) continue;
            draw_cell(i / SCREEN_COLS, i % SCREEN_COLS, v[0], v[1]);
            s[0] = v[0];
            s[1] = v[1];
        }
    }
    g_term.shadow_valid = true;
    if (!visible) show_cursor(false);
    if (visible)
        wmove(stdscr, g_console.cursor_row + g_term.top, g_console.cursor_col + g_term.left);
    wnoutrefresh(stdscr);
    doupdate();
    g_console.drawn_since_wait = true;
    if (visible) {
        show_cursor(true);
        set_cursor_style(cursor_style_of(g_console.cursor_start));
    }
    frame_end();
}

void terminal_use_cells(bool on) {
    if (!g_term.screen) return;
    set_background(on);
    g_term.shadow_valid = false;
    clearok(curscr, TRUE);
}

void terminal_keypad(bool application) {
    if (!g_term.screen || g_term.suspended) return;
    const char* cap = capability(application ? "smkx" : "rmkx");
    write_text(cap ? cap : application ? "\x1b=" : "\x1b>");
}

void terminal_bell() {
    if (g_term.screen && !g_term.suspended) write_text("\a");
}

void terminal_blank(bool blank) {
    if (!g_term.screen || g_term.suspended) return;
    g_term.shadow_valid = false;
    if (blank) {
        frame_begin();
        werase(stdscr);
        show_cursor(false);
        wnoutrefresh(stdscr);
        doupdate();
        frame_end();
    } else if (g_console.signal_on) {
        terminal_draw();
    }
}

bool terminal_size_ok() {
    if (!g_term.screen) return true;
    check_resize();
    return big_enough();
}

// ------------------------------------------------------------ input

void terminal_restore_now() {
    if (g_term.screen && g_term.fd >= 0) restore_terminal();
}

void terminal_pump(bool apply, InputEvent* raw, int max_raw, int* raw_count) {
    if (raw_count) *raw_count = 0;
    if (!g_term.screen || g_term.suspended) return;
    InputEvent events[READ_CHUNK + sizeof g_term.decoder.pending];
    int stored = 0;
    auto deliver = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // The pointer on the screen where it is drawn.
            if (events[i].kind == INPUT_MOUSE) {
                events[i].row -= g_term.top;
                events[i].col -= g_term.left;
            }
            if (!apply) {
                if (stored < max_raw) raw[stored++] = events[i];
            } else if (events[i].kind == INPUT_KEY) {
                console_push_key(events[i].key);
            } else if (events[i].kind == INPUT_MOUSE && g_console.mouse_present) {
                console_apply_mouse(events[i]);
            }
        }
    };
    // Bytes stay in the terminal until there is room for what they mean:
    // a long paste waits in the tty instead of overflowing the keyboard
    // buffer. Every pending byte may still become an event.
    const int most = static_cast<int>(sizeof events / sizeof events[0]);
    auto free_slots = [&] {
        int slots = apply ? KEY_BUFFER_SIZE - g_console.key_count : max_raw - stored;
        return slots < most ? slots : most;
    };
    // A bounded number of reads, so a flood of input cannot hold the
    // program in here.
    // The console host polls the tty itself before it asks for events.
    bool recently_empty = apply && g_term.empty_since_ms >= 0 &&
                          monotonic_ms() - g_term.empty_since_ms < SHARED_LOOK_MS;
    for (int round = 0; round < 16 && !g_term.hung_up && !recently_empty; ++round) {
        int slots = free_slots();
        int room = slots - g_term.decoder.pending_count;
        if (room <= 0) break;
        if (room > READ_CHUNK) room = READ_CHUNK;
        pollfd p = {g_term.fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) {
            g_term.empty_since_ms = monotonic_ms();
            break;
        }
        g_term.empty_since_ms = -1;
        note_hang_up(p.revents);
        if (!(p.revents & POLLIN)) break;
        uint8_t bytes[READ_CHUNK];
        ssize_t n = read(g_term.fd, bytes, static_cast<size_t>(room));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            g_term.hung_up = true;
            break;
        }
        deliver(input_decode(&g_term.decoder, bytes, static_cast<int>(n), monotonic_ms(), events,
                             slots));
    }
    int slots = free_slots();
    if (slots > 0) deliver(input_decode_idle(&g_term.decoder, monotonic_ms(), events, slots));
    if (raw_count) *raw_count = stored;
}

void terminal_wait(int timeout_ms) {
    // Keys that do not fit the full keyboard buffer stay in the tty; its
    // readiness then means nothing until the program takes a key, and
    // waiting on it would spin.
    if (!g_term.screen || g_term.hung_up || g_console.key_count == KEY_BUFFER_SIZE) {
        // Nothing to wait on: the time passes all the same.
        poll(nullptr, 0, timeout_ms < 0 ? 1000 : timeout_ms);
        return;
    }
    // A new size of the terminal ends the wait, also one that came just
    // before it: the signal is let in only while the wait is on.
    sigset_t winch, old_mask;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    sigprocmask(SIG_BLOCK, &winch, &old_mask);
    int ready = 0;
    pollfd p = {g_term.fd, POLLIN, 0};
    if (!g_resized) {
        timespec limit = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        ready = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &old_mask);
    }
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (ready > 0) {
        g_term.empty_since_ms = -1;
        note_hang_up(p.revents);
    } else {
        g_term.empty_since_ms = monotonic_ms();
    }
}

int terminal_input_timeout_ms() {
    return g_term.screen ? input_decode_timeout(&g_term.decoder, monotonic_ms()) : -1;
}

int terminal_input_fd() {
    return g_term.screen ? g_term.fd : -1;
}

void terminal_notify_resize(int fd) {
    g_resize_fd = fd;
}
