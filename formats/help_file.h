// Help text files: a small indexed format the kit's viewer pages through,
// one topic per menu item. A 102-byte index (topic count and 50 16-bit topic
// offsets) is followed by line records (length, text, length again, so a
// page can be read backwards); a topic ends with a one-byte record holding
// a form feed, or at the end of the file. All integers little-endian.
//
// The writer builds a file into a caller's buffer; the reader walks one.
// Both are pure, for the host tool, the viewer's tests and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/help_format.h"

constexpr size_t HELP_MAX_TOPIC_OFFSET = 65535;

struct HelpFile {
    uint16_t topic_count;                     // 1..50
    uint16_t topic_offsets[HELP_MAX_TOPICS];  // entries past topic_count are ignored
};

void encode_help_index(const HelpFile& index, uint8_t bytes[HELP_INDEX_SIZE]);
void decode_help_index(const uint8_t bytes[HELP_INDEX_SIZE], HelpFile* index);

enum HelpStatus : int {
    HELP_OK = 0,
    HELP_TOO_MANY_TOPICS = 1,  // a 51st topic
    HELP_LINE_TOO_LONG = 2,    // more than 77 characters
    HELP_TOO_BIG = 3,          // the buffer is full, or a topic starts past 65535
    HELP_NO_TOPIC = 4,         // a line before any topic, or a file without topics
    HELP_SHORT = 5,            // reader: fewer bytes than a record needs
    HELP_BAD_INDEX = 6,        // reader: count outside 1..50 or offset outside the file
    HELP_BAD_LINE = 7,         // a line beginning with a form feed would end its topic
};

// Writer. Begin, then for each topic help_begin_topic and its lines, then
// help_finish, which ends the last topic and writes the index. The first
// failure sticks in `status` and later calls do nothing.
struct HelpWriter {
    uint8_t* bytes;
    size_t capacity;
    size_t size;
    HelpFile index;
    bool in_topic;
    int status;
};
void help_writer_begin(HelpWriter* writer, uint8_t* bytes, size_t capacity);
int help_begin_topic(HelpWriter* writer);
int help_add_line(HelpWriter* writer, const char* text, int length);
int help_finish(HelpWriter* writer);  // the file is bytes[0 .. size)

// Reader: decodes the index and checks it against the file size.
int help_read_index(const uint8_t* bytes, size_t size, HelpFile* index);
// One line record at `offset`. Sets the text (pointing into `bytes`), its
// length, whether it is the end-of-topic record, and the next offset.
// HELP_SHORT when the record runs past the end (the end of the topic).
struct HelpLine {
    const uint8_t* text;
    int length;
    bool topic_end;
    size_t next;
};
int help_read_line(const uint8_t* bytes, size_t size, size_t offset, HelpLine* line);

// Saving a help file on the machine, as menu files are saved: the bytes go
// to a temporary file beside it, flushed to disk, which then replaces the
// old file in one step, so a crash or a full disk never leaves it half
// written. help_file_prepare writes the temporary file (its name into
// `temp`, at least HELP_TEMP_NAME_SIZE bytes) and help_file_commit puts it
// in place; a caller that saves two files in step prepares both before it
// commits either. Results are the IoStatus values of menu files: 0 done, 1
// not created or not renamed, 3 not written whole.
constexpr int HELP_TEMP_NAME_SIZE = 128;
int help_file_prepare(const char* name, const uint8_t* bytes, size_t size, char* temp);
int help_file_commit(const char* temp, const char* name);
int write_help_file(const char* name, const uint8_t* bytes, size_t size);
