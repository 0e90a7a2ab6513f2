// The end-to-end harness: a program started in a real pseudo-terminal, its
// output fed into a libvterm screen that the tests read back as text and
// colours, and a throw-away machine folder for it to run on. Everything
// waits with a deadline, so a program that hangs fails its test instead of
// hanging the run.
#include "tests/e2e/pty_screen.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/e2e/pty_launch.h"

namespace {

// The steady clock does not jump when the host's time is set, so deadlines hold. Only differences
// between two values mean anything.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

VTerm* as_vt(void* p) {
    return static_cast<VTerm*>(p);
}
VTermScreen* as_screen(void* p) {
    return static_cast<VTermScreen*>(p);
}

// The master is non-blocking, so a write may take only part of the bytes or none. A full terminal
// is polled for room in steps of 100 ms, and an error other than EINTR or EAGAIN drops the rest.
void write_all(int fd, const char* bytes, size_t len) {
    while (len > 0 && fd >= 0) {
        ssize_t n = write(fd, bytes, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;
        }
        bytes += n;
        len -= static_cast<size_t>(n);
    }
}

// Appends one code point as one to four bytes. U+2554, for example, takes the three-byte branch
// and becomes E2 95 94.
void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The sixteen colours as xterm shows them, for programs that send RGB.
int nearest_ansi(const VTermColor& c) {
    static const uint8_t palette[16][3] = {
        {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},  {0, 0, 238}, {205, 0, 205},
        {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
        {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        // The squared distance is enough to compare by, so no root is taken. RGB 200,0,0 is 25
        // away from entry 1 and 3025 from entry 9, which gives 1.
        long dr = c.rgb.red - palette[i][0], dg = c.rgb.green - palette[i][1],
             db = c.rgb.blue - palette[i][2];
        long d = dr * dr + dg * dg + db * db;
        // A negative best_d means nothing has been compared yet. On a tie the lower index stays,
        // as only a smaller distance replaces it.
        if (best_d < 0 || d < best_d) best_d = d, best = i;
    }
    return best;
}

// The "=" must follow the name directly, or TERMINFO=x would pass for TERM. The size test keeps
// e[n] inside the string.
bool has_name(const std::vector<std::string>& env, const char* name) {
    size_t n = strlen(name);
    for (const auto& e : env)
        if (e.size() > n && e.compare(0, n, name) == 0 && e[n] == '=') return true;
    return false;
}

}  // namespace

// ----------------------------------------------------------- start_on_pty

pid_t start_on_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& directory, int* master) {
    return launch_on_pty(argv, env, directory, 25, 80, master);
}

// ------------------------------------------------------------------ PtyScreen

PtyScreen::~PtyScreen() {
    // A negative status_ means the program has not been reaped yet. The child of forkpty leads a
    // session of its own, so its pid is also its process group, and the negative pid reaches the
    // children that stayed in that group.
    if (pid_ > 0 && status_ < 0) {
        kill(-pid_, SIGTERM);
        kill(pid_, SIGTERM);
        int64_t end = now_ms() + 1000;
        while (now_ms() < end) {
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                // The value only marks the process as reaped, so that the SIGKILL branch is
                // skipped; it is not the real exit status.
                status_ = 0;
                break;
            }
            // Reading goes on during the wait, since a program blocked on a full terminal could
            // not get to its exit.
            pump(20);
        }
        if (status_ < 0) {
            // SIGKILL cannot be caught or ignored, so the waitpid without a deadline is used only
            // after it.
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The master and the emulator are released last because pump() uses both during the wait
    // above.
    if (master_ >= 0) close(master_);
    if (vt_) vterm_free(as_vt(vt_));
}

bool PtyScreen::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& directory, int rows, int cols) {
    // One object runs one program: pid_ stays set after the program ends, so a second start is
    // refused.
    if (pid_ > 0 || argv.empty()) return false;
    rows_ = rows;
    cols_ = cols;

    // Everything the child needs is built before the fork.
    std::vector<std::string> envs = env;
    // Defaults are added only for what the caller left out. LC_ALL overrides LANG, so either of
    // them counts as a choice of locale.
    if (!has_name(envs, "TERM")) envs.push_back("TERM=xterm-256color");
    if (!has_name(envs, "LANG") && !has_name(envs, "LC_ALL")) envs.push_back("LANG=C.UTF-8");
    int master = -1;
    pid_t pid = launch_on_pty(argv, envs, directory, rows, cols, &master);
    if (pid < 0) return false;
    pid_ = pid;
    master_ = master;

    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    // The emulator keeps `this` for its callbacks, so the object must stay at the same address for
    // as long as vt_ lives.
    vterm_output_set_callback(vt, answer, this);
    VTermScreen* screen = vterm_obtain_screen(vt);
    // libvterm keeps the pointer to this table and does not copy it, so the table is static and
    // outlives the call.
    static VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
            return PtyScreen::set_property(prop, value, self);
        };
        return c;
    }();
    vterm_screen_set_callbacks(screen, &callbacks, this);
    // Without this the screen layer has no alternate buffer to switch to when the program asks for
    // one.
    vterm_screen_enable_altscreen(screen, 1);
    // libvterm wants a reset before first use. It comes after the callbacks are set, so property
    // changes that it reports arrive too.
    vterm_screen_reset(screen, 1);
    vt_ = vt;
    screen_ = screen;
    return true;
}

// The sequence may be split over two reads: the end of the last read is
// kept in front of the next.
void PtyScreen::count_alt_screen_entries(const char* bytes, ssize_t n) {
    // The sequence is eight bytes long, which sets how much of a read has to be carried over.
    static const std::string ENTER = "\x1b[?1049h";
    std::string text = alt_tail_ + std::string(bytes, static_cast<size_t>(n));
    for (size_t at = text.find(ENTER); at != std::string::npos; at = text.find(ENTER, at + 1))
        ++alt_screen_entries_;
    // The keypad mode the program put the terminal in, last one kept.
    for (size_t at = text.find('\x1b'); at != std::string::npos && at + 1 < text.size();
         at = text.find('\x1b', at + 1))
        if (text[at + 1] == '=' || text[at + 1] == '>') keypad_application_ = text[at + 1] == '=';
    // Seven bytes are kept, one less than the sequence, so a complete one is never in the tail and
    // none is counted twice. A keypad pair may be scanned again from the tail, but any newer pair
    // comes after it and still wins.
    size_t keep = std::min(text.size(), ENTER.size() - 1);
    alt_tail_ = text.substr(text.size() - keep);
}

// Answers the program's queries (device attributes, cursor position), as the
// user's terminal would; a program waiting for them must not hang.
void PtyScreen::answer(const char* bytes, size_t len, void* self) {
    // libvterm calls this from inside vterm_input_write(), so in the middle of pump(). What is
    // written to the master reaches the program as if it had been typed.
    PtyScreen* screen = static_cast<PtyScreen*>(self);
    if (screen->hold_answers_)
        screen->held_answers_.append(bytes, len);
    else
        write_all(screen->master_, bytes, len);
}

// The screen's properties as the program sets them; the screen keeps none
// it is told of, so the cursor's visibility is kept here.
int PtyScreen::set_property(int prop, const void* value, void* self) {
    // Other properties are accepted without being stored. The result 1 tells libvterm that the
    // change was handled.
    if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<PtyScreen*>(self)->cursor_visible_ =
            static_cast<const VTermValue*>(value)->boolean;
    return 1;
}

// Turning the hold off sends everything collected so far, in the order the answers were made;
// turning it on only sets the flag.
void PtyScreen::hold_answers(bool hold) {
    hold_answers_ = hold;
    if (hold) return;
    write_all(master_, held_answers_.data(), held_answers_.size());
    held_answers_.clear();
}

// Sees a question only while answers are held, because otherwise they go straight to the program
// and held_answers_ stays empty. The time left is spent in slices of at most 50 ms.
bool PtyScreen::wait_for_question(int timeout_ms) {
    int64_t end = now_ms() + timeout_ms;
    while (held_answers_.empty() && master_ >= 0) {
        int64_t left = end - now_ms();
        if (left <= 0) return false;
        pump(static_cast<int>(left < 50 ? left : 50));
    }
    return !held_answers_.empty();
}

// Waits up to timeout_ms for the first output, then reads until nothing is left. The other waiting
// methods get their new output through here. A negative timeout counts as 0, since poll() would
// take it as no limit.
void PtyScreen::pump(int timeout_ms) {
    if (master_ < 0) return;
    pollfd p{master_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
    // Neither a timeout nor an error is reported; callers look at the screen or at bytes_received_
    // instead.
    if (r <= 0) return;
    char buf[16384];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            bytes_received_ += n;
            count_alt_screen_entries(buf, n);
            // The screen, the cursor and any answers are brought up to date within this call.
            vterm_input_write(as_vt(vt_), buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EAGAIN: drained; EIO or 0: the program side is closed
    }
    vterm_screen_flush_damage(as_screen(screen_));
}

// Sends as much as the program accepts within five seconds and reports nothing if some is left
// over. Output read in between changes the screen, so text looked for afterwards may already be
// there.
void PtyScreen::send(const std::string& bytes) {
    size_t off = 0;
    int64_t end = now_ms() + 5000;
    while (off < bytes.size() && master_ >= 0 && now_ms() < end) {
        ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
        if (n > 0) {
            off += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        } else {
            pump(10);  // the program may be blocked writing to us
        }
    }
}

void PtyScreen::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    // The emulator and the terminal must agree on the size, or lines would wrap and cursor moves
    // land in different places.
    if (vt_) vterm_set_size(as_vt(vt_), rows, cols);
    if (master_ >= 0) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
    }
    // The kernel signals only the foreground group, and only when the size has changed. This
    // reaches the program's own group in the other cases too.
    if (pid_ > 0 && status_ < 0) kill(-pid_, SIGWINCH);
}

// The screen is searched before the clock is looked at, so a timeout of 0 still finds text already
// shown. The text must lie within one row; a phrase that wraps is not found.
bool PtyScreen::wait_for_text(const std::string& text, int timeout_ms) {
    int64_t end = now_ms() + timeout_ms;
    for (;;) {
        for (int r = 0; r < rows_; ++r)
            if (row(r).find(text) != std::string::npos) return true;
        int64_t left = end - now_ms();
        if (left <= 0) return false;
        pump(static_cast<int>(left < 50 ? left : 50));
    }
}

// Waits until the count is above `bytes`, not equal to it: with 100 it returns true at 101. A
// caller can thus pass the count it saw before an action.
bool PtyScreen::wait_for_bytes(long bytes, int timeout_ms) {
    int64_t end = now_ms() + timeout_ms;
    while (bytes_received_ <= bytes) {
        int64_t left = end - now_ms();
        if (left <= 0) return false;
        pump(static_cast<int>(left < 50 ? left : 50));
    }
    return true;
}

// Returns once no byte has arrived for quiet_ms, or at the deadline, without telling which. Any
// output restarts the quiet time, even if it leaves the screen looking the same.
void PtyScreen::settle(int quiet_ms, int timeout_ms) {
    int64_t end = now_ms() + timeout_ms;
    int64_t quiet_since = now_ms();
    long seen = bytes_received_;
    while (now_ms() < end) {
        pump(20);
        if (bytes_received_ != seen) {
            seen = bytes_received_;
            quiet_since = now_ms();
        } else if (now_ms() - quiet_since >= quiet_ms) {
            return;
        }
    }
}

// The result is UTF-8, so a byte offset in it is not a column once the row holds box characters. A
// row off the screen, or before the start, gives an empty string.
std::string PtyScreen::row(int r) {
    std::string out;
    if (!screen_ || r < 0 || r >= rows_) return out;
    for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell;
        if (!vterm_screen_get_cell(as_screen(screen_), VTermPos{r, c}, &cell)) {
            out += ' ';
            continue;
        }
        // Cells never written become spaces, which keeps the text after them in its place.
        if (cell.chars[0] == 0) {
            out += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
            append_utf8(out, cell.chars[i]);
        // Steps over the right half of a wide character: one at column 4 with width 2 makes the
        // loop go on at column 6.
        if (cell.width > 1) c += cell.width - 1;
    }
    return out;
}

std::string PtyScreen::dump() {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
        char label[16];
        snprintf(label, sizeof label, "%2d|", r);
        out += label;
        out += row(r);
        out += "|\n";
    }
    return out;
}

namespace {
// Gives the colour as the eye sees it, with reverse video applied, or -1 for the terminal's
// default colour and for a cell that cannot be read.
int colour_of(void* screen, int r, int c, bool want_fg) {
    VTermScreenCell cell;
    if (!screen || !vterm_screen_get_cell(static_cast<VTermScreen*>(screen), VTermPos{r, c}, &cell))
        return -1;
    // In a reversed cell the visible foreground is the stored background, and the other way round.
    bool fg = cell.attrs.reverse ? !want_fg : want_fg;
    const VTermColor& col = fg ? cell.fg : cell.bg;
    // This test has to come first, because a default colour also carries an indexed or RGB type
    // and would pass for a colour the program chose.
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&col) : VTERM_COLOR_IS_DEFAULT_BG(&col)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&col)) return col.indexed.idx;
    return nearest_ansi(col);
}
}  // namespace

int PtyScreen::fg(int r, int c) {
    return colour_of(screen_, r, c, true);
}
int PtyScreen::bg(int r, int c) {
    return colour_of(screen_, r, c, false);
}

namespace {
// Unlike nearest_ansi(), this keeps an RGB colour exact: 205,0,238 is packed as CD00EE with
// RGB_COLOUR added.
int colour_code(const VTermColor& col, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&col) : VTERM_COLOR_IS_DEFAULT_BG(&col)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&col)) return col.indexed.idx;
    return RGB_COLOUR | col.rgb.red << 16 | col.rgb.green << 8 | col.rgb.blue;
}

ScreenCell read_cell(VTermScreen* screen, int r, int c) {
    // An empty text marks a cell that is off the screen or the right half of a wide character; a
    // blank cell has a single space instead.
    ScreenCell out{"", -1, -1, false, false, false, false, false, false};
    VTermScreenCell cell;
    if (!screen || !vterm_screen_get_cell(screen, VTermPos{r, c}, &cell)) return out;
    // The right half of a wide character.
    if (cell.chars[0] == 0xFFFFFFFFu) return out;
    // A width of 2 on the left also shows that this cell is a right half.
    if (c > 0) {
        VTermScreenCell left;
        if (vterm_screen_get_cell(screen, VTermPos{r, c - 1}, &left) && left.width == 2) return out;
    }
    if (cell.chars[0] == 0) out.text = " ";
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
        append_utf8(out.text, cell.chars[i]);
    // The colours are stored as the program set them, with reverse kept as a flag of its own, so
    // for a reversed cell they differ from what fg() and bg() return.
    out.fg = colour_code(cell.fg, true);
    out.bg = colour_code(cell.bg, false);
    out.bold = cell.attrs.bold;
    out.italic = cell.attrs.italic;
    out.underline = cell.attrs.underline != 0;
    out.blink = cell.attrs.blink;
    out.reverse = cell.attrs.reverse;
    out.strike = cell.attrs.strike;
    return out;
}
}  // namespace

ScreenCell PtyScreen::cell(int r, int c) {
    return read_cell(as_screen(screen_), r, c);
}

// Runs the bytes through an emulator of its own, with no program behind it, so queries in them go
// unanswered. Cells come row by row: on 80 columns, row 2, column 5 is element 165.
std::vector<ScreenCell> screen_cells_of(const std::string& bytes, int rows, int cols) {
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    std::vector<ScreenCell> cells;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) cells.push_back(read_cell(screen, r, c));
    vterm_free(vt);
    return cells;
}

bool PtyScreen::blink(int r, int c) {
    VTermScreenCell cell;
    if (!screen_ || !vterm_screen_get_cell(as_screen(screen_), VTermPos{r, c}, &cell)) return false;
    return cell.attrs.blink;
}

// The master shows the settings that the program made on its side of the terminal. Both line input
// and echo must be on, so a program that turned off either one gives false.
bool PtyScreen::line_mode() {
    termios t;
    if (master_ < 0 || tcgetattr(master_, &t) != 0) return false;
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

// Only characters count: spaces on a coloured background are still blank.
bool PtyScreen::blank() {
    for (int r = 0; r < rows_; ++r)
        if (row(r).find_first_not_of(' ') != std::string::npos) return false;
    return true;
}

// Counted from 0, which is also the answer before a program has started.
int PtyScreen::cursor_row() {
    VTermPos pos{0, 0};
    if (vt_) vterm_state_get_cursorpos(vterm_obtain_state(as_vt(vt_)), &pos);
    return pos.row;
}

int PtyScreen::cursor_col() {
    VTermPos pos{0, 0};
    if (vt_) vterm_state_get_cursorpos(vterm_obtain_state(as_vt(vt_)), &pos);
    return pos.col;
}

// Also reaps the program: waitpid() hands out the status only once, so it is stored here and later
// calls go by status_.
bool PtyScreen::running() {
    if (pid_ <= 0 || status_ >= 0) return false;
    int st;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        // A death by signal is told the way a shell does it, as 128 plus the signal: SIGTERM,
        // which is 15, gives 143.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

// Returns the exit status, or -1 if the program is still running at the deadline; it is not killed
// then.
int PtyScreen::wait_exit(int timeout_ms) {
    int64_t end = now_ms() + timeout_ms;
    while (running()) {
        if (now_ms() >= end) return -1;
        pump(20);  // keep reading, or a program with output left blocks
    }
    // Picks up what the program wrote just before it ended, so the screen holds its last output.
    pump(0);
    return status_;
}

// ---------------------------------------------------------------- TestMachine

namespace {

bool copy_file(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    fstat(in, &st);
    // The copy takes the permission bits of the source, less the umask, so programs stay
    // executable. A target that exists is emptied and keeps its own mode.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        close(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // A short write counts as a failure too; the partial copy is left in place.
        if (write(out, buf, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    close(in);
    close(out);
    return ok;
}

// Makes only the last folder of `to`, so its parent must exist. Entries that cannot be read or
// copied are passed over without a word.
void copy_tree(const std::string& from, const std::string& to) {
    mkdir(to.c_str(), 0755);
    DIR* d = opendir(from.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string src = from + "/" + name, dst = to + "/" + name;
        struct stat st;
        // stat() follows links, so a link is copied as the file or folder it points to.
        if (stat(src.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            copy_tree(src, dst);
        else
            copy_file(src, dst);
    }
    closedir(d);
}

bool is_file(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A variable that is set but empty counts as missing.
std::string env_or(const char* name, const char* fallback) {
    const char* v = getenv(name);
    return v && *v ? v : fallback;
}

}  // namespace

TestMachine::TestMachine(bool with_diskette) {
    // If the folder cannot be made, the constructor just stops, leaving the machine without its A
    // drive.
    if (!machine_.make("tavo-machine", {"C"})) return;
    if (with_diskette)
        copy_tree(diskette_dir(), machine_.host("A"));
    else
        mkdir(machine_.host("A").c_str(), 0755);
}

TestMachine::~TestMachine() = default;

void TestMachine::install_system() {
    std::string disk = diskette_dir();
    std::string menu = machine_.path() + "/C/MENU";
    mkdir(menu.c_str(), 0755);
    if (is_file(disk + "/COMMAND.COM"))
        copy_file(disk + "/COMMAND.COM", machine_.path() + "/C/COMMAND.COM");
    // The programs and the four sample menus, wherever the diskette keeps them.
    static const char* const files[] = {
        "TAVOMENU.EXE", "TAVOMENM.EXE", "TAVOMENT.EXE", "TAVOEDIT.EXE", "TAVOMENL.EXE",
        "MAIN.MNU",     "DOS1.MNU",     "DOS2.MNU",     "DEMO.MNU",     "TAVOEDIT.HLP",
        "MAIN.HLP",     "DOS1.HLP",     "DOS2.HLP",     "DEMO.HLP",     "INSTALL.EXE"};
    for (const char* f : files) {
        for (const char* dir : {"", "/MENU"}) {
            // The diskette's root is tried before its MENU folder, and the first hit ends the
            // search. A file found in neither is skipped.
            std::string src = disk + dir + "/" + f;
            if (is_file(src)) {
                copy_file(src, menu + "/" + f);
                break;
            }
        }
    }
    write_config("Y00YN00NN0000N00NNNNNNN");
}

// The record is always 32 bytes: 23 characters, cut or padded with spaces, and nine zero bytes.
// "Y00" thus becomes three characters, 20 spaces and the zeros.
void TestMachine::write_config(const std::string& first23) {
    std::string rec = first23.substr(0, 23);
    rec.resize(23, ' ');
    rec.append(9, '\0');
    // Lets a test write a configuration without install_system(); if the folder is already there,
    // the failed mkdir does no harm.
    mkdir((machine_.path() + "/C/MENU").c_str(), 0755);
    write_file("C/MENU/TAVOCNFG.DAT", rec);
}

// The path starts with the drive's folder and no slash, as in "C/MENU/MAIN.MNU".
std::string TestMachine::host_path(const std::string& drive_relative) {
    return machine_.path() + "/" + drive_relative;
}

// Replaces the whole file. The folder must exist already; if the file cannot be opened, nothing is
// written and nothing reported.
void TestMachine::write_file(const std::string& drive_relative, const std::string& bytes) {
    std::string p = host_path(drive_relative);
    FILE* f = fopen(p.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A missing file and an empty one both give ""; exists() tells them apart.
std::string TestMachine::read_file(const std::string& drive_relative) {
    std::string out;
    FILE* f = fopen(host_path(drive_relative).c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

bool TestMachine::exists(const std::string& drive_relative) {
    struct stat st;
    return stat(host_path(drive_relative).c_str(), &st) == 0;
}

// Full host paths, in whatever order the folder lists them; empty when there is no session folder.
std::vector<std::string> TestMachine::sessions() const {
    std::vector<std::string> found;
    std::string dir = machine_.path() + "/.session";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') found.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return found;
}

std::string TestMachine::stack_file() const {
    std::vector<std::string> all = sessions();
    // With no session there is no file, and with several it would be unclear whose is meant, so
    // both give "".
    if (all.size() != 1) return "";
    std::string path = all[0] + "/TAVOMENU.DAT";
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : "";
}

// The program gets exactly this environment and inherits nothing, so a variable it needs must be
// listed here or added by the caller. PtyScreen::start() adds TERM and a locale.
std::vector<std::string> TestMachine::env() const {
    std::vector<std::string> e;
    e.push_back("TAVO_MACHINE=" + machine_.path());
    e.push_back("PATH=" + env_or("PATH", "/usr/local/bin:/usr/bin:/bin"));
    e.push_back("HOME=" + env_or("HOME", "/"));
    // Sanitizer settings of the test run reach the programs under test.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"})
        if (const char* v = getenv(name)) e.push_back(std::string(name) + "=" + v);
    return e;
}

std::string TestMachine::build_dir() {
    return env_or("TAVO_BUILD", ".");
}
std::string TestMachine::diskette_dir() {
    return build_dir() + "/diskette";
}
// TAVO_SOURCE, or where the build's cache says the source is: CTest's test
// discovery passes on only one variable of the test environment.
std::string TestMachine::source_dir() {
    if (const char* source = getenv("TAVO_SOURCE")) return source;
    // If the cache cannot be opened, the first getline() fails and the current folder is the
    // answer.
    std::ifstream cache(build_dir() + "/CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    std::string line;
    while (std::getline(cache, line))
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return ".";
}
