// The menu editor TAVOEDIT: its one state record and the operations the
// commands share. The editor holds one menu in memory, shows it on a screen
// that looks like the menu program's, and changes, loads, saves and prints
// it through eleven Alt commands. Nothing reaches the disk until the user
// saves. The commands live in their own modules (items, settings, files);
// this header is what they and the tests see of each other.
#pragma once

#include <cstdint>

#include "formats/config.h"
#include "formats/help_file.h"
#include "formats/menu_file.h"
#include "kit/clock_line.h"
#include "kit/form.h"
#include "kit/pick_list.h"

constexpr char DEFAULT_MENU[] = "\\MENU\\MAIN.MNU";
constexpr char EDITOR_HELP_FILE[] = "\\MENU\\TAVOEDIT.HLP";
// Opened in lower case, as the editor always has.
constexpr char EDITOR_CONFIG_FILE[] = "\\menu\\tavocnfg.dat";
constexpr char ESC_TO_CONTINUE[] = " - Esc To Continue";

// Which command runs; also the topic of its context help.
enum EditMode : int {
    MODE_MAIN = 0,
    MODE_ADD = 1,
    MODE_EDIT = 2,
    MODE_DELETE = 3,
    MODE_REORDER = 4,
    MODE_HEADING = 5,
    MODE_HELP_FILE = 6,
    MODE_COLORS = 7,
    MODE_LOAD = 8,
    MODE_SAVE = 9,
    MODE_PRINT = 10,
    MODE_EXIT = 11,
    MODE_ITEM_HELP = 12,
};
constexpr int EDITOR_COMMANDS = 12;

// What the last failing operation was, for report_error.
enum IoOperation : int {
    OP_NONE = 0,
    OP_LOAD = 1,
    OP_SAVE = 2,
    OP_HELP = 3,
    OP_PRINT = 4,
};

// Report status of the printout.
enum PrintStatus : int {
    PRINT_GOING_ON = 0,
    PRINT_PRINTER_ERROR = 1,
    PRINT_CANCELLED = 2,
};

// Key codes of the editor's commands.
enum EditorKey : int {
    EDIT_KEY_ALT_E = 274,
    EDIT_KEY_ALT_R = 275,
    EDIT_KEY_ALT_T = 276,
    EDIT_KEY_ALT_I = 279,
    EDIT_KEY_ALT_P = 281,
    EDIT_KEY_ALT_S = 287,
    EDIT_KEY_ALT_D = 288,
    EDIT_KEY_ALT_H = 291,
    EDIT_KEY_ALT_L = 294,
    EDIT_KEY_ALT_C = 302,
    EDIT_KEY_F2 = 316,
    EDIT_KEY_F9 = 323,
    EDIT_KEY_FORM_ESC = 324,  // what Esc becomes in the editor's forms
};

// Attributes of the editor's own windows, fixed by the display type.
struct WindowColors {
    uint8_t frame;
    uint8_t title;
    uint8_t key_legend;
    uint8_t label;
    uint8_t entry;
    uint8_t error;
    uint8_t column_title;
    uint8_t banner_name;
    uint8_t banner_version;
};
WindowColors window_colors(bool monochrome);

// The seventeen colour settings of the Set Colors window.
enum ColorSetting : int {
    SET_OUTER_FG = 0,
    SET_OUTER_BG = 1,
    SET_INNER_FG = 2,
    SET_INNER_BG = 3,
    SET_SHADOW = 4,
    SET_UNSELECTED_FG = 5,
    SET_UNSELECTED_BG = 6,
    SET_SELECTED_FG = 7,
    SET_SELECTED_BG = 8,
    SET_STATUS = 9,
    SET_HEADING = 10,
    SET_MESSAGES = 11,
    SET_QUICK_FG = 12,
    SET_QUICK_BG = 13,
    SET_COMMENT_FG = 14,
    SET_COMMENT_BG = 15,
    SET_PROMPT = 16,
};
constexpr int COLOR_SETTINGS = 17;
extern const char* const COLOR_NAMES[32];

struct SplitColor {
    int foreground;  // 0..31, 16 and up blinking
    int background;  // 0..7
};
SplitColor split_color(uint8_t attribute);
uint8_t join_color(int foreground, int background);
// Largest value of a setting: 7 for backgrounds and the shadow, else 31.
int color_setting_max(int setting);
// The header's colours as the seventeen settings, and back.
void colors_to_settings(const MenuHeader& header, uint8_t settings[COLOR_SETTINGS]);
void settings_to_colors(const uint8_t settings[COLOR_SETTINGS], MenuHeader* header);

// Working values of the item window.
enum ItemWindowMode : int { ITEM_MODE_FIELDS = 1, ITEM_MODE_TYPES = 2, ITEM_MODE_QUICK_KEY = 3 };
struct ItemWindow {
    uint8_t types[3];  // item type, prompt type, return type
    int quick_key;     // 0 none, n = n-th character of the description
    int column;        // the type column that has the input
    int mode;
};

// Working values of the Set Colors window.
struct ColorWindow {
    uint8_t settings[COLOR_SETTINGS];
    MenuHeader sample;  // colours rebuilt from the settings
    int selected;
    int first_row_setting;  // setting shown on the first list row
    bool sample_drawn;
    int marker_row, marker_col;  // palette arrow last drawn
    int list_marker_row;         // list arrow last drawn
};

// The help window: the highlighted item's help topic, a page of lines at a
// time.
constexpr int HELP_WINDOW_LINES = 19;
constexpr int HELP_WINDOW_PAGES = 10;
constexpr int HELP_EDIT_LINES = HELP_WINDOW_LINES * HELP_WINDOW_PAGES;
// A help file the editor rewrites is read and built whole in memory.
constexpr size_t HELP_BUFFER_SIZE = 96 * 1024;
struct HelpWindow {
    char lines[HELP_EDIT_LINES][HELP_MAX_LINE + 1];
    int page;
};

// The menu's help file kept in step with the items: a topic is found by its
// item's position, so the editor remembers for every slot which topic of
// the help file on disk holds that item's text, moves it with the item, and
// puts the topics in the items' order when the menu is saved.
struct HelpTopics {
    int8_t topic[MAX_ITEMS];          // per slot; 0 = none yet (a new item)
    int8_t reorder_topic[MAX_ITEMS];  // the reorder window's copy
    int disk_items;                   // items of the menu file the help file follows
    char file[MENU_PATH_SIZE];        // the help file they are topics of
    uint8_t old_bytes[HELP_BUFFER_SIZE];
    uint8_t new_bytes[HELP_BUFFER_SIZE];
    HelpWindow window;
};

struct EditorState {
    // The menu and where the user is in it.
    char menu_file_name[MENU_PATH_SIZE];
    Menu menu;
    int current_item;  // 1-based
    bool changed;
    int edit_mode;

    // Command loop and help.
    bool running;
    bool f1_disabled;
    bool help_open;
    bool window_open;  // an item or colour window is on the screen for show_message
    bool key_not_handled;

    // The last failure, for report_error.
    int io_operation;
    int io_status;
    int system_error;

    // Start-up: the command line and a load error still to be shown.
    char argument[MENU_PATH_SIZE];
    bool have_argument;
    bool load_error_pending;

    ConfigRecord config;
    bool date_line_shown;
    ClockLine clock;

    char message[128];
    char form_feed[3];
    char emphasis_on[3];
    char emphasis_off[3];
    WindowColors colors;

    Form form;
    PickList pick;

    // Screen areas under windows: the command window, the status-line
    // message, the help screen and the small question boxes.
    uint8_t window_save[4000];
    uint8_t message_save[3 * 76 * 2];
    uint8_t help_save[18 * 31 * 2];
    uint8_t question_save[3 * 46 * 2];

    ItemWindow item;
    ColorWindow color;
    Menu reorder_copy;
    HelpTopics help;

    // Printing.
    int16_t printer_error;
    int print_handle;
    int page_number;
    int print_status;
    char menu_name_copy[MENU_PATH_SIZE];  // the menu window's copy
};

// The program: start-up, command loop, end. Returns the exit code.
int editor_main(EditorState* state, int argc, const char* const* argv);

// The program's fixed set-up (break and critical-error traps, the Form's
// key map, the key readers, the printer texts, the window colours), before
// anything is shown.
void editor_init(EditorState* state);
// Start-up up to the command loop; false when the user left the first
// Load window with Esc. Split out so that tests can drive the loop.
bool editor_start(EditorState* state, int argc, const char* const* argv);
void editor_command_loop(EditorState* state);
void editor_finish(EditorState* state);

// Shared operations of the commands.
void redraw_screen(EditorState* state);
int editor_key_reader();
void show_message(EditorState* state, const char* text);
void report_error(EditorState* state);
void show_help_topic(EditorState* state, int topic);
void help_screen(EditorState* state);
void exit_editor(EditorState* state);
// Reads one key through editor_key_reader, waiting for it.
int editor_wait_key();
// `count` copies of a character from (row, col): lines and blank runs.
void put_repeated(int ch, int count, int row, int col, int attribute);
// Empties the Form's fields, so that a window starts with its own only.
void clear_form_fields(Form* form);
// A field of a record as a terminated text in `out`: at most `size`
// characters, as a file may have left the field without its terminator.
const char* field_text(char* out, const char* field, int size);
// Removes trailing blanks of a field copied out of a form.
void copy_field_text(Form* form, char* text, int length, int row, int col);

// Item commands.
void add_item(EditorState* state);
void edit_item(EditorState* state);
void delete_item(EditorState* state);
void reorder_items(EditorState* state);
void exchange_items(MenuItem* a, MenuItem* b);
// Exchanges two slots of the menu or of the reorder copy, their help
// topics with them.
void exchange_slots(EditorState* state, bool reorder_copy, int a, int b);
// The item window on the item of that number; true on Return.
bool item_window(EditorState* state, int number, const char* title);

// Heading, help file name and colours.
void edit_heading(EditorState* state);
void edit_help_file_name(EditorState* state);
void set_colors(EditorState* state);

// Load, save, print.
int menu_window(EditorState* state, const char* word);
void load_menu(EditorState* state);
void save_menu(EditorState* state);
void print_command(EditorState* state);
int print_menu(EditorState* state);
void print_page_header(EditorState* state);
void print_line(EditorState* state, const char* text);

// The item help (help_text.cpp). After a load or save of the menu file:
// the help file's topics are the items' own, in order.
void help_follow_menu_file(EditorState* state);
// Saves the menu under menu_file_name, and with it the help file in the
// items' order when that is the file the menu was loaded from (`loaded`);
// the IoStatus of the save. A help file that is missing or not one is left
// alone.
int save_menu_and_help(EditorState* state, const char* loaded);
// Alt-T: edits the highlighted item's help text in a window and saves the
// help file at once (in the order of the menu file on disk).
void edit_item_help(EditorState* state);
