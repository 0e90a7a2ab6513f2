// Fuzz target: any bytes as help text. Whatever builds is a help file the
// reader accepts, and its dump builds to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/help_file.h"
#include "tools/tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Random bytes seldom start a topic: give every other input one.
    if (size % 2) text = "@topic\n" + text;
    std::string bytes, message;
    int line = 0;
    if (!help_text_to_bytes(text, &bytes, &line, &message)) {
        if (message.empty()) abort();
        return 0;
    }
    HelpFile index;
    if (help_read_index(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &index) !=
        HELP_OK)
        abort();
    std::string dumped, again;
    if (!help_bytes_to_text(bytes, &dumped, &message)) abort();
    if (!help_text_to_bytes(dumped, &again, &line, &message)) abort();
    if (again != bytes) abort();
    return 0;
}
