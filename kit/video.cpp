// Video mode, cursor, display signal, cursor stack, speaker, tick wait and
// the DOS odds and ends of the kit, over the machine's console and DOS
// services. Also the kit-wide state and the start and end of a kit program.
#include "kit/video.h"

#include <cstring>

#include "kit/viewer.h"
#include "platform/dos/dos.h"

KitState kit_state;

int kit_start() {
    std::memset(&kit_state, 0, sizeof kit_state);
    kit_state.brk.saved_segment = BREAK_NOT_SAVED;
    kit_state.viewer.handle = -1;
    viewer_key_reader = nullptr;
    int status = console_open();
    console_kit_program(true);
    return status;
}

void kit_end() {
    console_kit_program(false);
    console_close();
}

int get_video_mode() {
    return bios_get_video_mode();
}

void set_cursor_pos(int row, int col, int /*page*/) {
    bios_set_cursor_pos(row, col);
}

void get_cursor_shape(int16_t* start, int16_t* end, int /*page*/) {
    int s = 0, e = 0;
    bios_get_cursor_shape(&s, &e);
    *start = static_cast<int16_t>(s);
    *end = static_cast<int16_t>(e);
}

void set_cursor_shape(int start, int end) {
    bios_set_cursor_shape(start, end);
}

void scroll_up(int lines, int top, int left, int bottom, int right, int attribute) {
    bios_scroll_up(lines, top, left, bottom, right, attribute);
}

void set_border(int colour) {
    bios_set_border(colour);
}

void clear_screen(int foreground, int background) {
    scroll_up(0, 0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1, foreground + 16 * background);
    set_border(background);
}

void screen_off() {
    video_signal(false);
}
void screen_on() {
    video_signal(true);
}

void cursor_push() {
    CursorStack& s = kit_state.cursor;
    get_cursor_shape(&s.start[s.depth], &s.end[s.depth]);
    set_cursor_shape(20, 0);
    if (s.depth < 9) ++s.depth;
}

void cursor_pop() {
    CursorStack& s = kit_state.cursor;
    if (s.depth > 0) --s.depth;
    set_cursor_shape(s.start[s.depth], s.end[s.depth]);
}

void beep(int tone, int ticks) {
    if (tone <= 0 || ticks <= 0) return;
    // Below 13 the timer divisor of the PC would not fit 16 bits.
    speaker_on(tone < 13 ? 13 : tone);
    wait_ticks(ticks);
    speaker_off();
}

void wait_ticks(int32_t ticks) {
    if (ticks <= 0) return;
    uint32_t start = bios_get_ticks();
    for (;;) {
        uint32_t now = bios_get_ticks();
        // The count restarts at midnight: measure modulo the day.
        uint32_t elapsed = now >= start ? now - start : now + TICKS_PER_DAY - start;
        if (elapsed >= static_cast<uint32_t>(ticks)) return;
        console_idle();
    }
}

int printer_status(int printer) {
    return bios_printer_status(printer) & 0xFF;
}

int get_current_drive() {
    return dos_get_drive() & 0xFF;
}

int select_drive(int drive) {
    return dos_set_drive(drive) & 0xFF;
}

void break_off() {
    BreakState& b = kit_state.brk;
    if (b.saved_segment != BREAK_NOT_SAVED) return;
    b.saved_segment = 0;
    b.saved_offset = 0;
    b.saved_break_flag = static_cast<uint8_t>(dos_get_break());
    dos_ignore_break();
    dos_set_break(0);
}

void trap_critical_errors(int16_t* flag) {
    kit_state.critical_flag = flag;
    dos_set_critical_trap(flag);
}

int32_t seconds_since_midnight() {
    DosTime t;
    dos_get_time(&t);
    return t.hour * 3600 + t.minute * 60 + t.second;
}
