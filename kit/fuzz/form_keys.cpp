// Fuzz target: key input into a form whose fields, area and settings come
// from outside. Whatever the keys, the cursor must stay on the screen, the
// editor must end on its exit key and never touch memory outside the form.
// Input: byte 0 the settings, bytes 1..4 the area, bytes 5..28 eight
// fields (row, column, length), the rest the keys.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kit/form.h"
#include "kit/fuzz/fuzz_machine.h"

namespace {

Form g_form;

const int KEYS[] = {PC_KEY_BACKSPACE, PC_KEY_TAB,  PC_KEY_ESC,  PC_KEY_SHIFT_TAB,
                    PC_KEY_HOME,      PC_KEY_UP,   PC_KEY_LEFT, PC_KEY_RIGHT,
                    PC_KEY_END,       PC_KEY_DOWN, PC_KEY_INS,  PC_KEY_DEL,
                    PC_KEY_PGUP,      PC_KEY_PGDN, ' ',         PC_KEY_F1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzz_start_machine();
    if (!ready || size < 29) return 0;
    fuzz_reset_console();
    Form& f = g_form;
    std::memset(&f, 0, sizeof f);
    form_init(&f);
    uint8_t s = data[0];
    f.wrap = (s & 1) ? -1 : 0;
    f.fields_only = (s & 2) ? 1 : 0;
    f.insert_toggle = (s & 4) ? 1 : 0;
    f.attr_mode = (s & 8) ? -1 : 0;
    f.cursor_on = (s & 16) ? -1 : 0;
    f.entry_attr = (s & 32) ? 0x4E : -1;
    int top = data[1] % 25, bottom = data[2] % 25, left = data[3] % 80, right = data[4] % 80;
    if (top > bottom) std::swap(top, bottom);
    if (left > right) std::swap(left, right);
    f.top = static_cast<int16_t>(top);
    f.bottom = static_cast<int16_t>(bottom);
    f.left = static_cast<int16_t>(left);
    f.right = static_cast<int16_t>(right);
    for (int i = 0; i < 8; ++i) {
        int row = top + data[5 + 3 * i] % (bottom - top + 1);
        int col = left + data[6 + 3 * i] % (right - left + 1);
        int length = 1 + data[7 + 3 * i] % (right - col + 1);
        form_put_field(&f, "text", length, row, col, 0x1F, 1 + data[7 + 3 * i] % 31);
        if (f.tab_count == 0 || row * 80 + col > f.tab_stops[f.tab_count - 1][0] * 80 +
                                                     f.tab_stops[f.tab_count - 1][1]) {
            f.tab_stops[f.tab_count][0] = static_cast<int16_t>(row);
            f.tab_stops[f.tab_count][1] = static_cast<int16_t>(col);
            ++f.tab_count;
        }
    }
    if (f.tab_count > 0) {
        f.row = f.tab_stops[0][0];
        f.col = f.tab_stops[0][1];
    }
    size_t keys = size - 29 < 400 ? size - 29 : 400;
    for (size_t i = 0; i < keys; ++i) {
        uint8_t b = data[29 + i];
        fake_push_key(b < 128 ? KEYS[b % 16] : 32 + b % 224);
    }
    fake_push_key(PC_KEY_RETURN);
    form_edit(&f);
    if (f.exit_key != PC_KEY_RETURN || !fake_script_done()) std::abort();
    if (f.row < 0 || f.row > 24 || f.col < 0 || f.col > 79) std::abort();
    return 0;
}
