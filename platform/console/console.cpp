// The PC side of the console: video memory and the BIOS video services over
// it, the BIOS keyboard buffer, the mouse driver's state, the speaker, and
// the activity reports to the console host. Both backends share all of this;
// they differ only in where keys come from and whether anything is drawn.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/console_state.h"
#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/seam.h"

ConsoleState g_console = {};

namespace {

constexpr uint8_t BLANK_ATTRIBUTE = 0x07;
// A waiting poll wakes at the latest when the next tick is due.
constexpr int TICK_WAIT_MS = 55;

uint8_t* cell(int row, int col) {
    return g_console.video + row * SCREEN_COLS * 2 + col * 2;
}

// The console is open on the terminal backend, not on a stand-in.
bool on_terminal() {
    return !g_seams.console && g_console.open;
}

int clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void blank_cells(uint8_t* p, int cells, int attribute) {
    for (int i = 0; i < cells; ++i) {
        p[i * 2] = ' ';
        p[i * 2 + 1] = static_cast<uint8_t>(attribute);
    }
}

void default_cursor(int mode) {
    g_console.cursor_row = 0;
    g_console.cursor_col = 0;
    g_console.cursor_start = mode == 7 ? 11 : 6;
    g_console.cursor_end = mode == 7 ? 12 : 7;
}

// The host's pipe is taken as the program inherited it, before the program
// opens any file of its own: a descriptor number left in the environment by
// something else must never make us write into one of the program's files.
// Only a pipe is taken; it stays open for the programs this one starts.
int host_fd() {
    if (!g_console.host_fd_checked) {
        g_console.host_fd_checked = true;
        g_console.host_fd = -1;
        const char* text = getenv("TAVO_HOST_FD");
        if (text && *text) {
            char* end = nullptr;
            long number = strtol(text, &end, 10);
            struct stat st;
            int fd = static_cast<int>(number);
            if (*end == '\0' && number > 2 && number < 1024 && fstat(fd, &st) == 0 &&
                S_ISFIFO(st.st_mode) && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) {
                g_console.host_fd = fd;
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            }
        }
    }
    return g_console.host_fd;
}

[[maybe_unused]] const int HOST_FD_AT_START = host_fd();

// A full pipe means the host is not reading; the byte is dropped rather
// than holding the program up.
void tell_host(char code) {
    if (g_seams.console) return;
    int fd = host_fd();
    if (fd < 0) return;
    ssize_t written = write(fd, &code, 1);
    (void)written;
}

void bios_activity() {
    console_note_activity();
}

// Rows top..bottom of the window move by `lines` (up when positive); the
// rows freed are blanked with the attribute.
void scroll_window(int lines, int top, int left, int bottom, int right, int attribute, bool up) {
    top = clamp(top, 0, SCREEN_ROWS - 1);
    bottom = clamp(bottom, 0, SCREEN_ROWS - 1);
    left = clamp(left, 0, SCREEN_COLS - 1);
    right = clamp(right, 0, SCREEN_COLS - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    int width = right - left + 1;
    int attr = attribute & 0xFF;
    if (lines <= 0 || lines >= height) {
        for (int r = top; r <= bottom; ++r) blank_cells(cell(r, left), width, attr);
        return;
    }
    if (up) {
        for (int r = top; r <= bottom - lines; ++r)
            memmove(cell(r, left), cell(r + lines, left), width * 2);
        for (int r = bottom - lines + 1; r <= bottom; ++r) blank_cells(cell(r, left), width, attr);
    } else {
        for (int r = bottom; r >= top + lines; --r)
            memmove(cell(r, left), cell(r - lines, left), width * 2);
        for (int r = top; r < top + lines; ++r) blank_cells(cell(r, left), width, attr);
    }
}

bool cursor_on_screen() {
    return g_console.cursor_row >= 0 && g_console.cursor_row < SCREEN_ROWS &&
           g_console.cursor_col >= 0 && g_console.cursor_col < SCREEN_COLS;
}

int pop_key() {
    if (g_console.key_count == 0) return 0;
    int key = g_console.keys[g_console.key_head];
    g_console.key_head = (g_console.key_head + 1) % KEY_BUFFER_SIZE;
    g_console.key_count--;
    return key;
}

// Milliseconds until the tick count next changes, on the machine clock's
// local time of day; never more than one tick, so that a clock that counts
// differently only makes the wake-up less exact.
int ms_to_next_tick() {
    constexpr int64_t MS_PER_DAY = 86400000;
    int64_t now = machine_clock_ms();
    time_t seconds = static_cast<time_t>(now / 1000);
    struct tm local;
    if (!localtime_r(&seconds, &local)) return TICK_WAIT_MS;
    int64_t day_ms =
        (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000LL + now % 1000;
    int64_t tick = day_ms * TICKS_PER_DAY / MS_PER_DAY;
    int64_t next = ((tick + 1) * MS_PER_DAY + TICKS_PER_DAY - 1) / TICKS_PER_DAY;
    return clamp(static_cast<int>(next - day_ms), 1, TICK_WAIT_MS);
}

// How long the next wait may sleep: until the wake-up the program asked
// for, else a tick; a held button repeats its key every tick, and a lone
// Esc becomes a key when its time is up.
int wait_ms() {
    int limit = ms_to_next_tick();
    if (g_console.wake_set) {
        g_console.wake_set = false;
        int64_t left = g_console.wake_ms - machine_clock_ms();
        if (g_console.wake_ms < 0)
            limit = -1;
        else
            limit = left <= 0 ? 0 : left < INT32_MAX ? static_cast<int>(left) : INT32_MAX;
        if (g_console.mouse_buttons != 0 && limit != 0) limit = ms_to_next_tick();
    }
    int esc = terminal_input_timeout_ms();
    return esc >= 0 && (limit < 0 || esc < limit) ? esc : limit;
}

void pump() {
    terminal_pump(true, nullptr, 0, nullptr);
}

// A wait that sleeps tells the console host that what the program drew is
// complete, so that the host shows it at once instead of waiting for the
// output to pause.
void wait_for_terminal() {
    int ms = wait_ms();
    if (ms != 0 && g_console.drawn_since_wait) {
        g_console.drawn_since_wait = false;
        tell_host('W');
    }
    terminal_wait(ms);
}

uint32_t ticks_between(uint32_t from, uint32_t to) {
    return to >= from ? to - from : to + TICKS_PER_DAY - from;
}

}  // namespace

// ------------------------------------------------------------ shared state

bool cursor_shape_hidden(int start, int end) {
    return (start & 0x20) != 0 || start > end;
}

void console_reset_state(bool mono) {
    int fd = g_console.host_fd;
    bool checked = g_console.host_fd_checked;
    // All but the cells: they count only while they are on, and are blanked
    // when they are turned on. Clearing them would give every program 72 KiB
    // of pages of its own that only the console host uses.
    char* all = reinterpret_cast<char*>(&g_console);
    size_t cells_start = offsetof(ConsoleState, cells),
           cells_end = cells_start + sizeof g_console.cells;
    memset(all, 0, cells_start);
    memset(all + cells_end, 0, sizeof g_console - cells_end);
    g_console.host_fd = fd;
    g_console.host_fd_checked = checked;
    g_console.mode = mono ? 7 : 3;
    blank_cells(g_console.video, SCREEN_ROWS * SCREEN_COLS, BLANK_ATTRIBUTE);
    default_cursor(g_console.mode);
    g_console.signal_on = true;
}

void console_push_key(int key) {
    if (key <= 0) return;
    // A full buffer drops the key, as the PC's does.
    if (g_console.key_count == KEY_BUFFER_SIZE) return;
    int tail = (g_console.key_head + g_console.key_count) % KEY_BUFFER_SIZE;
    g_console.keys[tail] = key;
    g_console.key_count++;
}

void console_apply_mouse(const InputEvent& event) {
    if (event.pressed && (event.button == 4 || event.button == 5))
        g_console.wheel = clamp(g_console.wheel + (event.button == 4 ? -1 : 1), -32768, 32767);
    if (event.pressed && event.button >= 0 && event.button <= 2) {
        static constexpr int DRIVER_NUMBER[3] = {0, 2, 1};  // left, middle, right
        int number = DRIVER_NUMBER[event.button];
        g_console.press_count[number]++;
        g_console.press_row[number] = event.row;
        g_console.press_col[number] = event.col;
        // A click whose release came in the same read must still be seen
        // held by the next button read, or it would be lost.
        static constexpr int BIT[3] = {1, 4, 2};
        g_console.button_latch |= BIT[event.button];
    }
    g_console.mouse_buttons = event.buttons & 7;
    if (g_console.pointer_known) {
        g_console.mouse_dx =
            clamp(g_console.mouse_dx + (event.col - g_console.pointer_col) * MICKEYS_PER_CELL,
                  -32768, 32767);
        g_console.mouse_dy =
            clamp(g_console.mouse_dy + (event.row - g_console.pointer_row) * MICKEYS_PER_CELL,
                  -32768, 32767);
    }
    g_console.pointer_known = true;
    g_console.pointer_row = event.row;
    g_console.pointer_col = event.col;
}

// ------------------------------------------------------------ open, close

int console_open() {
    if (g_seams.console) {
        g_console.open = true;
        return 0;
    }
    if (g_console.open) return 0;
    if (!g_console.prepared) console_reset_state(machine_is_mono());
    g_console.prepared = false;
    int status = terminal_open();
    if (status != 0) return status;
    g_console.open = true;
    g_console.mouse_present = true;
    if (g_console.cells_on) terminal_use_cells(true);
    return 0;
}

void console_prepare() {
    if (g_seams.console || g_console.open || g_console.prepared) return;
    console_reset_state(machine_is_mono());
    g_console.prepared = true;
    g_console.outside_session = !machine_in_session();
}

// Keys in the keyboard buffer that the program did not take are the next
// program's, as the PC's buffer outlives a program: the console host gets
// them back ('Y' and the code in four hex digits each, in order).
void hand_back_keys() {
    int keys[KEY_BUFFER_SIZE];
    for (int i = 0; i < g_console.key_count; ++i)
        keys[i] = g_console.keys[(g_console.key_head + i) % KEY_BUFFER_SIZE];
    if (console_hand_back_keys(keys, g_console.key_count, false)) g_console.key_count = 0;
}

void console_close() {
    if (!on_terminal()) return;
    hand_back_keys();
    if (g_console.speaker) speaker_off();
    // What a program wrote last (its closing screen, a message) reaches the
    // terminal even when it ends without polling the keyboard again.
    console_flush();
    terminal_close();
    g_console.open = false;
}

// While a kit program waits for one it started, the terminal is that
// program's: the host hears so, and treats its output and keys as a
// foreign program's until the kit program has the screen back.
void console_suspend_for_exec() {
    if (!on_terminal()) return;
    if (g_console.kit_program) tell_host('k');
    terminal_suspend();
}

void console_resume_after_exec() {
    if (!on_terminal()) return;
    terminal_resume();
    if (g_console.kit_program) tell_host('K');
}

uint8_t* video_memory() {
    return g_console.video;
}

// ------------------------------------------------------------ BIOS video

int bios_get_video_mode() {
    return g_console.mode;
}

void bios_set_video_mode(int mode) {
    bios_activity();
    g_console.mode = mode & 0x7F;
    blank_cells(g_console.video, SCREEN_ROWS * SCREEN_COLS, BLANK_ATTRIBUTE);
    default_cursor(g_console.mode);
    g_console.signal_on = true;
}

void bios_set_cursor_pos(int row, int col) {
    bios_activity();
    // Off-screen positions are kept: programs park the cursor below row 24
    // to hide it.
    g_console.cursor_row = row & 0xFF;
    g_console.cursor_col = col & 0xFF;
}

void bios_get_cursor_pos(int* row, int* col) {
    bios_activity();
    if (row) *row = g_console.cursor_row;
    if (col) *col = g_console.cursor_col;
}

void bios_set_cursor_shape(int start, int end) {
    bios_activity();
    g_console.cursor_start = start & 0xFF;
    g_console.cursor_end = end & 0xFF;
}

void bios_get_cursor_shape(int* start, int* end) {
    bios_activity();
    if (start) *start = g_console.cursor_start;
    if (end) *end = g_console.cursor_end;
}

void bios_scroll_up(int lines, int top, int left, int bottom, int right, int attribute) {
    bios_activity();
    scroll_window(lines, top, left, bottom, right, attribute, true);
}

void bios_scroll_down(int lines, int top, int left, int bottom, int right, int attribute) {
    bios_activity();
    scroll_window(lines, top, left, bottom, right, attribute, false);
}

void bios_set_border(int colour) {
    bios_activity();
    g_console.border = colour & 0x0F;
}

void bios_write_char_attr(int ch, int attribute, int count) {
    bios_activity();
    if (!cursor_on_screen()) return;
    int first = g_console.cursor_row * SCREEN_COLS + g_console.cursor_col;
    int cells = clamp(count, 0, SCREEN_ROWS * SCREEN_COLS - first);
    uint8_t* p = g_console.video + first * 2;
    for (int i = 0; i < cells; ++i) {
        p[i * 2] = static_cast<uint8_t>(ch);
        p[i * 2 + 1] = static_cast<uint8_t>(attribute);
    }
}

void bios_read_char_attr(int* ch, int* attribute) {
    bios_activity();
    int c = 0, a = 0;
    if (cursor_on_screen()) {
        const uint8_t* p = cell(g_console.cursor_row, g_console.cursor_col);
        c = p[0];
        a = p[1];
    }
    if (ch) *ch = c;
    if (attribute) *attribute = a;
}

void bios_write_tty(int ch) {
    bios_activity();
    int row = clamp(g_console.cursor_row, 0, SCREEN_ROWS - 1);
    int col = clamp(g_console.cursor_col, 0, SCREEN_COLS - 1);
    auto line_feed = [&] {
        if (row < SCREEN_ROWS - 1) {
            ++row;
        } else {
            // The new line takes the attribute under the cursor.
            int attr = cell(row, col)[1];
            scroll_window(1, 0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1, attr, true);
        }
    };
    switch (ch & 0xFF) {
        case 7:
            if (g_seams.console)
                g_seams.console->note_beep(0, 0);
            else
                terminal_bell();
            break;
        case 8:
            if (col > 0) --col;
            break;
        case 10:
            line_feed();
            break;
        case 13:
            col = 0;
            break;
        default:
            cell(row, col)[0] = static_cast<uint8_t>(ch);
            if (++col == SCREEN_COLS) {
                col = 0;
                line_feed();
            }
            break;
    }
    g_console.cursor_row = row;
    g_console.cursor_col = col;
}

void video_signal(bool on) {
    g_console.signal_on = on;
    if (on) console_flush();
}

bool video_signal_is_on() {
    return g_console.signal_on;
}

TermCell* console_cells() {
    return g_console.cells;
}

void console_use_cells(bool on) {
    if (on == g_console.cells_on) return;
    if (on)
        for (TermCell& c : g_console.cells) c = blank_cell(COLOUR_DEFAULT);
    g_console.cells_on = on;
    if (on_terminal()) terminal_use_cells(on);
}

void console_keypad_application(bool on) {
    if (on == g_console.keypad_application) return;
    g_console.keypad_application = on;
    if (on_terminal()) terminal_keypad(on);
}

bool console_keypad_is_application() {
    return g_console.keypad_application;
}

void console_flush() {
    if (!on_terminal() || !g_console.signal_on) return;
    terminal_draw();
}

// ------------------------------------------------------------ keyboard

// Without a console there is nothing to wait on, but a wait still takes
// its time, so that a caller's loop does not spin.
void idle_unopened() {
    usleep(TICK_WAIT_MS * 1000);
}

int console_read_key(bool may_wait) {
    if (!g_console.open) {
        g_console.wake_set = false;
        if (may_wait) idle_unopened();
        return 0;
    }
    if (g_seams.console) return g_seams.console->read_key(may_wait);
    console_flush();
    pump();
    if (g_console.key_count == 0 && may_wait) {
        wait_for_terminal();
        pump();
    }
    g_console.wake_set = false;
    return pop_key();
}

bool console_key_waiting() {
    if (!g_console.open) return false;
    if (g_seams.console) return g_seams.console->key_waiting();
    console_flush();
    pump();
    return g_console.key_count > 0;
}

void console_wake_at_second(int32_t second) {
    g_console.wake_set = true;
    g_console.wake_ms = -1;
    if (second < 0) return;
    constexpr int64_t MS_PER_DAY = 86400000;
    int64_t now = machine_clock_ms();
    time_t seconds = static_cast<time_t>(now / 1000);
    struct tm local;
    if (!localtime_r(&seconds, &local)) {
        g_console.wake_set = false;
        return;
    }
    int64_t day_ms =
        (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000LL + now % 1000;
    int64_t ahead = (second % 86400) * 1000LL - day_ms;
    if (ahead > MS_PER_DAY / 2) ahead -= MS_PER_DAY;
    if (ahead <= -MS_PER_DAY / 2) ahead += MS_PER_DAY;
    g_console.wake_ms = now + (ahead > 0 ? ahead : 0);
}

void console_idle() {
    if (!g_console.open) {
        g_console.wake_set = false;
        idle_unopened();
        return;
    }
    if (g_seams.console) {
        g_seams.console->idle();
        return;
    }
    console_flush();
    wait_for_terminal();
    pump();
}

// ------------------------------------------------------------ mouse driver

int mouse_reset() {
    bios_activity();
    if (!g_console.mouse_present) return 0;
    g_console.mouse_dx = 0;
    g_console.mouse_dy = 0;
    g_console.button_latch = 0;
    g_console.wheel = 0;
    memset(g_console.press_count, 0, sizeof g_console.press_count);
    return 0xFFFF;
}

int mouse_buttons() {
    if (!g_console.mouse_present) return 0;
    if (on_terminal()) pump();
    int held = (g_console.mouse_buttons | g_console.button_latch) & 7;
    g_console.button_latch = 0;
    return held;
}

void mouse_motion(int* dx, int* dy) {
    int x = 0, y = 0;
    if (g_console.mouse_present) {
        if (on_terminal()) pump();
        x = g_console.mouse_dx;
        y = g_console.mouse_dy;
        g_console.mouse_dx = 0;
        g_console.mouse_dy = 0;
    }
    if (dx) *dx = x;
    if (dy) *dy = y;
}

int mouse_press_count(int button, int* row, int* col) {
    if (!g_console.mouse_present || button < 0 || button > 2) return 0;
    if (on_terminal()) pump();
    int n = g_console.press_count[button];
    g_console.press_count[button] = 0;
    if (n > 0 && row) *row = g_console.press_row[button];
    if (n > 0 && col) *col = g_console.press_col[button];
    return n;
}

bool mouse_pointer(int* row, int* col) {
    if (!g_console.mouse_present) return false;
    if (on_terminal()) pump();
    if (!g_console.pointer_known) return false;
    if (row) *row = g_console.pointer_row;
    if (col) *col = g_console.pointer_col;
    return true;
}

int mouse_wheel() {
    if (!g_console.mouse_present) return 0;
    if (on_terminal()) pump();
    int n = g_console.wheel;
    g_console.wheel = 0;
    return n;
}

// ------------------------------------------------------------ speaker

void speaker_on(int tone) {
    g_console.tone = tone;
    if (g_console.speaker) return;
    g_console.speaker = true;
    g_console.speaker_start_tick = bios_get_ticks();
    if (on_terminal()) terminal_bell();
}

void speaker_off() {
    if (!g_console.speaker) return;
    g_console.speaker = false;
    if (g_seams.console)
        g_seams.console->note_beep(g_console.tone,
                                   ticks_between(g_console.speaker_start_tick, bios_get_ticks()));
}

// ------------------------------------------------------------ console host

void console_kit_program(bool running) {
    g_console.kit_program = running;
    tell_host(running ? 'K' : 'k');
}

void console_decodes_keys(bool decoding) {
    tell_host(decoding ? 'E' : 'e');
}

bool console_hand_back_keys(const int* keys, int count, bool now) {
    if (g_seams.console || host_fd() < 0) return false;
    // In one write, so that no other report comes between a key's digits.
    char message[5 * 128];
    int n = 0;
    for (int i = 0; i < count && n + 6 <= static_cast<int>(sizeof message); ++i)
        n += snprintf(message + n, sizeof message - static_cast<size_t>(n), "%c%04X",
                      now ? 'y' : 'Y', keys[i] & 0xFFFF);
    if (n > 0) {
        ssize_t written = write(host_fd(), message, static_cast<size_t>(n));
        (void)written;
    }
    return true;
}

void console_note_activity() {
    uint32_t tick = bios_get_ticks();
    if (g_console.activity_sent && tick == g_console.activity_tick) return;
    g_console.activity_sent = true;
    g_console.activity_tick = tick;
    g_console.activity_count++;
    tell_host('A');
}

int console_input_fd() {
    return on_terminal() ? terminal_input_fd() : -1;
}

void console_notify_resize(int fd) {
    terminal_notify_resize(fd);
}

int console_read_events(InputEvent* events, int max_events) {
    if (!g_console.open || max_events <= 0) return 0;
    if (g_seams.console) return g_seams.console->read_events(events, max_events);
    int count = 0;
    terminal_pump(false, events, max_events, &count);
    return count;
}

int console_input_timeout_ms() {
    return on_terminal() ? terminal_input_timeout_ms() : -1;
}

void console_blank(bool blank) {
    g_console.blanked = blank;
    if (on_terminal()) terminal_blank(blank);
}

void console_restore_now() {
    if (on_terminal()) terminal_restore_now();
}

bool console_size_ok() {
    return !on_terminal() || terminal_size_ok();
}
