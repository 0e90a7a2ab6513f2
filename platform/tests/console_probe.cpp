// A small program of the machine for the terminal backend's tests: it shows
// a few known cells and reports every key and mouse button state it gets on
// the screen, so that a test in a pseudo-terminal can read them back.
//   console_probe [session]   ('q' ends it; 'o' display off, 'O' on; 'b' beeps;
//                              's' hands the terminal over as for a program
//                              until a line is typed)
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/internal.h"

namespace {

void put(int row, int col, const char* text, int attr) {
    uint8_t* v = video_memory();
    for (int i = 0; text[i] && col + i < SCREEN_COLS; ++i) {
        v[row * 160 + (col + i) * 2] = static_cast<uint8_t>(text[i]);
        v[row * 160 + (col + i) * 2 + 1] = static_cast<uint8_t>(attr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool session = argc > 1 && strcmp(argv[1], "session") == 0;
    if (machine_start(argc, argv) != DOS_OK) return 2;
    if (session && machine_session_begin() != DOS_OK) return 3;
    if (console_open() != 0) return 4;
    put(0, 0, "Hello", 0x1E);
    put(1, 0, "\xc9\xcd\xbb\x18\x19\xfa", 0x07);
    put(2, 0, "Blink", 0x8F);
    put(24, 75, "End", 0x70);
    bios_set_cursor_pos(5, 10);
    int buttons = -1;
    for (;;) {
        int key = console_read_key(true);
        int b = mouse_buttons();
        if (b != buttons) {
            buttons = b;
            char text[32];
            snprintf(text, sizeof text, "buttons=%d", b);
            put(11, 0, text, 0x07);
        }
        if (key == 0) continue;
        if (key == 'q') break;
        if (key == 'b') {
            speaker_on(1000);
            speaker_off();
        }
        char text[32];
        snprintf(text, sizeof text, "key=%d     ", key);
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
        if (key == 'o') video_signal(false);
        if (key == 'O') video_signal(true);
    }
    console_close();
    if (session) machine_session_end();
    return 0;
}
