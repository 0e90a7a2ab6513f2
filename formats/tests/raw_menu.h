// Menu file bytes put together from the documented offsets, by number and
// not through the codec, for the tests of the codec and of the text form.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace raw_menu {

inline void put_text(std::vector<uint8_t>& f, size_t at, const char* s) {
    std::memcpy(&f[at], s, std::strlen(s));
}

// The header's numbers: item count and width, the box visible, password
// key 5, and eleven colours from offset 292.
inline void put_header_numbers(std::vector<uint8_t>& f, uint8_t count, uint8_t width) {
    f[288] = count;
    f[289] = width;
    f[290] = 1;
    f[291] = 0x05;  // password key
    const uint8_t colors[11] = {0x12, 0x21, 0x2E, 0x1F, 0x1E, 0x1C, 0x1F, 0x00, 0x1E, 0x4E, 0x1B};
    std::memcpy(&f[292], colors, 11);
}

// A command item record at offset `r`: prompt type `prompt`, return type 2,
// rights "AB", password "PW" scrambled with key 5, DIR with the parameters
// "/W" asked for with `parameters_prompt`, the quick key on the first
// character, and a diskette for drive A with its message.
inline void put_dir_item(std::vector<uint8_t>& f, size_t r, uint8_t prompt, const char* description,
                         const char* parameters_prompt) {
    f[r + 0] = 1;
    f[r + 1] = prompt;
    f[r + 2] = 2;
    std::memset(&f[r + 3], ' ', 30);
    put_text(f, r + 3, "AB");
    std::memset(&f[r + 33], ' ', 10);
    // "PW" scrambled with key 5: 'P' + 1*5 + 1, 'W' + 2*5 + 2.
    f[r + 33] = 'P' + 6;
    f[r + 34] = 'W' + 12;
    put_text(f, r + 43, description);
    put_text(f, r + 145, "DIR");
    put_text(f, r + 196, parameters_prompt);
    put_text(f, r + 247, "/W");
    f[r + 298] = 0;
    f[r + 299] = 'A';
    put_text(f, r + 300, "Insert diskette");
}

}  // namespace raw_menu
