// Fuzz target: a pick list whose items, types, quick-key positions,
// geometry and settings come from outside, driven by keys from outside.
// Whatever they are, the list must end on its exit key, keep `current`
// within the items, and never write outside the screen or its record.
// Input: bytes 0..9 settings and geometry, then per item a type byte and a
// quick-key byte (as many items as byte 0 says, at most 23), then the keys.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kit/fuzz/fuzz_machine.h"
#include "kit/pick_list.h"

namespace {

PickList g_list;

const char* const TEXTS[] = {"Alpha", " beta", "Gamma ray", "", "delta", "Epsilon and more",
                             "z",     "Zeta"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzz_start_machine();
    if (!ready || size < 10) return 0;
    fuzz_reset_console();
    PickList& l = g_list;
    std::memset(&l, 0, sizeof l);
    pick_list_init(&l);
    // Up to 29: a count above the 23 items the record holds must be harmless.
    int count = data[0] % 30;
    int filled = count < PICK_MAX_ITEMS ? count : PICK_MAX_ITEMS;
    if (size < 10 + 2 * static_cast<size_t>(filled)) return 0;
    l.count = static_cast<int16_t>(count);
    l.current = static_cast<int16_t>(data[1] % 30);
    l.top = static_cast<int16_t>(data[2] % 27 - 1);
    l.left = static_cast<int16_t>(data[3] % 82 - 1);
    l.width = static_cast<int16_t>(data[4] % 80);
    l.right = static_cast<int16_t>(l.left + l.width + 2);
    l.bottom = static_cast<int16_t>(l.top + count + 1);
    const int frames[] = {0, 201, 218, 214, 213, 32, 177, 0};
    l.frame = static_cast<int16_t>(frames[data[5] % 8]);
    l.shadow = static_cast<int16_t>(data[6] % 4);
    l.save_under = data[7] & 1;
    l.allow_all = (data[7] >> 1) & 1;
    l.select_on_quick = (data[7] >> 2) & 1;
    l.draw_on_entry = (data[7] >> 3) & 1 ? 0 : 1;
    int title = data[8] % 80;
    std::memset(l.title, 'T', static_cast<size_t>(title < 73 ? title : 73));
    for (int i = 0; i < filled; ++i) {
        std::strcpy(l.items[i], TEXTS[(data[9] + i) % 8]);
        l.item_type[i] = static_cast<int16_t>(data[10 + 2 * i] % 6);
        l.quick_pos[i] = static_cast<int16_t>(data[11 + 2 * i] < 200 ? data[11 + 2 * i] % 20 : 255);
    }
    size_t first_key = 10 + 2 * static_cast<size_t>(filled);
    size_t keys = size - first_key < 300 ? size - first_key : 300;
    const int special[] = {PC_KEY_UP, PC_KEY_DOWN,      PC_KEY_LEFT, PC_KEY_RIGHT,
                           ' ',       PC_KEY_BACKSPACE, PC_KEY_F1};
    for (size_t i = 0; i < keys; ++i) {
        uint8_t b = data[first_key + i];
        int key = b < 64 ? special[b % 7] : b;
        if (key == PC_KEY_RETURN || key == PC_KEY_ESC) key = 'q';
        fake_push_key(key);
    }
    fake_push_key(PC_KEY_RETURN);
    pick_list_run(&l);
    if (l.exit_key != PC_KEY_RETURN && l.exit_key != PICK_QUICK_EXIT) std::abort();
    if (filled > 0 && (l.current < 0 || l.current >= filled)) std::abort();
    return 0;
}
