// Fuzz target: any keys into the line editor, on a terminal of a width and
// after a prompt column the bytes choose, with a history and a template.
// The line stays within its size and terminated, the cursor within the
// line, the line the interpreter gets within a command line's bytes, and
// one key never puts out more than the output holds. Characters the code
// page lacks come as the terminal's keys bring them. Completion is left
// out: it asks the machine's drives.
#include "command/line_editor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/input/input.h"
#include "platform/input/line_keys.h"

namespace {
LineEditor editor;
LineHistory history;
char entered[COMMAND_LINE_SIZE];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int width = 1 + data[0] % 100;
    int origin = data[1];
    history.count = 0;
    history_add(&history, "dir *.txt");
    history_add(&history, "copy a.txt+b.txt c.txt");
    line_editor_begin(&editor, width, origin, &history, "echo the template line");
    for (size_t i = 2; i + 1 < size; i += 2) {
        int key = data[i] | (data[i + 1] & 1) << 8;
        if (data[i + 1] & 2) {
            // A code point past the code page's, surrogates left out.
            uint32_t cp = 0x100 + (static_cast<uint32_t>(data[i]) | (data[i + 1] >> 2) << 8) * 4111;
            if (cp >= 0xD800 && cp <= 0xDFFF) cp += 0x800;
            key = LINE_KEY_UNICODE + static_cast<int>(cp % 0x10FFFF);
        }
        if (key == PC_KEY_TAB || key == PC_KEY_SHIFT_TAB) continue;
        editor.output_length = 0;
        int status = line_editor_key(&editor, key);
        if (status == LINE_LIST || status == LINE_SHOW) {
            editor.output_length = 0;
            line_editor_show(&editor, origin);
        }
        char line[COMMAND_LINE_SIZE];
        line_editor_line(&editor, line);
        if (std::strlen(line) > static_cast<size_t>(COMMAND_LINE_MAX)) std::abort();
        if (editor.length < 0 || editor.length > COMMAND_LINE_MAX) std::abort();
        if (editor.text[editor.length] != '\0' ||
            std::strlen(editor.text) != static_cast<size_t>(editor.length))
            std::abort();
        if (editor.cursor < 0 || editor.cursor > editor.length) std::abort();
        if (editor.output_length < 0 || editor.output_length > EDITOR_OUTPUT_SIZE) std::abort();
        if (status == LINE_DONE) {
            std::memcpy(entered, line, sizeof entered);
            history_add(&history, entered);
            line_editor_begin(&editor, width, origin, &history, entered);
        }
    }
    return 0;
}
