// The loader's chain: start-up, the children one after another with the
// stack file handed down, the dispatch of the action each one leaves, the
// user's commands, logoff and shutdown. It writes nothing but its banner and
// two messages; everything it shows goes into the console host's model.
#include "loader/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "formats/logon_result.h"
#include "loader/core.h"
#include "platform/dos/audit.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/dos/dos.h"

namespace {

constexpr int BANNER_ATTRIBUTE = 0x02;
constexpr int DEFAULT_ATTRIBUTE = 0x07;

const char SHELL_BANNER[] = "Type \"EXIT\" to return to the menu at any time.  Memory Available: ";
const char PRESS_ANY_KEY[] = "Press any key to return to the menu.";
constexpr int SHELL_BANNER_LENGTH = sizeof SHELL_BANNER - 1;
static_assert(SHELL_BANNER_LENGTH == 66);

void make_path(char* out, int drive, const char* rest) {
    snprintf(out, LOADER_PATH_SIZE, "%c%s", 'A' + drive, rest);
}

void put_text(LoaderState* s, const char* text, int row, int col, int attribute) {
    host_put_text(&s->host, text, row, col, attribute);
}

void clear_screen(LoaderState* s) {
    host_clear_screen(&s->host);
    host_show_cursor(&s->host, false, 0, 0);
}

// A line of the loader's own on the bottom row.
void status_line(LoaderState* s, const char* text) {
    char line[SCREEN_COLS + 1];
    snprintf(line, sizeof line, "%-79s", text);
    put_text(s, line, 24, 0, BANNER_ATTRIBUTE);
    host_draw(&s->host);
}

// A notice the user must see before the chain goes on.
void notice(LoaderState* s, const char* text) {
    status_line(s, text);
    host_wait_key_or_click(&s->host);
}

// Ends the shell with one line for the user's terminal.
void give_up(LoaderState* s, const char* what, const char* path) {
    snprintf(s->farewell, sizeof s->farewell, "TAVOMENU: %s %s.", what, path);
    shutdown(s);
}

void take_stack_handle(LoaderState* s, int handle) {
    s->stack_handle = handle;
    // The children reach the file through this very handle.
    dos_set_inherit(handle, true);
}

void find_comspec(LoaderState* s) {
    const char* found = nullptr;
    for (const char* const* e = dos_environment(); e && *e; ++e)
        if (strncmp(*e, "COMSPEC=", 8) == 0) found = *e + 8;  // a later one wins
    if (!take_comspec(found, s->comspec_path))
        notice(s, "COMSPEC is longer than 79 characters: the DOS prompt cannot be opened.");
}

void rebuild_stack_file(LoaderState* s) {
    stack_rebuild(s->stack_handle, s->stack_copy, s->command_template, s->outcome, s->user_rights);
}

// The menu program, then the action it left; a menu program that cannot
// start would otherwise repeat the last action without end. One that was
// killed or crashed left no action to trust: it is started again, a few
// times in a row at most.
// The menu program, with the rights on a channel of its own: it trusts
// them there rather than in the stack file. Without a channel (no
// descriptor left) it reads the file's copy.
int run_menu(LoaderState* s, int* status) {
    int ends[2];
    if (logon_channel_open(ends) != 0) return run_child(s, s->menu_path, status);
    LogonResult given{ACTION_MENU, {}};
    memcpy(given.rights, s->user_rights, sizeof given.rights);
    int error = logon_channel_send(ends[0], given) == 0
                    ? run_child(s, s->menu_path, status, ends[1])
                    : run_child(s, s->menu_path, status);
    close(ends[0]);
    close(ends[1]);
    return error;
}

void menu_step(LoaderState* s) {
    prepare_menu_start(s);
    int status = 0;
    if (run_menu(s, &status) != DOS_OK) {
        give_up(s, "the menu program cannot be started:", s->menu_path);
        return;
    }
    s->outcome = OUTCOME_NONE;  // the run has shown it
    if (host_terminating(&s->host)) return;
    if (status == 0) {
        s->menu_failures = 0;
        read_action(s);
        if (stack_check(s->stack_handle) == STACK_SOUND)
            stack_take_copy(s->stack_handle, &s->stack_copy);
        return;
    }
    if (++s->menu_failures > CHILD_RESTARTS) {
        give_up(s, "the menu program keeps ending abnormally:", s->menu_path);
        return;
    }
    s->action = ACTION_MENU;
    memset(s->record_buffer, 0, sizeof s->record_buffer);
    status_line(s, "The menu program ended abnormally; it is started again.");
    host_pause(&s->host, CHILD_RESTART_PAUSE_MS);
}

// The logon program's action and rights, once it has ended well, as it sent
// them on its channel: whatever a process of the host account wrote into
// the stack file meanwhile is not taken. The file's record gets the same,
// for the programs that read it there. Without a result (no logon mode
// proper, no logon program) nobody is logged on.
void take_logon(LoaderState* s, const LogonResult* result) {
    memset(s->user_rights, 0, sizeof s->user_rights);
    if (result) {
        memcpy(s->user_rights, result->rights, sizeof s->user_rights);
        s->action = result->action;
    }
    uint8_t bytes[STACK_RECORD_SIZE];
    if (s->stack_handle != 0 && stack_read_record(s->stack_handle, 0, bytes) == DOS_OK) {
        memcpy(bytes + STATE_USER_RIGHTS, s->user_rights, sizeof s->user_rights);
        if (result) bytes[STATE_ACTION] = static_cast<uint8_t>(result->action);
        stack_write_record(s->stack_handle, 0, bytes);
    }
    if (s->stack_handle != 0 && stack_check(s->stack_handle) == STACK_SOUND)
        stack_take_copy(s->stack_handle, &s->stack_copy);
}

// Runs the logon program with its end of a fresh channel; *taken tells
// whether it left a result there.
int run_logon(LoaderState* s, int* status, LogonResult* result, bool* taken) {
    *taken = false;
    int ends[2];
    if (logon_channel_open(ends) != 0) return DOS_TOO_MANY_OPEN_FILES;
    int error = run_child(s, s->logon_path, status, ends[1]);
    close(ends[1]);
    *taken = error == DOS_OK && logon_channel_take(ends[0], result);
    close(ends[0]);
    return error;
}

// In logon mode nobody reaches the menus but through a logon program that
// ended well: one that cannot start, or is killed at its screen, is tried
// again a few times and then the shell ends. Without logon mode proper (a
// configuration other than "Y", as before the first installation) a
// missing logon program leads to the menus, with no rights.
void logon_step(LoaderState* s) {
    for (int restarts = 0;; ++restarts) {
        int status = -1;
        LogonResult result{};
        bool taken = false;
        int error = run_logon(s, &status, &result, &taken);
        if (host_terminating(&s->host)) return;
        bool ended_well = error == DOS_OK && status == 0 && taken;
        if (s->config.logon_mode != 'Y' || ended_well) {
            read_action(s);
            take_logon(s, ended_well ? &result : nullptr);
            return;
        }
        const char* what = error != DOS_OK ? "the logon program cannot be started:"
                                           : "the logon program keeps ending abnormally:";
        if (restarts == CHILD_RESTARTS) {
            give_up(s, what, s->logon_path);
            return;
        }
        char text[SCREEN_COLS + 1];
        if (error != DOS_OK)
            snprintf(text, sizeof text, "The logon program %s cannot be started; trying again.",
                     s->logon_path);
        else
            snprintf(text, sizeof text, "The logon program ended abnormally; it is started again.");
        status_line(s, text);
        if (!host_pause(&s->host, CHILD_RESTART_PAUSE_MS)) return;
        // Whatever a program that did not end wrote is no logon.
        if (create_stack_file(s) != DOS_OK) {
            give_up(s, "the stack file cannot be created:", s->stack_path);
            return;
        }
    }
}

void logoff(LoaderState* s) {
    // Nothing the last user started runs on into the next one's session.
    host_end_strays(&s->host);
    if (create_stack_file(s) != DOS_OK) {
        give_up(s, "the stack file cannot be created:", s->stack_path);
        return;
    }
    start_logon(s);
}

}  // namespace

// ------------------------------------------------------------ stack file

namespace {

// An empty stack file, or the old one truncated.
int new_stack_file(LoaderState* s) {
    if (s->stack_handle != 0) {
        dos_close(s->stack_handle);
        s->stack_handle = 0;
    }
    int handle = 0;
    // The stack file carries the user's rights and commands: the owner's
    // alone, also when an older file of another mode is truncated.
    mode_t mask = umask(077);
    int error = dos_create(s->stack_path, 0, &handle);
    umask(mask);
    if (error != DOS_OK) return error;
    // An older file kept its mode when truncated: one that cannot be made
    // the owner's is not used.
    error = dos_owner_only(handle);
    if (error != DOS_OK) {
        dos_close(handle);
        return error;
    }
    take_stack_handle(s, handle);
    return DOS_OK;
}

}  // namespace

int create_stack_file(LoaderState* s) {
    int error = new_stack_file(s);
    if (error != DOS_OK) return error;
    // A new file knows no user.
    memset(s->user_rights, 0, sizeof s->user_rights);
    stack_copy_initial(&s->stack_copy);
    int handle = s->stack_handle;

    StateRecord state{};
    state.level = 1;
    state.action = ACTION_MENU;
    LevelRecord root{};
    root.item_number = 1;
    level_set_menu(&root, "\\MENU\\MAIN.MNU");
    uint8_t bytes[STACK_RECORD_SIZE];
    encode_state(state, bytes);
    error = stack_write_record(handle, 0, bytes);
    if (error == DOS_OK) {
        encode_command(s->command_template, bytes);
        error = stack_write_record(handle, 1, bytes);
    }
    if (error == DOS_OK) {
        encode_level(root, bytes);
        error = stack_write_record(handle, 2, bytes);
    }
    return error;
}

void read_action(LoaderState* s) {
    if (s->stack_handle == 0) return;
    uint8_t bytes[STACK_RECORD_SIZE];
    if (stack_read_record(s->stack_handle, 0, bytes) != DOS_OK) return;
    s->action = bytes[STATE_ACTION];
    // Without its command record, the action runs no command.
    if (stack_read_record(s->stack_handle, 1, bytes) == DOS_OK)
        memcpy(s->record_buffer, bytes, sizeof bytes);
    else
        memset(s->record_buffer, 0, sizeof s->record_buffer);
}

void prepare_menu_start(LoaderState* s) {
    if (s->stack_handle == 0) return;
    if (stack_check(s->stack_handle) != STACK_SOUND)
        rebuild_stack_file(s);
    else
        stack_put_rights(s->stack_handle, s->user_rights);
}

void check_stack_file(LoaderState* s) {
    if (s->stack_handle != 0 && stack_check(s->stack_handle) != STACK_SOUND) rebuild_stack_file(s);
}

void read_loader_config(LoaderState* s) {
    if (read_config(s->config_path, &s->config) != CONFIG_OK) return;
    host_blanker_apply(&s->host, blanking_on(s->config), idle_limit_ticks(s->config));
}

// ------------------------------------------------------------- children

int run_child(LoaderState* s, const char* dos_path, int* exit_status, int logon_channel) {
    memset(s->child_tail, 0, sizeof s->child_tail);
    child_tail_build(s->stack_handle, s->config, s->child_tail);
    if (s->stack_handle == 0) s->child_tail[1] = ' ';  // no file to name
    int status = 0;
    int error = host_run(&s->host, dos_path, s->child_tail,
                         s->stack_handle == 0 ? -1 : s->stack_handle, &status, logon_channel);
    if (exit_status) *exit_status = status;
    return error;
}

void start_logon(LoaderState* s) {
    if (s->ended) return;
    // Logon mode may have been switched since the last read (the date
    // prompt can wait long at start-up).
    read_loader_config(s);
    if (s->config.logon_mode != 'N')
        logon_step(s);
    else
        menu_step(s);
}

void dispatch(LoaderState* s) {
    if (host_terminating(&s->host)) {
        shutdown(s);
        return;
    }
    int action = s->action;
    DispatchEntry entry = dispatch_entry(action);
    bool ran = false;
    if (entry.command_step && s->record_buffer[COMMAND_PROGRAM_PATH] != 0) {
        run_command(s, action);
        ran = true;
    }
    if (s->ended) return;
    if (entry.wait_key && ran) {
        put_text(s, PRESS_ANY_KEY, 24, 0, s->message_attribute);
        wait_key_or_click(s);
    }
    // The command's output stays on the screen for the step after it.
    if (entry.shell_after) run_command(s, ACTION_SHELL, ran);
    if (s->ended) return;
    if (host_terminating(&s->host)) {
        shutdown(s);
        return;
    }
    switch (entry.after) {
        case AFTER_MENU:
            menu_step(s);
            break;
        case AFTER_EXIT:
            shutdown(s, ran);
            break;
        case AFTER_LOGOFF:
            logoff(s);
            break;
    }
}

// ------------------------------------------------------------- commands

namespace {

// The number of rows up to the last one that holds more than blanks.
int written_rows(const LoaderState* s) {
    for (int row = SCREEN_ROWS; row > 0; --row) {
        uint8_t text[SCREEN_COLS];
        host_row_text(&s->host, row - 1, text, SCREEN_COLS);
        for (uint8_t c : text)
            if (c != ' ' && c != 0) return row;
    }
    return 0;
}

}  // namespace

void run_command(LoaderState* s, int action, bool keep_screen) {
    int banner_row = 0;
    if (keep_screen && action == ACTION_SHELL) {
        // The banner goes on the row after the output, the screen scrolled
        // up by a line when the output reached the bottom.
        banner_row = written_rows(s);
        if (banner_row == SCREEN_ROWS) {
            static const char SCROLL[] = "\x1b[25;1H\n";
            host_write_model(&s->host, SCROLL, sizeof SCROLL - 1);
            banner_row = SCREEN_ROWS - 1;
        }
    } else {
        clear_screen(s);
    }
    const uint8_t* tail = s->record_buffer + COMMAND_TAIL;
    if (action == ACTION_SHELL) {
        memcpy(s->record_buffer, s->comspec_path, STACK_PROGRAM_PATH_SIZE);
        put_text(s, SHELL_BANNER, banner_row, 0, s->message_attribute);
        char figure[32];
        int length = format_memory_figure(memory_figure_kb(dos_largest_free_paragraphs()), figure,
                                          sizeof figure);
        put_text(s, figure, banner_row, SHELL_BANNER_LENGTH, BANNER_ATTRIBUTE);
        host_show_cursor(&s->host, true, banner_row, SHELL_BANNER_LENGTH + length);
    }
    char program[STACK_PROGRAM_PATH_SIZE];
    memcpy(program, s->record_buffer, sizeof program);
    program[sizeof program - 1] = '\0';

    dos_set_break(s->command_break);
    // The command runs without the stack file.
    if (s->stack_handle != 0) dos_close(s->stack_handle);
    s->stack_handle = 0;
    int status = -1;
    if (host_run(&s->host, program, tail, -1, &status) != DOS_OK) status = -1;
    s->last_exit_status = status;
    s->command_break = dos_get_break();
    dos_set_break(0);
    host_reset_modes(&s->host);
    host_show_cursor(&s->host, false, 0, 0);
    dos_set_drive(s->startup_drive);

    int handle = 0;
    if (dos_open(s->stack_path, DOS_READ_WRITE, &handle) == DOS_OK) {
        take_stack_handle(s, handle);
    } else if (new_stack_file(s) != DOS_OK) {
        // Going on without the file would leave the menu program nothing
        // to read and the loader nothing to do but repeat itself.
        give_up(s, "the stack file cannot be opened again:", s->stack_path);
        return;
    }
    // The command may have written over the file, or removed it.
    check_stack_file(s);
    // Reading the screen back goes through the video service: activity.
    host_note_activity(&s->host);
    detect_outcome(s);
    read_loader_config(s);
}

void detect_outcome(LoaderState* s) {
    uint8_t row0[3], row1[3];
    host_row_text(&s->host, 0, row0, 3);
    host_row_text(&s->host, 1, row1, 3);
    uint16_t outcome = outcome_from_screen(row0, row1, s->last_exit_status);
    s->outcome = outcome;
    uint8_t bytes[STACK_RECORD_SIZE];
    if (s->stack_handle == 0 || stack_read_record(s->stack_handle, 0, bytes) != DOS_OK) {
        // Nothing of the command record may reach the DOS prompt's tail.
        memset(s->record_buffer, 0, sizeof s->record_buffer);
        return;
    }
    bytes[STATE_OUTCOME] = static_cast<uint8_t>(outcome & 0xFF);
    bytes[STATE_OUTCOME + 1] = static_cast<uint8_t>(outcome >> 8);
    stack_write_record(s->stack_handle, 0, bytes);
    memcpy(s->record_buffer, bytes, sizeof bytes);
}

void wait_key_or_click(LoaderState* s) {
    host_draw(&s->host);
    host_wait_key_or_click(&s->host);
}

// ------------------------------------------------------ start and end

namespace {

// A logon that ends with the session (a hang-up, the menus ended) has no
// logoff of its own in the audit trail.
void audit_logon_ends(const LoaderState* s) {
    char rights[sizeof s->user_rights + 1];
    int n = 0;
    for (char c : s->user_rights)
        if (c != ' ' && c != '\0') rights[n++] = c;
    rights[n] = '\0';
    audit_session_end(rights);
}

}  // namespace

void loader_startup(LoaderState* s) {
    // 1: break checking off for the loader and, unless they ask, its children.
    s->startup_break = s->command_break = dos_get_break();
    dos_set_break(0);
    dos_ignore_break();
    // 2 to 4: the display.
    s->startup_video_mode = bios_get_video_mode();
    bool mono = s->startup_video_mode == 7;
    s->adapter = mono ? ADAPTER_MONO : ADAPTER_EGA;
    if (!mono && s->startup_video_mode != 2 && s->startup_video_mode != 3) bios_set_video_mode(3);
    int first_attribute = mono ? 0x0A : 0x0F;
    int second_attribute = mono ? 0x02 : 0x0C;
    // 5 to 7: hidden cursor, clear screen, banner.
    clear_screen(s);
    put_text(s, "TAVOMENU (R)", 7, 32, first_attribute);
    put_text(s, "Version 1.00", 10, 32, second_attribute);
    put_text(s, "Copyright (C) The TAVOMENU Authors", 14, 22, BANNER_ATTRIBUTE);
    put_text(s, "All Rights Reserved", 16, 29, BANNER_ATTRIBUTE);
    s->message_attribute = BANNER_ATTRIBUTE;
    host_draw(&s->host);
    // 8: the start-up drive names every path.
    s->startup_drive = dos_get_drive();
    make_path(s->date_path, s->startup_drive, ":\\MENU\\TAVOMENT.EXE");
    make_path(s->logon_path, s->startup_drive, ":\\MENU\\TAVOMENL.EXE");
    make_path(s->menu_path, s->startup_drive, ":\\MENU\\TAVOMENM.EXE");
    make_path(s->config_path, s->startup_drive, ":\\MENU\\TAVOCNFG.DAT");
    make_path(s->stack_path, s->startup_drive, ":\\MENU\\TAVOMENU.DAT");
    // 9 and 10: the command template and COMSPEC.
    find_comspec(s);
    if (!build_command_template(s->comspec_path, machine_command_tail(), &s->command_template))
        notice(s, "The command on the command line is longer than 115 characters: not run.");
    // 11 to 13.
    if (create_stack_file(s) != DOS_OK) {
        // Children without a stack file could never hand back an action.
        give_up(s, "the stack file cannot be created:", s->stack_path);
        return;
    }
    read_action(s);
    read_loader_config(s);
    // 14: nothing to give back; the host keeps no start-up-only memory.
    // 15 to 17.
    if (s->config.ask_date_time == 'Y') run_child(s, s->date_path);
    if (s->record_buffer[COMMAND_TAIL] != 0) run_command(s, ACTION_RUN);
    start_logon(s);
}

void shutdown(LoaderState* s, bool keep_screen) {
    if (s->ended) return;
    audit_logon_ends(s);
    s->last_screen_rows = keep_screen ? written_rows(s) : 0;
    for (int row = 0; row < s->last_screen_rows; ++row)
        host_row_text(&s->host, row, s->last_screen[row], SCREEN_COLS);
    host_clear_screen(&s->host);
    host_show_cursor(&s->host, true, 0, 0);
    if (bios_get_video_mode() != s->startup_video_mode) bios_set_video_mode(s->startup_video_mode);
    dos_set_break(s->startup_break);
    if (s->stack_handle != 0) dos_close(s->stack_handle);
    s->stack_handle = 0;
    dos_delete(s->stack_path);
    host_blanker_apply(&s->host, false, 0);
    host_draw(&s->host);
    s->ended = true;
}

namespace {

// What the last command wrote, on the user's own screen once the loader's
// is gone: the rows as text, their trailing blanks dropped.
void print_last_screen(const LoaderState* s) {
    for (int row = 0; row < s->last_screen_rows; ++row) {
        int length = SCREEN_COLS;
        while (length > 0 && (s->last_screen[row][length - 1] == ' ' ||
                              s->last_screen[row][length - 1] == 0))
            --length;
        char line[SCREEN_COLS * 4 + 2];
        int n = 0;
        for (int c = 0; c < length; ++c) n += cp437_to_utf8(s->last_screen[row][c], line + n);
        line[n++] = '\n';
        fwrite(line, 1, static_cast<size_t>(n), stdout);
    }
    fflush(stdout);
}

}  // namespace

// --------------------------------------------------------------- program

int loader_main(LoaderState* s, int argc, char** argv) {
    // The state is static storage, zeroed at the start of the process.
    s->last_exit_status = -1;
    if (machine_start(argc, argv) != DOS_OK) return 1;

    // The console's state now; the user's terminal is taken over while the
    // first program starts (the host's first wait), so that the two
    // start-ups overlap. The loader owns the session, it does not run
    // inside one: its own screen is the user's alternate screen.
    console_prepare();
    // Sessions run side by side on one machine: each has its own state and
    // stack file behind the same DOS names.
    if (machine_session_begin() != DOS_OK) {
        console_close();
        fprintf(stderr, "TAVOMENU: the machine's session cannot be started.\n");
        return 1;
    }
    int error = host_open(&s->host);
    if (error != 0) {
        console_close();
        machine_session_end();
        fprintf(stderr, "TAVOMENU: no pseudo-terminal for the programs: %s.\n", strerror(error));
        return 1;
    }

    loader_startup(s);
    while (!s->ended) dispatch(s);

    bool terminal_failed = host_console_failed(&s->host);
    host_close(&s->host);
    console_close();
    machine_session_end();
    if (terminal_failed) {
        fprintf(stderr, "TAVOMENU: the terminal cannot be used as the PC's screen.\n");
        return 1;
    }
    print_last_screen(s);
    if (s->farewell[0]) fprintf(stderr, "%s\n", s->farewell);
    return 0;
}
