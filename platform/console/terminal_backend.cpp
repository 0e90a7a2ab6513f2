// The console on a real terminal. Output goes through ncursesw: video memory
// is compared with a shadow copy of what was last drawn, only the cells that
// differ are handed to curses, and one doupdate sends them. Input does not
// go through curses: the tty's bytes are read raw and decoded by input.h, so
// that Esc, Alt and the mouse mean the same here as in the console host.
//
// Inside the console host there is one screen, as on the PC, so the
// alternate screen is not entered there. The host is a terminal we know,
// so there the cells that differ are written without curses (the direct
// output below): no terminal description to load, no curses screens to
// keep. Only the output stage differs; the shadow and its comparison are
// the same. Outside the host the terminal may be of any type, curses
// speaks to it, and the alternate screen is used as any full-screen
// program uses it.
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

// The pen of the direct output: CellAttribute bits and colours (-1 the
// terminal's default, else an index of the 256-colour palette).
struct Pen {
    uint16_t attributes;
    int16_t fg, bg;
};
// Big enough for most frames; a larger one goes out in several writes.
constexpr int DIRECT_OUT_SIZE = 16384;

struct TerminalState {
    bool active;  // opened, by curses or directly
    // The terminal is the console host: drawn without curses.
    bool direct;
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
    int rows, cols;  // the terminal's size
    // The direct output: the frame being written, and what the terminal
    // has now (cursor -1: not known, also after the last column, where
    // terminals differ in where the next character goes).
    char out_bytes[DIRECT_OUT_SIZE];
    int out_length;
    int at_row, at_col;
    // Of the row being drawn: the cells whose content on the terminal is
    // known (the shadow's), which a move to the right may write again.
    int known_row;
    bool known[SCREEN_COLS];
    bool pen_known;
    Pen pen;
    termios raw_modes;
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

// ------------------------------------------------------------ direct output

void direct_flush() {
    write_all(g_term.fd, g_term.out_bytes, static_cast<size_t>(g_term.out_length));
    g_term.out_length = 0;
}

void direct_bytes(const char* bytes, int length) {
    if (g_term.out_length + length > DIRECT_OUT_SIZE) direct_flush();
    if (length > DIRECT_OUT_SIZE) {
        write_all(g_term.fd, bytes, static_cast<size_t>(length));
        return;
    }
    memcpy(g_term.out_bytes + g_term.out_length, bytes, static_cast<size_t>(length));
    g_term.out_length += length;
}

void direct_text(const char* text) {
    direct_bytes(text, static_cast<int>(strlen(text)));
}

// "\x1b[" n final, n left out where it is 1 and `one_implied`.
int csi(char* out, int n, char final, bool one_implied) {
    if (one_implied && n == 1) return snprintf(out, 16, "\x1b[%c", final);
    return snprintf(out, 16, "\x1b[%d%c", n, final);
}

int rewrite_move(int row, int from, int to, char* out);
Pen pen_of(uint16_t cell);

// How curses, given the host's terminal type, prices a move (in
// characters, whatever the distance): it decides where a move to the right
// writes cells again instead, and so which blanks end up written rather
// than erased.
constexpr int CUP_PRICE = 8, ROW_PRICE = 5, COLUMN_PRICE = 5, UP_ONE_PRICE = 3, CR_PRICE = 1;
constexpr int NO_WAY = 1000;

int vertical_price(int dr) {
    return dr == 0 ? 0 : dr == -1 ? UP_ONE_PRICE : ROW_PRICE;
}

// Right by n: a move, or the n cells written again where that is allowed
// and cheaper.
int horizontal_price(int from, int to, bool rewrite_allowed, bool* rewrite) {
    *rewrite = false;
    int n = to - from;
    if (n == 0) return 0;
    if (n < 0) return -n < COLUMN_PRICE ? -n : COLUMN_PRICE;  // backspaces
    if (rewrite_allowed && n < COLUMN_PRICE) {
        *rewrite = true;
        return n;
    }
    return COLUMN_PRICE;
}

// The shortest vertical move by dr rows to `row`, into v.
int vertical_move(int dr, int row, char* v) {
    if (dr == 0) return 0;
    int vl = dr > 0 ? csi(v, dr, 'B', true) : csi(v, -dr, 'A', true);
    char a[16];
    int al = csi(a, row + 1, 'd', true);
    if (al < vl) memcpy(v, a, static_cast<size_t>(vl = al));
    return vl;
}

// The shortest horizontal move on the row from `from` to `to`, into h.
int horizontal_move(int from, int to, char* h) {
    if (from == to) return 0;
    int best = to > from ? csi(h, to - from, 'C', true) : csi(h, from - to, 'D', true);
    char a[16];
    int al = csi(a, to + 1, 'G', true);
    if (al < best) memcpy(h, a, static_cast<size_t>(best = al));
    return best;
}

// The terminal's cursor to (row, col) of the terminal. Where curses would
// write cells again to get there, so does this; otherwise the shortest of
// the absolute and the relative moves.
void direct_move(int row, int col) {
    if (g_term.at_row == row && g_term.at_col == col) return;
    char best[48];
    int best_length = row == 0 && col == 0 ? snprintf(best, sizeof best, "\x1b[H")
                      : col == 0          ? snprintf(best, sizeof best, "\x1b[%dH", row + 1)
                                 : snprintf(best, sizeof best, "\x1b[%d;%dH", row + 1, col + 1);
    if (g_term.at_row >= 0 && g_term.at_col >= 0) {
        int dr = row - g_term.at_row;
        char text[8];
        // Curses' choice: from here, or from the row's start.
        bool here_rewrites = false, start_rewrites = false;
        bool here_allowed = col > g_term.at_col && rewrite_move(row, g_term.at_col, col, text) < 8;
        bool start_allowed = col > 0 && rewrite_move(row, 0, col, text) < 8;
        int here = vertical_price(dr) +
                   horizontal_price(g_term.at_col, col, here_allowed, &here_rewrites);
        int start = CR_PRICE + vertical_price(dr) +
                    horizontal_price(0, col, start_allowed, &start_rewrites);
        bool from_start = start < here;
        int price = from_start ? start : here;
        bool rewrites = from_start ? start_rewrites : here_rewrites;
        char c[48];
        int n = 0;
        if (price < CUP_PRICE && rewrites) {
            if (from_start) c[n++] = '\r';
            n += vertical_move(dr, row, c + n);
            n += rewrite_move(row, from_start ? 0 : g_term.at_col, col, c + n);
            memcpy(best, c, static_cast<size_t>(best_length = n));
        } else {
            // No cell written again: any move will do, the shortest.
            n = vertical_move(dr, row, c);
            n += horizontal_move(g_term.at_col, col, c + n);
            if (n < best_length) memcpy(best, c, static_cast<size_t>(best_length = n));
            c[0] = '\r';
            n = 1 + vertical_move(dr, row, c + 1);
            n += horizontal_move(0, col, c + n);
            if (n < best_length) memcpy(best, c, static_cast<size_t>(best_length = n));
        }
    }
    direct_bytes(best, best_length);
    g_term.at_row = row;
    g_term.at_col = col;
}

int sgr_colour(char* out, int colour, bool foreground) {
    if (colour < 0) return snprintf(out, 8, ";%d9", foreground ? 3 : 4);
    if (colour < 8) return snprintf(out, 8, ";%d%d", foreground ? 3 : 4, colour);
    if (colour < 16) return snprintf(out, 8, ";%d", (foreground ? 90 : 100) + colour - 8);
    return snprintf(out, 12, ";%d8;5;%d", foreground ? 3 : 4, colour);
}

// The renditions drawn, with their parameters.
constexpr struct {
    uint16_t bit;
    char code;
} SGR_CODES[] = {{CELL_BOLD, '1'},  {CELL_DIM, '2'},   {CELL_ITALIC, '3'},
                 {CELL_UNDERLINE, '4'}, {CELL_BLINK, '5'}, {CELL_REVERSE, '7'}};

// One SGR for a change of pen, only when it changes: a reset when a
// rendition goes (colours then given again), else what was added.
void direct_pen(Pen pen) {
    Pen& now = g_term.pen;
    if (g_term.pen_known && now.attributes == pen.attributes && now.fg == pen.fg &&
        now.bg == pen.bg)
        return;
    char text[64] = "\x1b[";
    int n = 2;
    bool reset = !g_term.pen_known || (now.attributes & ~pen.attributes) != 0 ||
                 (pen.attributes == 0 && pen.fg < 0 && pen.bg < 0);
    uint16_t add = reset ? pen.attributes : static_cast<uint16_t>(pen.attributes & ~now.attributes);
    if (reset) text[n++] = '0';
    for (const auto& code : SGR_CODES) {
        if (!(add & code.bit)) continue;
        text[n++] = ';';
        text[n++] = code.code;
    }
    if (reset ? pen.fg >= 0 : pen.fg != now.fg) n += sgr_colour(text + n, pen.fg, true);
    if (reset ? pen.bg >= 0 : pen.bg != now.bg) n += sgr_colour(text + n, pen.bg, false);
    // "\x1b[;" from no reset: the first parameter's separator goes.
    if (text[2] == ';') {
        memmove(text + 2, text + 3, static_cast<size_t>(n - 3));
        --n;
    }
    // A lone reset is written shortest.
    if (n == 3 && text[2] == '0') n = 2;
    text[n++] = 'm';
    direct_bytes(text, n);
    now = pen;
    g_term.pen_known = true;
}

// A cell's text at a cell of the PC screen: `line_glyph` a character of the
// terminal's line-drawing set (for a locale without the glyph).
void direct_cell(int row, int col, const char* text, int length, int width, Pen pen,
                 char line_glyph) {
    direct_move(row + g_term.top, col + g_term.left);
    direct_pen(pen);
    if (line_glyph) {
        char glyph[7] = {'\x1b', '(', '0', line_glyph, '\x1b', '(', 'B'};
        direct_bytes(glyph, 7);
    } else {
        direct_bytes(text, length);
    }
    g_term.at_col += width;
    if (g_term.at_col >= g_term.cols) g_term.at_row = g_term.at_col = -1;
}

// The whole terminal erased in the pen's background: what a full draw
// starts from, as the shadow then says.
void direct_clear(Pen pen) {
    direct_text("\x1b(B");
    direct_pen(pen);
    direct_text("\x1b[H\x1b[2J");
    g_term.at_row = g_term.at_col = 0;
}

// The pen back to the terminal's default, as whatever writes next expects.
void direct_pen_default() {
    if (g_term.pen_known && g_term.pen.attributes == 0 && g_term.pen.fg < 0 && g_term.pen.bg < 0)
        return;
    direct_pen(Pen{0, -1, -1});
}

// A move to the right as the cells' own characters, where they are known,
// drawn in the pen of now, and shorter than a move: what curses does. 8 or
// more: not possible.
int rewrite_move(int row, int from, int to, char* out) {
    int n = to - from;
    if (g_console.cells_on || !g_term.pen_known || n <= 0 || n >= COLUMN_PRICE ||
        row - g_term.top != g_term.known_row || from < g_term.left)
        return 8;
    for (int c = from; c < to; ++c) {
        int col = c - g_term.left;
        if (col >= SCREEN_COLS || !g_term.known[col]) return 8;
        const uint8_t* cell = g_term.shadow + ((row - g_term.top) * SCREEN_COLS + col) * 2;
        CellStyle s = cell_style(cell[1], g_console.mode == 7, g_term.colours);
        Pen p = pen_of(static_cast<uint16_t>(cell[0] | cell[1] << 8));
        if (p.attributes != g_term.pen.attributes || p.fg != g_term.pen.fg ||
            p.bg != g_term.pen.bg || cell[0] < 0x20 || cell[0] >= 0x7F || s.invisible)
            return 8;
        out[c - from] = static_cast<char>(cell[0]);
    }
    return n;
}

void direct_raw_modes() {
    if (g_term.saved_taken) tcsetattr(g_term.fd, TCSANOW, &g_term.raw_modes);
}

// ------------------------------------------------------------ frames

void write_text(const char* text) {
    if (g_term.direct) {
        direct_text(text);
        if (!g_term.gathering) direct_flush();
        return;
    }
    write_all(g_term.gathering ? g_term.gather_fd : g_term.fd, text, strlen(text));
}

// After endwin, curses sets the terminal's modes again through its output
// descriptor at the next update: that one is written straight.
void frame_begin() {
    if (g_term.direct) {
        g_term.gathering = true;
        return;
    }
    if (g_term.gather_fd < 0 || g_term.gathering || isendwin()) return;
    g_term.gathering = dup3(g_term.gather_fd, g_term.out_fd, O_CLOEXEC) >= 0;
}

void frame_end() {
    if (g_term.direct) {
        g_term.gathering = false;
        direct_flush();
        return;
    }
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

// What the console host's emulator speaks (its terminal type), for the
// direct output.
constexpr char HOST_TERMINAL_TYPE[] = "xterm-256color";
constexpr struct {
    const char* name;
    const char* text;
} HOST_CAPABILITIES[] = {
    {"smkx", "\x1b[?1h\x1b="}, {"rmkx", "\x1b[?1l\x1b>"}, {"Ss", "\x1b[%d q"}, {"Se", "\x1b[2 q"},
};
constexpr char HOST_CURSOR_SHOWN[] = "\x1b[?12l\x1b[?25h";
constexpr char HOST_CURSOR_HIDDEN[] = "\x1b[?25l";

const char* capability(const char* name) {
    if (g_term.direct) {
        for (const auto& c : HOST_CAPABILITIES)
            if (strcmp(c.name, name) == 0) return c.text;
        return nullptr;
    }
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
    bool known = ioctl(g_term.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    if (g_term.direct) {
        if (known) g_term.rows = ws.ws_row, g_term.cols = ws.ws_col;
    } else {
        if (known) resizeterm(ws.ws_row, ws.ws_col);
        g_term.rows = LINES;
        g_term.cols = COLS;
    }
    g_term.top = g_term.rows > SCREEN_ROWS ? (g_term.rows - SCREEN_ROWS) / 2 : 0;
    g_term.left = g_term.cols > SCREEN_COLS ? (g_term.cols - SCREEN_COLS) / 2 : 0;
    if (!g_term.direct) {
        clearok(curscr, TRUE);
        werase(stdscr);
    }
    g_term.shadow_valid = false;
    g_term.too_small_shown = false;
}

void check_resize() {
    if (!g_resized) return;
    g_resized = 0;
    take_size();
}

bool big_enough() {
    return g_term.rows >= SCREEN_ROWS && g_term.cols >= SCREEN_COLS;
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
    if (g_term.direct) {
        char text[16];
        snprintf(text, sizeof text, "\x1b[%d q", style);
        write_text(text);
        return;
    }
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
    if (g_term.direct)
        write_text(visible ? HOST_CURSOR_SHOWN : HOST_CURSOR_HIDDEN);
    else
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

// A cell's characters in the locale's encoding, for the direct output.
void direct_wide_cell(int row, int col, const wchar_t* text, int width, Pen pen, char line_glyph) {
    char bytes[(CCHARW_MAX + 1) * MB_LEN_MAX];
    int length = 0;
    mbstate_t state = {};
    for (int i = 0; !line_glyph && text[i]; ++i) {
        size_t n = wcrtomb(bytes + length, text[i], &state);
        if (n == static_cast<size_t>(-1)) {
            state = {};
            bytes[length] = '?';
            n = 1;
        }
        length += static_cast<int>(n);
    }
    direct_cell(row, col, bytes, length, width, pen, line_glyph);
}

uint16_t style_attributes(const CellStyle& s) {
    return static_cast<uint16_t>((s.bold ? CELL_BOLD : 0) | (s.blink ? CELL_BLINK : 0) |
                                 (s.underline ? CELL_UNDERLINE : 0) |
                                 (s.reverse ? CELL_REVERSE : 0));
}

void draw_cell(int row, int col, uint8_t ch, uint8_t attribute) {
    uint16_t pc = static_cast<uint16_t>(ch | attribute << 8);
    if (g_term.direct) {
        CellStyle s = cell_style(attribute, g_console.mode == 7, g_term.colours);
        Pen pen = {style_attributes(s), static_cast<int16_t>(s.fg), static_cast<int16_t>(s.bg)};
        wchar_t text[2] = {static_cast<wchar_t>(s.invisible ? ' ' : cp437_to_unicode(ch)), 0};
        char glyph = 0;
        if (!g_term.unicode && text[0] >= 0x80 && !g_term.encodable[ch]) {
            GlyphFallback f = cp437_fallback(ch);
            if (f.line_drawing)
                glyph = f.ch;
            else
                text[0] = static_cast<wchar_t>(f.ch);
        }
        direct_wide_cell(row, col, text, 1, pen, glyph);
        return;
    }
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
    if (!g_term.direct && g_term.last_valid && memcmp(&cell, &g_term.last_cell, sizeof cell) == 0) {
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
    bool direct = g_term.direct;
    int pair = direct ? 0 : cell_pair(fg, bg);
    constexpr uint16_t DRAWN =
        CELL_BOLD | CELL_DIM | CELL_ITALIC | CELL_UNDERLINE | CELL_BLINK | CELL_REVERSE;
    Pen pen = {static_cast<uint16_t>((a & DRAWN) | (attrs & A_BOLD ? CELL_BOLD : 0)),
               static_cast<int16_t>(fg), static_cast<int16_t>(bg)};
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
                if (direct) {
                    direct_wide_cell(row, col, text, 1, pen, f.ch);
                    return;
                }
                draw_line_glyph(row, col, f.ch, attrs, pair);
                return;
            }
            text[0] = static_cast<wchar_t>(f.ch);
            text[1] = 0;
        }
    }
    if (direct) {
        bool wide = cell.width == 2 && wcwidth(text[0]) == 2;
        direct_wide_cell(row, col, text, wide ? 2 : 1, pen, 0);
        return;
    }
    cchar_t c;
    setcchar(&c, text, attrs, 0, &pair);
    mvwadd_wch(stdscr, row + g_term.top, col + g_term.left, &c);
    // A pair made again for this cell changes what the earlier ones mean.
    g_term.last_valid = !g_term.pairs_renewed;
    g_term.last_cell = cell;
    g_term.last_cchar = c;
}

// ---------------------------------------------------- direct rows of video

// The direct output updates a row of video memory as curses does, down to
// which blanks it erases and which it writes: the host's model keeps an
// erased cell with the terminal's own foreground, a written blank with the
// pen's, and both must end up as they did when curses drew. The costs are
// curses' for the host's terminal type, in characters.
constexpr int EL_COST = 1;      // erase to the end of the line
constexpr int EL1_COST = 4;     // erase to its start
constexpr int ECH_COST = 4;     // erase characters
constexpr int CUP_COST = 9;     // an absolute move
constexpr int INLINE_COST = 5;  // a move within the line

using VideoCell = uint16_t;  // character | attribute << 8

VideoCell video_cell(const uint8_t* v) {
    return static_cast<VideoCell>(v[0] | v[1] << 8);
}

// A blank that an erase in its colours leaves as it is.
bool erasable(VideoCell c) {
    if ((c & 0xFF) != ' ') return false;
    CellStyle s = cell_style(c >> 8, g_console.mode == 7, g_term.colours);
    return !s.bold && !s.blink && !s.underline && !s.reverse && !s.invisible;
}

Pen pen_of(VideoCell c) {
    CellStyle s = cell_style(c >> 8, g_console.mode == 7, g_term.colours);
    return Pen{style_attributes(s), static_cast<int16_t>(s.fg), static_cast<int16_t>(s.bg)};
}

struct DirectRow {
    int row;
    const VideoCell* old;  // what the terminal shows; null: not known
    const VideoCell* now;
};

bool same(const DirectRow& r, int col, VideoCell c) {
    return r.old && r.old[col] == c;
}

bool unchanged(const DirectRow& r, int col) {
    return same(r, col, r.now[col]);
}

// The terminal's row as the shadow now knows it.
void now_shows(const DirectRow& r, int from, int to, VideoCell c) {
    uint8_t* s = g_term.shadow + r.row * SCREEN_COLS * 2;
    for (int col = from; col < to; ++col) {
        s[col * 2] = static_cast<uint8_t>(c & 0xFF);
        s[col * 2 + 1] = static_cast<uint8_t>(c >> 8);
        g_term.known[col] = true;
    }
}

void put_video(const DirectRow& r, int col) {
    draw_cell(r.row, col, static_cast<uint8_t>(r.now[col] & 0xFF),
              static_cast<uint8_t>(r.now[col] >> 8));
    now_shows(r, col, col + 1, r.now[col]);
}

void erase_with(VideoCell blank, const char* text) {
    direct_pen(pen_of(blank));
    direct_text(text);
}

// Cells first..first+count-1 written; runs of a long blank erased instead.
// True when the cursor stayed inside the erased run.
bool emit_range(const DirectRow& r, int first, int count) {
    while (count > 0) {
        while (count > 1 && r.now[first] != r.now[first + 1]) {
            put_video(r, first++);
            --count;
        }
        if (count == 1) {
            put_video(r, first);
            return false;
        }
        int run = 2;
        while (run < count && r.now[first + run] == r.now[first]) ++run;
        if (run > ECH_COST + CUP_COST && erasable(r.now[first])) {
            direct_move(r.row + g_term.top, first + g_term.left);
            char text[16];
            snprintf(text, sizeof text, "\x1b[%dX", run);
            erase_with(r.now[first], text);
            now_shows(r, first, first + run, r.now[first]);
            if (run == count) return true;
        } else {
            for (int i = 0; i < run; ++i) put_video(r, first + i);
        }
        first += run;
        count -= run;
    }
    return false;
}

// Cells first..last, skipping runs of unchanged cells longer than a move.
bool put_range(const DirectRow& r, int first, int last) {
    if (r.old && last - first + 1 > INLINE_COST) {
        int same_run = 0, j = first;
        for (; j <= last; ++j) {
            if (unchanged(r, j)) {
                ++same_run;
                continue;
            }
            if (same_run > INLINE_COST) {
                emit_range(r, first, j - same_run - first);
                first = j;
            }
            same_run = 0;
        }
        bool inside = emit_range(r, first, j - same_run - first);
        return same_run == 0 ? inside : true;
    }
    return emit_range(r, first, last - first + 1);
}

void clear_to_end(const DirectRow& r, int col, VideoCell blank) {
    direct_move(r.row + g_term.top, col + g_term.left);
    erase_with(blank, "\x1b[K");
    now_shows(r, col, SCREEN_COLS, blank);
}

void direct_video_row(const DirectRow& r) {
    constexpr int LAST = SCREEN_COLS - 1;
    int first = 0;
    while (first < SCREEN_COLS && unchanged(r, first)) ++first;
    if (first == SCREEN_COLS) return;
    VideoCell blank = r.now[LAST];
    if (!erasable(blank)) {
        int last = LAST;
        while (last > first && unchanged(r, last)) --last;
        put_range(r, first, last);
        return;
    }
    VideoCell lead = r.now[0];
    if (erasable(lead)) {
        int old_first = 0, new_first = 0;
        while (old_first < SCREEN_COLS && same(r, old_first, lead)) ++old_first;
        while (new_first < SCREEN_COLS && r.now[new_first] == lead) ++new_first;
        if (new_first == old_first) {
            first = new_first;
            while (first < SCREEN_COLS && unchanged(r, first)) ++first;
        } else if (old_first > new_first) {
            first = new_first;
        } else {
            first = old_first;
            if (new_first - old_first > EL1_COST && new_first < SCREEN_COLS) {
                direct_move(r.row + g_term.top, new_first - 1 + g_term.left);
                erase_with(lead, "\x1b[1K");
                now_shows(r, 0, new_first, lead);
                first = new_first - 1;
            }
        }
    }
    if (first >= SCREEN_COLS) return;
    int old_last = LAST, new_last = LAST;
    while (old_last > first && same(r, old_last, blank)) --old_last;
    while (new_last > first && r.now[new_last] == blank) --new_last;
    if (new_last == first && EL_COST < old_last - new_last) {
        if (r.now[first] != blank) {
            put_video(r, first);
            ++first;
        }
        clear_to_end(r, first, blank);
    } else if (new_last != old_last) {
        if (old_last - new_last > EL_COST) {
            put_range(r, first, new_last);
            clear_to_end(r, new_last + 1, blank);
        } else {
            put_range(r, first, new_last > old_last ? new_last : old_last);
        }
    } else {
        int last = new_last;
        while (last >= first && unchanged(r, last)) --last;
        if (last >= first) put_range(r, first, last);
    }
}

// Video memory onto the terminal, row by row; `all`: the terminal was
// erased, and what it shows is not known.
void direct_video(bool all) {
    VideoCell old[SCREEN_COLS], now[SCREEN_COLS];
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        const uint8_t* v = g_console.video + row * SCREEN_COLS * 2;
        uint8_t* s = g_term.shadow + row * SCREEN_COLS * 2;
        if (!all && memcmp(v, s, SCREEN_COLS * 2) == 0) continue;
        for (int c = 0; c < SCREEN_COLS; ++c) {
            old[c] = video_cell(s + c * 2);
            now[c] = video_cell(v + c * 2);
            g_term.known[c] = !all;
        }
        g_term.known_row = row;
        direct_video_row(DirectRow{row, all ? nullptr : old, now});
        memcpy(s, v, SCREEN_COLS * 2);
    }
    g_term.known_row = -1;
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
    if (g_term.direct) {
        direct_clear(Pen{0, -1, -1});
        direct_text(TOO_SMALL);
        g_term.at_row = g_term.at_col = -1;
        show_cursor(false);
        frame_end();
        return;
    }
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    mvwaddstr(stdscr, 0, 0, TOO_SMALL);
    show_cursor(false);
    wnoutrefresh(stdscr);
    doupdate();
    frame_end();
}

// What the terminal is given over to, in the order curses gives it: the
// keys' modes numeric, the cursor shown, at the bottom; the tty's modes as
// they were.
void direct_let_go() {
    char text[64];
    snprintf(text, sizeof text, "\x1b[%d;1H\r%s%s", g_term.rows, capability("rmkx"),
             g_term.cursor_state == 0 ? HOST_CURSOR_SHOWN : "");
    write_text(text);
    g_term.at_row = g_term.at_col = -1;
    if (g_term.saved_taken) tcsetattr(g_term.fd, TCSANOW, &g_term.saved);
}

// The terminal taken back from a program that had it: its scrolling
// region, colours, renditions and modes as a full-screen program needs them.
void direct_take_back() {
    char text[96];
    snprintf(text, sizeof text, "\x1b[1;%dr%s\x1b[39;49m\x1b]104\a\x1b(B\x1b[m\x1b[4l\x1b[?7h",
             g_term.rows, HOST_CURSOR_SHOWN);
    write_text(text);
    g_term.pen_known = false;
    g_term.at_row = g_term.at_col = -1;
    direct_raw_modes();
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

namespace {

// The tty's modes for a program of the screen, as curses sets them: raw
// bytes in, no echo, no line ends translated either way.
termios raw_modes_of(const termios& saved) {
    termios t = saved;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// What either output does last at the start, once it can write.
int finish_open(const bool default_before[FATAL_COUNT]) {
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

int open_direct(const bool default_before[FATAL_COUNT]) {
    g_term.active = true;
    g_term.raw_modes = raw_modes_of(g_term.saved);
    direct_raw_modes();
    // The emulator's colours: the PC's sixteen, and the palette of 256.
    g_term.colours = 16;
    g_term.cell_colours = 256;
    g_term.pair_base = 1;
    g_term.last_rgb = 0xFFFFFFFFu;
    g_term.rows = SCREEN_ROWS;
    g_term.cols = SCREEN_COLS;
    g_term.at_row = g_term.at_col = -1;
    return finish_open(default_before);
}

}  // namespace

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
    // The console host's own programs: its pipe is theirs, and their
    // terminal is its emulator, of the type it sets. A terminal program
    // started in the session (a multiplexer) sets a type of its own, and
    // then curses speaks to that.
    const char* term = getenv("TERM");
    g_term.direct = g_term.in_session && g_console.host_fd >= 0 && term &&
                    strcmp(term, HOST_TERMINAL_TYPE) == 0;
    if (g_term.direct) return open_direct(default_before);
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
    g_term.active = true;
    raw();
    // Input is read raw, never through curses: no look for typeahead at
    // every update.
    typeahead(-1);
    noecho();
    nonl();
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    setup_colours();
    return finish_open(default_before);
}

void terminal_close() {
    if (!g_term.active) return;
    if (!g_term.suspended) {
        write_text(MOUSE_OFF);
        if (g_console.keypad_application) terminal_keypad(false);
        if (g_term.direct)
            direct_let_go();
        else
            endwin();
        reset_cursor_style();
    }
    // Where the PC program left the cursor, the next one goes on.
    if (g_term.in_session) place_terminal_cursor();
    if (!g_term.direct) delscreen(g_term.screen);
    g_term.screen = nullptr;
    g_term.active = false;
    if (g_term.saved_taken) tcsetattr(g_term.fd, TCSANOW, &g_term.saved);
    remove_signals();
    if (g_term.out) fclose(g_term.out);
    if (g_term.in) fclose(g_term.in);
    if (g_term.gather_fd >= 0) close(g_term.gather_fd);
    g_term.gather_fd = -1;
    close(g_term.fd);
    g_term.fd = -1;
}

void terminal_suspend() {
    if (!g_term.active || g_term.suspended) return;
    if (g_console.signal_on) terminal_draw();
    write_text(MOUSE_OFF);
    if (g_console.keypad_application) terminal_keypad(false);
    if (g_term.direct)
        direct_let_go();
    else
        endwin();
    reset_cursor_style();
    g_term.suspended = true;
    if (g_term.in_session) place_terminal_cursor();
}

void terminal_resume() {
    if (!g_term.active || !g_term.suspended) return;
    g_term.suspended = false;
    if (g_term.direct) direct_take_back();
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
    if (!g_term.active || g_term.suspended) return;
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
    if (all && g_term.direct) {
        // Drawn on the erased terminal. The host's cells: the shadow says
        // what it shows, and only the cells that are not blanks are
        // written. Video memory: row by row as curses draws it.
        if (cells) {
            direct_clear(Pen{0, -1, -1});
            TermCell blank = blank_cell(COLOUR_DEFAULT);
            for (TermCell& c : g_term.shadow_cells) c = blank;
            all = false;
        } else {
            direct_clear(Pen{0, 7, 0});
        }
    }
    if (cells) {
        draw_cells(all);
    } else if (g_term.direct) {
        direct_video(all);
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
    if (g_term.direct) {
        if (visible)
            direct_move(g_console.cursor_row + g_term.top, g_console.cursor_col + g_term.left);
        direct_pen_default();
    } else {
        if (visible)
            wmove(stdscr, g_console.cursor_row + g_term.top, g_console.cursor_col + g_term.left);
        wnoutrefresh(stdscr);
        doupdate();
    }
    g_console.drawn_since_wait = true;
    if (visible) {
        show_cursor(true);
        set_cursor_style(cursor_style_of(g_console.cursor_start));
    }
    frame_end();
}

void terminal_use_cells(bool on) {
    if (!g_term.active) return;
    g_term.shadow_valid = false;
    if (g_term.direct) return;
    set_background(on);
    clearok(curscr, TRUE);
}

void terminal_keypad(bool application) {
    if (!g_term.active || g_term.suspended) return;
    const char* cap = capability(application ? "smkx" : "rmkx");
    write_text(cap ? cap : application ? "\x1b=" : "\x1b>");
}

void terminal_bell() {
    if (g_term.active && !g_term.suspended) write_text("\a");
}

void terminal_blank(bool blank) {
    if (!g_term.active || g_term.suspended) return;
    g_term.shadow_valid = false;
    if (blank && g_term.direct) {
        frame_begin();
        direct_clear(g_console.cells_on ? Pen{0, -1, -1} : Pen{0, 7, 0});
        show_cursor(false);
        direct_pen_default();
        frame_end();
    } else if (blank) {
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
    if (!g_term.active) return true;
    check_resize();
    return big_enough();
}

// ------------------------------------------------------------ input

void terminal_restore_now() {
    if (g_term.active && g_term.fd >= 0) restore_terminal();
}

void terminal_pump(bool apply, InputEvent* raw, int max_raw, int* raw_count) {
    if (raw_count) *raw_count = 0;
    if (!g_term.active || g_term.suspended) return;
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
    if (!g_term.active || g_term.hung_up || g_console.key_count == KEY_BUFFER_SIZE) {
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
    return g_term.active ? input_decode_timeout(&g_term.decoder, monotonic_ms()) : -1;
}

int terminal_input_fd() {
    return g_term.active ? g_term.fd : -1;
}

void terminal_notify_resize(int fd) {
    g_resize_fd = fd;
}
