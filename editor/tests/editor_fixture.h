// The editor on the fake console: a fresh machine folder with drive C, menu
// files made from a short description, and a session that runs the editor
// through phases of keys, taking a picture of the screen whenever the keys
// of a phase are used up and the editor waits for more.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "kit/video.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/machine_folder.h"
#include "tests/e2e/screen_text.h"
#include "tests/e2e/test_menus.h"

namespace editor_test {

// What the screen held when the editor waited.
struct Snapshot {
    std::array<uint8_t, VIDEO_BYTES> cells;
    std::string dump;
    int beeps;
    bool display_on;
    std::string text(int row, int col, int length) const {
        std::string s;
        for (int i = 0; i < length; ++i) s += static_cast<char>(ch(row, col + i));
        return s;
    }
    int ch(int row, int col) const { return cells[row * 160 + col * 2]; }
    // The region from (row, col) against expected screen text and colours.
    ::testing::AssertionResult shows(int row, int col, const ScreenLines& text,
                                     const ScreenLines& attrs = {},
                                     const AttrLegend& legend = {}) const {
        return video_shows(cells.data(), row, col, text, attrs, legend);
    }
    int attr(int row, int col) const { return cells[row * 160 + col * 2 + 1]; }
};

inline std::vector<std::vector<int>> g_phases;
inline size_t g_next_phase = 0;
inline std::vector<Snapshot> g_snaps;

inline void take_snapshot() {
    Snapshot s;
    std::memcpy(s.cells.data(), video_memory(), VIDEO_BYTES);
    s.dump = fake_screen_dump();
    s.beeps = fake_beep_count();
    s.display_on = fake_display_on();
    g_snaps.push_back(s);
}

// A phase entry from MOUSE_MOTION on is a mouse motion of (entry -
// MOUSE_MOTION) rows, no button held.
constexpr int MOUSE_MOTION = 0x10000;

inline void idle_hook() {
    if (!fake_script_done() || g_next_phase >= g_phases.size()) return;
    take_snapshot();
    for (int key : g_phases[g_next_phase]) {
        if (key >= MOUSE_MOTION)
            fake_push_mouse(0, 0, key - MOUSE_MOTION);
        else
            fake_push_key(key);
    }
    ++g_next_phase;
}

// A menu item of the fixtures: description and the fields the tests look at.
struct ItemData {
    const char* description;
    uint8_t type = ITEM_COMMAND;
    uint8_t quick = NO_QUICK_KEY;
    const char* password = "";
    const char* command = "";
};

inline Menu make_menu(std::initializer_list<ItemData> items) {
    Menu m{};
    m.header = blank_menu_header();
    std::strcpy(m.header.heading[0], "Heading One");
    std::strcpy(m.header.heading[1], "Second Heading Line");
    std::strcpy(m.header.help_file, "\\MENU\\MAIN.HLP");
    m.header.password_key = 7;
    test_menus::set_editor_colours(&m.header);
    m.header.box_visible = 1;
    int n = 0;
    for (const ItemData& given : items) {
        MenuItem& it = m.items[n++];
        it = blank_menu_item();
        std::strcpy(it.description, given.description);
        it.item_type = given.type;
        it.quick_key_pos = given.quick;
        std::strcpy(it.command_line, given.command);
        size_t pl = std::strlen(given.password);
        std::memset(it.password, ' ', PASSWORD_SIZE);
        std::memcpy(it.password, given.password, pl);
    }
    m.header.item_count = static_cast<int8_t>(n);
    return m;
}

inline Menu numbered_menu(int count) {
    static char names[MAX_ITEMS][16];
    Menu m = make_menu({{"x"}});
    for (int i = 0; i < count; ++i) {
        std::snprintf(names[i], sizeof names[i], "Item %d", i + 1);
        m.items[i] = blank_menu_item();
        std::strcpy(m.items[i].description, names[i]);
    }
    m.header.item_count = static_cast<int8_t>(count);
    return m;
}

class EditorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(machine_.make("tavoedit-test", {"C/MENU"}));
        folder_ = machine_.path();
        printer_ = folder_ + "/printer.out";
        setenv("TAVO_PRINTER", printer_.c_str(), 1);
        unsetenv("TAVO_DISPLAY");
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        fake_console_install();
        ASSERT_EQ(kit_start(), 0);
        fresh_run();
    }
    // A fresh editor and script, for another run of the editor in one test.
    void fresh_run() {
        g_phases.clear();
        g_next_phase = 0;
        g_snaps.clear();
        std::memset(&state_, 0, sizeof state_);
        fake_on_idle(idle_hook);
    }
    void TearDown() override {
        fake_on_idle(nullptr);
        dos_inject_fault(FAULT_WRITE, DOS_OK);
        machine_.remove();
        unsetenv("TAVO_PRINTER");
    }

    std::string host(const std::string& drive_relative) { return folder_ + "/" + drive_relative; }
    void write_bytes(const std::string& drive_relative, const std::string& bytes) {
        std::ofstream out(host(drive_relative), std::ios::binary);
        out << bytes;
    }
    std::string read_bytes(const std::string& drive_relative) {
        std::ifstream in(host(drive_relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write_menu(const std::string& drive_relative, const Menu& menu) {
        std::string bytes = test_menus::menu_bytes(menu);
        ASSERT_GT(bytes.size(), 0u);
        write_bytes(drive_relative, bytes);
    }
    Menu read_menu(const std::string& drive_relative) {
        std::string bytes = read_bytes(drive_relative);
        Menu m{};
        EXPECT_EQ(decode_menu(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &m),
                  IO_OK);
        return m;
    }

    // The keys given when the editor first waits, and at each later wait.
    void phase(std::initializer_list<int> keys) { g_phases.emplace_back(keys); }
    void phase_text(const char* text, std::initializer_list<int> then = {}) {
        std::vector<int> keys;
        for (const char* p = text; *p; ++p) keys.push_back(static_cast<unsigned char>(*p));
        keys.insert(keys.end(), then);
        g_phases.push_back(keys);
    }

    // Runs the whole program with these arguments (argument 0 included).
    int run(std::initializer_list<const char*> args) {
        std::vector<const char*> argv(args);
        argv.push_back(nullptr);
        int code = editor_main(&state_, static_cast<int>(args.size()), argv.data());
        EXPECT_TRUE(fake_script_done()) << "keys left over";
        EXPECT_EQ(g_next_phase, g_phases.size()) << "phases not reached";
        return code;
    }
    // The usual session: TEST.MNU loaded from the command line.
    int run_menu(const Menu& menu) {
        write_menu("C/MENU/TEST.MNU", menu);
        return run({"TAVOEDIT", "\\MENU\\TEST.MNU"});
    }

    const Snapshot& snap(size_t i) {
        static Snapshot empty{};
        if (i >= g_snaps.size()) {
            ADD_FAILURE() << "no snapshot " << i;
            return empty;
        }
        return g_snaps[i];
    }
    const Menu& menu() const { return state_.menu; }

    static inline EditorState state_;
    MachineFolder machine_;
    std::string folder_;
    std::string printer_;
};

// Key codes used by the tests.
constexpr int ALT_A = 286, ALT_E = 274, ALT_D = 288, ALT_R = 275, ALT_H = 291, ALT_I = 279,
              ALT_C = 302, ALT_L = 294, ALT_S = 287, ALT_P = 281, ALT_X = 301;
constexpr int RET = 13, ESC = 27, F1 = 315, F2 = 316, UP = 328, DOWN = 336, LEFT = 331, RIGHT = 333,
              TAB = 9, BACKSPACE = 8, CTRL_END = 373;

}  // namespace editor_test
