// What the editor's heavier operations cost, on the fake console and a
// temporary machine folder: rebuilding the main screen of a 16-item menu,
// printing the report of that menu into a file, and saving it (temporary
// file, flush, rename). Prints figures; it is not a test.
//   bench_editor_ops [rounds]
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "editor/editor.h"
#include "kit/video.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/machine_folder.h"

namespace {

EditorState g_state;

// The monotonic clock isn't moved by changes to the wall clock, so differences stay valid. For
// example, 2 s and 500000 ns give 2000500 us.
int64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Fills every item slot, so that the redraw, the report and the save each handle a full menu.
// snprintf keeps the numbered texts within ITEM_TEXT_SIZE.
void fill_menu(EditorState* s) {
    s->menu.header = blank_menu_header();
    MenuHeader& h = s->menu.header;
    std::strcpy(h.heading[0], "Benchmark Menu");
    h.outer_frame_color = 0x1F;
    h.inner_frame_color = 0x1E;
    h.unselected_color = 0x17;
    h.selected_color = 0x70;
    h.status_color = 0x1B;
    h.heading_color = 0x1E;
    h.message_color = 0x1A;
    h.box_visible = 1;
    h.item_count = MAX_ITEMS;
    for (int i = 0; i < MAX_ITEMS; ++i) {
        MenuItem& it = s->menu.items[i];
        it = blank_menu_item();
        std::snprintf(it.description, ITEM_TEXT_SIZE, "Menu entry number %d", i + 1);
        std::snprintf(it.command_line, ITEM_TEXT_SIZE, "PROGRAM%d /X", i + 1);
        it.quick_key_pos = 0;
    }
    std::strcpy(s->menu_file_name, "\\MENU\\BENCH.MNU");
    s->current_item = 1;
    s->colors = window_colors(false);
    s->config = default_config();
}

// Prints the mean over all rounds, with the first call included and no warm-up. Rounds must be at
// least 1, because the total is divided by it.
template <typename F>
void measure(const char* name, int rounds, F&& step) {
    int64_t start = now_us();
    for (int i = 0; i < rounds; ++i) step();
    int64_t total = now_us() - start;
    std::printf("%-44s %8.1f us per call (%d calls)\n", name, static_cast<double>(total) / rounds,
                rounds);
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that isn't a number, and the clamp turns that into one round. The
    // integer division for the report size below relies on it.
    int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    if (rounds < 1) rounds = 1;
    MachineFolder machine;
    if (!machine.make("tavoedit-bench", {"C/MENU"})) return 1;
    std::string folder = machine.path();
    std::string printer = folder + "/printer.out";
    setenv("TAVO_PRINTER", printer.c_str(), 1);
    if (machine_start_for_test(folder.c_str()) != DOS_OK) return 1;
    fake_console_install();
    kit_start();
    EditorState* s = &g_state;
    fill_menu(s);

    measure("redraw_screen, 16 items", rounds, [&] { redraw_screen(s); });
    measure("print_menu, 16 items (5 pages) to a file", rounds, [&] { print_menu(s); });
    // Must follow the print_menu measurement, which produces the file. Dividing by rounds counts
    // on the reports being gathered one after another in that single file.
    std::printf("%-44s %8ju bytes per report\n", "report size",
                static_cast<uintmax_t>(std::filesystem::file_size(printer) / rounds));
    // Each round saves to the same name, so after the first one the save replaces an existing
    // file.
    measure("write_menu_file, 16 items", rounds,
            [&] { write_menu_file(s->menu_file_name, s->menu.header, s->menu.items); });
    kit_end();
    return 0;
}
