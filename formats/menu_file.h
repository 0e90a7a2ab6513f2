// Menu files (.MNU): one 384-byte header record and 1 to 16 item records of
// 384 bytes, all single bytes. This module holds the records, their byte
// codecs, the item password scramble, the rules that tie colours, box and
// descriptions together, and the reader and writer. The writer replaces a
// menu in one step (temporary file flushed and renamed over the old one) so
// that a crash or a full disk never leaves a menu half written or missing.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MENU_RECORD_SIZE = 384;
constexpr int MAX_ITEMS = 16;
constexpr int HEADING_LINES = 3;
constexpr int HEADING_SIZE = 79;    // 78 characters and NUL
constexpr int MENU_PATH_SIZE = 51;  // help file, menu file names: 50 and NUL
constexpr int MENU_NAME_MAX = 50;
constexpr int MENU_TEMP_NAME_SIZE = 55;  // 50 + ".###" + NUL
constexpr int HEADER_RESERVED_SIZE = 81;
constexpr int ACCESS_RIGHTS_SIZE = 30;
constexpr int PASSWORD_SIZE = 10;
constexpr int ITEM_TEXT_SIZE = 51;  // descriptions, prompts, lines: 50 and NUL
constexpr int DESCRIPTION_MAX = 50;
constexpr int DISKETTE_MESSAGE_SIZE = 31;
constexpr int ITEM_RESERVED_SIZE = 53;
constexpr uint8_t NO_QUICK_KEY = 255;
constexpr char NO_DISKETTE = ' ';

enum ItemType : uint8_t {
    ITEM_COMMAND = 1,
    ITEM_MENU = 2,
    ITEM_COMMENT = 3,
    ITEM_RULE = 4,
};

enum PromptType : uint8_t {
    PROMPT_NONE = 1,
    PROMPT_COMMAND = 2,
    PROMPT_PARAMETERS = 3,
    PROMPT_BOTH = 4,
};

enum ReturnType : uint8_t {
    RETURN_NONE = 1,
    RETURN_ANY_KEY = 2,
    RETURN_EXIT = 3,
    RETURN_TERMINATE = 4,
    RETURN_LOGOFF = 5,
};

// Record 0. Every field is a byte or a byte array, so the struct is the
// record; the codecs still copy field by field.
struct MenuHeader {
    char heading[HEADING_LINES][HEADING_SIZE];
    char help_file[MENU_PATH_SIZE];
    int8_t item_count;   // 1..16, read as a signed byte
    uint8_t item_width;  // longest description, 0..50
    uint8_t box_visible;
    uint8_t password_key;
    uint8_t outer_frame_color;
    uint8_t inner_frame_color;
    uint8_t unselected_color;
    uint8_t selected_color;
    uint8_t status_color;
    uint8_t heading_color;
    uint8_t message_color;
    uint8_t shadow_color;  // background bits only
    uint8_t quick_key_color;
    uint8_t comment_color;
    uint8_t prompt_color;
    uint8_t reserved[HEADER_RESERVED_SIZE];  // written back as read
};
static_assert(sizeof(MenuHeader) == MENU_RECORD_SIZE);

// Records 1..item_count. The type bytes are kept as read (no range check),
// hence plain bytes rather than the enums.
struct MenuItem {
    uint8_t item_type;                       // ItemType
    uint8_t prompt_type;                     // PromptType
    uint8_t return_type;                     // ReturnType
    char access_rights[ACCESS_RIGHTS_SIZE];  // blank-padded; all blanks = none
    char password[PASSWORD_SIZE];            // blank-padded; scrambled on disk only
    char description[ITEM_TEXT_SIZE];
    char command_prompt[ITEM_TEXT_SIZE];
    char command_line[ITEM_TEXT_SIZE];  // a menu item: the next menu file
    char parameters_prompt[ITEM_TEXT_SIZE];
    char parameters_line[ITEM_TEXT_SIZE];
    uint8_t quick_key_pos;  // 0..49 or NO_QUICK_KEY
    char diskette_drive;    // NO_DISKETTE or the drive to ask for
    char diskette_message[DISKETTE_MESSAGE_SIZE];
    uint8_t reserved[ITEM_RESERVED_SIZE];
};
static_assert(sizeof(MenuItem) == MENU_RECORD_SIZE);

// Header byte offsets, for codecs and tests that assemble files.
enum MenuHeaderOffset : int {
    HEADER_HEADING = 0,  // + 79 x line
    HEADER_HELP_FILE = 237,
    HEADER_ITEM_COUNT = 288,
    HEADER_ITEM_WIDTH = 289,
    HEADER_BOX_VISIBLE = 290,
    HEADER_PASSWORD_KEY = 291,
    HEADER_OUTER_FRAME_COLOR = 292,
    HEADER_INNER_FRAME_COLOR = 293,
    HEADER_UNSELECTED_COLOR = 294,
    HEADER_SELECTED_COLOR = 295,
    HEADER_STATUS_COLOR = 296,
    HEADER_HEADING_COLOR = 297,
    HEADER_MESSAGE_COLOR = 298,
    HEADER_SHADOW_COLOR = 299,
    HEADER_QUICK_KEY_COLOR = 300,
    HEADER_COMMENT_COLOR = 301,
    HEADER_PROMPT_COLOR = 302,
    HEADER_RESERVED = 303,
};
enum MenuItemOffset : int {
    ITEM_TYPE = 0,
    ITEM_PROMPT_TYPE = 1,
    ITEM_RETURN_TYPE = 2,
    ITEM_ACCESS_RIGHTS = 3,
    ITEM_PASSWORD = 33,
    ITEM_DESCRIPTION = 43,
    ITEM_COMMAND_PROMPT = 94,
    ITEM_COMMAND_LINE = 145,
    ITEM_PARAMETERS_PROMPT = 196,
    ITEM_PARAMETERS_LINE = 247,
    ITEM_QUICK_KEY_POS = 298,
    ITEM_DISKETTE_DRIVE = 299,
    ITEM_DISKETTE_MESSAGE = 300,
    ITEM_RESERVED = 331,
};

// A whole menu, as the programs hold it.
struct Menu {
    MenuHeader header;
    MenuItem items[MAX_ITEMS];
};

// Codecs of single records. The item codecs do not touch the password.
void encode_menu_header(const MenuHeader& header, uint8_t bytes[MENU_RECORD_SIZE]);
void decode_menu_header(const uint8_t bytes[MENU_RECORD_SIZE], MenuHeader* header);
void encode_menu_item(const MenuItem& item, uint8_t bytes[MENU_RECORD_SIZE]);
void decode_menu_item(const uint8_t bytes[MENU_RECORD_SIZE], MenuItem* item);

// A header and an item of a new menu: texts empty, no password, no quick
// key, no diskette, types Command/None/None, colours zero.
MenuHeader blank_menu_header();
MenuItem blank_menu_item();

// The scramble of the 10 password bytes in place; blanks stay blanks (tested
// before the change), other bytes move by i x key + i at position i (1..10).
void scramble_password(char password[PASSWORD_SIZE], uint8_t key);
void unscramble_password(char password[PASSWORD_SIZE], uint8_t key);
bool password_is_blank(const char password[PASSWORD_SIZE]);

// Results of read_menu_file and write_menu_file.
enum IoStatus : int {
    IO_OK = 0,
    IO_OPEN_ERROR = 1,  // read: not opened; write: temporary file not created or not renamed
    IO_READ_ERROR = 2,  // read: short header or short item
    IO_INVALID = 3,     // read: item_count outside 1..16
    IO_HEADER_WRITE_ERROR = 2,  // write: header not written
    IO_ITEM_WRITE_ERROR = 3,    // write: an item (or the flush) not written
};

// Whole-file codecs over bytes, for the file operations, the tools and the
// fuzz targets. decode_menu checks like the reader (status 2 short, 3 bad
// count) and unscrambles the passwords; on failure `menu` is unchanged.
// encode_menu scrambles on the way out and returns the byte count
// (384 x (1 + item_count)), or 0 when item_count is outside 1..16 or the
// buffer is too small.
int decode_menu(const uint8_t* bytes, size_t size, Menu* menu);
size_t encode_menu(const Menu& menu, uint8_t* bytes, size_t capacity);
constexpr size_t MENU_FILE_MAX_SIZE = MENU_RECORD_SIZE * (1 + MAX_ITEMS);

// The temporary name: up to and including the first full stop, then "###";
// with no full stop, ".###" appended. False when it does not fit `size`.
bool menu_temp_name(const char* name, char* temp, size_t size);
// Creates the temporary file of a save, as a new file of this writer's
// alone: the temporary name, or while another writer (another session) has
// that one, the same with "##1" ... "#99" for "###". A DOS error.
int menu_temp_create(const char* name, char* temp, size_t size, int* handle);
// The same for a temporary name already made (its last three characters
// give way to "##1" ... "#99").
int temp_file_create(char* temp, int* handle);

// Reads a menu file (DOS path). Only a fully read, valid file replaces the
// caller's header and items; passwords come back plain. A save of the menu
// with its help file that a kill cut short is finished first.
int read_menu_file(const char* name, MenuHeader* header, MenuItem items[MAX_ITEMS]);
// Writes header.item_count items through the temporary file, flushed and
// renamed over `name` in one step; on every failure the old file is as it
// was. Passwords are scrambled on the way out, the caller's copy untouched.
int write_menu_file(const char* name, const MenuHeader& header, const MenuItem items[MAX_ITEMS]);
// The same up to the replace: the temporary file written and flushed, its
// name in `temp` (empty on failure, when it is gone again), for a caller
// that replaces the menu together with another file.
int menu_file_prepare(const char* name, const MenuHeader& header, const MenuItem items[MAX_ITEMS],
                      char* temp, size_t temp_size);
// A header whose item_count is outside 1..16 is refused with status 2
// before anything is written: such a file would only read as invalid.

// ------------------------------------------------------------- the rules

// 1 when the box can be told from the outer background: not (box frame
// foreground == box frame background == outer frame background).
uint8_t menu_box_visible(const MenuHeader& header);
// The eight status colours (00h, 11h, .. 77h) that hide date, level and time.
bool status_line_hidden(uint8_t status_color);
// Trailing blanks off every description, item_width := longest, and with
// box_visible 1 every description padded with blanks to item_width.
void normalise_descriptions(MenuHeader* header, MenuItem items[MAX_ITEMS]);
// Length of a NUL-terminated text within a field of `size` bytes.
int field_length(const char* field, int size);
