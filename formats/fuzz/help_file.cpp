// Fuzz target: any bytes as a help file, walked the way the viewer pages it:
// every topic forwards to its end, never reading outside the buffer.
#include "formats/help_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HelpFile index;
    if (help_read_index(data, size, &index) != HELP_OK) return 0;
    for (int k = 0; k < index.topic_count; ++k) {
        size_t offset = index.topic_offsets[k];
        for (int lines = 0; lines < 100000; ++lines) {
            HelpLine line;
            if (help_read_line(data, size, offset, &line) != HELP_OK || line.topic_end) break;
            volatile uint8_t sink = 0;
            for (int i = 0; i < line.length; ++i) sink = sink ^ line.text[i];
            offset = line.next;
        }
    }
    return 0;
}
