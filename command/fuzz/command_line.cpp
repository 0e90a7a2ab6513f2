// Fuzz target: any bytes as a command line and as a "/C" command tail
// through the parser, the built-in word split, the argument and parameter
// splits and the name templates. Nothing may overrun a buffer, and the
// pieces must stay within their sizes.
#include "command/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "command/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParsedLine parsed;
    const char* line = reinterpret_cast<const char*>(data);
    if (parse_command_line(line, size, &parsed) == PARSE_OK) {
        split_builtin_word(&parsed, command_is_builtin);
        if (std::strlen(parsed.word) + std::strlen(parsed.tail) > COMMAND_LINE_MAX) std::abort();
        ArgumentList args;
        argument_list_clear(&args);
        split_arguments(parsed.tail, &args);
        if (args.count > ARG_MAX || args.argv[args.count] != nullptr) std::abort();
        ParamList params;
        split_params(parsed.tail, &params);
        int plain = param_count_plain(params);
        for (int i = 0; i < plain; ++i) {
            const char* word = param_plain(params, i);
            if (word == nullptr) std::abort();
            char out[13];
            if (apply_name_template("ABCDEFGH.IJK", word, out) && std::strlen(out) > 12) {
                std::abort();
            }
            char directory[COMMAND_LINE_SIZE];
            const char* name = nullptr;
            split_dos_path(word, directory, sizeof directory, &name);
        }
        param_unknown_switch(params, "WP");
    }
    uint8_t tail[129] = {};
    size_t n = size < 128 ? size : 128;
    if (n > 0) std::memcpy(tail, data, n);
    char text[COMMAND_LINE_SIZE];
    const char* command = command_tail_command(tail, text);
    if (command != nullptr && std::strlen(command) > COMMAND_LINE_MAX) std::abort();
    return 0;
}
