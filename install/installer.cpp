// The installer's dialogue and its installation. The questions form a chain:
// each step goes forward on a valid answer and one step back on Esc, and the
// answers live for the whole run, so going back shows what was given before.
#include "install/installer.h"

#include <cstdio>
#include <cstring>

#include "formats/menu_file.h"
#include "kit/video.h"
#include "kit/window.h"
#include "platform/dos/dos.h"

// Asks the user a chain of questions on a text screen, then writes a configuration and copies the
// program, menu and help files into \MENU on the chosen drive. install_main drives it:
// install_setup prepares colours, lists and form, install_questions walks the steps, and
// install_files acts on the answers, all sharing one InstallState. When the current directory is
// already the target, the configuration alone is written. A failing step leaves its file name in
// failed_file, from which install_failure_lines makes the closing message.
const char* const INSTALL_PROGRAMS[INSTALL_PROGRAM_COUNT] = {"TAVOMENU.EXE", "TAVOMENM.EXE",
                                                             "TAVOMENT.EXE", "TAVOEDIT.EXE"};
// Kept apart from the programs because these copies also get their header colours set for the
// screen in use. The names carry no directory, so they are read from the current one.
const char* const INSTALL_MENUS[INSTALL_MENU_COUNT] = {"MAIN.MNU", "DOS1.MNU", "DOS2.MNU",
                                                       "DEMO.MNU"};
// Without these the logon mode, the editor's help and the menus' info/help
// would name files that are not there; INSTALL itself goes along so that it
// can be run again from \MENU, where it only writes a new configuration.
const char* const INSTALL_EXTRAS[INSTALL_EXTRA_COUNT] = {
    "TAVOMENL.EXE", "TAVOEDIT.HLP", "MAIN.HLP", "DOS1.HLP", "DOS2.HLP", "DEMO.HLP", "INSTALL.EXE"};

namespace {

constexpr int ERROR_TONE = 1200;
constexpr int ERROR_TICKS = 2;
constexpr int QUESTION_COL = 19;
// As wide as the question lines: from column 19 it covers columns 19 to 57 and leaves the box's
// frame untouched.
constexpr const char* BLANK_LINE = "                                       ";  // 39

// The position in this list is the answer itself: it is stored as the digit '0' plus the index, so
// "01/01/88" at index 3 becomes '3'. Reordering the samples would change the meaning of existing
// configurations.
const char* const DATE_SAMPLES[8] = {"No Date Displayed", "January 1, 1988", "1/1/88", "01/01/88",
                                     "1-1-1988",          "01-01-1988",      "1-1-88", "01-01-88"};
// Indexed like the date samples, with 0 for no display; the last valid digit is '6'.
const char* const TIME_SAMPLES[7] = {"No Time Displayed",          "01:00:00   (24 Hour Clock)",
                                     "01:00      (24 Hour Clock)", "1:00:00    (12 Hour Clock)",
                                     "1:00       (12 Hour Clock)", "1:00:00 am (12 Hour Clock)",
                                     "1:00 am    (12 Hour Clock)"};

constexpr const char* HELP_EXIT = "Esc - Exit Program";
constexpr const char* HELP_PREVIOUS = "  Esc - Previous  ";

// The first four steps are also the indexes into QUESTIONS, so their order and that table's must
// stay the same. The last two end the dialogue and have no screen.
enum Step : int {
    ASK_DRIVE,
    ASK_BATTERY_CLOCK,
    ASK_BLANKING,
    ASK_MINUTES,
    CHOOSE_DATE_STYLE,
    CHOOSE_TIME_STYLE,
    CONFIRM_INSTALL,
    STEP_DONE,
    STEP_LEFT,
};

void choose_colours(InstallState* s) {
    if (s->mono) {
        s->colours = {0x02, 0x0A, 0x0A, 0x02, 0x0A, 0x0A, 0x02, 0x8A};
    } else {
        s->colours = {0x1C, 0x1E, 0x1A, 0x1E, 0x1F, 0x0F, 0x0C, 0x9E};
    }
}

// Copies the colours into the list, so choose_colours must have run before. The quick keys are
// switched off, and drawing on entry too, because choose() draws the items itself.
void setup_list(InstallState* s, PickList* l, const char* const* samples, int count, int left,
                int width) {
    pick_list_init(l);
    l->count = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) {
        std::snprintf(l->items[i], PICK_ITEM_SIZE, "%s", samples[i]);
        l->quick_pos[i] = PICK_NO_QUICK_KEY;
    }
    l->top = 6;
    l->bottom = 17;
    l->left = static_cast<int16_t>(left);
    l->right = 62;
    l->width = static_cast<int16_t>(width);
    l->current = 0;
    l->highlight_attr = static_cast<int16_t>(s->colours.field);
    l->item_attr = static_cast<int16_t>(s->colours.item);
    l->quick_attr = static_cast<int16_t>(s->colours.quick);
    l->dim_attr = static_cast<int16_t>(s->colours.dim);
    l->draw_on_entry = 0;
}

void draw_frame(const InstallState* s) {
    const InstallColours& c = s->colours;
    clear_screen(0, 0);
    screen_off();
    draw_box(5, 13, 17, 62, FRAME_DOUBLE, c.frame);
    put_char(181, 5, 15, c.frame);
    put_char(198, 5, 49, c.frame);
    put_string(" Menu System Installation v1.00e ", 5, 16, c.text);
    // 50 characters for columns 13 to 62, the full width of the box, and the terminator. Index 25
    // falls on column 38, where the junction meets the upright drawn below it in row 16.
    char separator[51];
    separator[0] = static_cast<char>(199);
    std::memset(separator + 1, 196, 24);
    separator[25] = static_cast<char>(194);
    std::memset(separator + 26, 196, 23);
    separator[49] = static_cast<char>(182);
    separator[50] = '\0';
    put_string(separator, 15, 13, c.frame);
    put_string("Return - Continue", 16, 18, c.help);
    put_char(179, 16, 38, c.frame);
    put_char(207, 17, 38, c.frame);
    screen_on();
}

void error_message(const InstallState* s, const char* text, int col) {
    beep(ERROR_TONE, ERROR_TICKS);
    put_string(text, 13, col, s->colours.alert);
}

// Covers columns 24 to 51 of the error row, which is exactly the longest message, "Drive Letter
// Cannot Be Blank". A longer one, or one further to the right, would leave letters behind.
void clear_error(const InstallState* s) {
    put_string("                            ", 13, 24, s->colours.alert);  // 28 blanks
}

// The field's column is a screen column and must match the brackets in line2. For the drive, '['
// is at index 32 of a text that starts in column 19, so the field is in column 19 + 33 = 52.
struct Question {
    const char* line1;
    const char* line2;
    const char* help;
    int col, length, mask;
};

const Question QUESTIONS[4] = {
    {"      Which drive do you wish to       ", "   install the menu system on?  [ ]    ",
     HELP_EXIT, 52, 1, 4},
    {"      Does your computer have a        ", "     battery operated clock?  [ ]      ",
     HELP_PREVIOUS, 50, 1, 12},
    {"    Would you like to use automatic    ", "         screen blanking?  [ ]         ",
     HELP_PREVIOUS, 47, 1, 12},
    {"Enter the number of minutes of non-use ", "before automatic screen blanking:  [  ]",
     HELP_PREVIOUS, 55, 2, 8},
};

// Gives a pointer into the stored answers, through which ask() both shows the earlier answer and
// saves the new one. The minutes are two characters without a terminator; the others are one.
char* answer_of(InstallState* s, int step) {
    switch (step) {
        case ASK_DRIVE:
            return &s->answers.drive;
        case ASK_BATTERY_CLOCK:
            return &s->answers.battery_clock;
        case ASK_BLANKING:
            return &s->answers.blanking;
        default:
            return s->answers.minutes;
    }
}

// Shows one question and edits its field until Return with a valid answer
// (true) or Esc (false).
bool ask(InstallState* s, int step) {
    // There is no bounds check: the step must be one of the first four.
    const Question& q = QUESTIONS[step];
    const InstallColours& c = s->colours;
    put_string(q.line1, 9, QUESTION_COL, c.text);
    put_string(q.line2, 11, QUESTION_COL, c.text);
    put_string(q.help, 16, 42, c.help);
    char* answer = answer_of(s, step);
    // Three zero bytes, so that an answer of one or two characters is terminated once copied in.
    char text[3] = {0, 0, 0};
    std::memcpy(text, answer, static_cast<size_t>(q.length));
    Form* f = &s->form;
    // One form serves all the questions, so the map of the previous question's field is wiped
    // before the new field is put.
    std::memset(f->field_map, 0, sizeof f->field_map);
    form_put_field(f, text, q.length, 11, q.col, c.field, q.mask);
    // Home, edges and the single tab stop all enclose this one field; for the minutes that is row
    // 11, columns 55 to 56.
    f->row = f->home_row = f->top = f->bottom = 11;
    f->col = f->home_col = f->left = static_cast<int16_t>(q.col);
    f->right = static_cast<int16_t>(q.col + q.length - 1);
    f->tab_count = 1;
    f->tab_stops[0][0] = 11;
    f->tab_stops[0][1] = static_cast<int16_t>(q.col);
    // A refused answer comes round again with the typed text still in the field and the cursor
    // back at its start.
    for (;;) {
        f->row = 11;
        f->col = static_cast<int16_t>(q.col);
        form_edit(f);
        // Comes after the edit, not before it, so that an error message stays on the screen while
        // the user corrects the answer.
        clear_error(s);
        // The form's exit keys are Return and the code Esc is mapped to, so whatever is not Return
        // means going back. The stored answer is then unchanged.
        if (f->exit_key != PC_KEY_RETURN) return false;
        // Not terminated, and for the one-character questions the second place is never filled, so
        // it must not be read there.
        char typed[2];
        form_get_field(f, typed, q.length, 11, q.col);
        switch (step) {
            case ASK_DRIVE:
                if (typed[0] == ' ') {
                    error_message(s, "Drive Letter Cannot Be Blank", 24);
                    continue;
                }
                // A letter DOS counts but no drive answers would make every
                // step of the installation fail and still say it is done.
                if (typed[0] - 'A' + 1 > select_drive(get_current_drive()) ||
                    !dos_drive_exists(typed[0] - 'A')) {
                    error_message(s, "Drive Does Not Exist", 29);
                    continue;
                }
                break;
            case ASK_BATTERY_CLOCK:
            case ASK_BLANKING:
                if (typed[0] == ' ') {
                    error_message(s, "Y or N only", 34);
                    continue;
                }
                break;
            default: {
                int tens = typed[0] == ' ' ? 0 : typed[0] - '0';
                int units = typed[1] == ' ' ? 0 : typed[1] - '0';
                // The sum serves the zero test and nothing else: "5 " counts as 50 here but is
                // stored as "05" by normalise_minutes. Two blanks count as zero and are refused.
                if (tens * 10 + units == 0) {
                    error_message(s, "Timer Cannot Be Zero", 28);
                    continue;
                }
                normalise_minutes(typed);
                break;
            }
        }
        // Reached by accepted answers alone; a refused one has gone round the loop and Esc has
        // returned.
        std::memcpy(answer, typed, static_cast<size_t>(q.length));
        return true;
    }
}

// Draws a list's items at their rows, then lets the user choose.
bool choose(InstallState* s, PickList* l, int* answer) {
    const InstallColours& c = s->colours;
    // Eight rows, enough for the longest list, cleared of the question or list shown before.
    for (int r = 7; r <= 14; ++r)
        put_string("                                           ", r, 15, c.text);
    for (int i = 0; i < l->count; ++i) {
        put_string(l->items[i], l->top + 1 + i, l->left + 1, i == l->current ? c.field : c.item);
    }
    l->draw_on_entry = 0;
    pick_list_run(l);
    // The blanks start one column right of the list's edge: columns 30 to 52 for the dates, 25 to
    // 53 for the times. The larger width, 29, and the terminator just fill the buffer, so a wider
    // list needs a larger one.
    int cleared_width = l == &s->date_list ? 23 : 29;
    char blanks[30];
    std::memset(blanks, ' ', static_cast<size_t>(cleared_width));
    blanks[cleared_width] = '\0';
    for (int r = 7; r <= 14; ++r) put_string(blanks, r, l->left + 1, c.text);
    // On Esc the caller's answer is not written, so it may be read only after a true result.
    if (l->exit_key == PC_KEY_ESC) return false;
    *answer = l->current;
    return true;
}

bool confirm(InstallState* s) {
    const InstallColours& c = s->colours;
    put_string("      The menu system will now be      ", 8, QUESTION_COL, c.text);
    put_string(BLANK_LINE, 9, QUESTION_COL, c.text);
    put_string("        installed in directory         ", 10, QUESTION_COL, c.text);
    put_string(BLANK_LINE, 11, QUESTION_COL, c.text);
    put_string("                 on drive              ", 12, QUESTION_COL, c.text);
    // Goes into the blank start of the row just drawn, and the drive letter after its words, so
    // that the row reads "\MENU on drive C".
    put_string("\\MENU", 12, 30, c.field);
    put_char(s->answers.drive, 12, 45, c.field);
    put_string(HELP_PREVIOUS, 16, 42, c.help);
    int key;
    do {
        key = read_key();
    } while (key != PC_KEY_RETURN && key != PC_KEY_ESC);
    // Rows 8, 10 and 12 are used by this screen but not by the questions, which write rows 9 and
    // 11; they are blanked here whichever key ended it.
    put_string(BLANK_LINE, 8, QUESTION_COL, c.text);
    put_string(BLANK_LINE, 10, QUESTION_COL, c.text);
    put_string(BLANK_LINE, 12, QUESTION_COL, c.text);
    return key == PC_KEY_RETURN;
}

// Runs one command line through the command interpreter, as "/c" and the
// line. Its standard handles lead to NUL: the copies have nothing to show,
// and the screen stays as it is around them.
void run_through_interpreter(const char* line) {
    // Used when the environment has no COMSPEC. If there are several, the last one counts.
    const char* comspec = "\\COMMAND.COM";
    for (const char* const* e = dos_environment(); *e; ++e) {
        if (std::strncmp(*e, "COMSPEC=", 8) == 0) comspec = *e + 8;
    }
    // Laid out as DOS passes a command line: a length byte, the text, then a carriage return that
    // the length does not count. "dir" gives " /c dir", so the length is 7 and the return goes to
    // tail[8].
    uint8_t tail[128] = {};
    int n = std::snprintf(reinterpret_cast<char*>(tail + 1), sizeof tail - 2, " /c %s", line);
    // At most 125 characters fit with the length byte and the return. A longer line is not run at
    // all, since a cut one could name another file; the caller learns of it when the copy does not
    // match.
    if (n < 0 || n > 125) return;
    tail[0] = static_cast<uint8_t>(n);
    tail[1 + n] = 13;
    // -1 marks a handle that was not diverted, so the loop at the end leaves it alone.
    int saved[3] = {-1, -1, -1};
    int nul = -1;
    // A handle is diverted once its duplicate exists, as it could not be restored otherwise. If
    // NUL does not open, the command still runs, with its usual handles.
    if (dos_open("NUL", DOS_READ_WRITE, &nul) == DOS_OK) {
        for (int h = 0; h < 3; ++h)
            if (dos_dup(h, &saved[h]) == DOS_OK) dos_force_dup(nul, h);
        dos_close(nul);
    }
    // The result is not looked at here; copy_file judges the copy by comparing the files.
    dos_exec(comspec, tail);
    for (int h = 0; h < 3; ++h) {
        if (saved[h] < 0) continue;
        // Points the standard handle back to where it led, then closes the duplicate; without the
        // close, every file copied would use up three more handles.
        dos_force_dup(saved[h], h);
        dos_close(saved[h]);
    }
}

// Whether two files hold the same bytes.
bool same_contents(const char* a, const char* b) {
    // A file that cannot be opened or read counts as different, so a copy that was never made is
    // not mistaken for a good one.
    int ha = -1, hb = -1;
    if (dos_open(a, DOS_READ, &ha) != DOS_OK) return false;
    if (dos_open(b, DOS_READ, &hb) != DOS_OK) {
        dos_close(ha);
        return false;
    }
    // Compared block by block: two files of 5000 bytes take reads of 4096, 904 and 0. Files of
    // different length show up as unequal counts, and two empty files are the same.
    uint8_t left[4096], right[4096];
    bool same = true;
    for (;;) {
        int na = 0, nb = 0;
        if (dos_read(ha, left, sizeof left, &na) != DOS_OK ||
            dos_read(hb, right, sizeof right, &nb) != DOS_OK || na != nb ||
            std::memcmp(left, right, static_cast<size_t>(na)) != 0) {
            same = false;
            break;
        }
        // Both counts are equal by now, so zero means that both files ended together.
        if (na == 0) break;
    }
    dos_close(ha);
    dos_close(hb);
    return same;
}

// Changes the eleven colour bytes in the menu's first record and writes the whole record back. A
// file shorter than one record is refused and left as it is.
bool set_copied_menu_colours(const InstallState* s, const char* path) {
    int handle;
    if (dos_open(path, DOS_READ_WRITE, &handle) != DOS_OK) return false;
    uint8_t header[MENU_RECORD_SIZE];
    int done = 0;
    bool ok = false;
    if (dos_read(handle, header, MENU_RECORD_SIZE, &done) == DOS_OK && done == MENU_RECORD_SIZE) {
        install_menu_colours(s->mono, header + HEADER_OUTER_FRAME_COLOR);
        // The read has moved the position past the first record; without going back, the write
        // would land on what follows it.
        int32_t position;
        ok = dos_seek(handle, 0, DOS_SEEK_SET, &position) == DOS_OK &&
             dos_write(handle, header, MENU_RECORD_SIZE, &done) == DOS_OK &&
             done == MENU_RECORD_SIZE;
    }
    // The close stands first so that the handle is released even when the change failed; an error
    // on closing counts as a failure too.
    return dos_close(handle) == DOS_OK && ok;
}

// Copies one file into target_dir through the interpreter: to a temporary
// name first, which must then hold exactly the source (and, for a menu, get
// its colours) before it replaces the old file. Nothing else is left behind.
bool copy_file(InstallState* s, const char* name, bool menu) {
    // The blanks after the label wipe the previous name, so that a short name such as MAIN.MNU
    // does not keep the tail of TAVOEDIT.EXE.
    put_string("Copying:              ", 11, 27, s->colours.text);
    put_string(name, 11, 36, s->colours.field);
    // The screen reaches the terminal on a key poll, and none comes while
    // copying: the line is shown now, before the copy.
    screen_on();
    char target[40], temp[40];
    std::snprintf(target, sizeof target, "%s\\%s", s->target_dir, name);
    std::snprintf(temp, sizeof temp, "%s", target);
    // The extension is replaced, so C:\MENU\MAIN.MNU is copied as C:\MENU\MAIN.$$$. A dot before
    // the last backslash belongs to a directory; the new extension is then added at the end of the
    // name.
    char* stop = std::strrchr(temp, '.');
    if (stop == nullptr || stop < std::strrchr(temp, '\\')) stop = temp + std::strlen(temp);
    std::snprintf(stop, sizeof temp - static_cast<size_t>(stop - temp), ".$$$");
    // A file left under this name by an earlier run must not be taken for the result of this copy.
    dos_delete(temp);
    char line[120];
    std::snprintf(line, sizeof line, "copy %s %s > nul", name, temp);
    run_through_interpreter(line);
    // The order matters: the comparison needs the copy still unchanged, the colours then alter it,
    // and the replacement comes last, so that a failure before it leaves the old target file in
    // place.
    bool ok = same_contents(name, temp) && (!menu || set_copied_menu_colours(s, temp)) &&
              dos_replace(temp, target) == DOS_OK;
    if (!ok) {
        dos_delete(temp);
        std::snprintf(s->failed_file, sizeof s->failed_file, "%s", name);
    }
    return ok;
}

// Needs target_dir to be set. The name it leaves on failure is the one install_failure_lines looks
// for to choose its wording.
bool write_configuration(InstallState* s) {
    char path[40];
    std::snprintf(path, sizeof path, "%s\\TAVOCNFG.DAT", s->target_dir);
    ConfigRecord record = install_config(s->answers);
    // The installer asks nothing about logons: a reconfiguration keeps the
    // logon and idle logoff settings in force, so that running INSTALL is
    // never a way around the logon.
    ConfigRecord old;
    if (read_config(path, &old) == CONFIG_OK) keep_logon_settings(old, &record);
    if (write_config(path, record) == CONFIG_OK) return true;
    std::snprintf(s->failed_file, sizeof s->failed_file, "TAVOCNFG.DAT");
    return false;
}

// The current drive and directory, as "C:\MENU".
void current_directory(char* out, size_t size) {
    // Stays empty if the directory cannot be read, which then gives the same text as the root,
    // "C:\".
    char dir[DOS_MAX_DIR + 1] = "";
    dos_get_cwd(0, dir);
    std::snprintf(out, size, "%c:\\%s", 'A' + dos_get_drive(), dir);
}

}  // namespace

// Replaces the default answers with those of the existing configuration when the installer runs
// from \MENU on the chosen drive. It is called after the drive question, since the drive decides
// which configuration is meant.
void offer_config_in_force(InstallState* s) {
    char current[DOS_MAX_PATH + 4];
    current_directory(current, sizeof current);
    char target[20];
    std::snprintf(target, sizeof target, "%c:\\MENU", s->answers.drive);
    // The drive already offered is skipped: a user who goes back to the first question and
    // confirms the same drive keeps the answers given since, instead of getting the file's again.
    if (s->offered_drive == s->answers.drive || std::strcmp(current, target) != 0) return;
    char path[40];
    std::snprintf(path, sizeof path, "%s\\TAVOCNFG.DAT", target);
    ConfigRecord in_force;
    if (read_config(path, &in_force) != CONFIG_OK) return;
    // Set after the file was read, so that a failed read is tried again the next time the drive is
    // answered.
    s->offered_drive = s->answers.drive;
    InstallAnswers& a = s->answers;
    // The file says whether to ask for the date and time, the dialogue whether a battery clock
    // makes that needless, so the letters are swapped; install_config swaps them back.
    a.battery_clock = in_force.ask_date_time == 'Y' ? 'N' : 'Y';
    a.blanking = in_force.screen_blanking == 'N' ? 'N' : 'Y';
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Both digits are taken or neither. Here and for the styles below, a value out of range leaves
    // the answer as it was, which also keeps the list positions within their lists.
    if (digit(in_force.blank_minutes[0]) && digit(in_force.blank_minutes[1])) {
        a.minutes[0] = in_force.blank_minutes[0];
        a.minutes[1] = in_force.blank_minutes[1];
    }
    if (in_force.date_style >= '0' && in_force.date_style <= '7')
        a.date_style = static_cast<int16_t>(in_force.date_style - '0');
    if (in_force.time_style >= '0' && in_force.time_style <= '6')
        a.time_style = static_cast<int16_t>(in_force.time_style - '0');
    // The lists keep their own position, so it must follow the answers or the old choice would be
    // highlighted.
    s->date_list.current = a.date_style;
    s->time_list.current = a.time_style;
}

// Gives, for example, "MAIN.MNU could not be copied to C:\MENU." Both buffers must hold size
// bytes; a longer text is cut. Needs the target directory, failed file and reconfiguration flag
// that install_files sets.
void install_failure_lines(const InstallState* s, char* first, char* second, int size) {
    bool config = std::strcmp(s->failed_file, "TAVOCNFG.DAT") == 0;
    std::snprintf(first, static_cast<size_t>(size), "%s could not be %s %s.", s->failed_file,
                  config ? "written in" : "copied to", s->target_dir);
    std::snprintf(second, static_cast<size_t>(size), "%s",
                  s->reconfiguration ? "The configuration is unchanged."
                                     : "The menu system is not completely installed.");
}

// Overwrites the logon values that install_config has just put in the new record, so it has to be
// called after it and before the record is written.
void keep_logon_settings(const ConfigRecord& old, ConfigRecord* record) {
    record->logon_mode = old.logon_mode;
    record->auto_logoff = old.auto_logoff;
    record->auto_logoff_minutes[0] = old.auto_logoff_minutes[0];
    record->auto_logoff_minutes[1] = old.auto_logoff_minutes[1];
}

// Makes two digits of a number typed at either end of the field: "5 " and " 5" both become "05",
// and "12" stays. Two blanks would give "00", which ask() refuses beforehand.
void normalise_minutes(char minutes[2]) {
    if (minutes[0] == ' ') minutes[0] = '0';
    if (minutes[1] == ' ') {
        minutes[1] = minutes[0];
        minutes[0] = '0';
    }
}

// Writes exactly eleven bytes, in the order in which they lie in the menu header from the outer
// frame's colour on.
void install_menu_colours(bool mono, uint8_t colours[11]) {
    static const uint8_t colour_screen[11] = {0x12, 0x21, 0x2E, 0x1F, 0x1E, 0x1C,
                                              0x1F, 0x00, 0x1E, 0x4E, 0x1B};
    static const uint8_t mono_screen[11] = {0x07, 0x07, 0x07, 0x0F, 0x0F, 0x0F,
                                            0x0F, 0x00, 0x0F, 0x07, 0x07};
    std::memcpy(colours, mono ? mono_screen : colour_screen, 11);
}

// Every setting the dialogue does not ask about gets a fixed value here, with logon and idle
// logoff switched off. The minutes are stored even when blanking is off.
ConfigRecord install_config(const InstallAnswers& a) {
    ConfigRecord r = zero_config();
    r.ask_date_time = a.battery_clock == 'Y' ? 'N' : 'Y';
    r.date_style = static_cast<char>('0' + a.date_style);
    r.time_style = static_cast<char>('0' + a.time_style);
    r.show_level = 'Y';
    r.screen_blanking = a.blanking;
    // Two characters without a terminator, already normalised when they come from the dialogue.
    r.blank_minutes[0] = a.minutes[0];
    r.blank_minutes[1] = a.minutes[1];
    r.logon_mode = 'N';
    r.reserved_flag = 'N';
    std::memcpy(r.reserved_digits, "0000", 4);
    r.auto_logoff = 'N';
    std::memcpy(r.auto_logoff_minutes, "00", 2);
    std::memset(r.reserved_flags, 'N', sizeof r.reserved_flags);
    std::memset(r.filler, 0, sizeof r.filler);
    return r;
}

void install_setup(InstallState* s, bool mono) {
    // The answers shown at first: drive C, no battery clock, no blanking, and neither date nor
    // time displayed.
    s->answers = {'C', 'N', 'N', {'0', '0'}, 0, 0};
    s->mono = mono;
    // Must come before the lists are set up, because they copy the colours.
    choose_colours(s);
    setup_list(s, &s->date_list, DATE_SAMPLES, 8, 29, 17);
    setup_list(s, &s->time_list, TIME_SAMPLES, 7, 24, 15);
    form_init(&s->form);
    // The first three entries stay as form_init left them; the three below are added after them,
    // so form_init has to run first.
    s->form.key_map_count = 6;
    // Esc reaches the form as F10, which is one of its exit keys. The real F10 is moved to another
    // code so that it does not count as Esc, and Ctrl-End takes over the code that Esc gave up.
    const int16_t extra[3][2] = {
        {PC_KEY_F10, PC_KEY_F10 - 1}, {PC_KEY_ESC, PC_KEY_F10}, {PC_KEY_CTRL_END, PC_KEY_ESC}};
    for (int i = 0; i < 3; ++i) {
        s->form.key_map[3 + i][0] = extra[i][0];
        s->form.key_map[3 + i][1] = extra[i][1];
    }
    s->form.exit_key_count = 2;
    s->form.exit_keys[0] = PC_KEY_RETURN;
    s->form.exit_keys[1] = PC_KEY_F10;  // Esc, after the key map
}

int install_questions(InstallState* s) {
    draw_frame(s);
    // A terminal's pointer chooses in the lists and its wheel moves them;
    // the buttons are Return and Esc, as everywhere in the system.
    mouse_init(PC_KEY_RETURN, PC_KEY_ESC, 0, 0, PC_KEY_DOWN, PC_KEY_UP, 1, 5);
    int step = ASK_DRIVE;
    while (step != STEP_DONE && step != STEP_LEFT) {
        // Filled in by choose() when it returns true, and read in that case alone.
        int answer;
        switch (step) {
            case ASK_DRIVE:
                if (ask(s, step)) {
                    offer_config_in_force(s);
                    step = ASK_BATTERY_CLOCK;
                } else {
                    step = STEP_LEFT;
                }
                break;
            case ASK_BATTERY_CLOCK:
                step = ask(s, step) ? ASK_BLANKING : ASK_DRIVE;
                break;
            case ASK_BLANKING:
                if (!ask(s, step)) {
                    step = ASK_BATTERY_CLOCK;
                } else {
                    // The minutes are asked for just when blanking is wanted; otherwise the
                    // dialogue goes straight to the date.
                    step = s->answers.blanking == 'Y' ? ASK_MINUTES : CHOOSE_DATE_STYLE;
                }
                break;
            case ASK_MINUTES:
                step = ask(s, step) ? CHOOSE_DATE_STYLE : ASK_BLANKING;
                break;
            case CHOOSE_DATE_STYLE:
                if (choose(s, &s->date_list, &answer)) {
                    s->answers.date_style = static_cast<int16_t>(answer);
                    step = CHOOSE_TIME_STYLE;
                } else {
                    // Goes back to the blanking question and not to the minutes, which may have
                    // been skipped; answering Y there leads to the minutes again.
                    step = ASK_BLANKING;
                }
                break;
            case CHOOSE_TIME_STYLE:
                if (choose(s, &s->time_list, &answer)) {
                    s->answers.time_style = static_cast<int16_t>(answer);
                    step = CONFIRM_INSTALL;
                } else {
                    step = CHOOSE_DATE_STYLE;
                }
                break;
            // The confirmation: it is the one remaining step, since the two final ones end the
            // loop.
            default:
                step = confirm(s) ? STEP_DONE : CHOOSE_TIME_STYLE;
                break;
        }
    }
    return step == STEP_DONE ? INSTALL_CONFIRMED : INSTALL_LEFT;
}

bool install_files(InstallState* s) {
    std::snprintf(s->target_dir, sizeof s->target_dir, "%c:\\MENU", s->answers.drive);
    // Cleared so that a name found here afterwards comes from this run.
    s->failed_file[0] = '\0';
    char current[DOS_MAX_PATH + 4];
    current_directory(current, sizeof current);
    // Running from the target directory itself means the files are already there, and copying them
    // would make each one its own source and target.
    s->reconfiguration = std::strcmp(current, s->target_dir) == 0;
    if (s->reconfiguration) return write_configuration(s);
    // The result is ignored because the directory may well exist already. If it could not be made,
    // writing the configuration next fails and stops the installation before anything is copied.
    dos_mkdir(s->target_dir);
    if (!write_configuration(s)) return false;
    for (const char* name : INSTALL_PROGRAMS)
        if (!copy_file(s, name, false)) return false;
    for (const char* name : INSTALL_MENUS)
        if (!copy_file(s, name, true)) return false;
    for (const char* name : INSTALL_EXTRAS)
        if (!copy_file(s, name, false)) return false;
    // Left until after the last copy, as the source names are relative to the current directory.
    // DOS keeps a directory for each drive, so both calls are needed to end up in \MENU.
    dos_set_drive(s->answers.drive - 'A');
    dos_chdir(s->target_dir);
    return true;
}

int install_main(InstallState* s) {
    break_off();
    // Cleared before its address is handed over; the state must therefore outlive the trap.
    s->critical_flag = 0;
    trap_critical_errors(&s->critical_flag);
    cursor_push();
    // Video mode 7 is the monochrome text mode.
    install_setup(s, get_video_mode() == 7);
    // Zero is no drive letter, so the first drive answered can have its configuration offered.
    s->offered_drive = 0;
    if (install_questions(s) == INSTALL_LEFT) {
        clear_screen(7, 0);
        set_cursor_pos(0, 0);
        // Balances the cursor_push above; the path after an installation has a pop of its own.
        cursor_pop();
        dos_set_break(kit_state.brk.saved_break_flag);
        return INSTALL_LEFT;
    }
    // Rows 9 and 11 are cleared for the heading and for the line naming the file being copied.
    put_string(BLANK_LINE, 9, QUESTION_COL, s->colours.text);
    put_string(BLANK_LINE, 11, QUESTION_COL, s->colours.text);
    put_string("Installing Menu System", 9, 27, s->colours.alert);
    screen_on();
    bool installed = install_files(s);
    // Looked up after a failed installation as well; an empty string tells that no host folder was
    // found.
    if (dos_resolve(s->target_dir, s->host_dir, sizeof s->host_dir) != DOS_OK)
        s->host_dir[0] = '\0';
    clear_screen(7, 0);
    if (installed) {
        set_cursor_pos(1, 0);
        put_string(INSTALL_FINAL_MESSAGE, 0, 0, 0x02);
    } else {
        // Never the line that invites the user to begin.
        char first[SCREEN_COLS + 1], second[SCREEN_COLS + 1];
        // Each buffer is one screen row and a terminator, so a long message is cut at the edge and
        // does not run into the next row.
        install_failure_lines(s, first, second, sizeof first);
        put_string(first, 0, 0, 0x02);
        put_string(second, 1, 0, 0x02);
        set_cursor_pos(2, 0);
    }
    cursor_pop();
    // The user's break checking comes back, as it was before the installer.
    dos_set_break(kit_state.brk.saved_break_flag);
    return installed ? INSTALL_CONFIRMED : INSTALL_FAILED;
}
