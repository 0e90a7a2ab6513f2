// The console host. Children run with the pseudo-terminal as controlling
// terminal and standard handles; what they write goes into the libvterm
// model only, and the user's terminal is drawn from the model through the
// machine's video memory, so queries are answered once (by the emulator)
// and no mode a child sets can leak into the user's terminal. The loader
// sees every key and click first: the blanker counts them and swallows the
// one that wakes the screen.
#include "loader/host.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "loader/core.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/input.h"

namespace {

constexpr int DRAW_INTERVAL_MS = 10;  // at most this often while output streams
constexpr int KILL_GRACE_MS = 1000;

int signal_write_fd = -1;

void on_signal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    if (signal_write_fd >= 0) {
        ssize_t r = write(signal_write_fd, &b, 1);
        (void)r;
    }
    errno = saved;
}

int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void set_nonblock(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
void set_cloexec(int fd) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The emulator's answers and encoded keys go to the child's input.
void write_to_child(const char* bytes, size_t len, void* user) {
    HostState* host = static_cast<HostState*>(user);
    int64_t end = now_ms() + 1000;
    while (len > 0) {
        ssize_t n = write(host->master, bytes, len);
        if (n > 0) {
            bytes += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && now_ms() < end) {
            pollfd p{host->master, POLLOUT, 0};
            poll(&p, 1, 50);
            continue;
        }
        return;  // a child that reads nothing for a second loses the rest
    }
}

void mark_rows(HostState* host, int top, int bottom) {
    if (top < 0) top = 0;
    if (bottom > SCREEN_ROWS - 1) bottom = SCREEN_ROWS - 1;
    if (top > bottom) return;
    if (!host->dirty || host->dirty_top > host->dirty_bottom) {
        host->dirty_top = top;
        host->dirty_bottom = bottom;
    } else {
        if (top < host->dirty_top) host->dirty_top = top;
        if (bottom > host->dirty_bottom) host->dirty_bottom = bottom;
    }
    host->dirty = true;
}

void mark_cursor(HostState* host) {
    if (!host->dirty) {
        host->dirty = true;
        host->dirty_top = 1;
        host->dirty_bottom = 0;  // no rows, only the cursor
    }
}

uint8_t* cell_at(HostState* host, int row, int col) {
    return host->grid + (row * SCREEN_COLS + col) * 2;
}

// Blanks take the pen as it is, as a terminal's erase does.
void fill_blank(HostState* host, int row, int start_col, int end_col) {
    for (int c = start_col; c < end_col; ++c) {
        uint8_t* cell = cell_at(host, row, c);
        cell[0] = ' ';
        cell[1] = host->pen_attribute;
    }
}

bool clip(VTermRect* r) {
    if (r->start_row < 0) r->start_row = 0;
    if (r->start_col < 0) r->start_col = 0;
    if (r->end_row > SCREEN_ROWS) r->end_row = SCREEN_ROWS;
    if (r->end_col > SCREEN_COLS) r->end_col = SCREEN_COLS;
    return r->start_row < r->end_row && r->start_col < r->end_col;
}

int on_putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    HostState* host = static_cast<HostState*>(user);
    if (pos.row < 0 || pos.row >= SCREEN_ROWS || pos.col < 0 || pos.col >= SCREEN_COLS) return 1;
    // The pen's attribute is worked out when the pen changes; printable
    // ASCII is the same byte in code page 437.
    uint8_t* cell = cell_at(host, pos.row, pos.col);
    uint32_t ch = info->chars[0];
    if (ch >= 0x20 && ch < 0x7F) {
        cell[0] = static_cast<uint8_t>(ch);
    } else {
        int pc = ch == 0 ? ' ' : unicode_to_cp437(ch);
        cell[0] = pc < 0 ? '?' : static_cast<uint8_t>(pc);
    }
    cell[1] = host->pen_attribute;
    host->last_glyph_empty = info->width == 0;
    // A double-width character has no PC form; its second cell is blank.
    for (int w = 1; w < info->width && pos.col + w < SCREEN_COLS; ++w)
        fill_blank(host, pos.row, pos.col + w, pos.col + w + 1);
    mark_rows(host, pos.row, pos.row);
    return 1;
}

int on_erase(VTermRect rect, int, void* user) {
    HostState* host = static_cast<HostState*>(user);
    if (!clip(&rect)) return 1;
    for (int r = rect.start_row; r < rect.end_row; ++r)
        fill_blank(host, r, rect.start_col, rect.end_col);
    mark_rows(host, rect.start_row, rect.end_row - 1);
    return 1;
}

int on_moverect(VTermRect dest, VTermRect src, void* user) {
    HostState* host = static_cast<HostState*>(user);
    if (!clip(&dest) || !clip(&src)) return 1;
    int rows = std::min(dest.end_row - dest.start_row, src.end_row - src.start_row);
    size_t width =
        static_cast<size_t>(std::min(dest.end_col - dest.start_col, src.end_col - src.start_col)) *
        2;
    // Rows in the order that never reads a row already written.
    bool up = dest.start_row <= src.start_row;
    for (int i = 0; i < rows; ++i) {
        int k = up ? i : rows - 1 - i;
        memmove(cell_at(host, dest.start_row + k, dest.start_col),
                cell_at(host, src.start_row + k, src.start_col), width);
    }
    mark_rows(host, dest.start_row, dest.start_row + rows - 1);
    return 1;
}

// Scrolling: the content moves `downward` rows up (or down when negative)
// and `rightward` columns left, and the space it leaves is blanked.
int on_scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    HostState* host = static_cast<HostState*>(user);
    if (!clip(&rect)) return 1;
    int rows = rect.end_row - rect.start_row, cols = rect.end_col - rect.start_col;
    if (std::abs(downward) >= rows || std::abs(rightward) >= cols) return on_erase(rect, 0, user);
    VTermRect src = rect, dest = rect;
    if (downward > 0) {
        src.start_row += downward;
        dest.end_row -= downward;
    } else {
        src.end_row += downward;
        dest.start_row -= downward;
    }
    if (rightward > 0) {
        src.start_col += rightward;
        dest.end_col -= rightward;
    } else {
        src.end_col += rightward;
        dest.start_col -= rightward;
    }
    if (rect.start_col == 0 && rect.end_col == SCREEN_COLS && rightward == 0) {
        // Whole lines: one move of a block.
        int moved = rows - std::abs(downward);
        memmove(cell_at(host, dest.start_row, 0), cell_at(host, src.start_row, 0),
                static_cast<size_t>(moved) * SCREEN_COLS * 2);
    } else {
        on_moverect(dest, src, user);
    }
    VTermRect gone = rect;
    if (downward > 0) gone.start_row = rect.end_row - downward;
    if (downward < 0) gone.end_row = rect.start_row - downward;
    if (downward != 0) on_erase(gone, 0, user);
    gone = rect;
    if (rightward > 0) gone.start_col = rect.end_col - rightward;
    if (rightward < 0) gone.end_col = rect.start_col - rightward;
    if (rightward != 0) on_erase(gone, 0, user);
    mark_rows(host, rect.start_row, rect.end_row - 1);
    return 1;
}

void update_pen(HostState* host) {
    ModelCell m = host->pen;
    m.ch = ' ';
    uint8_t ch;
    model_cell_to_pc(m, &ch, &host->pen_attribute);
}

int on_initpen(void* user) {
    HostState* host = static_cast<HostState*>(user);
    host->pen = ModelCell{};
    host->pen.fg = host->pen.bg = -1;
    update_pen(host);
    return 1;
}

void take_colour(const VTermColor& c, int* out, bool* rgb) {
    *rgb = false;
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        *out = -1;
    } else if (VTERM_COLOR_IS_INDEXED(&c)) {
        *out = c.indexed.idx;
    } else {
        *out = c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue;
        *rgb = true;
    }
}

int on_setpenattr(VTermAttr attr, VTermValue* value, void* user) {
    HostState* host = static_cast<HostState*>(user);
    switch (attr) {
        case VTERM_ATTR_BOLD:
            host->pen.bold = value->boolean;
            break;
        case VTERM_ATTR_BLINK:
            host->pen.blink = value->boolean;
            break;
        case VTERM_ATTR_REVERSE:
            host->pen.reverse = value->boolean;
            break;
        case VTERM_ATTR_FOREGROUND:
            take_colour(value->color, &host->pen.fg, &host->pen.fg_rgb);
            break;
        case VTERM_ATTR_BACKGROUND:
            take_colour(value->color, &host->pen.bg, &host->pen.bg_rgb);
            break;
        default:
            return 1;  // underline, italics and fonts have no PC form
    }
    update_pen(host);
    return 1;
}

int on_movecursor(VTermPos, VTermPos, int, void* user) {
    mark_cursor(static_cast<HostState*>(user));
    return 1;
}

int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    HostState* host = static_cast<HostState*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        host->cursor_visible = value->boolean;
        mark_cursor(host);
    } else if (prop == VTERM_PROP_MOUSE) {
        host->mouse_mode = value->number;
    }
    return 1;
}

int on_bell(void*) {
    speaker_on(1000);
    speaker_off();
    return 1;
}

const VTermStateCallbacks STATE_CALLBACKS = {
    on_putglyph,   on_movecursor,  on_scrollrect, on_moverect, on_erase, on_initpen,
    on_setpenattr, on_settermprop, on_bell,       nullptr,     nullptr,
};

void blank_now(HostState* host) {
    host->blanker.blanked = true;
    console_blank(true);
}

void restore_now(HostState* host) {
    host->blanker.blanked = false;
    console_blank(false);
    host->dirty = true;
    host->dirty_top = 0;
    host->dirty_bottom = SCREEN_ROWS - 1;
}

int64_t blank_deadline(const HostState* host) {
    const HostBlanker& b = host->blanker;
    if (!b.enabled || b.blanked) return -1;
    return b.last_activity_ms + blank_after_ms(b.idle_limit, b.tick_ms);
}

void check_blank(HostState* host) {
    int64_t deadline = blank_deadline(host);
    if (deadline >= 0 && now_ms() >= deadline) blank_now(host);
}

// Reads what the child wrote into the model. True when something arrived.
bool read_child_output(HostState* host, int max_rounds) {
    char buf[65536];
    bool any = false;
    for (int round = 0; round < max_rounds; ++round) {
        ssize_t n = read(host->master, buf, sizeof buf);
        if (n > 0) {
            host_feed_child(host, buf, static_cast<size_t>(n));
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (any) {
        // Text of a program that is not ours went through the PC's video
        // service; the kit's direct video writes did not.
        if (host->kit_depth == 0) host_note_activity(host);
    }
    return any;
}

void read_host_pipe(HostState* host) {
    char buf[256];
    ssize_t n;
    while ((n = read(host->host_pipe[0], buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == 'K') {
                ++host->kit_depth;
            } else if (buf[i] == 'k') {
                if (host->kit_depth > 0) --host->kit_depth;
            } else if (buf[i] == 'A') {
                host_note_activity(host);
            }
        }
    }
}

void read_signals(HostState* host) {
    unsigned char buf[64];
    ssize_t n;
    while ((n = read(host->signal_pipe[0], buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == SIGTERM || buf[i] == SIGHUP) host->terminate_signal = buf[i];
    }
}

void send_key(HostState* host, int key_code) {
    KeySend k = key_to_send(key_code);
    VTermModifier mod = static_cast<VTermModifier>(k.modifiers);
    if (k.kind == SEND_CHAR) {
        if (k.value < 32 || k.value == 127) {
            char b = static_cast<char>(k.value);
            if (k.modifiers & VTERM_MOD_ALT) write_to_child("\x1b", 1, host);
            write_to_child(&b, 1, host);
        } else {
            vterm_keyboard_unichar(host->vt, k.value, mod);
        }
    } else if (k.kind == SEND_KEY) {
        vterm_keyboard_key(host->vt, static_cast<VTermKey>(k.value), mod);
    }
}

// The emulator numbers buttons 1 left, 2 middle, 3 right; the console's
// button bits are 0 left, 1 right, 2 middle.
constexpr int BIT_TO_VTERM[3] = {1, 3, 2};

// What is typed within this time after a lone Esc is held back from the
// child: its decoder's wait for the rest of a sequence, and a margin for
// the child to read the Esc.
constexpr int ESC_HOLD_MS = ESC_TIMEOUT_MS + 15;

bool holding(const HostState* host) {
    return host->held_until_ms > 0;
}

// Handles events of the user's input in order. With `forward` they go to
// the child in the modes the child asked for; the result tells whether a
// key or a button press got through (not swallowed by a blanked screen).
bool handle_events(HostState* host, InputEvent* events, int count, bool forward,
                   int* held_buttons) {
    bool got = false;
    for (int i = 0; i < count; ++i) {
        if (forward && holding(host)) {
            // After a lone Esc: the rest waits its turn, in order.
            int room =
                static_cast<int>(sizeof host->held / sizeof host->held[0]) - host->held_count;
            int n = std::min(room, count - i);
            memcpy(host->held + host->held_count, events + i,
                   sizeof(InputEvent) * static_cast<size_t>(n));
            host->held_count += n;
            host_note_activity(host);
            break;
        }
        if (got && !forward) {
            // The wait is over; what was typed after the key is kept.
            host->pending_count = count - i;
            memcpy(host->pending, events + i, sizeof(InputEvent) * static_cast<size_t>(count - i));
            break;
        }
        const InputEvent& e = events[i];
        bool was_blanked = host->blanker.blanked;
        host_note_activity(host);
        if (e.kind == INPUT_KEY) {
            if (was_blanked) continue;  // the key that wakes the screen is nobody's
            got = true;
            if (forward) {
                send_key(host, e.key);
                if (e.key == KEY_ESC) host->held_until_ms = now_ms() + ESC_HOLD_MS;
            }
            continue;
        }
        if (e.kind != INPUT_MOUSE) continue;
        int pressed = e.buttons & ~*held_buttons & 7;
        int released = *held_buttons & ~e.buttons & 7;
        *held_buttons = e.buttons & 7;
        bool wheel = e.pressed && (e.button == 4 || e.button == 5);
        bool to_child = forward && host->mouse_mode != VTERM_PROP_MOUSE_NONE && e.row >= 0 &&
                        e.row < SCREEN_ROWS && e.col >= 0 && e.col < SCREEN_COLS;
        if (to_child) vterm_mouse_move(host->vt, e.row, e.col, VTERM_MOD_NONE);
        for (int bit = 0; bit < 3; ++bit) {
            int mask = 1 << bit;
            if (pressed & mask) {
                if (was_blanked) {
                    host->swallow_release |= mask;
                    continue;
                }
                got = true;
                if (!forward) host->swallow_release |= mask;  // the click ended the wait
                if (to_child) vterm_mouse_button(host->vt, BIT_TO_VTERM[bit], true, VTERM_MOD_NONE);
            }
            if (released & mask) {
                if (host->swallow_release & mask) {
                    host->swallow_release &= ~mask;
                    continue;
                }
                if (to_child)
                    vterm_mouse_button(host->vt, BIT_TO_VTERM[bit], false, VTERM_MOD_NONE);
            }
        }
        if (wheel && !was_blanked) {
            got = true;
            if (to_child) vterm_mouse_button(host->vt, e.button, true, VTERM_MOD_NONE);
        }
    }
    return got;
}

// What was held back after a lone Esc, once its time has come; it may hold
// back again behind another Esc among it.
bool release_held(HostState* host, bool forward, int* held_buttons) {
    if (!holding(host) || now_ms() < host->held_until_ms) return false;
    InputEvent events[32];
    int count = host->held_count;
    memcpy(events, host->held, sizeof(InputEvent) * static_cast<size_t>(count));
    host->held_count = 0;
    host->held_until_ms = 0;
    return handle_events(host, events, count, forward, held_buttons);
}

// Reads the user's input and handles it with what was kept from before.
bool handle_input(HostState* host, bool forward, int* held_buttons) {
    bool got = release_held(host, forward, held_buttons);
    InputEvent events[32];
    int count = host->pending_count;
    memcpy(events, host->pending, sizeof(InputEvent) * static_cast<size_t>(count));
    host->pending_count = 0;
    int room = 32 - count;
    // Input is read only as far as the held-back queue can take it; the rest
    // waits in the terminal.
    if (forward && holding(host)) room = std::min(room, 32 - host->held_count);
    if (room > 0) count += console_read_events(events + count, room);
    return handle_events(host, events, count, forward, held_buttons) || got;
}

// One round of the host: waits for output, input, a report, a signal, the
// next draw or the blanker's moment, and handles what came. `forward` says
// whether input goes to a child; returns whether a key or click got through.
bool host_round(HostState* host, bool forward, int* held_buttons) {
    int64_t now = now_ms();
    int timeout = 1000;
    if (host->dirty) {
        int64_t left = host->next_draw_ms - now;
        timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    int64_t deadline = blank_deadline(host);
    if (deadline >= 0) {
        int64_t left = deadline - now;
        if (left < timeout) timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    int input_timeout = console_input_timeout_ms();
    if (input_timeout >= 0 && input_timeout < timeout) timeout = input_timeout;
    if (holding(host)) {
        int64_t left = host->held_until_ms - now;
        if (left < timeout) timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    // While the held-back queue is full, the terminal's input waits there.
    bool input_room = !holding(host) ||
                      host->held_count < static_cast<int>(sizeof host->held / sizeof host->held[0]);
    // A console without a descriptor (the tests' fake) is asked every round,
    // and input kept from a wait is handled at once.
    bool ask_input = console_input_fd() < 0 || host->pending_count > 0;
    if (host->pending_count > 0) timeout = 0;
    if (ask_input && timeout > 10) timeout = 10;

    pollfd fds[4] = {{host->master, POLLIN, 0},
                     {input_room ? console_input_fd() : -1, POLLIN, 0},
                     {host->host_pipe[0], POLLIN, 0},
                     {host->signal_pipe[0], POLLIN, 0}};
    int r = poll(fds, 4, timeout);
    if (r < 0 && errno != EINTR) return false;
    // A signal may be the terminal's new size: the console redraws for it.
    if (r < 0) mark_cursor(host);
    if (r > 0 && fds[3].revents) read_signals(host);
    // The user's terminal is gone: as good as a hang-up, and no busy loop.
    if (r > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !host->terminate_signal)
        host->terminate_signal = SIGHUP;
    if (r > 0 && fds[2].revents) read_host_pipe(host);
    if (r > 0 && (fds[0].revents & POLLIN)) read_child_output(host, 16);
    // Time passed first: a key that arrives after the moment wakes the screen.
    check_blank(host);
    bool got = false;
    if (ask_input || (r > 0 && fds[1].revents) || console_input_timeout_ms() == 0 ||
        (holding(host) && now_ms() >= host->held_until_ms))
        got = handle_input(host, forward, held_buttons);
    if (host->dirty && now_ms() >= host->next_draw_ms) {
        host_draw(host);
        host->next_draw_ms = now_ms() + DRAW_INTERVAL_MS;
    }
    return got;
}

// ------------------------------------------------------- starting a child

bool env_name_is(const char* entry, const char* name) {
    size_t n = strlen(name);
    return strncmp(entry, name, n) == 0 && entry[n] == '=';
}

bool add_env(HostState* host, int* count, size_t* used, const char* a, const char* b = "") {
    size_t la = strlen(a), lb = strlen(b);
    if (*count >= static_cast<int>(sizeof host->env / sizeof host->env[0]) - 1) return false;
    if (*used + la + lb + 1 > sizeof host->env_text) return false;
    char* p = host->env_text + *used;
    memcpy(p, a, la);
    memcpy(p + la, b, lb);
    p[la + lb] = '\0';
    host->env[(*count)++] = p;
    *used += la + lb + 1;
    return true;
}

// The machine's environment for the child, with what the machine layer
// reads at its start: the terminal the emulator speaks, the machine, the
// host's report descriptor and the command tail.
bool build_env(HostState* host, const uint8_t* tail) {
    int count = 0;
    size_t used = 0;
    static const char* const OURS[] = {"TERM",         "TAVO_TAIL", "TAVO_HOST_FD",
                                       "TAVO_MACHINE", "LINES",     "COLUMNS"};
    bool has_session = false;
    for (const char* const* e = dos_environment(); e && *e; ++e) {
        bool skip = false;
        for (const char* name : OURS) skip = skip || env_name_is(*e, name);
        has_session = has_session || env_name_is(*e, "TAVO_SESSION");
        if (!skip && !add_env(host, &count, &used, *e)) return false;
    }
    char number[32];
    snprintf(number, sizeof number, "%d", host->host_pipe[1]);
    bool ok = add_env(host, &count, &used, "TERM=xterm-256color") &&
              add_env(host, &count, &used, "TAVO_MACHINE=", machine_folder()) &&
              add_env(host, &count, &used, "TAVO_HOST_FD=", number);
    const char* session = getenv("TAVO_SESSION");
    if (!has_session && session) ok = ok && add_env(host, &count, &used, "TAVO_SESSION=", session);
    // The tail as the PC holds it: count, text, and the carriage return when
    // there is one.
    char hex[2 * 130 + 1];
    int n = 1 + tail[0];
    if (n < 128 && tail[n] == 13) ++n;
    for (int i = 0; i < n; ++i) snprintf(hex + 2 * i, 3, "%02X", tail[i]);
    hex[2 * n] = '\0';
    ok = ok && add_env(host, &count, &used, "TAVO_TAIL=", hex);
    host->env[count] = nullptr;
    return ok;
}

int errno_to_dos(int e) {
    switch (e) {
        case ENOENT:
            return DOS_FILE_NOT_FOUND;
        case ENOTDIR:
            return DOS_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
            return DOS_ACCESS_DENIED;
        case ENOMEM:
        case E2BIG:
            return DOS_INSUFFICIENT_MEMORY;
        case ENOEXEC:
            return DOS_INVALID_FORMAT;
        default:
            return DOS_GENERAL_FAILURE;
    }
}

[[noreturn]] void child_exec(HostState* host, const char* file, const char* dos_path,
                             int keep_handle, int error_fd) {
    setsid();
    // A loader that is killed outright takes its child with it.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    ioctl(host->slave, TIOCSCTTY, 0);
    dup2(host->slave, 0);
    dup2(host->slave, 1);
    dup2(host->slave, 2);
    // Dispositions and mask as a fresh program expects them.
    for (int sig :
         {SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP, SIGTTOU, SIGTTIN})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Only the standard handles, the stack file and the report pipe go on.
    int keep[3] = {keep_handle, host->host_pipe[1], error_fd};
    for (int fd = 3; fd < 1024; ++fd) {
        bool kept = false;
        for (int k : keep) kept = kept || k == fd;
        if (!kept) close(fd);
    }
    if (keep_handle > 2) fcntl(keep_handle, F_SETFD, 0);
    fcntl(host->host_pipe[1], F_SETFD, 0);
    // Argument 0 is the DOS path, as the PC's start-up code sees it.
    char* argv[] = {const_cast<char*>(dos_path), nullptr};
    execve(file, argv, host->env);
    int e = errno;
    ssize_t w = write(error_fd, &e, sizeof e);
    (void)w;
    _exit(127);
}

void end_child_group(HostState* host, int sig) {
    if (host->child_pid <= 0) return;
    kill(-host->child_pid, sig);
    kill(host->child_pid, sig);
    pid_t fg = tcgetpgrp(host->master);
    if (fg > 1 && fg != getpgrp()) kill(-fg, sig);
}

}  // namespace

// ------------------------------------------------------------------ open

int host_model_open(HostState* host) {
    memset(host, 0, sizeof *host);
    host->master = host->slave = -1;
    host->host_pipe[0] = host->host_pipe[1] = -1;
    host->signal_pipe[0] = host->signal_pipe[1] = -1;
    host->child_pid = -1;
    host->cursor_visible = true;
    host->vt = vterm_new(SCREEN_ROWS, SCREEN_COLS);
    if (!host->vt) return ENOMEM;
    vterm_set_utf8(host->vt, 1);
    vterm_output_set_callback(host->vt, write_to_child, host);
    host->state = vterm_obtain_state(host->vt);
    vterm_state_set_callbacks(host->state, &STATE_CALLBACKS, host);
    on_initpen(host);
    for (int r = 0; r < SCREEN_ROWS; ++r) fill_blank(host, r, 0, SCREEN_COLS);
    vterm_state_reset(host->state, 1);
    // The emulator repeats (REP) its last glyph by that glyph's width and
    // loops for ever while it has none yet: one invisible blank gives it one.
    static const char FIRST_GLYPH[] = " \x1b[H";
    vterm_input_write(host->vt, FIRST_GLYPH, sizeof FIRST_GLYPH - 1);
    return 0;
}

void host_model_close(HostState* host) {
    if (host->vt) vterm_free(host->vt);
    host->vt = nullptr;
    host->state = nullptr;
}

int host_open(HostState* host) {
    int error = host_model_open(host);
    if (error != 0) return error;
    host->blanker.tick_ms = PC_TICK_MS;
    // Tests and demonstrations may run the blanker's clock faster.
    if (const char* t = getenv("TAVO_BLANK_TICK_MS")) {
        double v = atof(t);
        if (v > 0) host->blanker.tick_ms = v;
    }
    host->blanker.last_activity_ms = now_ms();

    winsize ws{};
    ws.ws_row = SCREEN_ROWS;
    ws.ws_col = SCREEN_COLS;
    if (openpty(&host->master, &host->slave, nullptr, nullptr, &ws) != 0) return errno;
    set_cloexec(host->master);
    set_cloexec(host->slave);
    set_nonblock(host->master);
    tcgetattr(host->slave, &host->sane);
    if (pipe2(host->host_pipe, O_CLOEXEC) != 0 || pipe2(host->signal_pipe, O_CLOEXEC) != 0)
        return errno;
    set_nonblock(host->host_pipe[0]);
    set_nonblock(host->signal_pipe[0]);
    set_nonblock(host->signal_pipe[1]);

    signal_write_fd = host->signal_pipe[1];
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGCHLD, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    host->dirty = true;
    host->dirty_top = 0;
    host->dirty_bottom = SCREEN_ROWS - 1;
    return 0;
}

void host_close(HostState* host) {
    if (host->child_pid > 0) {
        end_child_group(host, SIGHUP);
        end_child_group(host, SIGTERM);
        int64_t end = now_ms() + KILL_GRACE_MS;
        while (waitpid(host->child_pid, nullptr, WNOHANG) == 0) {
            if (now_ms() >= end) {
                end_child_group(host, SIGKILL);
                waitpid(host->child_pid, nullptr, 0);
                break;
            }
            usleep(10000);
        }
        host->child_pid = -1;
    }
    signal(SIGCHLD, SIG_DFL);
    signal_write_fd = -1;
    if (host->blanker.blanked) restore_now(host);
    for (int* fd : {&host->master, &host->slave, &host->host_pipe[0], &host->host_pipe[1],
                    &host->signal_pipe[0], &host->signal_pipe[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    host_model_close(host);
}

bool host_terminating(HostState* host) {
    if (host->signal_pipe[0] >= 0) read_signals(host);
    return host->terminate_signal != 0;
}

// ------------------------------------------------------------------- run

int host_run(HostState* host, const char* dos_path, const uint8_t* tail, int keep_handle,
             int* exit_status) {
    *exit_status = -1;
    if (host_terminating(host)) return DOS_GENERAL_FAILURE;
    char file[4096];
    int error = dos_resolve(dos_path, file, sizeof file);
    if (error != DOS_OK)
        return error == DOS_PATH_NOT_FOUND ? DOS_PATH_NOT_FOUND : DOS_FILE_NOT_FOUND;
    struct stat st;
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode)) return DOS_FILE_NOT_FOUND;
    if (!build_env(host, tail)) return DOS_INSUFFICIENT_MEMORY;

    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0) return DOS_INSUFFICIENT_MEMORY;
    // The child's output must show what the loader wrote before it.
    host_draw(host);
    pid_t pid = fork();
    if (pid < 0) {
        close(error_pipe[0]);
        close(error_pipe[1]);
        return DOS_INSUFFICIENT_MEMORY;
    }
    if (pid == 0) child_exec(host, file, dos_path, keep_handle, error_pipe[1]);
    close(error_pipe[1]);
    host->child_pid = pid;
    int exec_errno = 0;
    ssize_t got;
    do got = read(error_pipe[0], &exec_errno, sizeof exec_errno);
    while (got < 0 && errno == EINTR);
    close(error_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof exec_errno)) {
        waitpid(pid, nullptr, 0);
        host->child_pid = -1;
        return errno_to_dos(exec_errno);
    }

    host->kit_depth = 0;
    int64_t kill_at = -1;
    int status = 0;
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (host->terminate_signal && kill_at < 0) {
            end_child_group(host, SIGHUP);
            end_child_group(host, SIGTERM);
            kill_at = now_ms() + KILL_GRACE_MS;
        }
        if (kill_at >= 0 && now_ms() >= kill_at) end_child_group(host, SIGKILL);
        host_round(host, true, &host->buttons_held);
    }
    host->child_pid = -1;
    // What it had no time to take is the next program's.
    int keep = std::min(host->held_count, 32 - host->pending_count);
    memcpy(host->pending + host->pending_count, host->held,
           sizeof(InputEvent) * static_cast<size_t>(keep));
    host->pending_count += keep;
    host->held_count = 0;
    host->held_until_ms = 0;
    // The child may have changed the session's drive, directories or clock.
    machine_session_changed();
    // What it wrote last is still in the pseudo-terminal.
    while (read_child_output(host, 16)) {
    }
    host->kit_depth = 0;
    host_draw(host);
    *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return DOS_OK;
}

// ------------------------------------------------------------- the model

enum SequenceState : int { SEQ_TEXT = 0, SEQ_ESC = 1, SEQ_CSI = 2 };

// The emulator repeats a REP's glyph by the glyph's width and loops for
// ever when that is 0 (a combining mark with nothing to combine with). Such
// a repeat would show nothing, so its final byte becomes CAN, which cancels
// the sequence. The output is fed up to each REP, so the emulator's last
// glyph is known when the REP comes.
void host_feed_child(HostState* host, char* bytes, size_t length) {
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        switch (host->sequence_state) {
            case SEQ_TEXT:
                if (b == 0x1B) host->sequence_state = SEQ_ESC;
                break;
            case SEQ_ESC:
                if (b == '[') {
                    host->sequence_state = SEQ_CSI;
                    host->sequence_plain = true;
                } else if (b >= 0x30 || b == 0x18 || b == 0x1A) {
                    host->sequence_state = SEQ_TEXT;
                }
                break;
            case SEQ_CSI:
                if (b == 0x1B) {
                    host->sequence_state = SEQ_ESC;
                } else if (b == 0x18 || b == 0x1A) {
                    host->sequence_state = SEQ_TEXT;
                } else if (b >= 0x40 && b <= 0x7E) {
                    host->sequence_state = SEQ_TEXT;
                    if (b == 'b' && host->sequence_plain) {
                        vterm_input_write(host->vt, bytes + start, i - start);
                        start = i;
                        if (host->last_glyph_empty) bytes[i] = 0x18;
                    }
                } else if ((b >= 0x20 && b <= 0x2F) || (b >= 0x3C && b <= 0x3F)) {
                    host->sequence_plain = false;
                }
                break;
        }
    }
    vterm_input_write(host->vt, bytes + start, length - start);
}

void host_write_model(HostState* host, const char* bytes, size_t length) {
    vterm_input_write(host->vt, bytes, length);
}

void host_put_text(HostState* host, const char* text, int row, int col, int attribute) {
    char seq[64];
    // Save and restore the cursor: the PC's put_text does not move it.
    int n = snprintf(seq, sizeof seq,
                     "\x1b"
                     "7\x1b[%d;%dH",
                     row + 1, col + 1);
    host_write_model(host, seq, static_cast<size_t>(n));
    n = attribute_sgr(attribute, seq, sizeof seq);
    host_write_model(host, seq, static_cast<size_t>(n));
    char utf8[8];
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        uint32_t c = cp437_to_unicode(*p);
        int len = 0;
        if (c < 0x80) {
            utf8[len++] = static_cast<char>(c);
        } else if (c < 0x800) {
            utf8[len++] = static_cast<char>(0xC0 | c >> 6);
            utf8[len++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8[len++] = static_cast<char>(0xE0 | c >> 12);
            utf8[len++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8[len++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        host_write_model(host, utf8, static_cast<size_t>(len));
    }
    static const char RESTORE[] =
        "\x1b[0m\x1b"
        "8";
    host_write_model(host, RESTORE, sizeof RESTORE - 1);
}

void host_clear_screen(HostState* host) {
    static const char CLEAR[] = "\x1b[0m\x1b[2J\x1b[H";
    host_write_model(host, CLEAR, sizeof CLEAR - 1);
}

void host_show_cursor(HostState* host, bool visible, int row, int col) {
    char seq[32];
    int n =
        snprintf(seq, sizeof seq, "\x1b[%d;%dH\x1b[?25%c", row + 1, col + 1, visible ? 'h' : 'l');
    host_write_model(host, seq, static_cast<size_t>(n));
}

void host_reset_modes(HostState* host) {
    // Soft reset: modes, pen, margins, cursor; the screen stays, so the
    // loader can still read what the command left on it. Mouse reporting
    // and the keypad modes are switched off explicitly.
    static const char RESET[] =
        "\x1b[!p\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"
        "\x1b[?1l\x1b>\x1b[?2004l\x1b[4l\x1b[20l\x1b[?6l\x1b[?7h\x1b[?25h\x1b[r\x1b(B\x1b[0m";
    host_write_model(host, RESET, sizeof RESET - 1);
    host->mouse_mode = VTERM_PROP_MOUSE_NONE;
    tcsetattr(host->slave, TCSANOW, &host->sane);
    tcflush(host->slave, TCIFLUSH);
}

void host_row_text(HostState* host, int row, uint8_t* out, int count) {
    for (int c = 0; c < count && c < SCREEN_COLS; ++c) out[c] = cell_at(host, row, c)[0];
}

void host_draw(HostState* host) {
    if (!host->vt) return;
    if (host->dirty) {
        uint8_t* video = video_memory();
        int top = host->dirty_top, bottom = host->dirty_bottom;
        if (top <= bottom)
            memcpy(video + top * SCREEN_COLS * 2, cell_at(host, top, 0),
                   static_cast<size_t>(bottom - top + 1) * SCREEN_COLS * 2);
        VTermPos pos;
        vterm_state_get_cursorpos(host->state, &pos);
        bios_set_cursor_pos(pos.row, pos.col);
        if (host->cursor_visible)
            bios_set_cursor_shape(machine_is_mono() ? 12 : 6, machine_is_mono() ? 13 : 7);
        else
            bios_set_cursor_shape(0x20, 0);
        host->dirty = false;
    }
    console_flush();
}

// ------------------------------------------------------------ waiting

bool host_wait_key_or_click(HostState* host) {
    while (!host_terminating(host)) {
        if (host_round(host, false, &host->buttons_held)) return true;
    }
    return false;
}

// ---------------------------------------------------------------- blanker

void host_blanker_apply(HostState* host, bool enabled, uint32_t idle_limit) {
    host->blanker.enabled = enabled;
    host->blanker.idle_limit = idle_limit;
    if (!enabled && host->blanker.blanked) restore_now(host);
}

void host_note_activity(HostState* host) {
    host->blanker.last_activity_ms = now_ms();
    if (host->blanker.blanked) restore_now(host);
}
