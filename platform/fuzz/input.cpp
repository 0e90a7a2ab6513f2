// Terminal input of any shape through the key decoder: the first byte of
// each chunk says how long the chunk is and how much time passed before it.
// Every event must be well formed and nothing may stay pending for ever.
#include "platform/input/input.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(const InputEvent* events, int n, int max) {
    if (n < 0 || n > max) abort();
    for (int i = 0; i < n; ++i) {
        const InputEvent& e = events[i];
        if (e.raw_length < 1 || e.raw_length > INPUT_RAW_MAX) abort();
        if (e.kind == INPUT_KEY) {
            if (e.key < 0 || e.key > 511) abort();
            if (e.named < NAMED_NONE || e.named >= NAMED_COUNT) abort();
        } else if (e.kind == INPUT_MOUSE) {
            if (e.row < 0 || e.col < 0 || e.button < 0 || e.button > 5 || (e.buttons & ~7)) abort();
        } else if (e.kind == INPUT_PASTE) {
            if (e.key != 0 && e.key != 1) abort();
        } else if (e.kind != INPUT_OTHER) {
            abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputDecoder d;
    input_decoder_init(&d);
    InputEvent events[16];
    int64_t now = 0;
    size_t i = 0;
    while (i < size) {
        uint8_t control = data[i++];
        size_t length = control & 15;
        now += (control >> 4) * 7;
        if (length > size - i) length = size - i;
        int max = 1 + (control & 7);
        check(events, input_decode(&d, data + i, static_cast<int>(length), now, events, max), max);
        check(events, input_decode_idle(&d, now, events, 16), 16);
        if (d.pending_count < 0 || d.pending_count > static_cast<int>(sizeof d.pending)) abort();
        int wait = input_decode_timeout(&d, now);
        if (wait > ESC_TIMEOUT_MS || (wait < 0 && d.pending_count > 0)) abort();
        i += length;
    }
    // Once the timeout has passed, everything pending comes out.
    for (int round = 0; round < 64 && d.pending_count > 0; ++round)
        check(events, input_decode_idle(&d, now + ESC_TIMEOUT_MS, events, 16), 16);
    if (d.pending_count != 0) abort();
    return 0;
}
