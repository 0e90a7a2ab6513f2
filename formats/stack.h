// The stack file TAVOMENU.DAT: 200-byte records that carry everything which
// must survive from one run of the menu program to the next (the menu stack,
// the action for the loader, the command to run, how the last one ended),
// the child command tail that hands the open file and the configuration on,
// and the push/pop operations the menu program keeps its stack with.
//
// Records are plain structs with explicit little-endian codecs. The record
// operations work over an open handle (the one the loader passed down) and
// seek before every transfer, since loader and child share the position.
#pragma once

#include <cstdint>

#include "formats/config.h"

constexpr int STACK_RECORD_SIZE = 200;
constexpr int STACK_MENU_PATH_SIZE = 51;  // at most 50 characters and NUL
constexpr int STACK_PROGRAM_PATH_SIZE = 80;
constexpr int STACK_TAIL_SIZE = 120;  // count, text, CR, NUL, zeros
constexpr int STACK_TAIL_MAX_TEXT = STACK_TAIL_SIZE - 3;
constexpr int STACK_USER_RIGHTS_SIZE = 30;
constexpr int CHILD_TAIL_COUNT = 34;  // handle letter, blank, configuration

// What the loader does when the menu program has ended.
enum MenuAction : uint8_t {
    ACTION_MENU = 1,
    ACTION_EXIT = 2,
    ACTION_LOGOFF = 3,
    ACTION_SHELL = 4,
    ACTION_RUN = 5,
    ACTION_RUN_WAIT = 6,
    ACTION_RUN_EXIT = 7,
    ACTION_RUN_LOGOFF = 8,
    ACTION_RUN_SHELL = 9,
};

// How the last command ended, as the loader recognised it on the screen.
enum Outcome : uint16_t {
    OUTCOME_NONE = 0,
    OUTCOME_NO_MEMORY = 1,
    OUTCOME_BAD_COMMAND = 2,
};

// Record 0.
struct StateRecord {
    int16_t level;  // while the loader is in control: one more than the level to show
    uint8_t action;
    uint16_t outcome;
    uint8_t unused[10];
    char user_rights[STACK_USER_RIGHTS_SIZE];
    uint8_t reserved[155];
};

// Record 1.
struct CommandRecord {
    char program_path[STACK_PROGRAM_PATH_SIZE];  // NUL-terminated, at most 79 characters
    uint8_t command_tail[STACK_TAIL_SIZE];       // count n, n bytes, 13, 0, zeros
};

// Record 2 + L, the menu of level L.
struct LevelRecord {
    uint16_t item_number;  // 1-based; readers use the low byte
    char menu_path[STACK_MENU_PATH_SIZE];
    uint8_t reserved[147];  // written back as last read
};

// Offsets of the fields, for codecs and for tests that assemble bytes.
enum StackOffset : int {
    STATE_LEVEL = 0,
    STATE_ACTION = 2,
    STATE_OUTCOME = 3,
    STATE_UNUSED = 5,
    STATE_USER_RIGHTS = 15,
    STATE_RESERVED = 45,
    COMMAND_PROGRAM_PATH = 0,
    COMMAND_TAIL = 80,
    LEVEL_ITEM_NUMBER = 0,
    LEVEL_MENU_PATH = 2,
    LEVEL_RESERVED = 53,
};
static_assert(STATE_RESERVED + 155 == STACK_RECORD_SIZE);
static_assert(COMMAND_TAIL + STACK_TAIL_SIZE == STACK_RECORD_SIZE);
static_assert(LEVEL_RESERVED + 147 == STACK_RECORD_SIZE);

void encode_state(const StateRecord& record, uint8_t bytes[STACK_RECORD_SIZE]);
void decode_state(const uint8_t bytes[STACK_RECORD_SIZE], StateRecord* record);
void encode_command(const CommandRecord& record, uint8_t bytes[STACK_RECORD_SIZE]);
void decode_command(const uint8_t bytes[STACK_RECORD_SIZE], CommandRecord* record);
void encode_level(const LevelRecord& record, uint8_t bytes[STACK_RECORD_SIZE]);
void decode_level(const uint8_t bytes[STACK_RECORD_SIZE], LevelRecord* record);

// Record contents. Texts that do not fit are refused (false) and the
// record is left unchanged.
bool command_set_program(CommandRecord* record, const char* path);  // at most 79 characters
bool command_set_tail(CommandRecord* record, const char* text, int length);  // at most 117
int command_tail_length(const CommandRecord& record);        // the count byte, capped to what fits
bool level_set_menu(LevelRecord* record, const char* path);  // at most 50 characters

// The three records the loader writes when it creates the file: level 1 and
// action 1; COMSPEC (empty when null) with the start-up command (count 0
// when null) of `tail_length` bytes; item 1 of "\MENU\MAIN.MNU".
void stack_initial_records(const char* comspec, const char* tail, int tail_length,
                           StateRecord* state, CommandRecord* command, LevelRecord* root);

// The child command tail: count 34, "A" + handle, a blank, the 32 bytes of
// the configuration; no carriage return. `tail` holds at least 35 bytes.
void child_tail_build(int handle, const ConfigRecord& config, uint8_t tail[1 + CHILD_TAIL_COUNT]);

// ------------------------------------------------------------ on the file

// Error group and codes of the stack file operations.
constexpr int STACK_ERROR_GROUP = 1;
enum StackError : int {
    STACK_OK = 0,
    STACK_OPEN_ERROR = 1,   // handle letter below "B"
    STACK_READ_ERROR = 2,   // fewer than 200 bytes read
    STACK_WRITE_ERROR = 3,  // fewer than 200 bytes written
};

// Called at once for every failed transfer, with the group and code; the
// menu program shows its error box from here. May be null.
using StackErrorReport = void (*)(int group, int code);

// The menu program's view of the stack file: the open handle and the
// images of the records in memory, with the current menu and item.
struct StackFile {
    int handle;
    StateRecord state;
    CommandRecord command;
    LevelRecord level_image;
    int current_item;  // 1-based
    char current_menu[STACK_MENU_PATH_SIZE];
    int error_group;  // of the last operation: group 1
    int error_code;   // StackError of the last operation
    StackErrorReport report;
    // The rights the loader handed over on its channel: they stand for
    // record 0's whenever it is read, since any process of the host
    // account can write the file.
    bool rights_given;
    char given_rights[STACK_USER_RIGHTS_SIZE];
};

// A fresh view over `handle` (images zero, item 1, no menu). With a real
// handle, the rights the loader sent on the channel its environment names
// are taken (none when it sent nothing usable).
void stack_attach(StackFile* stack, int handle, StackErrorReport report);
// The handle named by the first character of argument 1: letter - "A";
// below STACK_FIRST_HANDLE is STACK_OPEN_ERROR: the standard input, output
// and error ("A" to "C") are the terminal, never the stack file.
constexpr int STACK_FIRST_HANDLE = 3;
int stack_handle_from_letter(char letter, int* handle);

// Each sets group 1 and code 0, seeks to its record and transfers exactly 200
// bytes; a short transfer sets and reports code 2 or 3, and the image stays
// as it was before the transfer. The result is the error code.
int read_state(StackFile* stack);
int write_state(StackFile* stack);
int read_level_record(StackFile* stack, int level);
int write_level_record(StackFile* stack, int level);
int write_command_record(StackFile* stack);
// action := ACTION_MENU, level - 1, write_state, read_level_record(level);
// the current item and menu come from the level record read.
int pop_level(StackFile* stack);
// level + 1, write_state, item_number := current item, menu_path := current
// menu, write_level_record(level - 1).
int push_level(StackFile* stack);

// Raw record transfer for the loader: record `index` at 200 x index.
// Returns a DOS error, or DOS_READ_FAULT / DOS_WRITE_FAULT on a short transfer.
int stack_read_record(int handle, int index, uint8_t bytes[STACK_RECORD_SIZE]);
int stack_write_record(int handle, int index, const uint8_t bytes[STACK_RECORD_SIZE]);
// Creates (truncates) the file at the DOS path and writes the three initial
// records; on success *handle is open for reading and writing.
int stack_create_file(const char* dos_path, const char* comspec, const char* tail, int tail_length,
                      int* handle);

// ------------------------------------------------- the loader's safeguard
//
// Between two runs of the menu program the file is outside anybody's care:
// a command may truncate or overwrite it, and a menu program killed in the
// middle of a run leaves the level of that run. Before the loader hands the
// file on it checks that the menu program can pop from it, and it keeps a
// copy of the menu path to make the file again from.

enum StackSoundness : int {
    STACK_SOUND = 0,
    STACK_BAD_SIZE = 1,          // not whole records, or fewer than the three created
    STACK_BAD_LEVEL = 2,         // below 1, or beyond the level records there are
    STACK_BAD_LEVEL_RECORD = 3,  // a level on the path without a terminated menu path
};

// A level record names a menu: its path is not empty and ends within its
// field. (The item number is not looked at: the menu program takes any.)
bool level_record_sound(const LevelRecord& record);
// The file behind the handle as the loader hands it on: level L + 1 with
// the records of levels 0 to L.
int stack_check(int handle);

// The levels from the root to the menu shown next, as the loader last
// found them sound; deeper paths keep their first STACK_KEPT_LEVELS.
constexpr int STACK_KEPT_LEVELS = 32;
struct StackCopy {
    int16_t level;  // as in the file: one more than the deepest level to show
    int count;      // records kept, levels 0 to count - 1
    LevelRecord levels[STACK_KEPT_LEVELS];
};
// The copy of a fresh file: the root menu, item 1.
void stack_copy_initial(StackCopy* copy);
// The copy of a sound file (stack_check); false and the copy unchanged when
// it cannot be read.
bool stack_take_copy(int handle, StackCopy* copy);
// Writes the file afresh from the copy, deepest record first and the state
// last, then cuts off what lay beyond: level (the copy's, or the deepest it
// kept), ACTION_MENU, the outcome and the rights given; record 1 as given.
int stack_rebuild(int handle, const StackCopy& copy, const CommandRecord& command, uint16_t outcome,
                  const char rights[STACK_USER_RIGHTS_SIZE]);
// Puts the rights into record 0, the rest of it as it stands.
int stack_put_rights(int handle, const char rights[STACK_USER_RIGHTS_SIZE]);
