// Fuzz target: a run of the menu program over a menu file and a key script
// that both come from the input: either the input is the root menu file
// itself, or it seeds the patching of a valid menu of every item kind; the
// keys are drawn from the keys the program knows. The run must end (with an
// action or the idle logoff) without a fault the sanitizers can see.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "formats/stack.h"
#include "kit/video.h"
#include "menu/menu.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/machine_folder.h"

namespace {

constexpr int KEYS[] = {PC_KEY_RETURN, PC_KEY_ESC,  PC_KEY_HOME, PC_KEY_UP,
                        PC_KEY_DOWN,   PC_KEY_F1,   PC_KEY_F10,  PC_KEY_CTRL_END,
                        PC_KEY_END,    PC_KEY_DEL,  PC_KEY_TAB,  'a',
                        'B',           '1',         ' ',         1,
                        PC_KEY_PGDN,   PC_KEY_PGUP, PC_KEY_LEFT, PC_KEY_RIGHT};
constexpr int KEY_KINDS = sizeof KEYS / sizeof KEYS[0];
// What ends nearly every state: a prompt, a message, a submenu, the root.
constexpr int ENDING[] = {PC_KEY_ESC, PC_KEY_ESC,  PC_KEY_HOME, PC_KEY_ESC,
                          PC_KEY_ESC, PC_KEY_HOME, PC_KEY_ESC};

bool started = false;
uint8_t base_menu[MENU_FILE_MAX_SIZE];
size_t base_size = 0;

MenuItem item(uint8_t type, const char* description, const char* command, uint8_t prompt,
              uint8_t return_type) {
    MenuItem i = blank_menu_item();
    i.item_type = type;
    i.prompt_type = prompt;
    i.return_type = return_type;
    std::snprintf(i.description, ITEM_TEXT_SIZE, "%.50s", description);
    std::snprintf(i.command_line, ITEM_TEXT_SIZE, "%.50s", command);
    std::snprintf(i.parameters_line, ITEM_TEXT_SIZE, "%.50s", "X Y");
    return i;
}

void make_base_menu() {
    Menu m{};
    m.header = blank_menu_header();
    std::snprintf(m.header.heading[0], HEADING_SIZE, "Fuzz");
    std::snprintf(m.header.help_file, MENU_PATH_SIZE, "\\MENU\\NONE.HLP");
    m.header.outer_frame_color = 0x17;
    m.header.inner_frame_color = 0x1F;
    m.header.status_color = 0x1E;
    m.items[0] = item(ITEM_MENU, "Again", "\\MENU\\MAIN.MNU", PROMPT_NONE, RETURN_NONE);
    m.items[1] = item(ITEM_COMMAND, "Both", "DIR &", PROMPT_BOTH, RETURN_ANY_KEY);
    m.items[2] = item(ITEM_COMMENT, "Comment", "", PROMPT_NONE, RETURN_NONE);
    m.items[3] = item(ITEM_RULE, "", "", PROMPT_NONE, RETURN_NONE);
    m.items[4] = item(ITEM_COMMAND, "Secret", "A:\\UTIL\\X", PROMPT_COMMAND, RETURN_EXIT);
    std::memcpy(m.items[4].password, "PW        ", PASSWORD_SIZE);
    m.items[5] = item(ITEM_COMMAND, "Disk", "", PROMPT_PARAMETERS, RETURN_LOGOFF);
    m.items[5].diskette_drive = 'B';
    m.header.item_count = 6;
    m.header.box_visible = menu_box_visible(m.header);
    normalise_descriptions(&m.header, m.items);
    base_size = encode_menu(m, base_menu, sizeof base_menu);
}

void start_machine() {
    static MachineFolder folder;  // removed when the process ends
    if (!folder.make("tavomenu-fuzz", {"A", "C/MENU"})) std::abort();
    if (machine_start_for_test(folder.path().c_str()) != DOS_OK) std::abort();
    make_base_menu();
    started = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!started) start_machine();
    // The input seeds a generator, so that short inputs still give long key
    // scripts and several patches.
    uint64_t seed = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 1099511628211ull;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    bool raw = size > 1 && data[0] % 4 == 1;
    const uint8_t* menu = data + 1;
    size_t menu_size = raw ? size - 1 : 0;
    uint8_t patched[MENU_FILE_MAX_SIZE];
    if (!raw) {
        std::memcpy(patched, base_menu, base_size);
        int patches = static_cast<int>(next() % 6);
        for (int i = 0; i < patches; ++i)
            patched[next() % base_size] = static_cast<uint8_t>(next());
        menu = patched;
        menu_size = base_size;
    }
    int file = -1;
    if (dos_create("C:\\MENU\\MAIN.MNU", 0, &file) != DOS_OK) std::abort();
    int done = 0;
    dos_write(file, menu, static_cast<int>(menu_size), &done);
    dos_close(file);
    int stack = -1;
    if (stack_create_file("C:\\MENU\\TAVOMENU.DAT", "C:\\COMMAND.COM", nullptr, 0, &stack) !=
        DOS_OK)
        std::abort();
    dos_set_drive(2);
    dos_chdir("\\");

    fake_console_install();
    fake_set_idle_limit(4000);
    kit_start();
    int keys = static_cast<int>(next() % 40);
    for (int i = 0; i < keys; ++i) fake_push_key(KEYS[next() % KEY_KINDS]);
    for (int key : ENDING) fake_push_key(key);
    char letter[2] = {static_cast<char>('A' + stack), '\0'};
    const char* args[2] = {letter, "N25YN00YN0000Y01NNNNNNN"};
    menu_main(2, args);
    kit_end();
    dos_close(stack);
    return 0;
}
