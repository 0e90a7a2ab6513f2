// The configuration record's codec and its file operations. The record is
// 32 plain bytes; the codec copies them field by field so that the layout
// lives in one place, the offsets of config.h.
#include "formats/config.h"

#include <cstring>

#include "formats/menu_file.h"
#include "platform/dos/dos.h"

// 23 flag and digit characters followed by nine blanks for the filler; the extra array element
// holds only the terminator.
const char DEFAULT_CONFIG[CONFIG_SIZE + 1] = "N25YN00NN0000N00NNNNNNN         ";
static_assert(sizeof(DEFAULT_CONFIG) == CONFIG_SIZE + 1);

// The single bytes and copied runs together cover offsets 0 to 31 without a gap, so the caller may
// pass an uninitialised buffer. A field added or widened here needs the same change in
// decode_config.
void encode_config(const ConfigRecord& r, uint8_t b[CONFIG_SIZE]) {
    b[CONFIG_ASK_DATE_TIME] = static_cast<uint8_t>(r.ask_date_time);
    b[CONFIG_DATE_STYLE] = static_cast<uint8_t>(r.date_style);
    b[CONFIG_TIME_STYLE] = static_cast<uint8_t>(r.time_style);
    b[CONFIG_SHOW_LEVEL] = static_cast<uint8_t>(r.show_level);
    b[CONFIG_SCREEN_BLANKING] = static_cast<uint8_t>(r.screen_blanking);
    memcpy(b + CONFIG_BLANK_MINUTES, r.blank_minutes, 2);
    b[CONFIG_LOGON_MODE] = static_cast<uint8_t>(r.logon_mode);
    b[CONFIG_RESERVED_FLAG] = static_cast<uint8_t>(r.reserved_flag);
    memcpy(b + CONFIG_RESERVED_DIGITS, r.reserved_digits, 4);
    b[CONFIG_AUTO_LOGOFF] = static_cast<uint8_t>(r.auto_logoff);
    memcpy(b + CONFIG_AUTO_LOGOFF_MINUTES, r.auto_logoff_minutes, 2);
    memcpy(b + CONFIG_RESERVED_FLAGS, r.reserved_flags, 7);
    memcpy(b + CONFIG_FILLER, r.filler, 9);
}

// Sets every field, so the target may start uninitialised. Nothing is validated: any byte value
// passes through into the record.
void decode_config(const uint8_t b[CONFIG_SIZE], ConfigRecord* r) {
    r->ask_date_time = static_cast<char>(b[CONFIG_ASK_DATE_TIME]);
    r->date_style = static_cast<char>(b[CONFIG_DATE_STYLE]);
    r->time_style = static_cast<char>(b[CONFIG_TIME_STYLE]);
    r->show_level = static_cast<char>(b[CONFIG_SHOW_LEVEL]);
    r->screen_blanking = static_cast<char>(b[CONFIG_SCREEN_BLANKING]);
    memcpy(r->blank_minutes, b + CONFIG_BLANK_MINUTES, 2);
    r->logon_mode = static_cast<char>(b[CONFIG_LOGON_MODE]);
    r->reserved_flag = static_cast<char>(b[CONFIG_RESERVED_FLAG]);
    memcpy(r->reserved_digits, b + CONFIG_RESERVED_DIGITS, 4);
    r->auto_logoff = static_cast<char>(b[CONFIG_AUTO_LOGOFF]);
    memcpy(r->auto_logoff_minutes, b + CONFIG_AUTO_LOGOFF_MINUTES, 2);
    memcpy(r->reserved_flags, b + CONFIG_RESERVED_FLAGS, 7);
    memcpy(r->filler, b + CONFIG_FILLER, 9);
}

ConfigRecord default_config() {
    ConfigRecord r;
    decode_config(reinterpret_cast<const uint8_t*>(DEFAULT_CONFIG), &r);
    return r;
}

ConfigRecord zero_config() {
    // These are zero bytes, not '0' characters, so config_number on such a field gives -528 (-48 *
    // 10 - 48), not 0.
    uint8_t zero[CONFIG_SIZE] = {};
    ConfigRecord r;
    decode_config(zero, &r);
    return r;
}

// "25" gives 2 * 10 + 5 = 25. Two blanks give -176, so a caller that needs a sane range must check
// the result.
int config_number(const char digits[2]) {
    return (digits[0] - '0') * 10 + (digits[1] - '0');
}

void config_set_number(char digits[2], int value) {
    // Clamping keeps both characters digits: 120 is stored as "99" and 7 as "07". Unclamped, 100
    // would put ':' in the tens place.
    if (value < 0) value = 0;
    if (value > 99) value = 99;
    digits[0] = static_cast<char>('0' + value / 10);
    digits[1] = static_cast<char>('0' + value % 10);
}

ConfigRecord config_from_tail_word(const char* word, int length) {
    uint8_t bytes[CONFIG_SIZE] = {};
    if (length > CONFIG_SIZE) length = CONFIG_SIZE;
    // A null word or a length of zero or less leaves all bytes zero. A terminator ends the copy
    // early, so a short word is never read past its end.
    for (int i = 0; word && i < length && word[i] != '\0'; ++i)
        bytes[i] = static_cast<uint8_t>(word[i]);
    ConfigRecord r;
    decode_config(bytes, &r);
    return r;
}

int read_config(const char* dos_path, ConfigRecord* record) {
    int handle = -1;
    if (dos_open(dos_path, DOS_READ, &handle) != DOS_OK) return CONFIG_NOT_OPENED;
    // Read into a local buffer first, so a failed or short read leaves the caller's record
    // untouched.
    uint8_t bytes[CONFIG_SIZE];
    int done = 0;
    int error = dos_read(handle, bytes, CONFIG_SIZE, &done);
    dos_close(handle);
    // A longer file is accepted; only its first 32 bytes count.
    if (error != DOS_OK || done != CONFIG_SIZE) return CONFIG_SHORT;
    decode_config(bytes, record);
    return CONFIG_OK;
}

ConfigRecord read_config_or_default(const char* dos_path) {
    ConfigRecord r = default_config();
    // The status can be ignored because a failed read leaves the defaults already in r.
    read_config(dos_path, &r);
    return r;
}

int write_config(const char* dos_path, const ConfigRecord& record) {
    char temp[DOS_MAX_PATH + 8];
    int handle = -1;
    if (menu_temp_create(dos_path, temp, sizeof temp, &handle) != DOS_OK) return CONFIG_NOT_OPENED;
    uint8_t bytes[CONFIG_SIZE];
    encode_config(record, bytes);
    int done = 0;
    int error = dos_write(handle, bytes, CONFIG_SIZE, &done);
    if (error != DOS_OK || done != CONFIG_SIZE) {
        dos_close(handle);
        dos_delete(temp);
        return CONFIG_SHORT;
    }
    // Both calls run before either result is tested, so the handle is closed even when the commit
    // fails. The old file is replaced only after both succeed.
    int committed = dos_commit(handle);
    int closed = dos_close(handle);
    if (committed != DOS_OK || closed != DOS_OK) {
        dos_delete(temp);
        return CONFIG_CLOSE_FAILED;
    }
    if (dos_replace(temp, dos_path) != DOS_OK) {
        dos_delete(temp);
        return CONFIG_NOT_OPENED;
    }
    return CONFIG_OK;
}
