// Fuzz target: a help file from outside, paged through with PgDn, PgUp and
// other keys. Lengths and offsets that do not fit must end the topic, never
// make the viewer read or write outside its page, and the viewer must end.
// Input: byte 0 the topic, bytes 1..16 the keys, the rest the file; or,
// when byte 0 has its top bit set, the rest read as line lengths of a well
// formed file (so that paging is reached), with some bytes then damaged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kit/fuzz/fuzz_machine.h"
#include "kit/viewer.h"

namespace {

void put16(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void line(std::vector<uint8_t>& out, int length, uint8_t first) {
    size_t at = out.size();
    out.resize(at + 4 + static_cast<size_t>(length), 'x');
    put16(out, at, length);
    if (length > 0) out[at + 2] = first;
    put16(out, at + 2 + static_cast<size_t>(length), length);
}

// Topics of lines whose lengths the input gives; 0xFF ends a topic.
std::vector<uint8_t> well_formed(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(102, 0);
    int topics = 0;
    put16(out, 2, 102);
    for (size_t i = 0; i < size && topics < 49; ++i) {
        if (data[i] == 0xFF) {
            line(out, 1, 12);
            ++topics;
            if (out.size() < 65536)
                put16(out, 2 + 2 * static_cast<size_t>(topics), static_cast<int>(out.size()));
            continue;
        }
        line(out, data[i] % 90, 'L');
    }
    put16(out, 0, topics + 1);
    // Damage: the last bytes of the input name offsets to overwrite.
    for (size_t k = 0; k < 4 && k < size; ++k)
        out[(data[size - 1 - k] * 131u) % out.size()] ^= 0x5A;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzz_start_machine();
    if (!ready || size < 17) return 0;
    fuzz_reset_console();
    std::string path = fuzz_folder().host("C/FUZZ.HLP");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (data[0] & 0x80) {
        std::vector<uint8_t> bytes = well_formed(data + 17, size - 17);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    } else {
        std::fwrite(data + 17, 1, size - 17, f);
    }
    std::fclose(f);
    const int keys[4] = {PC_KEY_PGDN, PC_KEY_PGUP, 'x', PC_KEY_PGDN};
    for (int i = 1; i <= 16; ++i) fake_push_key(keys[data[i] % 4]);
    fake_push_key(PC_KEY_ESC);
    int result = view_text_file("C:\\FUZZ.HLP", 1 + data[0] % 4, 0x1F, 0x1B, 0x1E);
    if (result == VIEWER_OK && !fake_script_done()) std::abort();
    return 0;
}
