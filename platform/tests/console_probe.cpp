// A small program of the machine for the terminal backend's tests: it shows
// a few known cells and reports every key and mouse button state it gets on
// the screen, so that a test in a pseudo-terminal can read them back.
//   console_probe            'q' ends it, 'a' asks the BIOS 100 times, 'o'
//                            display off, 'O' on, 'b' beeps, 'i' and 'n'
//                            the insert and normal cursor, 's' hands the
//                            terminal over as for a program until a line,
//                            'p' and 'P' two screens of words and blanks
//   console_probe session    the same inside a console session
//   console_probe host       the console host's raw events instead
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace {

void put(int row, int col, const char* text, int attr) {
    uint8_t* v = video_memory();
    for (int i = 0; text[i] && col + i < SCREEN_COLS; ++i) {
        v[row * 160 + (col + i) * 2] = static_cast<uint8_t>(text[i]);
        v[row * 160 + (col + i) * 2 + 1] = static_cast<uint8_t>(attr);
    }
}

// The console host's side: raw events from console_read_events, each shown
// on row 12 as it comes, until 'q'.
void host_loop() {
    put(0, 0, "Hello host", 0x07);
    for (;;) {
        console_flush();
        int wait = console_input_timeout_ms();
        pollfd p = {console_input_fd(), POLLIN, 0};
        poll(&p, 1, wait >= 0 && wait < 100 ? wait : 100);
        InputEvent events[16];
        int n = console_read_events(events, 16);
        for (int i = 0; i < n; ++i) {
            const InputEvent& e = events[i];
            if (e.kind == INPUT_KEY && e.key == 'q') return;
            if (e.kind == INPUT_KEY && (e.key == 'z' || e.key == 'Z')) {
                console_blank(e.key == 'z');  // the blanker: 'z' blanks, 'Z' shows again
                continue;
            }
            char text[80];
            if (e.kind == INPUT_KEY)
                snprintf(text, sizeof text, "event key %d        ", e.key);
            else
                snprintf(text, sizeof text, "event mouse b%d p%d r%d c%d held %d   ", e.button,
                         e.pressed ? 1 : 0, e.row, e.col, e.buttons);
            put(12, 0, text, 0x07);
        }
    }
}

// Rows of words and blanks in runs of many lengths, in several colours,
// on rows 2..23; the second form moves bars and blanks words out, as a
// menu's highlight and a cleared field do.
void pattern(bool second) {
    static const int LEADING[] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 13, 16};
    static const int INNER[] = {1, 2, 3, 5, 7, 8, 9, 10, 12, 13, 14, 15, 16, 20, 30};
    for (int r = 2; r < 24; ++r) {
        int lead = LEADING[(r * 7) % 11], inner = INNER[r % 15];
        int attr = (r % 4 == 0) ? 0x17 : (r % 4 == 1) ? 0x70 : 0x07;
        if (second && r % 3 == 0) attr = attr == 0x70 ? 0x07 : 0x70;
        char line[81];
        memset(line, ' ', 80);
        line[80] = '\0';
        if (!(second && r % 5 == 0)) memcpy(line + lead, "ab", 2);
        if (lead + 2 + inner + 2 <= 80) memcpy(line + lead + 2 + inner, "cd", 2);
        if (second && r % 7 == 0) memcpy(line + 60, "\xcd\xcd\xcd", 3);
        put(r, 0, line, 0x07);
        // A bar of the row's colour over its words.
        int bar_end = lead + 2 + inner + 2 + (second ? 6 : 3);
        for (int c = lead; c < bar_end && c < 80; ++c) video_memory()[r * 160 + c * 2 + 1] =
            static_cast<uint8_t>(attr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool session = argc > 1 && strcmp(argv[1], "session") == 0;
    bool host = argc > 1 && strcmp(argv[1], "host") == 0;
    if (machine_start(argc, argv) != DOS_OK) return 2;
    if (session && machine_session_begin() != DOS_OK) return 3;
    if (console_open() != 0) return 4;
    if (host) {
        host_loop();
        console_close();
        return 0;
    }
    console_kit_program(true);
    put(0, 0, "Hello", 0x1E);
    put(1, 0, "\xc9\xcd\xbb\x18\x19\xfa", 0x07);
    put(2, 0, "Blink", 0x8F);
    put(24, 75, "End", 0x70);
    bios_set_cursor_pos(5, 10);
    int buttons = 0, clicks = 0, keys = 0;
    int total_dx = 0, total_dy = 0;
    for (;;) {
        int key = console_read_key(true);
        int b = mouse_buttons();
        if (b != buttons) {
            if (buttons == 0) ++clicks;
            buttons = b;
            char text[40];
            snprintf(text, sizeof text, "buttons=%d clicks=%d  ", b, clicks);
            put(11, 0, text, 0x07);
        }
        int dx, dy;
        mouse_motion(&dx, &dy);
        if (dx || dy) {
            total_dx += dx;
            total_dy += dy;
            char text[40];
            snprintf(text, sizeof text, "motion=%d,%d   ", total_dx, total_dy);
            put(13, 0, text, 0x07);
        }
        if (key == 0) continue;
        if (key == 'q') break;
        if (key == 'e') {
            // Ends right after its last write, as a program's closing screen.
            put(20, 0, "Goodbye", 0x07);
            break;
        }
        if (key == 'b') {
            speaker_on(1000);
            speaker_off();
        }
        char text[40];
        snprintf(text, sizeof text, "key=%d count=%d     ", key, ++keys);
        put(10, 0, text, 0x07);
        if (key == 's') {
            // What a started program finds: the terminal in its line mode.
            console_suspend_for_exec();
            termios t;
            bool canonical = tcgetattr(STDIN_FILENO, &t) == 0 && (t.c_lflag & ICANON);
            printf("\r\nstarted program sees canonical=%d\r\n", canonical ? 1 : 0);
            fflush(stdout);
            char line[64];
            ssize_t got = read(STDIN_FILENO, line, sizeof line);  // until the test's Return
            (void)got;
            console_resume_after_exec();
        }
        if (key == 'i') bios_set_cursor_shape(3, 7);  // the field editor's insert mode
        if (key == 'n') bios_set_cursor_shape(6, 7);
        if (key == 'a')
            for (int i = 0; i < 100; ++i) bios_set_cursor_pos(5, 10);
        if (key == 'p' || key == 'P') pattern(key == 'P');
        if (key == 'o') video_signal(false);
        if (key == 'O') video_signal(true);
    }
    console_kit_program(false);
    console_close();
    if (session) machine_session_end();
    return 0;
}
