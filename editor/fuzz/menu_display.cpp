// Fuzz target: a menu file whose bytes come from outside, shown and handled
// the way the editor does once it has read it: the main screen, the item
// window, the reorder window and the printout. The reader accepts any byte
// in the type, quick key, width and text fields, so none of these may make
// the editor write outside the screen or read outside a record.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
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
MachineFolder g_folder;  // removed when the process ends

bool start_machine() {
    if (!g_folder.make("tavoedit-fuzz", {"C/MENU"})) return false;
    setenv("TAVO_PRINTER", "/dev/null", 1);
    if (machine_start_for_test(g_folder.path().c_str()) != DOS_OK) return false;
    fake_console_install();
    return kit_start() == 0;
}

// A plain menu of sixteen items, whose record bytes the input overwrites.
void template_menu(uint8_t bytes[MENU_FILE_MAX_SIZE]) {
    Menu m{};
    m.header = blank_menu_header();
    m.header.item_count = MAX_ITEMS;
    m.header.box_visible = 1;
    m.header.status_color = 0x1B;
    for (int i = 0; i < MAX_ITEMS; ++i) {
        m.items[i] = blank_menu_item();
        std::strcpy(m.items[i].description, "Item");
    }
    encode_menu(m, bytes, MENU_FILE_MAX_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = start_machine();
    if (!ready) return 0;
    // Three control bytes (zero where the input is shorter): where the rest
    // goes in the file image, and which item is highlighted.
    uint8_t control[3] = {};
    size_t used = size < 3 ? size : 3;
    if (used > 0) std::memcpy(control, data, used);
    data += used;
    size -= used;
    uint8_t bytes[MENU_FILE_MAX_SIZE];
    template_menu(bytes);
    size_t at = (static_cast<size_t>(control[0]) << 8 | control[1]) % MENU_FILE_MAX_SIZE;
    size_t n = size < MENU_FILE_MAX_SIZE - at ? size : MENU_FILE_MAX_SIZE - at;
    if (n > 0) std::memcpy(bytes + at, data, n);
    // The reader refuses other counts; everything else stays as it came.
    bytes[HEADER_ITEM_COUNT] = static_cast<uint8_t>(1 + bytes[HEADER_ITEM_COUNT] % MAX_ITEMS);
    EditorState* s = &g_state;
    editor_init(s);
    if (decode_menu(bytes, sizeof bytes, &s->menu) != IO_OK) return 0;
    std::strcpy(s->menu_file_name, "\\MENU\\FUZZ.MNU");
    int count = s->menu.header.item_count;
    s->current_item = 1 + control[2] % count;
    redraw_screen(s);
    fake_push_key(PC_KEY_ESC);
    item_window(s, s->current_item, " Edit Item Window ");
    fake_push_key(PC_KEY_ESC);
    reorder_items(s);
    // Printing writes some three hundred pieces; one input in thirty-two prints.
    if ((control[2] & 0xF8) == 0) print_menu(s);
    return 0;
}
