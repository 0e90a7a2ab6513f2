// Command tails of any shape: TAVO_TAIL's hex text and raw tail bytes
// through the parser and the argument split. Words must lie inside the
// text buffer, hold no separator and stop where the tail does.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/dos/machine_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t tail[TAIL_SIZE] = {};
    if (size > 0) memcpy(tail, data, size < TAIL_SIZE ? size : TAIL_SIZE);
    char text[TAIL_SIZE + 1];
    const char* words[MAX_ARGS];
    int n = tail_split(tail, text, sizeof text, words, MAX_ARGS);
    if (n < 0 || n > MAX_ARGS || n > (tail[0] + 1) / 2) abort();
    for (int i = 0; i < n; ++i) {
        if (words[i] < text || words[i] >= text + sizeof text) abort();
        size_t length = strnlen(words[i], static_cast<size_t>(text + sizeof text - words[i]));
        if (length == 0 || words[i] + length >= text + sizeof text) abort();
        if (strpbrk(words[i], " \t\r")) abort();
    }

    // The bytes as hex text, mostly well formed (a byte with its top bit set
    // stays as it is): a tail that parses must say what it held.
    char hex[2 * TAIL_SIZE + 2];
    size_t h = size < sizeof hex - 1 ? size : sizeof hex - 1;
    for (size_t i = 0; i < h; ++i)
        hex[i] = data[i] & 0x80 ? static_cast<char>(data[i]) : "0123456789ABCDEF"[data[i] & 15];
    hex[h] = '\0';
    uint8_t parsed[TAIL_SIZE];
    if (tail_from_hex(hex, parsed)) {
        char again[2 * TAIL_SIZE + 1];
        tail_to_hex(parsed, again, sizeof again);
        size_t length = strlen(again);
        if (length < 2 || length > 2 * TAIL_SIZE || strncasecmp(again, hex, length) != 0) abort();
    }
    return 0;
}
