// A program in a real pseudo-terminal of 80 x 25 (or another size), driven
// with the bytes a terminal sends for keys, its screen read back through a
// terminal emulator. For end-to-end tests only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/e2e/machine_folder.h"

// A cell as the emulator of the tests shows it. Colours: -1 the default,
// 0-255 the palette, or RGB_COLOUR | 0xRRGGBB.
constexpr int RGB_COLOUR = 1 << 24;
struct ScreenCell {
    std::string text;  // the character and its marks as UTF-8; "" for the right half of a wide one
    int fg, bg;
    bool bold, italic, underline, blink, reverse, strike;
};
// The cells of a screen that `bytes` write into a fresh emulator of
// rows x cols: for the screen another terminal captured.
std::vector<ScreenCell> screen_cells_of(const std::string& bytes, int rows = 25, int cols = 80);

class PtyScreen {
  public:
    PtyScreen() = default;
    PtyScreen(const PtyScreen&) = delete;
    PtyScreen& operator=(const PtyScreen&) = delete;
    ~PtyScreen();  // ends the program and its process group if still running

    // Starts argv[0] (a host path) with the environment `env` ("NAME=value";
    // TERM is set to xterm-256color unless given) in `directory`.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& directory = ".", int rows = 25, int cols = 80);

    void send(const std::string& bytes);  // as typed: "\r" Return, "\x1b" Esc, "\x1b[B" Down ...
    void resize(int rows, int cols);      // also SIGWINCH to the program

    // Reads what the program wrote until `text` shows anywhere on the screen
    // (true) or the time is up (false).
    bool wait_for_text(const std::string& text, int timeout_ms = 5000);
    // Reads until more than `bytes` bytes have come in all (true) or the
    // time is up: the moment a program's answer begins.
    bool wait_for_bytes(long bytes, int timeout_ms = 5000);
    // While held, the answers to the program's queries are kept back (a slow
    // terminal); releasing sends them.
    void hold_answers(bool hold);
    // Reads until the program has asked something whose answer is held
    // (true) or the time is up.
    bool wait_for_question(int timeout_ms = 5000);
    // Reads until the screen has not changed for `quiet_ms`.
    void settle(int quiet_ms = 150, int timeout_ms = 5000);

    std::string row(int r);  // the row as UTF-8, trailing blanks kept (cols cells)
    std::string dump();      // all rows, one per line, for failure messages
    int fg(int r, int c);    // ANSI colour index 0..15 of the cell's foreground (-1 default)
    int bg(int r, int c);
    bool blink(int r, int c);
    ScreenCell cell(int r, int c);
    int cursor_row();
    int cursor_col();
    // Whether the program shows the cursor (ESC [ ? 25 h, the default) or hid it.
    bool cursor_visible() const { return cursor_visible_; }
    long bytes_received() const { return bytes_received_; }
    // How often the program entered the alternate screen (ESC [ ? 1049 h).
    int alt_screen_entries() const { return alt_screen_entries_; }
    // Whether the program left the keypad in its application mode (ESC =).
    bool keypad_application() const { return keypad_application_; }
    // True when the terminal is in its usual line mode (canonical input with
    // echo), as a program that restored it leaves it.
    bool line_mode();
    // True when every cell of the screen is blank.
    bool blank();

    bool running();
    // Waits for the program to end; its exit status, or -1 on timeout.
    int wait_exit(int timeout_ms = 5000);
    int pid() const { return pid_; }

  private:
    static void answer(const char* bytes, size_t len, void* self);
    static int set_property(int prop, const void* value, void* self);
    bool cursor_visible_ = true;
    void pump(int timeout_ms);
    void count_alt_screen_entries(const char* bytes, ssize_t n);
    int alt_screen_entries_ = 0;
    bool keypad_application_ = false;
    bool hold_answers_ = false;
    std::string held_answers_;
    std::string alt_tail_;
    int master_ = -1;
    int pid_ = -1;
    int status_ = -1;
    long bytes_received_ = 0;
    void* vt_ = nullptr;      // VTerm*
    void* screen_ = nullptr;  // VTermScreen*
    int rows_ = 25, cols_ = 80;
};

// Starts argv[0] (a host path) on a pseudo-terminal of 80 x 25 of its own,
// with exactly the environment `env`, in `directory`, for a test that reads
// the raw bytes itself: the pid (negative when it could not start), and the
// terminal's master, non-blocking, in *master.
pid_t start_on_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& directory, int* master);

// Key bytes as an xterm sends them.
namespace keys {
inline const char* const RETURN = "\r";
inline const char* const ESC = "\x1b";
inline const char* const UP = "\x1b[A";
inline const char* const DOWN = "\x1b[B";
inline const char* const RIGHT = "\x1b[C";
inline const char* const LEFT = "\x1b[D";
inline const char* const HOME = "\x1b[H";
inline const char* const END = "\x1b[F";
inline const char* const PGUP = "\x1b[5~";
inline const char* const PGDN = "\x1b[6~";
inline const char* const DEL = "\x1b[3~";
inline const char* const INS = "\x1b[2~";
inline const char* const F1 = "\x1bOP";
inline const char* const F10 = "\x1b[21~";
inline const char* const TAB = "\t";
inline const char* const SHIFT_TAB = "\x1b[Z";
inline const char* const BACKSPACE = "\x7f";
inline std::string alt(char c) {
    return std::string("\x1b") + c;
}
}  // namespace keys

// A fresh machine folder for a test: a temporary host folder with drive
// folders, the distribution diskette of the build copied to drive A when
// asked, and optionally the system installed to C:\MENU as the installer
// does with its default answers. Removed at destruction.
class TestMachine {
  public:
    explicit TestMachine(bool with_diskette = true);
    ~TestMachine();
    // Drive C as INSTALL leaves it with its default answers: COMMAND.COM in
    // C:\, the programs and the four sample menus in C:\MENU, and
    // TAVOCNFG.DAT "Y00YN00NN0000N00NNNNNNN" followed by nine zero bytes.
    void install_system();
    // Replaces C:\MENU\TAVOCNFG.DAT with these 23 characters and nine zeros.
    void write_config(const std::string& first23);
    const std::string& folder() const { return machine_.path(); }
    std::string host_path(const std::string& drive_relative);  // "C/MENU/MAIN.MNU" -> host path
    void write_file(const std::string& drive_relative, const std::string& bytes);
    std::string read_file(const std::string& drive_relative);
    bool exists(const std::string& drive_relative);
    // The folders of the sessions under .session (live or left over) and
    // the stack file of the one session there is ("" when none or several).
    std::vector<std::string> sessions() const;
    std::string stack_file() const;
    // The environment for programs of this machine: TAVO_MACHINE and the
    // build's PATH; add your own entries after it.
    std::vector<std::string> env() const;
    static std::string build_dir();     // TAVO_BUILD of the test environment
    static std::string diskette_dir();  // build_dir() + "/diskette"
    static std::string source_dir();    // TAVO_SOURCE of the test environment

  private:
    MachineFolder machine_;
};
