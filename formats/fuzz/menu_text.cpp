// Fuzz target: any bytes as the menu text form. A text that builds must
// dump and build again to the same bytes.
#include "formats/menu_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char SEED[] =
    "heading1 \"Main\"\nhelp_file \"\\MENU\\X.HLP\"\nouter_frame_color yellow on blue\n"
    "password_key 0x10\nreserved hex 01 02\nitem_width 3\nitem command\n description \"Dir "
    "\\x41\"\n"
    "quick_key_pos 0\n return_type any-key\n password \"AB\"\n diskette_drive A\n"
    "item menu\n command_line \"\\MENU\\DOS1.MNU\"\n";

int check(const uint8_t* data, size_t size) {
    static uint8_t bytes[MENU_FILE_MAX_SIZE];
    MenuTextError error;
    size_t n =
        menu_text_to_bytes(reinterpret_cast<const char*>(data), size, bytes, sizeof bytes, &error);
    if (n == 0) {
        if (strnlen(error.message, sizeof error.message) == 0)
            abort();  // a failure always says why
        return 0;
    }
    static char text[MENU_TEXT_MAX_SIZE];
    size_t length = menu_bytes_to_text(bytes, n, text, sizeof text, &error);
    if (length == 0) abort();
    static uint8_t again[MENU_FILE_MAX_SIZE];
    size_t m = menu_text_to_bytes(text, length, again, sizeof again, &error);
    if (m != n || memcmp(again, bytes, n) != 0) abort();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(data, size);
    // Also a few characters of a valid text changed, to get past the first line.
    static uint8_t text[sizeof SEED];
    memcpy(text, SEED, sizeof SEED);
    for (size_t i = 0; i + 1 < size; i += 2)
        text[(data[i] * 3 + i * 31) % (sizeof SEED - 1)] = data[i + 1];
    return check(text, sizeof SEED - 1);
}
