// Fuzz target: any bytes as the configuration record, the stack file's
// records and a child command tail. Every record decodes and encodes back
// to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/config.h"
#include "formats/stack.h"

// Runs one zero-padded buffer through each codec in turn and aborts when the encoded bytes differ
// from it. The configuration is compared over its own 32 bytes, the stack records over the whole
// buffer. The record rebuilt from the tail word is then passed on to child_tail_build.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t record[STACK_RECORD_SIZE] = {};
    // An empty input skips the copy, as data may then be null.
    if (size) memcpy(record, data, size < sizeof record ? size : sizeof record);
    uint8_t back[STACK_RECORD_SIZE];

    ConfigRecord config;
    decode_config(record, &config);
    encode_config(config, back);
    if (memcmp(record, back, CONFIG_SIZE) != 0) abort();
    // Copying stops at a zero byte, so the minutes may be no digits at all; config_number has to
    // take them anyway.
    config = config_from_tail_word(reinterpret_cast<const char*>(record), CONFIG_TAIL_SIZE);
    (void)config_number(config.blank_minutes);

    StateRecord state;
    decode_state(record, &state);
    encode_state(state, back);
    if (memcmp(record, back, sizeof back) != 0) abort();
    CommandRecord command;
    decode_command(record, &command);
    encode_command(command, back);
    if (memcmp(record, back, sizeof back) != 0) abort();
    if (command_tail_length(command) > STACK_TAIL_SIZE - 1) abort();
    LevelRecord level;
    decode_level(record, &level);
    encode_level(level, back);
    if (memcmp(record, back, sizeof back) != 0) abort();

    // Starts at 0 so that child_tail_build has a value even if the letter is refused.
    int handle = 0;
    if (stack_handle_from_letter(static_cast<char>(record[0]), &handle) == STACK_OK && handle < 1)
        abort();
    uint8_t tail[1 + CHILD_TAIL_COUNT];
    child_tail_build(handle, config, tail);
    if (tail[0] != CHILD_TAIL_COUNT) abort();
    return 0;
}
