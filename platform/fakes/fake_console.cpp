// The fake console of the tests: the same PC-side state as the terminal
// (console.cpp), with keys, waits and mouse states taken from a script the
// test wrote, time on the fake clock, and the beeps logged. A wait advances
// the fake clock by one tick, so a program that waits uses no real time; a
// program still waiting long after the script ran out ends the test with
// the screen it was showing, instead of hanging it.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/console_state.h"
#include "platform/console/cp437.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "platform/fakes/fakes.h"
#include "platform/dos/seam.h"

namespace {

constexpr int SCRIPT_SIZE = 4096;
constexpr int BEEP_LOG_SIZE = 256;
constexpr uint32_t DEFAULT_IDLE_LIMIT = 20000;  // about 18 minutes of fake time
// Polls that never wait, in a row, after which a tick passes anyway: a
// program polling in a loop must still see time go by.
constexpr int SPIN_POLLS_PER_TICK = 64;

enum EntryKind : int { ENTRY_KEY, ENTRY_WAIT, ENTRY_MOUSE };

struct ScriptEntry {
    int kind;
    int key;
    uint32_t ticks;
    int buttons, dx, dy;
    bool at;  // a terminal's pointer on (row, col) rather than motion alone
    int row, col;
    int wheel;  // steps, negative up
};

struct FakeState {
    ScriptEntry script[SCRIPT_SIZE];
    int head, count;
    bool wait_started;
    uint32_t wait_start_tick;
    uint32_t idle_limit;
    uint32_t idle_ticks;  // ticks passed with the script used up
    int spin_polls;
    FakeBeep beeps[BEEP_LOG_SIZE];
    int beep_count;
    int sleeps;  // waits that slept until a wake-up the program asked for
    void (*idle_hook)();
    bool idle_round;  // the last poll found the script used up and nothing came
};

FakeState g_fake;

[[noreturn]] void fail(const char* why) {
    fprintf(stderr, "fake console: %s\n--- screen ---\n%s--------------\n", why,
            fake_screen_dump().c_str());
    abort();
}

void push_entry(const ScriptEntry& entry) {
    if (g_fake.count == SCRIPT_SIZE) fail("script longer than the fake console holds");
    g_fake.script[(g_fake.head + g_fake.count) % SCRIPT_SIZE] = entry;
    g_fake.count++;
    g_fake.idle_ticks = 0;
}

const ScriptEntry* head() {
    return g_fake.count ? &g_fake.script[g_fake.head] : nullptr;
}

void pop_entry() {
    g_fake.head = (g_fake.head + 1) % SCRIPT_SIZE;
    g_fake.count--;
    g_fake.wait_started = false;
    g_fake.idle_ticks = 0;
}

// Moves the fake clock on to the next tick, whatever its tick arithmetic.
void advance_tick() {
    uint32_t start = bios_get_ticks();
    machine_clock_advance(54);
    for (int guard = 0; guard < 200 && bios_get_ticks() == start; ++guard) machine_clock_advance(1);
    // A scripted wait is time the test asked for; any other tick counts
    // towards the limit until the program takes the next entry.
    const ScriptEntry* e = head();
    if (e && e->kind == ENTRY_WAIT) return;
    if (++g_fake.idle_ticks > g_fake.idle_limit) {
        char why[200];
        snprintf(why, sizeof why,
                 "the program waited %u ticks %s (fake_set_idle_limit raises the limit)",
                 g_fake.idle_ticks - 1,
                 e ? "without taking the next scripted key" : "after the script ran out");
        fail(why);
    }
}

// A finished wait leaves the script; true when the head is a wait still
// running.
bool waiting() {
    const ScriptEntry* e = head();
    if (!e || e->kind != ENTRY_WAIT) return false;
    uint32_t now = bios_get_ticks();
    if (!g_fake.wait_started) {
        g_fake.wait_started = true;
        g_fake.wait_start_tick = now;
    }
    uint32_t elapsed = now >= g_fake.wait_start_tick ? now - g_fake.wait_start_tick
                                                     : now + TICKS_PER_DAY - g_fake.wait_start_tick;
    if (elapsed >= e->ticks) {
        pop_entry();
        return false;
    }
    return true;
}

// A wait with a wake-up the program asked for: the clock goes on to that
// moment, or to the end of a scripted wait when that comes first. Each tick
// crossed counts as advance_tick counts it.
void sleep_until_wake() {
    int64_t wake = g_console.wake_ms;
    g_console.wake_set = false;
    ++g_fake.sleeps;
    if (wake < 0 && !head()) fail("the program waits for input after the script ran out");
    int64_t now = machine_clock_ms();
    if (wake >= 0 && wake <= now) {
        // Asked to wake at once: as a poll that does not wait.
        --g_fake.sleeps;
        if (++g_fake.spin_polls >= SPIN_POLLS_PER_TICK) {
            g_fake.spin_polls = 0;
            advance_tick();
        }
        return;
    }
    g_fake.spin_polls = 0;
    bool scripted = waiting();
    while (wake < 0 || now < wake) {
        if (wake < 0 && !scripted) break;
        uint32_t tick = bios_get_ticks();
        int64_t step = wake < 0 || wake - now > 54 ? 54 : wake - now;
        machine_clock_advance(step);
        now += step;
        const ScriptEntry* e = head();
        if (bios_get_ticks() != tick && !(e && e->kind == ENTRY_WAIT) &&
            ++g_fake.idle_ticks > g_fake.idle_limit)
            fail("the program slept past the idle limit (fake_set_idle_limit raises it)");
        if (scripted && !waiting()) break;
    }
}

void nothing_found(bool may_wait) {
    if (may_wait && g_console.wake_set) {
        sleep_until_wake();
    } else if (may_wait) {
        g_fake.spin_polls = 0;
        advance_tick();
    } else if (++g_fake.spin_polls >= SPIN_POLLS_PER_TICK) {
        g_fake.spin_polls = 0;
        advance_tick();
    }
}

// A pointer entry arrives as the terminal's reports would: one per button
// that changed (or a motion report), each at the entry's cell, then the
// wheel's steps.
void apply_pointer_entry(const ScriptEntry& e) {
    static constexpr int BIT[3] = {1, 4, 2};  // report buttons 0 left, 1 middle, 2 right
    InputEvent ev = {};
    ev.kind = INPUT_MOUSE;
    ev.row = e.row;
    ev.col = e.col;
    int held = g_console.mouse_buttons;
    bool reported = false;
    for (int b = 0; b < 3; ++b) {
        if (((e.buttons ^ held) & BIT[b]) == 0) continue;
        held ^= BIT[b];
        ev.button = b;
        ev.pressed = (held & BIT[b]) != 0;
        ev.buttons = held;
        console_apply_mouse(ev);
        reported = true;
    }
    ev.buttons = held;
    ev.pressed = true;
    for (int i = 0; i < (e.wheel < 0 ? -e.wheel : e.wheel); ++i) {
        ev.button = e.wheel < 0 ? 4 : 5;
        console_apply_mouse(ev);
        reported = true;
    }
    if (!reported) {
        ev.button = 3;
        ev.pressed = false;
        console_apply_mouse(ev);
    }
}

void apply_mouse_entry(const ScriptEntry& e) {
    if (e.at) {
        apply_pointer_entry(e);
        return;
    }
    int pressed = e.buttons & ~g_console.mouse_buttons;
    if (pressed & 1) g_console.press_count[0]++;
    if (pressed & 2) g_console.press_count[1]++;
    if (pressed & 4) g_console.press_count[2]++;
    g_console.mouse_buttons = e.buttons & 7;
    g_console.mouse_dx += e.dx;
    g_console.mouse_dy += e.dy;
}

int64_t default_epoch_ms() {
    struct tm t = {};
    t.tm_year = 1988 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t)) * 1000;
}

int poll_script(bool may_wait) {
    while (!waiting()) {
        const ScriptEntry* e = head();
        if (!e) break;
        g_fake.spin_polls = 0;
        if (e->kind == ENTRY_KEY) {
            int key = e->key;
            pop_entry();
            return key;
        }
        // A mouse state is this poll's input: it ends the wait.
        apply_mouse_entry(*e);
        pop_entry();
        return 0;
    }
    nothing_found(may_wait);
    return 0;
}

// ------------------------------------------------------------ the stand-in

int fake_read_key(bool may_wait) {
    if (may_wait && g_fake.idle_hook && g_fake.idle_round && !head()) {
        g_fake.idle_round = false;
        g_fake.idle_hook();
    }
    bool had_entry = head() != nullptr;
    int key = poll_script(may_wait);
    if (may_wait) g_fake.idle_round = key == 0 && !had_entry;
    g_console.wake_set = false;
    return key;
}

bool fake_key_waiting() {
    if (waiting()) {
        nothing_found(false);
        return false;
    }
    const ScriptEntry* e = head();
    if (e && e->kind == ENTRY_KEY) return true;
    if (e) {
        // The mouse state is this poll's news; the next poll looks further.
        apply_mouse_entry(*e);
        pop_entry();
    } else {
        nothing_found(false);
    }
    return false;
}

void fake_idle() {
    g_fake.spin_polls = 0;
    const ScriptEntry* e = waiting() ? nullptr : head();
    if (e && e->kind == ENTRY_MOUSE) {
        // Input arrived: the wait ends at once.
        g_console.wake_set = false;
        apply_mouse_entry(*e);
        pop_entry();
        return;
    }
    if (e && e->kind == ENTRY_KEY) g_console.wake_set = false;  // a key is there
    if (g_console.wake_set)
        sleep_until_wake();
    else
        advance_tick();
}

int fake_read_events(InputEvent* events, int max_events) {
    int n = 0;
    while (n < max_events && !waiting()) {
        const ScriptEntry* e = head();
        if (!e) break;
        InputEvent& out = events[n++];
        memset(&out, 0, sizeof out);
        if (e->kind == ENTRY_KEY) {
            out.kind = INPUT_KEY;
            out.key = e->key;
        } else {
            int pressed = e->buttons & ~g_console.mouse_buttons;
            out.kind = INPUT_MOUSE;
            out.button = (pressed & 1) ? 0 : (pressed & 2) ? 2 : (pressed & 4) ? 1 : 3;
            out.pressed = pressed != 0;
            if (e->at) {
                out.row = e->row;
                out.col = e->col;
                if (e->wheel != 0 && !out.pressed) {
                    out.button = e->wheel < 0 ? 4 : 5;
                    out.pressed = true;
                }
            }
            apply_mouse_entry(*e);
        }
        out.buttons = g_console.mouse_buttons;
        pop_entry();
    }
    return n;
}

void fake_note_beep(int tone, uint32_t ticks) {
    if (g_fake.beep_count < BEEP_LOG_SIZE) g_fake.beeps[g_fake.beep_count] = {tone, ticks};
    if (g_fake.beep_count < BEEP_LOG_SIZE) g_fake.beep_count++;
}

constexpr ConsoleStandIn FAKE_CONSOLE = {fake_read_key, fake_key_waiting, fake_idle,
                                         fake_read_events, fake_note_beep};

}  // namespace

int fake_sleep_count() {
    return g_fake.sleeps;
}

// ------------------------------------------------------------ fake.h

void fake_console_install(bool mono) {
    g_seams.console = &FAKE_CONSOLE;
    fake_exec_plug_in();
    console_reset_state(mono);
    g_console.open = true;
    g_console.mouse_present = true;
    void (*idle_hook)() = g_fake.idle_hook;
    memset(&g_fake, 0, sizeof g_fake);
    g_fake.idle_hook = idle_hook;
    g_fake.idle_limit = DEFAULT_IDLE_LIMIT;
    machine_clock_fake(default_epoch_ms());
}

bool console_is_fake() {
    return g_seams.console == &FAKE_CONSOLE;
}

void fake_push_key(int key) {
    push_entry({ENTRY_KEY, key, 0, 0, 0, 0, false, 0, 0, 0});
}

void fake_push_keys(std::initializer_list<int> keys) {
    for (int k : keys) fake_push_key(k);
}

void fake_push_text(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        fake_push_key(*p);
}

void fake_push_wait(uint32_t ticks) {
    push_entry({ENTRY_WAIT, 0, ticks, 0, 0, 0, false, 0, 0, 0});
}

void fake_push_mouse(int buttons, int dx, int dy) {
    push_entry({ENTRY_MOUSE, 0, 0, buttons, dx, dy, false, 0, 0, 0});
}

void fake_push_mouse_at(int buttons, int row, int col) {
    push_entry({ENTRY_MOUSE, 0, 0, buttons, 0, 0, true, row, col, 0});
}

void fake_push_click(int row, int col, int buttons) {
    fake_push_mouse_at(buttons, row, col);
    fake_push_mouse_at(0, row, col);
}

void fake_push_wheel(int steps, int row, int col) {
    // The buttons stay as the script last left them.
    int held = g_console.mouse_buttons;
    for (int i = 0; i < g_fake.count; ++i) {
        const ScriptEntry& e = g_fake.script[(g_fake.head + i) % SCRIPT_SIZE];
        if (e.kind == ENTRY_MOUSE) held = e.buttons;
    }
    push_entry({ENTRY_MOUSE, 0, 0, held, 0, 0, true, row, col, steps});
}

bool fake_script_done() {
    return g_fake.count == 0;
}

void fake_set_idle_limit(uint32_t ticks) {
    g_fake.idle_limit = ticks;
}

void fake_on_idle(void (*hook)()) {
    g_fake.idle_hook = hook;
    g_fake.idle_round = false;
}

void fake_mouse_present(bool present) {
    g_console.mouse_present = present;
}

std::string fake_screen_text(int row, int col, int length) {
    std::string text;
    if (row < 0 || row >= SCREEN_ROWS || col < 0) return text;
    for (int c = col; c < SCREEN_COLS && c < col + length; ++c)
        text += static_cast<char>(g_console.video[row * SCREEN_COLS * 2 + c * 2]);
    return text;
}

std::string fake_screen_row(int row) {
    std::string text;
    if (row < 0 || row >= SCREEN_ROWS) return text;
    for (int c = 0; c < SCREEN_COLS; ++c) {
        uint32_t cp = cp437_to_unicode(g_console.video[row * SCREEN_COLS * 2 + c * 2]);
        if (cp < 0x80) {
            text += static_cast<char>(cp);
        } else if (cp < 0x800) {
            text += static_cast<char>(0xC0 | (cp >> 6));
            text += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (cp >> 12));
            text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return text;
}

int fake_screen_char(int row, int col) {
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS) return -1;
    return g_console.video[row * SCREEN_COLS * 2 + col * 2];
}

int fake_screen_attr(int row, int col) {
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS) return -1;
    return g_console.video[row * SCREEN_COLS * 2 + col * 2 + 1];
}

std::string fake_screen_dump() {
    std::string dump;
    for (int r = 0; r < SCREEN_ROWS; ++r) dump += fake_screen_row(r) + "\n";
    return dump;
}

int fake_cursor_row() {
    return g_console.cursor_row;
}
int fake_cursor_col() {
    return g_console.cursor_col;
}

bool fake_cursor_visible() {
    return !cursor_shape_hidden(g_console.cursor_start, g_console.cursor_end) &&
           g_console.cursor_row < SCREEN_ROWS && g_console.cursor_col < SCREEN_COLS;
}

bool fake_display_on() {
    return g_console.signal_on;
}

int fake_beep_count() {
    return g_fake.beep_count;
}

FakeBeep fake_beep(int index) {
    if (index < 0 || index >= g_fake.beep_count) return {0, 0};
    return g_fake.beeps[index];
}

void fake_clear_beeps() {
    g_fake.beep_count = 0;
}

int fake_activity_count() {
    return g_console.activity_count;
}
