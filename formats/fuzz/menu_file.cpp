// Fuzz target: any bytes as a menu file. Whatever decodes must encode to the
// same records and give the same menu again; the text form of it must build
// back to the same bytes.
#include "formats/menu_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/menu_text.h"

namespace {

int check(const uint8_t* data, size_t size) {
    Menu menu;
    if (decode_menu(data, size, &menu) != IO_OK) return 0;
    static uint8_t bytes[MENU_FILE_MAX_SIZE];
    size_t n = encode_menu(menu, bytes, sizeof bytes);
    if (n == 0) abort();
    Menu again;
    if (decode_menu(bytes, n, &again) != IO_OK) abort();
    if (memcmp(&again.header, &menu.header, sizeof menu.header) != 0) abort();

    static char text[MENU_TEXT_MAX_SIZE];
    MenuTextError error;
    size_t length = menu_bytes_to_text(data, size, text, sizeof text, &error);
    if (length == 0) abort();
    static uint8_t built[MENU_FILE_MAX_SIZE];
    size_t m = menu_text_to_bytes(text, length, built, sizeof built, &error);
    if (m != n || memcmp(built, data, n) != 0) abort();

    MenuHeader header = menu.header;
    normalise_descriptions(&header, menu.items);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(data, size);
    // Random bytes seldom make a valid file: also spread them over one, so
    // that every field sees odd values.
    static uint8_t file[MENU_RECORD_SIZE * 3];
    memset(file, 0, sizeof file);
    file[HEADER_ITEM_COUNT] = 2;
    for (size_t i = 0; i + 1 < size; i += 2)
        file[(data[i] * 7 + i * 131) % sizeof file] = data[i + 1];
    if (static_cast<int8_t>(file[HEADER_ITEM_COUNT]) < 1 || file[HEADER_ITEM_COUNT] > 2)
        file[HEADER_ITEM_COUNT] = 2;
    return check(file, sizeof file);
}
