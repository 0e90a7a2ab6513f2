// Stack file records and the push/pop discipline over the inherited handle.
// Every transfer seeks to its record first: the loader and the child share
// one file position through the handle.
#include "formats/stack.h"

#include <unistd.h>

#include <cstring>

#include "formats/logon_result.h"
#include "platform/dos/bytes.h"
#include "platform/dos/dos.h"

// Fields are copied one by one because the file puts outcome at odd offset 3, where the struct may
// have padding. The copies cover all 200 bytes (2+1+2+10+30+155), so callers can pass an
// uninitialised buffer.
void encode_state(const StateRecord& r, uint8_t b[STACK_RECORD_SIZE]) {
    put_le16(b + STATE_LEVEL, static_cast<uint16_t>(r.level));
    b[STATE_ACTION] = r.action;
    put_le16(b + STATE_OUTCOME, r.outcome);
    memcpy(b + STATE_UNUSED, r.unused, sizeof r.unused);
    memcpy(b + STATE_USER_RIGHTS, r.user_rights, sizeof r.user_rights);
    memcpy(b + STATE_RESERVED, r.reserved, sizeof r.reserved);
}

void decode_state(const uint8_t b[STACK_RECORD_SIZE], StateRecord* r) {
    // The cast back to int16_t restores the sign: a level of -1 is stored as FF FF and must read
    // as -1, not 65535, for the checks against levels below 1 to work.
    r->level = static_cast<int16_t>(get_le16(b + STATE_LEVEL));
    r->action = b[STATE_ACTION];
    r->outcome = get_le16(b + STATE_OUTCOME);
    memcpy(r->unused, b + STATE_UNUSED, sizeof r->unused);
    memcpy(r->user_rights, b + STATE_USER_RIGHTS, sizeof r->user_rights);
    memcpy(r->reserved, b + STATE_RESERVED, sizeof r->reserved);
}

void encode_command(const CommandRecord& r, uint8_t b[STACK_RECORD_SIZE]) {
    memcpy(b + COMMAND_PROGRAM_PATH, r.program_path, sizeof r.program_path);
    memcpy(b + COMMAND_TAIL, r.command_tail, sizeof r.command_tail);
}

void decode_command(const uint8_t b[STACK_RECORD_SIZE], CommandRecord* r) {
    memcpy(r->program_path, b + COMMAND_PROGRAM_PATH, sizeof r->program_path);
    memcpy(r->command_tail, b + COMMAND_TAIL, sizeof r->command_tail);
}

// Number, path and reserved bytes fill the record (2+51+147=200), so nothing left in the buffer
// from another record reaches the file.
void encode_level(const LevelRecord& r, uint8_t b[STACK_RECORD_SIZE]) {
    put_le16(b + LEVEL_ITEM_NUMBER, r.item_number);
    memcpy(b + LEVEL_MENU_PATH, r.menu_path, sizeof r.menu_path);
    memcpy(b + LEVEL_RESERVED, r.reserved, sizeof r.reserved);
}

void decode_level(const uint8_t b[STACK_RECORD_SIZE], LevelRecord* r) {
    r->item_number = get_le16(b + LEVEL_ITEM_NUMBER);
    memcpy(r->menu_path, b + LEVEL_MENU_PATH, sizeof r->menu_path);
    memcpy(r->reserved, b + LEVEL_RESERVED, sizeof r->reserved);
}

// The length is tested before the record is touched. 79 characters pass and 80 are refused, which
// keeps the last byte NUL. A null path counts as empty and clears the field.
bool command_set_program(CommandRecord* r, const char* path) {
    size_t n = path ? strlen(path) : 0;
    if (n > STACK_PROGRAM_PATH_SIZE - 1) return false;
    memset(r->program_path, 0, sizeof r->program_path);
    if (n) memcpy(r->program_path, path, n);
    return true;
}

bool command_set_tail(CommandRecord* r, const char* text, int length) {
    // 117 is the limit because the text starts at byte 1: it then ends at byte 117, the carriage
    // return lands on 118 and the NUL on 119, the last byte. The text pointer may be null only
    // with length 0.
    if (length < 0 || length > STACK_TAIL_MAX_TEXT) return false;
    memset(r->command_tail, 0, sizeof r->command_tail);
    r->command_tail[0] = static_cast<uint8_t>(length);
    if (length) memcpy(r->command_tail + 1, text, static_cast<size_t>(length));
    r->command_tail[1 + length] = 13;
    return true;
}

// A record decoded from the file can hold any count byte. A count of 200 gives 119 here, so
// reading that many bytes from command_tail + 1 stays inside the array.
int command_tail_length(const CommandRecord& r) {
    int n = r.command_tail[0];
    return n > STACK_TAIL_SIZE - 1 ? STACK_TAIL_SIZE - 1 : n;
}

bool level_set_menu(LevelRecord* r, const char* path) {
    size_t n = path ? strlen(path) : 0;
    if (n > STACK_MENU_PATH_SIZE - 1) return false;
    memset(r->menu_path, 0, sizeof r->menu_path);
    if (n) memcpy(r->menu_path, path, n);
    return true;
}

void stack_initial_records(const char* comspec, const char* tail, int tail_length,
                           StateRecord* state, CommandRecord* command, LevelRecord* root) {
    memset(state, 0, sizeof *state);
    // Level 1 lets the first pop_level go to level 0 and read record 2, the root written below.
    state->level = 1;
    state->action = ACTION_MENU;
    memset(command, 0, sizeof *command);
    // A path that does not fit is left empty: the loader then starts nothing
    // rather than a cut-off name.
    command_set_program(command, comspec);
    // Unlike the path, a tail that is too long is kept in part: its first 117 bytes. With a null
    // or empty tail the zeros from the memset stay, so the count is 0 and no carriage return is
    // stored.
    if (tail && tail_length > 0 && !command_set_tail(command, tail, tail_length)) {
        command_set_tail(command, tail, STACK_TAIL_MAX_TEXT);
    }
    memset(root, 0, sizeof *root);
    root->item_number = 1;
    level_set_menu(root, "\\MENU\\MAIN.MNU");
}

void child_tail_build(int handle, const ConfigRecord& config, uint8_t tail[1 + CHILD_TAIL_COUNT]) {
    tail[0] = CHILD_TAIL_COUNT;
    // Handle 5 becomes "F", which stack_handle_from_letter turns back into 5. The count in byte 0
    // covers letter, blank and the 32 configuration bytes, so the last one sits at index 34.
    tail[1] = static_cast<uint8_t>('A' + handle);
    tail[2] = ' ';
    encode_config(config, tail + 3);
}

// ------------------------------------------------------------ on the file

int stack_read_record(int handle, int index, uint8_t bytes[STACK_RECORD_SIZE]) {
    int32_t position = 0;
    // A failed seek shows up as a short transfer.
    dos_seek(handle, static_cast<int32_t>(index) * STACK_RECORD_SIZE, DOS_SEEK_SET, &position);
    int done = 0;
    int error = dos_read(handle, bytes, STACK_RECORD_SIZE, &done);
    if (error != DOS_OK) return error;
    // A transfer that ends early without an error of its own becomes a fault. The buffer may then
    // be partly filled, so callers decode it only after DOS_OK.
    return done == STACK_RECORD_SIZE ? DOS_OK : DOS_READ_FAULT;
}

int stack_write_record(int handle, int index, const uint8_t bytes[STACK_RECORD_SIZE]) {
    int32_t position = 0;
    dos_seek(handle, static_cast<int32_t>(index) * STACK_RECORD_SIZE, DOS_SEEK_SET, &position);
    int done = 0;
    int error = dos_write(handle, bytes, STACK_RECORD_SIZE, &done);
    if (error != DOS_OK) return error;
    return done == STACK_RECORD_SIZE ? DOS_OK : DOS_WRITE_FAULT;
}

// The handle passes to the caller only when all three records are written. On failure it is closed
// here and *handle is not touched. The finished file has 600 bytes, the smallest size stack_check
// accepts.
int stack_create_file(const char* dos_path, const char* comspec, const char* tail, int tail_length,
                      int* handle) {
    int h = -1;
    int error = dos_create(dos_path, 0, &h);
    if (error != DOS_OK) return error;
    StateRecord state;
    CommandRecord command;
    LevelRecord root;
    stack_initial_records(comspec, tail, tail_length, &state, &command, &root);
    uint8_t bytes[STACK_RECORD_SIZE];
    encode_state(state, bytes);
    error = stack_write_record(h, 0, bytes);
    if (error == DOS_OK) {
        encode_command(command, bytes);
        error = stack_write_record(h, 1, bytes);
    }
    if (error == DOS_OK) {
        encode_level(root, bytes);
        error = stack_write_record(h, 2, bytes);
    }
    if (error != DOS_OK) {
        dos_close(h);
        return error;
    }
    *handle = h;
    return DOS_OK;
}

// No record is read here: the images are zero until the read functions fill them, and a write
// before that stores those zeros.
void stack_attach(StackFile* s, int handle, StackErrorReport report) {
    memset(s, 0, sizeof *s);
    s->handle = handle;
    s->current_item = 1;
    s->error_group = STACK_ERROR_GROUP;
    s->report = report;
    int channel = handle >= 0 ? logon_channel_from_environment() : -1;
    if (channel < 0) return;
    LogonResult given{};
    // Set before the channel is read, so that a channel that is named but yields nothing leaves
    // given_rights all zero, and those zeros replace the rights in record 0. Without a channel the
    // flag stays false and the rights in record 0 count.
    s->rights_given = true;
    if (logon_channel_take(channel, &given))
        memcpy(s->given_rights, given.rights, sizeof s->given_rights);
    close(channel);
}

int stack_handle_from_letter(char letter, int* handle) {
    // The unsigned cast keeps characters above 127 from turning negative. "D" gives 3, the lowest
    // handle accepted; "C" gives 2 and is refused with *handle unchanged.
    int h = static_cast<unsigned char>(letter) - 'A';
    if (h < STACK_FIRST_HANDLE) return STACK_OPEN_ERROR;
    *handle = h;
    return STACK_OK;
}

namespace {

// Clears the result of the previous operation, so a caller that runs two in a row must save the
// first code itself, as pop_level and push_level do.
int begin(StackFile* s) {
    s->error_group = STACK_ERROR_GROUP;
    s->error_code = STACK_OK;
    return STACK_OK;
}

int fail(StackFile* s, int code) {
    s->error_code = code;
    if (s->report) s->report(STACK_ERROR_GROUP, code);
    return code;
}

// The standard handles are never taken for the stack file.
bool usable(const StackFile* s) {
    return s->handle >= STACK_FIRST_HANDLE;
}

// An unusable handle fails like a bad transfer, and the test comes first so that the file is not
// touched through it.
int read_into(StackFile* s, int index, uint8_t bytes[STACK_RECORD_SIZE]) {
    if (!usable(s) || stack_read_record(s->handle, index, bytes) != DOS_OK)
        return fail(s, STACK_READ_ERROR);
    return STACK_OK;
}

int write_from(StackFile* s, int index, const uint8_t bytes[STACK_RECORD_SIZE]) {
    if (!usable(s) || stack_write_record(s->handle, index, bytes) != DOS_OK)
        return fail(s, STACK_WRITE_ERROR);
    return STACK_OK;
}

// Level records live at 2 + level; a negative level has no record.
int level_index(int level) {
    return level + 2;
}

}  // namespace

int read_state(StackFile* s) {
    begin(s);
    uint8_t bytes[STACK_RECORD_SIZE];
    int code = read_into(s, 0, bytes);
    if (code == STACK_OK) decode_state(bytes, &s->state);
    // The overlay follows the decode, or record 0 would overwrite the given rights. As they are
    // now part of the image, the next write_state also stores them in the file.
    if (code == STACK_OK && s->rights_given)
        memcpy(s->state.user_rights, s->given_rights, sizeof s->state.user_rights);
    return code;
}

int write_state(StackFile* s) {
    begin(s);
    uint8_t bytes[STACK_RECORD_SIZE];
    encode_state(s->state, bytes);
    return write_from(s, 0, bytes);
}

int read_level_record(StackFile* s, int level) {
    begin(s);
    // Without this test level -1 would map to index 1, the command record, and level -2 to index
    // 0, the state.
    if (level < 0) return fail(s, STACK_READ_ERROR);
    uint8_t bytes[STACK_RECORD_SIZE];
    int code = read_into(s, level_index(level), bytes);
    if (code == STACK_OK) decode_level(bytes, &s->level_image);
    return code;
}

int write_level_record(StackFile* s, int level) {
    begin(s);
    // The same guard matters more here, since a negative level would overwrite the command or
    // state record.
    if (level < 0) return fail(s, STACK_WRITE_ERROR);
    uint8_t bytes[STACK_RECORD_SIZE];
    encode_level(s->level_image, bytes);
    return write_from(s, level_index(level), bytes);
}

int write_command_record(StackFile* s) {
    begin(s);
    uint8_t bytes[STACK_RECORD_SIZE];
    encode_command(s->command, bytes);
    return write_from(s, 1, bytes);
}

// Undoes one push: from level 2 it stores level 1 and reads record 3. The read is tried even when
// the write failed. If the read fails, level_image is unchanged, and item and menu come from what
// it held before.
int pop_level(StackFile* s) {
    s->state.action = ACTION_MENU;
    s->state.level = static_cast<int16_t>(s->state.level - 1);
    int first = write_state(s);
    int second = read_level_record(s, s->state.level);
    // Only the low byte counts, so a stored 0x0102 gives item 2.
    s->current_item = s->level_image.item_number & 0xFF;
    memcpy(s->current_menu, s->level_image.menu_path, sizeof s->current_menu);
    // A path that fills all 51 bytes in the file has no NUL; this ends it before it is used as a
    // string.
    s->current_menu[sizeof s->current_menu - 1] = '\0';
    // The read has already cleared error_code, so the code of the earlier failure is put back
    // here.
    s->error_code = first != STACK_OK ? first : second;
    return s->error_code;
}

int push_level(StackFile* s) {
    // The level record goes first: a run that ends between the two writes
    // leaves a level whose record is there.
    s->level_image.item_number = static_cast<uint16_t>(s->current_item);
    level_set_menu(&s->level_image, s->current_menu);
    // The record goes to the level before the increment. Starting at level 0, two pushes fill
    // records 2 and 3 and leave level 2, one more than the deepest level stored.
    int first = write_level_record(s, s->state.level);
    s->state.level = static_cast<int16_t>(s->state.level + 1);
    int second = write_state(s);
    s->error_code = first != STACK_OK ? first : second;
    return s->error_code;
}

// ------------------------------------------------- the loader's safeguard

bool level_record_sound(const LevelRecord& r) {
    return r.menu_path[0] != '\0' && memchr(r.menu_path, '\0', sizeof r.menu_path) != nullptr;
}

namespace {

// Finds the size by seeking to the end, which moves the shared position; later transfers seek for
// themselves. 850 bytes give 4 records with *whole false, and a failed seek gives 0 and false.
int record_count(int handle, bool* whole) {
    int32_t end = 0;
    if (dos_seek(handle, 0, DOS_SEEK_END, &end) != DOS_OK || end < 0) {
        *whole = false;
        return 0;
    }
    *whole = end % STACK_RECORD_SIZE == 0;
    return end / STACK_RECORD_SIZE;
}

// Works on the bare handle and calls no report function, so a failure is known only from the
// result.
bool read_level(int handle, int level, LevelRecord* record) {
    uint8_t bytes[STACK_RECORD_SIZE];
    if (stack_read_record(handle, level + 2, bytes) != DOS_OK) return false;
    decode_level(bytes, record);
    return true;
}

}  // namespace

int stack_check(int handle) {
    bool whole = false;
    int count = record_count(handle, &whole);
    if (!whole || count < 3) return STACK_BAD_SIZE;
    uint8_t bytes[STACK_RECORD_SIZE];
    if (stack_read_record(handle, 0, bytes) != DOS_OK) return STACK_BAD_SIZE;
    StateRecord state;
    decode_state(bytes, &state);
    // The menu program pops to level - 1 and reads its record, 2 + level - 1.
    if (state.level < 1 || state.level + 1 >= count) return STACK_BAD_LEVEL;
    for (int level = 0; level < state.level; ++level) {
        LevelRecord record;
        if (!read_level(handle, level, &record) || !level_record_sound(record))
            return STACK_BAD_LEVEL_RECORD;
    }
    return STACK_SOUND;
}

void stack_copy_initial(StackCopy* copy) {
    StateRecord state;
    CommandRecord command;
    memset(copy, 0, sizeof *copy);
    // State and command are scratch here; only the root record and the level are kept.
    stack_initial_records(nullptr, nullptr, 0, &state, &command, &copy->levels[0]);
    copy->level = state.level;
    copy->count = 1;
}

bool stack_take_copy(int handle, StackCopy* copy) {
    uint8_t bytes[STACK_RECORD_SIZE];
    if (stack_read_record(handle, 0, bytes) != DOS_OK) return false;
    StateRecord state;
    decode_state(bytes, &state);
    if (state.level < 1) return false;
    // A file at level 40 gives count 32 but keeps level 40, and stack_rebuild settles the
    // difference.
    int count = state.level < STACK_KEPT_LEVELS ? state.level : STACK_KEPT_LEVELS;
    // A failed read leaves the copy as it was.
    LevelRecord levels[STACK_KEPT_LEVELS];
    for (int level = 0; level < count; ++level)
        if (!read_level(handle, level, &levels[level])) return false;
    // Only the first count entries are replaced. Later ones may be left from an earlier copy, so
    // readers must go by count.
    memcpy(copy->levels, levels, sizeof levels[0] * static_cast<size_t>(count));
    copy->level = state.level;
    copy->count = count;
    return true;
}

int stack_rebuild(int handle, const StackCopy& copy, const CommandRecord& command, uint16_t outcome,
                  const char rights[STACK_USER_RIGHTS_SIZE]) {
    StackCopy fresh;
    stack_copy_initial(&fresh);
    // A copy that holds nothing, such as a zeroed one, is replaced by the fresh root menu, so at
    // least one level is written.
    const StackCopy& from = copy.count >= 1 && copy.level >= 1 ? copy : fresh;
    int count = from.count;
    uint8_t bytes[STACK_RECORD_SIZE];
    // Record 0 is written after the levels and the command, so the new level is not stored until
    // the records it counts on are in place. The first failed write ends the rebuild.
    for (int level = count - 1; level >= 0; --level) {
        encode_level(from.levels[level], bytes);
        int error = stack_write_record(handle, level + 2, bytes);
        if (error != DOS_OK) return error;
    }
    encode_command(command, bytes);
    int error = stack_write_record(handle, 1, bytes);
    if (error != DOS_OK) return error;
    StateRecord state{};
    // A copy of level 40 with 32 records is written as level 32, so the next pop shows level 31,
    // the deepest one kept, from record 33.
    state.level = static_cast<int16_t>(from.level <= count ? from.level : count);
    state.action = ACTION_MENU;
    state.outcome = outcome;
    memcpy(state.user_rights, rights, sizeof state.user_rights);
    encode_state(state, bytes);
    error = stack_write_record(handle, 0, bytes);
    if (error != DOS_OK) return error;
    // A write of nothing at the end of the last record cuts the rest off.
    int32_t position = 0;
    // The position is 200 after the state was written, so cutting there would drop every record
    // behind it. The seek goes past the last level first, to 600 for one level, and the cut is
    // made only if it succeeded.
    error = dos_seek(handle, (count + 2) * STACK_RECORD_SIZE, DOS_SEEK_SET, &position);
    int done = 0;
    if (error == DOS_OK) error = dos_write(handle, bytes, 0, &done);
    return error;
}

int stack_put_rights(int handle, const char rights[STACK_USER_RIGHTS_SIZE]) {
    uint8_t bytes[STACK_RECORD_SIZE];
    int error = stack_read_record(handle, 0, bytes);
    if (error != DOS_OK) return error;
    // All 30 bytes are compared, also those behind a NUL, and equal rights cause no write.
    // Otherwise bytes 15 to 44 are replaced in the raw record, so the other fields go back exactly
    // as read.
    if (memcmp(bytes + STATE_USER_RIGHTS, rights, STACK_USER_RIGHTS_SIZE) == 0) return DOS_OK;
    memcpy(bytes + STATE_USER_RIGHTS, rights, STACK_USER_RIGHTS_SIZE);
    return stack_write_record(handle, 0, bytes);
}
