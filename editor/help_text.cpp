// The items' help: a menu's help file holds one topic per item, found by
// the item's position, so the editor keeps the file in step with the items.
// Every slot remembers which topic of the help file on disk holds its text;
// adding, deleting and moving items move that number with them, and a save
// of the menu onto the file it came from writes the help file again with
// the topics in the items' order (a new item gets an empty topic, a deleted
// item's topic goes with it). The help window edits one item's topic and
// saves the help file at once, in the order of the menu file on disk, so
// the two files agree at every moment that both are on disk. Both writes
// are the help file's atomic save.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "editor/editor.h"
#include "kit/video.h"
#include "kit/window.h"
#include "platform/dos/dos.h"

namespace {

constexpr int HORIZONTAL = 0xC4;
constexpr int WINDOW_TOP = 1, WINDOW_BOTTOM = 23;
constexpr int FIRST_LINE_ROW = 2;
constexpr int LINE_COL = 2;
// A topic source when the help file is built again: a topic of the old
// file (1..50), an empty topic, or the help window's text.
constexpr int EMPTY_TOPIC = 0;
constexpr int WINDOW_TEXT = -1;

enum ReadResult { HELP_READ = 0, HELP_MISSING = 1, HELP_UNUSABLE = 2 };

struct OldHelp {
    size_t size;
    HelpFile index;  // topic_count 0 when the file is missing
};

// The help file as the menu names it, without trailing blanks.
void help_path(const EditorState* state, char* path) {
    field_text(path, state->menu.header.help_file, MENU_PATH_SIZE - 1);
    trim_right(path);
}

ReadResult read_old_help(EditorState* state, const char* path, OldHelp* old) {
    old->size = 0;
    std::memset(&old->index, 0, sizeof old->index);
    int handle = -1;
    if (dos_open(path, DOS_READ, &handle) != DOS_OK) return HELP_MISSING;
    bool ok = true;
    for (;;) {
        int done = 0;
        size_t room = HELP_BUFFER_SIZE - old->size;
        if (room == 0) {
            // Larger than the editor can hold: left as it is.
            uint8_t probe;
            ok = dos_read(handle, &probe, 1, &done) == DOS_OK && done == 0;
            break;
        }
        int piece = room < 32768 ? static_cast<int>(room) : 32768;
        if (dos_read(handle, state->help.old_bytes + old->size, piece, &done) != DOS_OK) {
            ok = false;
            break;
        }
        if (done == 0) break;
        old->size += static_cast<size_t>(done);
    }
    dos_close(handle);
    if (!ok || help_read_index(state->help.old_bytes, old->size, &old->index) != HELP_OK)
        return HELP_UNUSABLE;
    return HELP_READ;
}

void add_old_topic(const uint8_t* bytes, const OldHelp& old, int topic, HelpWriter* w) {
    size_t offset = old.index.topic_offsets[topic - 1];
    HelpLine line;
    while (help_read_line(bytes, old.size, offset, &line) == HELP_OK && !line.topic_end) {
        help_add_line(w, reinterpret_cast<const char*>(line.text), line.length);
        offset = line.next;
    }
}

// The window's lines as a topic, without the empty lines at its end.
void add_window_text(const HelpWindow& window, HelpWriter* w) {
    int last = HELP_EDIT_LINES;
    while (last > 0 && window.lines[last - 1][0] == '\0') --last;
    for (int i = 0; i < last; ++i) {
        help_add_line(w, window.lines[i], static_cast<int>(std::strlen(window.lines[i])));
    }
}

// Builds the new help file from the sources; HELP_OK or the writer's status.
int build_help(EditorState* state, const OldHelp& old, const int* sources, int count,
               size_t* size) {
    HelpWriter w;
    help_writer_begin(&w, state->help.new_bytes, HELP_BUFFER_SIZE);
    for (int k = 0; k < count; ++k) {
        help_begin_topic(&w);
        int source = sources[k];
        if (source == WINDOW_TEXT) {
            add_window_text(state->help.window, &w);
        } else if (source >= 1 && source <= old.index.topic_count) {
            add_old_topic(state->help.old_bytes, old, source, &w);
        }
    }
    int status = help_finish(&w);
    *size = w.size;
    return status;
}

bool same_file(const char* a, const char* b) {
    char host[4096];
    char ca[DOS_MAX_PATH + 2], cb[DOS_MAX_PATH + 2];
    if (dos_resolve(a, host, sizeof host, ca) == DOS_OK &&
        dos_resolve(b, host, sizeof host, cb) == DOS_OK)
        return std::strcmp(ca, cb) == 0;
    return strcasecmp(a, b) == 0;
}

// Whether the help file named now is the one the slots' topics belong to.
bool follows_named_file(const EditorState* state) {
    char path[MENU_PATH_SIZE];
    help_path(state, path);
    return path[0] != '\0' && same_file(path, state->help.file);
}

bool topics_moved(const EditorState* state) {
    int count = state->menu.header.item_count;
    if (count < state->help.disk_items) return true;
    for (int i = 0; i < count; ++i)
        if (state->help.topic[i] != i + 1) return true;
    return false;
}

// The topic of the help file on disk that holds slot i's text; 0 for none.
int topic_on_disk(const EditorState* state, int i) {
    // A help file named since the load follows the items as they are.
    return follows_named_file(state) ? state->help.topic[i] : i + 1;
}

// ---------------------------------------------------------------- window

void draw_help_window(const EditorState* state, int item) {
    const WindowColors& c = state->colors;
    draw_box(WINDOW_TOP, 0, WINDOW_BOTTOM, 79, FRAME_DOUBLE, c.frame);
    char title[40];
    std::snprintf(title, sizeof title, " Help Text Of Item %d ", item);
    put_char(0xB5, WINDOW_TOP, 4, c.frame);
    put_string(title, WINDOW_TOP, 5, c.title);
    put_char(0xC6, WINDOW_TOP, 5 + static_cast<int>(std::strlen(title)), c.frame);
    put_char(0xC7, 21, 0, c.frame);
    put_repeated(HORIZONTAL, 78, 21, 1, c.frame);
    put_char(0xB6, 21, 79, c.frame);
    for (int col : {26, 56}) {
        put_char(0xC2, 21, col, c.frame);
        put_char(0xB3, 22, col, c.frame);
        put_char(0xCF, WINDOW_BOTTOM, col, c.frame);
    }
    put_string("Return - Save Help", 22, 4, c.key_legend);
    put_string("Esc - Exit", 22, 63, c.key_legend);
}

void show_page(EditorState* state) {
    HelpWindow& w = state->help.window;
    Form* f = &state->form;
    for (int r = 0; r < HELP_WINDOW_LINES; ++r)
        form_put_field(f, w.lines[w.page * HELP_WINDOW_LINES + r], HELP_MAX_LINE,
                       FIRST_LINE_ROW + r, LINE_COL, state->colors.entry, 1);
    char legend[48];
    std::snprintf(legend, sizeof legend, "PgUp PgDn - Page %2d of %d", w.page + 1,
                  HELP_WINDOW_PAGES);
    put_string(legend, 22, 29, state->colors.key_legend);
}

void keep_page(EditorState* state) {
    HelpWindow& w = state->help.window;
    for (int r = 0; r < HELP_WINDOW_LINES; ++r)
        copy_field_text(&state->form, w.lines[w.page * HELP_WINDOW_LINES + r], HELP_MAX_LINE,
                        FIRST_LINE_ROW + r, LINE_COL);
}

// The form of one page: a field a line; Return, Esc, PgUp and PgDn end
// its edit.
void begin_page_form(Form* f) {
    clear_form_fields(f);
    f->exit_key_count = 0;
    for (int key : {int{PC_KEY_RETURN}, int{EDIT_KEY_FORM_ESC}, int{PC_KEY_PGUP}, int{PC_KEY_PGDN}})
        f->exit_keys[f->exit_key_count++] = static_cast<int16_t>(key);
    f->top = FIRST_LINE_ROW;
    f->bottom = FIRST_LINE_ROW + HELP_WINDOW_LINES - 1;
    f->left = LINE_COL;
    f->right = LINE_COL + HELP_MAX_LINE - 1;
    for (int r = 0; r < HELP_WINDOW_LINES; ++r) {
        f->tab_stops[r][0] = static_cast<int16_t>(FIRST_LINE_ROW + r);
        f->tab_stops[r][1] = LINE_COL;
    }
    f->tab_count = HELP_WINDOW_LINES;
    f->home_row = FIRST_LINE_ROW;
    f->home_col = LINE_COL;
}

// Edits the window's lines; true on Return.
bool run_help_window(EditorState* state, int item) {
    Form* f = &state->form;
    begin_page_form(f);
    // Here PgUp and PgDn turn the page instead of moving between lines.
    int16_t saved_map[2][2];
    std::memcpy(saved_map, &f->key_map[1], sizeof saved_map);
    f->key_map[1][1] = PC_KEY_PGDN;
    f->key_map[2][1] = PC_KEY_PGUP;
    screen_off();
    draw_help_window(state, item);
    state->help.window.page = 0;
    show_page(state);
    screen_on();
    f->row = FIRST_LINE_ROW;
    f->col = LINE_COL;
    bool kept = false;
    for (;;) {
        mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_RIGHT, PC_KEY_LEFT, PC_KEY_DOWN, PC_KEY_UP, 3,
                    5);
        form_edit(f);
        if (f->exit_key == PC_KEY_RETURN) {
            keep_page(state);
            kept = true;
            break;
        }
        if (f->exit_key == EDIT_KEY_FORM_ESC) break;
        HelpWindow& w = state->help.window;
        int page = w.page + (f->exit_key == PC_KEY_PGDN ? 1 : -1);
        if (page < 0 || page >= HELP_WINDOW_PAGES) {
            error_beep();
            continue;
        }
        keep_page(state);
        w.page = page;
        show_page(state);
    }
    std::memcpy(&f->key_map[1], saved_map, sizeof saved_map);
    clear_form_fields(f);
    return kept;
}

// Fills the window's lines with topic `topic` of the old file; false when
// the topic is longer than the window holds.
bool load_topic(EditorState* state, const OldHelp& old, int topic) {
    HelpWindow& w = state->help.window;
    std::memset(w.lines, 0, sizeof w.lines);
    if (topic < 1 || topic > old.index.topic_count) return true;
    size_t offset = old.index.topic_offsets[topic - 1];
    HelpLine line;
    int n = 0;
    while (help_read_line(state->help.old_bytes, old.size, offset, &line) == HELP_OK &&
           !line.topic_end) {
        if (n == HELP_EDIT_LINES) return false;
        int length = line.length < HELP_MAX_LINE ? line.length : HELP_MAX_LINE;
        std::memcpy(w.lines[n], line.text, static_cast<size_t>(length));
        w.lines[n][length] = '\0';
        ++n;
        offset = line.next;
    }
    return true;
}

// The help file again with the window's text as topic `topic`, the old
// file's other topics as they were and empty ones up to it; the IoStatus.
int save_window_topic(EditorState* state, const OldHelp& old, int topic, const char* path) {
    int count = old.index.topic_count > topic ? old.index.topic_count : topic;
    if (count > HELP_MAX_TOPICS) return IO_ITEM_WRITE_ERROR;
    int sources[HELP_MAX_TOPICS];
    for (int t = 1; t <= count; ++t) {
        sources[t - 1] = t == topic ? WINDOW_TEXT : t <= old.index.topic_count ? t : EMPTY_TOPIC;
    }
    size_t size = 0;
    if (build_help(state, old, sources, count, &size) != HELP_OK) return IO_ITEM_WRITE_ERROR;
    return write_help_file(path, state->help.new_bytes, size);
}

}  // namespace

void help_follow_menu_file(EditorState* state) {
    HelpTopics& h = state->help;
    for (int i = 0; i < MAX_ITEMS; ++i) h.topic[i] = static_cast<int8_t>(i + 1);
    h.disk_items = state->menu.header.item_count;
    help_path(state, h.file);
}

int save_menu_and_help(EditorState* state, const char* loaded) {
    bool onto_loaded = same_file(state->menu_file_name, loaded);
    char path[MENU_PATH_SIZE];
    help_path(state, path);
    char temp[HELP_TEMP_NAME_SIZE] = "";
    if (onto_loaded && follows_named_file(state) && topics_moved(state)) {
        OldHelp old;
        if (read_old_help(state, path, &old) == HELP_READ) {
            // The items' topics in their order, then the topics that belong
            // to no item of the menu on disk (the file may hold more).
            int sources[HELP_MAX_TOPICS];
            int n = 0;
            int count = state->menu.header.item_count;
            for (int i = 0; i < count; ++i) sources[n++] = state->help.topic[i];
            for (int t = state->help.disk_items + 1; t <= old.index.topic_count; ++t) {
                bool used = false;
                for (int i = 0; i < count; ++i) used |= state->help.topic[i] == t;
                if (!used && n < HELP_MAX_TOPICS) sources[n++] = t;
            }
            size_t size = 0;
            if (build_help(state, old, sources, n, &size) != HELP_OK) return IO_ITEM_WRITE_ERROR;
            // A help file that cannot follow stops the save: the two files
            // must not part. "Error Writing Menu File" says nothing was saved.
            if (help_file_prepare(path, state->help.new_bytes, size, temp) != IO_OK)
                return IO_ITEM_WRITE_ERROR;
        }
    }
    if (temp[0] == '\0') {
        int status = write_menu_file(state->menu_file_name, state->menu.header, state->menu.items);
        if (status == IO_OK && onto_loaded) help_follow_menu_file(state);
        return status;
    }
    // The two files replace the old ones in one step: after a kill at any
    // moment both are the old ones or both the new ones. On a failure both
    // stay as they were, and the slots keep their topics for the next save.
    char menu_temp[MENU_TEMP_NAME_SIZE + DOS_MAX_PATH];
    int status = menu_file_prepare(state->menu_file_name, state->menu.header, state->menu.items,
                                   menu_temp, sizeof menu_temp);
    if (status != IO_OK) {
        dos_delete(temp);
        return status;
    }
    const char* temporaries[2] = {menu_temp, temp};
    const char* targets[2] = {state->menu_file_name, path};
    if (dos_replace_together(temporaries, targets, 2) != DOS_OK) {
        dos_delete(menu_temp);
        dos_delete(temp);
        return IO_OPEN_ERROR;
    }
    if (onto_loaded) help_follow_menu_file(state);
    return IO_OK;
}

void edit_item_help(EditorState* state) {
    state->key_not_handled = false;
    char path[MENU_PATH_SIZE];
    help_path(state, path);
    if (path[0] == '\0') {
        show_message(state, "No Help File Named, Alt-I Names One");
        return;
    }
    int slot = state->current_item - 1;
    OldHelp old;
    ReadResult read = read_old_help(state, path, &old);
    if (read == HELP_UNUSABLE) {
        state->io_operation = OP_HELP;
        state->io_status = 2;  // "Error Reading Help File"
        report_error(state);
        return;
    }
    int topic = topic_on_disk(state, slot);
    if (!load_topic(state, old, topic)) {
        show_message(state, "Help Text Too Long To Edit");
        return;
    }
    save_area(WINDOW_TOP, 0, WINDOW_BOTTOM, 79, state->window_save);
    if (!run_help_window(state, state->current_item)) {
        restore_area(WINDOW_TOP, 0, WINDOW_BOTTOM, 79, state->window_save);
        return;
    }
    bool follows = follows_named_file(state);
    if (topic == 0) {
        // A new item: a topic after every one the menu on disk can ask
        // for; the next save of the menu puts it in its place.
        int after = old.index.topic_count;
        if (follows && state->help.disk_items > after) after = state->help.disk_items;
        topic = after + 1;
    }
    int status = save_window_topic(state, old, topic, path);
    restore_area(WINDOW_TOP, 0, WINDOW_BOTTOM, 79, state->window_save);
    if (status != IO_OK) {
        show_message(state, "Error Writing Help File");
        return;
    }
    if (follows) state->help.topic[slot] = static_cast<int8_t>(topic);
}
