// The configuration record TAVOCNFG.DAT: 32 ASCII bytes of flags and digits
// that the installer writes, the loader reads and hands on, on every child's
// command tail, and the editor reads to show menus as the menu program will.
// The record is kept as its bytes; the accessors name the fields.
#pragma once

#include <cstdint>

constexpr int CONFIG_SIZE = 32;
// The bytes that can travel as one word of a command tail (offsets 0..22).
constexpr int CONFIG_TAIL_SIZE = 23;

// Field offsets.
enum ConfigOffset : int {
    CONFIG_ASK_DATE_TIME = 0,
    CONFIG_DATE_STYLE = 1,
    CONFIG_TIME_STYLE = 2,
    CONFIG_SHOW_LEVEL = 3,
    CONFIG_SCREEN_BLANKING = 4,
    CONFIG_BLANK_MINUTES = 5,  // two digits
    CONFIG_LOGON_MODE = 7,
    CONFIG_RESERVED_FLAG = 8,
    CONFIG_RESERVED_DIGITS = 9,  // four digits
    CONFIG_AUTO_LOGOFF = 13,
    CONFIG_AUTO_LOGOFF_MINUTES = 14,  // two digits
    CONFIG_RESERVED_FLAGS = 16,       // seven flags
    CONFIG_FILLER = 23,               // nine bytes nobody reads
};

// The record as it lies in the file: plain bytes, one field per offset.
struct ConfigRecord {
    char ask_date_time;
    char date_style;
    char time_style;
    char show_level;
    char screen_blanking;
    char blank_minutes[2];
    char logon_mode;
    char reserved_flag;
    char reserved_digits[4];
    char auto_logoff;
    char auto_logoff_minutes[2];
    char reserved_flags[7];
    char filler[9];
};
static_assert(sizeof(ConfigRecord) == CONFIG_SIZE, "ConfigRecord must be 32 bytes");

// The editor's fallback when the file cannot be read: "N25YN00NN0000N00NNNNNNN"
// and nine blanks (32 characters, the terminator is not part of the record).
extern const char DEFAULT_CONFIG[CONFIG_SIZE + 1];

void encode_config(const ConfigRecord& record, uint8_t bytes[CONFIG_SIZE]);
void decode_config(const uint8_t bytes[CONFIG_SIZE], ConfigRecord* record);
ConfigRecord default_config();
ConfigRecord zero_config();  // the loader's copy before its first read

// A two-digit number as the readers take it: each digit minus '0', tens
// first; no check that the characters are digits.
int config_number(const char digits[2]);
void config_set_number(char digits[2], int value);  // 0..99, zero-padded

// Builds a record from the first `length` bytes of a command-tail word (the
// menu program keeps 23); the rest is zero, which every test reads as "not set".
ConfigRecord config_from_tail_word(const char* word, int length);

// Results of the file operations.
enum ConfigStatus : int {
    CONFIG_OK = 0,
    CONFIG_NOT_OPENED = 1,    // read: no file; write: temporary file not created or not renamed
    CONFIG_SHORT = 2,         // fewer than 32 bytes read or written
    CONFIG_CLOSE_FAILED = 3,  // write: the data could not be flushed or closed
};

// Reads the 32 bytes at the DOS path. On any failure `record` is unchanged,
// so the loader keeps the copy it had.
int read_config(const char* dos_path, ConfigRecord* record);
// The editor's reader: DEFAULT_CONFIG when the file cannot be read.
ConfigRecord read_config_or_default(const char* dos_path);
// Writes the record through a temporary file renamed over the old one, so a
// reader never sees a short record and a failed write keeps the old file.
int write_config(const char* dos_path, const ConfigRecord& record);
