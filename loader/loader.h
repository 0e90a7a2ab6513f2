// TAVOMENU, the resident loader: start-up, the chain of child programs with
// the stack file handed down as an open handle, the dispatch of the action
// each child leaves, the user's commands run through the command
// interpreter with their outcome read off the screen, logoff and shutdown.
// All of it in one state record; the console host underneath does the
// terminal work.
#pragma once

#include <cstdint>

#include "formats/config.h"
#include "formats/stack.h"
#include "loader/host/host.h"
#include "platform/console/console.h"

enum AdapterKind : int { ADAPTER_MONO = 0, ADAPTER_CGA = 1, ADAPTER_EGA = 2 };

constexpr int LOADER_PATH_SIZE = 24;  // "C:\MENU\TAVOMENT.EXE" and NUL

// A logon program or menu program that does not end normally is started
// again this many times in a row, after a pause; then the loader ends.
constexpr int CHILD_RESTARTS = 3;
constexpr int CHILD_RESTART_PAUSE_MS = 1000;

struct LoaderState {
    int startup_drive;
    int startup_video_mode;
    int adapter;
    int message_attribute;
    int startup_break;
    int command_break;
    int stack_handle;  // 0 = none: handle 0 is the terminal, never the file
    uint8_t child_tail[1 + CHILD_TAIL_COUNT + 1];
    uint8_t record_buffer[STACK_RECORD_SIZE];
    int action;
    char comspec_path[STACK_PROGRAM_PATH_SIZE];
    char date_path[LOADER_PATH_SIZE];
    char logon_path[LOADER_PATH_SIZE];
    char menu_path[LOADER_PATH_SIZE];
    char config_path[LOADER_PATH_SIZE];
    char stack_path[LOADER_PATH_SIZE];
    CommandRecord command_template;  // record 1 of every fresh stack file
    ConfigRecord config;
    // The rights the logon program gave, put into record 0 before every
    // start of the menu program: the file is the user's to write between.
    char user_rights[STACK_USER_RIGHTS_SIZE];
    // The menu path as last found sound, to make the file again from.
    StackCopy stack_copy;
    uint16_t outcome;      // of the last command, until the menu program has run
    int menu_failures;     // abnormal ends of the menu program in a row
    int last_exit_status;  // of the last command, -1 when it did not run
    bool ended;
    // A line for the user's terminal once the screen is given back.
    char farewell[160];
    // What the last command left on the screen when the menus end after it
    // (code page 437, one row each), for the user's terminal; 0 rows: none.
    uint8_t last_screen[SCREEN_ROWS][SCREEN_COLS];
    int last_screen_rows;
    HostState host;
};

// The program: machine start, its own session on the machine, the console host,
// then the chain until shutdown. Returns the exit code.
int loader_main(LoaderState* s, int argc, char** argv);

// The steps of the chain, for the program and its tests.
void loader_startup(LoaderState* s);
int create_stack_file(LoaderState* s);
void read_action(LoaderState* s);
void read_loader_config(LoaderState* s);
// `logon_channel` (-1: none) goes to the program as its logon channel.
int run_child(LoaderState* s, const char* dos_path, int* exit_status = nullptr,
              int logon_channel = -1);
// Before the menu program starts: a stack file it cannot pop from is made
// again from the copy, and the rights are the logon's.
void prepare_menu_start(LoaderState* s);
// After a command: a file that is no stack file any more is made again.
void check_stack_file(LoaderState* s);
void start_logon(LoaderState* s);
void dispatch(LoaderState* s);
// `keep_screen`: the command interpreter opens below what the command
// before it wrote, instead of on a cleared screen.
void run_command(LoaderState* s, int action, bool keep_screen = false);
void detect_outcome(LoaderState* s);
void wait_key_or_click(LoaderState* s);
// `keep_screen`: what the last command wrote is given to the user's
// terminal when the screen goes back (last_screen).
void shutdown(LoaderState* s, bool keep_screen = false);
