// The menu program TAVOMENM: its one state record and its operations.
//
// One run shows menus until the user chooses something only the loader can
// do; it then leaves the action, the command and its place in the menu tree
// in the stack file and ends. Everything the run knows lives in MenuState,
// one static instance (the kit's key pollers take no argument, so the
// program's own poller finds its state there); a test starts from a fresh
// one with menu_reset().
#pragma once

#include <cstdint>

#include "formats/config.h"
#include "formats/menu_file.h"
#include "formats/stack.h"
#include "kit/clock_line.h"
#include "kit/form.h"
#include "menu/pick_list_kit.h"
#include "platform/dos/dos.h"
#include "platform/input/input.h"

// Returned by the menu program's poller once the idle logoff time has
// passed; every wait of the program ends on it. A real Ctrl-A comes as 2.
constexpr int KEY_IDLE_LOGOFF = 1;

constexpr int COMMAND_INTERPRETER_SIZE = 128;
constexpr int COMMAND_BUFFER_SIZE = 301;    // room for 300 characters
constexpr int PARAMETERS_BUFFER_SIZE = 61;  // room for 60
constexpr int PROMPT_FIELD_LENGTH = 50;
constexpr int PROMPT_AREA_CELLS = 3 * 76;
constexpr int PROMPT_AREA_SLOTS = 2;

// Error groups of the message table.
enum MenuErrorGroup : int {
    GROUP_STACK = 1,
    GROUP_HELP = 2,
    GROUP_MENU_FILE = 3,
    GROUP_PASSWORD = 4,
    GROUP_COMMAND = 5,
};
enum MenuFileError : int {
    MENU_OPEN_ERROR = 1,
    MENU_READ_ERROR = 2,
    MENU_INVALID = 3,
    MENU_ACCESS_DENIED = 4,
};
enum CommandError : int {
    COMMAND_NO_MEMORY = 1,
    COMMAND_BAD = 2,
    COMMAND_BLANK = 3,
};

// One visible item of the current menu, as load_menu keeps it.
struct ItemSlot {
    uint8_t item_type;
    uint8_t prompt_type;
    uint8_t return_type;
    char password[PASSWORD_SIZE];  // decoded; ten blanks = none
    char description[ITEM_TEXT_SIZE];
    char command_prompt[ITEM_TEXT_SIZE];
    char command_line[ITEM_TEXT_SIZE];
    char parameters_prompt[ITEM_TEXT_SIZE];
    char parameters_line[ITEM_TEXT_SIZE];
    uint8_t quick_key_pos;
    char diskette_drive;
    char diskette_message[DISKETTE_MESSAGE_SIZE];
    uint8_t file_ordinal;  // position among all items of the file, hidden ones counted
};

struct MenuState {
    // The stack file: handle, record images, current menu path and item.
    StackFile stack;
    ConfigRecord config;  // offsets 0..22 as the loader passed them; the rest zero
    // The configuration file, and the version of it last taken: a menu
    // shown after the file changed takes the new settings.
    char config_path[DOS_MAX_PATH + 1];
    DosFileStamp config_stamp;
    bool config_taken;
    char command_interpreter[COMMAND_INTERPRETER_SIZE];

    // The current menu.
    MenuHeader header;
    ItemSlot items[MAX_ITEMS];
    int visible_count;

    bool menu_running;
    bool key_unhandled;
    bool help_active;
    bool date_line_shown;
    bool list_running;  // the menu's pick list is waiting for a key
    int last_key;
    int32_t last_key_time;
    int32_t idle_logoff_seconds;
    int32_t idle_minute_seconds;  // how long a minute of the idle logoff lasts
    int error_group;
    int error_code;
    int16_t critical_error;

    Form form;
    PickList pick_list;
    ClockLine clock;
    int32_t clock_shown_at;  // the second the clock line was last drawn at

    char scratch[PASSWORD_SIZE + 1];  // the password as typed
    uint8_t prompt_area[PROMPT_AREA_SLOTS][PROMPT_AREA_CELLS * 2];
    int prompt_depth;
};

MenuState& menu_state();
void menu_reset();

// Start-up and main loop. `args` are the program's arguments after its
// name (the handle letter, the configuration characters). Returns the exit
// code: 1 without arguments, else 0.
int menu_main(int arg_count, const char* const* args);
void menu_loop();
int menu_key_reader();
void check_idle_logoff();
void log_off();
// Takes the configuration file again when it changed since it was last
// taken; a file that cannot be read leaves the settings as they are.
void refresh_config();
// The user's rights as text, for the audit trail.
void user_rights_text(char out[STACK_USER_RIGHTS_SIZE + 1]);

// The screen.
void draw_menu_screen();
void setup_pick_list();

// Items.
void select_item();
void prompt_diskette();
void prompt_command(char* buffer);
void prompt_parameters(char* buffer);
void execute_item();
// No character that redirects, pipes or chains commands, nor a control
// character: what a locked prompt lets through.
bool prompt_text_is_data(const char* text);
void save_prompt_area();
void restore_prompt_area();
// Shared by the command, parameter and password prompts: the prompt Form on
// row 23 from `left` to `right` (Return accepts, Esc cancels as F10,
// Ctrl-End clears to the field's end, F10 only beeps), and the bottom rows
// opened for a prompt (key-help compartments gone, row 23 cleared).
// The prompts' form on row 23 from `left` to `right`. The command and
// parameter prompts use a blank as the fill character: with '_' an
// underscore of a command could not be told from an empty place and would
// come back as a blank.
void init_prompt_form(int left, int right, uint8_t fill_char = '_');
void open_prompt_row();

// Navigation and access.
void open_submenu();
void on_escape();
void on_home();
void prompt_password();
void show_item_help(int topic);

// Errors.
const char* error_message(int group, int code);  // null for a pair outside the table
void report_error();
void show_message(const char* text);
void build_error_menu();

// Loading.
void load_menu();
bool item_visible(const char access_rights[ACCESS_RIGHTS_SIZE],
                  const char user_rights[STACK_USER_RIGHTS_SIZE]);
