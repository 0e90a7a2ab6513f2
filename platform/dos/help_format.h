// The help file, as the viewer reads it and the tools and the editor write
// it: topic_count (2 bytes, 1 to 50), 50 topic offsets (2 bytes each, the
// file offset of the topic's first line record), then line records: length
// L (2), L bytes of text (at most 77, no line end), L again (2), so that a
// page can be read backwards. A topic ends with a record holding the single
// byte 12 (a form feed), or at the end of the file. All numbers
// little-endian.
#pragma once

#include <cstdint>

constexpr int HELP_MAX_TOPICS = 50;
constexpr int HELP_MAX_LINE = 77;
constexpr int HELP_INDEX_SIZE = 102;
constexpr uint8_t HELP_TOPIC_END = 12;  // form feed
