// vttest run twice, once through the console host and once inside tmux,
// both at 80 x 25 and both drawn on the same xterm-256color emulator of the
// tests, fed the same keys: a walk through vttest's menus that visits every
// item and every screen of it, Return to go on. After each key both sides
// settle and the whole screens are compared: characters, colours,
// renditions and the cursor. tmux is the reference: the walk reads its
// menus from tmux's screen, so a fault of ours cannot change the keys.
// Shared by the benchmark that prints the figure and the test that keeps
// today's identical screens identical. For tests and benchmarks only.
// The tests' emulator does not read concealed text (SGR 8): tmux sends it
// and it shows there, the host leaves those cells blank, and the screens
// differ where a user sees the same.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/console/term_cell.h"
#include "tests/e2e/host_tools.h"
#include "tests/e2e/pty_screen.h"

namespace vttest_walk {

// One compared screen: its name is the menu path of vttest's own numbers
// and the step within it ("2 step 3", "11.1.2.1 step 1"); the main menu as
// it first shows is "start".
struct Screen {
    std::string name;
    bool identical;
    std::string difference;  // the first differing cell, or the cursor; "" when identical
    std::string shown;       // both screens as text, for the screens asked to be shown
};

// Menu items that need a person at the keyboard, or that change the run
// itself: never chosen.
struct Skipped {
    const char* path;
    const char* why;
};
inline const Skipped SKIPPED[] = {
    {"5", "the keyboard tests wait for keys a person types and judges"},
    {"12", "it changes vttest's own parameters for the rest of the run"},
    {"11.8.5", "the mouse tests wait for a person's clicks"},
    {"11.8.8", "it resizes, moves and iconifies a window, which neither terminal here has"},
};

// Items that wait for a key of their own to end, after their first screen.
struct Leave {
    const char* title;  // of the screen that waits
    const char* key;
};
inline const Leave LEAVE_WITH[] = {
    {"Test User-Defined Keys (DECUDK)", "q"},
    {"Please enter the new window name", "walk title\r"},
    {"Please enter the font name", "fixed\r"},
};

inline int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A colour as the user's 256-colour terminal can show it.
inline int shown_colour(int colour) {
    if (colour < 256) return colour;
    return nearest_palette_colour(static_cast<uint32_t>(colour & 0xFFFFFF), 256);
}

inline std::string describe(const ScreenCell& c) {
    char buf[112];
    std::snprintf(buf, sizeof buf, "'%s' fg %d bg %d%s%s%s%s%s", c.text.c_str(), c.fg, c.bg,
                  c.bold ? " bold" : "", c.italic ? " italic" : "", c.underline ? " underline" : "",
                  c.blink ? " blink" : "", c.reverse ? " reverse" : "");
    return buf;
}

// Whether two cells look the same on the user's terminal. As the host's
// differential test: the foreground of a blank cell shows nowhere, and
// strike-through is not drawn by curses.
inline bool same_cell(const ScreenCell& a, const ScreenCell& b) {
    bool blank = a.text == " " && b.text == " " && !a.reverse && !b.reverse;
    return a.text == b.text && shown_colour(a.bg) == shown_colour(b.bg) && a.reverse == b.reverse &&
           (blank || (shown_colour(a.fg) == shown_colour(b.fg) && a.bold == b.bold &&
                      a.italic == b.italic && a.underline == b.underline && a.blink == b.blink));
}

// The first difference of the two screens, row by row, then the cursor;
// "" when there is none.
inline std::string first_difference(PtyScreen& ours, PtyScreen& theirs) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            ScreenCell a = ours.cell(r, c), b = theirs.cell(r, c);
            if (same_cell(a, b)) continue;
            return "row " + std::to_string(r) + " col " + std::to_string(c) + ": ours " +
                   describe(a) + ", tmux " + describe(b);
        }
    // A hidden cursor shows nowhere: where it is does not count.
    if (ours.cursor_visible() != theirs.cursor_visible())
        return std::string("cursor: ours ") + (ours.cursor_visible() ? "shown" : "hidden") +
               ", tmux " + (theirs.cursor_visible() ? "shown" : "hidden");
    if (ours.cursor_visible() &&
        (ours.cursor_row() != theirs.cursor_row() || ours.cursor_col() != theirs.cursor_col()))
        return "cursor: ours row " + std::to_string(ours.cursor_row()) + " col " +
               std::to_string(ours.cursor_col()) + ", tmux row " +
               std::to_string(theirs.cursor_row()) + " col " + std::to_string(theirs.cursor_col());
    return "";
}

// A menu of vttest as its screen shows it: the prompt "Enter choice number
// (0 - N)", and the title, the first line of text ("Menu 11.1: VT220 Tests"
// is named "VT220 Tests").
struct Menu {
    bool shown = false;
    int items = 0;
    std::string title;
};

inline Menu menu_on(PtyScreen& s) {
    Menu m;
    for (int r = 0; r < 25; ++r) {
        std::string row = s.row(r);
        size_t at = row.find("Enter choice number (0 - ");
        if (at == std::string::npos) continue;
        m.shown = true;
        m.items = std::atoi(row.c_str() + at + 25);
    }
    if (!m.shown) return m;
    for (int r = 0; r < 25 && m.title.empty(); ++r) m.title = trimmed(s.row(r));
    if (m.title.rfind("Menu ", 0) == 0 && m.title.find(": ") != std::string::npos)
        m.title = m.title.substr(m.title.find(": ") + 2);
    return m;
}

inline std::string screen_text(PtyScreen& s) {
    std::string out;
    for (int r = 0; r < 25; ++r) out += s.row(r) + "\n";
    return out;
}

// One side of the comparison: the emulator that shows what the user sees,
// and vttest's pid, which its start script leaves in a file.
struct Side {
    std::unique_ptr<PtyScreen> screen = std::make_unique<PtyScreen>();
    std::string pid_file;
    int pid = -1;
    long seen = 0;
    int64_t changed = 0, reading_since = 0;
};

// Whether vttest sleeps in a read of its terminal: it has written all it
// had and waits for the next key or for a terminal's answer. Where the
// kernel does not tell, quiet alone decides.
inline bool waiting_for_input(int pid) {
    if (pid <= 0) return true;
    std::string wchan = read_host_file("/proc/" + std::to_string(pid) + "/wchan");
    if (wchan.empty() || wchan == "0") return true;
    return wchan == "wait_woken" || wchan.find("tty_read") != std::string::npos;
}

// Whether vttest reads its terminal raw: it waits for a terminal's answer
// (or for a key of a screen that reads keys one by one); it reads a line,
// with echo, for its menus and its "Push <RETURN>".
inline bool reading_raw(int pid) {
    if (pid <= 0) return false;
    int fd = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(),
                  O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios t;
    bool raw = tcgetattr(fd, &t) == 0 && !(t.c_lflag & ICANON);
    close(fd);
    return raw;
}

// vttest's state and where it sleeps, for a message.
inline std::string describe_process(int pid) {
    std::string dir = "/proc/" + std::to_string(pid);
    std::string stat = read_host_file(dir + "/stat");
    if (stat.empty()) return "vttest has ended\n";
    size_t paren = stat.rfind(')');
    std::string state = paren == std::string::npos ? "?" : stat.substr(paren + 2, 1);
    return "vttest: state " + state + ", waiting in " + read_host_file(dir + "/wchan") +
           (reading_raw(pid) ? ", reading raw\n" : ", reading lines\n");
}

class Walk {
  public:
    // quiet_ms: how long both screens must stay unchanged, with vttest
    // waiting for a key, before they are compared.
    explicit Walk(int quiet_ms = 150) : quiet_ms_(quiet_ms) {}
    ~Walk() {
        if (!socket_.empty()) shell_output("tmux -S " + socket_ + " kill-server 2>/dev/null");
    }

    // Starts both sides on the main menu; false with the reason in *error.
    bool start(std::string* error) {
        if (find_program("vttest").empty() || find_program("tmux").empty()) {
            *error = "vttest or tmux is not installed";
            return false;
        }
        prepare_machine();
        socket_ = machine_.folder() + "/tmux.sock";
        // Its session ends with its client: a walk killed halfway leaves
        // no server behind.
        std::ofstream(machine_.folder() + "/tmux.conf")
            << "set -g default-terminal xterm-256color\nset -g status off\n"
               "set -g escape-time 0\nset -g destroy-unattached on\n";
        for (Side* s : {&host_, &tmux_}) {
            if (!start_side(*s)) {
                *error = std::string("vttest's menu did not show ") +
                         (s == &host_ ? "through the host" : "in tmux") + ":\n" + s->screen->dump();
                return false;
            }
        }
        return true;
    }

    // Walks the items whose paths begin with one of `parts` (all when
    // empty), comparing each screen; false with the reason in *error when
    // the walk lost its way (the screens compared until then are kept).
    bool run(const std::vector<std::string>& parts, std::string* error) {
        parts_ = parts;
        settle();
        compare("start");
        bool ok = walk_menu("", error);
        send("0\r");  // vttest ends
        return ok;
    }

    const std::vector<Screen>& screens() const { return screens_; }
    std::set<std::string> show;  // names of screens whose text is kept
    const std::vector<std::string>& notes() const { return notes_; }

    // Whether an item path lies in the walked part, or above it.
    bool wanted(const std::string& path) const {
        if (parts_.empty()) return true;
        for (const std::string& p : parts_) {
            std::string a = path + ".", b = p + ".";
            if (a.rfind(b, 0) == 0 || b.rfind(a, 0) == 0) return true;
        }
        return false;
    }

  private:
    // Starts vttest on one side, on a fresh emulator, and waits for its menu.
    bool start_side(Side& s) {
        unlink(s.pid_file.c_str());
        s.screen = std::make_unique<PtyScreen>();
        s.pid = -1;
        bool started;
        if (&s == &host_) {
            std::vector<std::string> env = machine_.env();
            env.push_back("COMSPEC=" + comspec_);
            env.push_back("LANG=C.UTF-8");
            started = s.screen->start({TestMachine::diskette_dir() + "/TAVOMENU.EXE", "CASE"}, env,
                                      machine_.host_path("C"));
        } else {
            shell_output("tmux -S " + socket_ + " kill-server 2>/dev/null");
            started = s.screen->start(
                {find_program("tmux"), "-S", socket_, "-f", machine_.folder() + "/tmux.conf",
                 "new-session", "-x", "80", "-y", "25", "sh " + folder_ + "/case.sh tmux"},
                {"LANG=C.UTF-8"});
        }
        if (!started || !s.screen->wait_for_text("Enter choice number", 15000)) return false;
        s.pid = std::atoi(read_host_file(s.pid_file).c_str());
        return true;
    }

    // The host ended under a test: both sides start again, so that neither
    // keeps the modes earlier tests left, and vttest is taken to the menu
    // `path` ("11.2.5") by its numbers, as a person would.
    bool restart(const std::string& path) {
        if (!start_side(host_) || !start_side(tmux_)) return false;
        settle();
        size_t at = 0;
        while (at < path.size()) {
            size_t dot = path.find('.', at);
            if (dot == std::string::npos) dot = path.size();
            send(path.substr(at, dot - at) + "\r");
            settle();
            at = dot + 1;
        }
        return true;
    }

    void prepare_machine() {
        mkdir(machine_.host_path("C/MENU").c_str(), 0755);
        machine_.write_config("N00YN00NN0000N00NNNNNNN");
        folder_ = machine_.host_path("C/WORK");
        mkdir(folder_.c_str(), 0755);
        host_.pid_file = folder_ + "/host.pid";
        tmux_.pid_file = folder_ + "/tmux.pid";
        // Plain 7-bit vttest on the whole screen of 25 rows.
        std::ofstream(folder_ + "/case.sh")
            << "cd " << folder_ << "\nexport LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME=" << folder_ << "\n"
            << "echo $$ > \"$1.pid\"\nexec vttest 25x80\n";
        // As the host's differential test: the command line goes through
        // the machine's command interpreter, or a runner without one.
        std::string interpreter = read_host_file(TestMachine::diskette_dir() + "/COMMAND.COM");
        if (interpreter.empty()) {
            comspec_ = "C:\\RUN.EXE";
            machine_.write_file("C/RUN.EXE", "#!/bin/sh\nexec sh " + folder_ + "/case.sh host\n");
            chmod(machine_.host_path("C/RUN.EXE").c_str(), 0755);
        } else {
            machine_.write_file("C/COMMAND.COM", interpreter);
            chmod(machine_.host_path("C/COMMAND.COM").c_str(), 0755);
        }
        machine_.write_file("C/CASE", "#!/bin/sh\nexec sh " + folder_ + "/case.sh host\n");
        chmod(machine_.host_path("C/CASE").c_str(), 0755);
    }

    void send(const std::string& keys) {
        tmux_.screen->send(keys);
        host_.screen->send(keys);
    }

    // Reads both sides until each has been quiet, with vttest waiting for
    // a key, for quiet_ms; false when that did not come within the limit.
    bool settle(int timeout_ms = 10000, int quiet_ms = 0) {
        if (quiet_ms <= 0) quiet_ms = quiet_ms_;
        int64_t start = now_ms(), end = start + timeout_ms;
        for (Side* s : {&host_, &tmux_}) {
            s->seen = s->screen->bytes_received();
            s->changed = start;
            s->reading_since = -1;
        }
        while (now_ms() < end) {
            bool all = true;
            for (Side* s : {&host_, &tmux_}) {
                s->screen->settle(1000, 10);  // reads for 10 ms
                int64_t t = now_ms();
                if (s->screen->bytes_received() != s->seen) {
                    s->seen = s->screen->bytes_received();
                    s->changed = t;
                }
                if (!waiting_for_input(s->pid))
                    s->reading_since = -1;
                else if (s->reading_since < 0)
                    s->reading_since = t;
                all = all && s->reading_since >= 0 && t - s->changed >= quiet_ms &&
                      t - s->reading_since >= quiet_ms;
            }
            if (all) return true;
        }
        return false;
    }

    // A difference is looked at again after a longer quiet: a side slowed
    // down by a loaded machine may have paused in the middle of a screen.
    void compare(const std::string& name) {
        std::string d = first_difference(*host_.screen, *tmux_.screen), shown;
        if (!d.empty()) {
            settle(10000, quiet_ms_ * 4);
            d = first_difference(*host_.screen, *tmux_.screen);
        }
        if (show.count(name))
            shown = "ours:\n" + host_.screen->dump() + "tmux:\n" + tmux_.screen->dump();
        screens_.push_back({name, d.empty(), d, shown});
    }

    // One key, both sides settled, the screens compared. A side whose
    // vttest still waits for a terminal's answer that its terminal does
    // not give gets the Return a person would type there, so that both
    // sides stay at the same screen of the walk.
    void step(const std::string& keys, const std::string& name) {
        send(keys);
        if (!settle()) notes_.push_back(name + ": did not settle within 10 s");
        // A test may ask one question after another (a report of each mode).
        int typed[2] = {0, 0};
        for (int tries = 0; tries < 100; ++tries) {
            if (!waits_for_answer(host_) && !waits_for_answer(tmux_)) break;
            // An answer may be slow under load: a longer wait before giving
            // up on the first; a terminal that left one unanswered leaves
            // the next too.
            settle(10000, tries == 0 ? quiet_ms_ * 3 : quiet_ms_);
            bool ours = waits_for_answer(host_), theirs = waits_for_answer(tmux_);
            if (!ours && !theirs) break;
            if (ours) host_.screen->send("\r"), ++typed[0];
            if (theirs) tmux_.screen->send("\r"), ++typed[1];
            if (!settle()) notes_.push_back(name + ": did not settle within 10 s");
        }
        if (typed[0] != typed[1])
            notes_.push_back(name + ": questions left unanswered, through the host " +
                             std::to_string(typed[0]) + ", in tmux " + std::to_string(typed[1]));
        compare(name);
    }

    // vttest reads raw on a screen that asks for no key.
    static bool waits_for_answer(Side& s) {
        if (!reading_raw(s.pid)) return false;
        std::string shown = s.screen->dump();
        if (shown.find("<RETURN>") != std::string::npos) return false;
        for (const Leave& l : LEAVE_WITH)
            if (shown.find(l.title) != std::string::npos) return false;
        return true;
    }

    // Two menus may share a title ("Page Format Tests"), not their items.
    static std::string menu_key(const Menu& m) { return m.title + " / " + std::to_string(m.items); }

    static bool skipped(const std::string& path) {
        for (const Skipped& s : SKIPPED)
            if (path == s.path) return true;
        return false;
    }

    // Return, unless the screen waits for a key of its own.
    const char* next_key() {
        std::string shown = tmux_.screen->dump();
        if (shown.find("Push <RETURN>") != std::string::npos) return "\r";
        for (const Leave& l : LEAVE_WITH)
            if (shown.find(l.title) != std::string::npos) return l.key;
        return "\r";
    }

    // Back in a menu, the host's side must show it too: a side that went
    // another way is brought back as a person would, with Return to end a
    // test and 0 to leave a menu, or the walk ends there.
    bool in_step(const Menu& menu, const std::string& path, const std::string& item,
                 std::string* error) {
        if (!host_.screen->running()) {
            notes_.push_back(item + ": the host ended; both sides started again");
            if (!restart(path)) {
                *error = "the host did not start again after " + item;
                return false;
            }
        }
        for (int tries = 0;; ++tries) {
            Menu ours = menu_on(*host_.screen);
            if (ours.shown && ours.title == menu.title && ours.items == menu.items) {
                if (tries > 0)
                    notes_.push_back(item + ": the host's side out of step, brought back with " +
                                     std::to_string(tries) + " keys");
                return true;
            }
            if (tries == 10) {
                *error = "the host's side lost its step after " + item +
                         (host_.screen->running() ? "" : " (the host has ended)") + ":\n" +
                         host_.screen->dump() + describe_process(host_.pid);
                return false;
            }
            host_.screen->send(ours.shown ? "0\r" : "\r");
            settle();
        }
    }

    // Chooses every item of the menu on the screen, in turn; back in this
    // menu after each. A submenu seen before (the later terminals' menus
    // hold the earlier ones again) is left at once.
    bool walk_menu(const std::string& path, std::string* error) {
        Menu menu = menu_on(*tmux_.screen);
        visited_.insert(menu_key(menu));
        for (int i = 1; i <= menu.items; ++i) {
            std::string item = path.empty() ? std::to_string(i) : path + "." + std::to_string(i);
            if (skipped(item) || !wanted(item)) continue;
            std::string keys = std::to_string(i) + "\r";
            std::string before;
            int same = 0;
            for (int k = 1;; ++k) {
                step(keys, item + " step " + std::to_string(k));
                Menu now = menu_on(*tmux_.screen);
                if (now.shown && now.title == menu.title && now.items == menu.items) {
                    if (!in_step(menu, path, item, error)) return false;
                    break;
                }
                if (now.shown) {
                    if (!visited_.count(menu_key(now)) && !walk_menu(item, error)) return false;
                    keys = "0\r";
                    continue;
                }
                std::string text = screen_text(*tmux_.screen);
                same = text == before ? same + 1 : 0;
                before = text;
                if (same >= 3 || k >= 120) {
                    *error = "vttest did not go on from " + item + " step " + std::to_string(k) +
                             ":\n" + tmux_.screen->dump();
                    return false;
                }
                keys = next_key();
            }
        }
        return true;
    }

    int quiet_ms_;
    TestMachine machine_{false};
    std::string folder_, comspec_ = "C:\\COMMAND.COM", socket_;
    Side host_, tmux_;
    std::vector<Screen> screens_;
    std::vector<std::string> notes_, parts_;
    std::set<std::string> visited_;
};

// The names in a list file, one a line; blank lines and lines starting
// with # are not names.
inline std::vector<std::string> names_in(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = trimmed(text.substr(at, end - at));
        if (!line.empty() && line[0] != '#') out.push_back(line);
        at = end + 1;
    }
    return out;
}

}  // namespace vttest_walk
