// What the console host's parts share: the main loop and child start
// (host.cpp); the emulator, which is the parser (host_stream.cpp), the
// screen operations (host_emulator.cpp), the modes and answers
// (host_modes.cpp) and character widths (host_width.cpp); the cells of the
// model (host_model.cpp); and the input path (host_input.cpp). Not for use
// outside the console host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loader/host/host.h"

namespace host_internal {

// Monotonic milliseconds.
int64_t now_ms();

// When the changes not drawn yet are due (monotonic milliseconds), -1 none.
int64_t draw_due(const HostState* host);

// The emulator's answers and encoded keys go to the child's input.
void write_to_child(const char* bytes, size_t len, void* user);
// An answer to the child's query: to its input, and kept in the log of
// answers.
void answer_to_child(const char* bytes, size_t len, void* user);
// What the programs left unread in the pseudo-terminal: the emulator's
// answers among it are dropped, the keys the user typed become the next
// program's input, ahead of what was read meanwhile.
void keep_typed_ahead(HostState* host, const uint8_t* bytes, int length);
// The keys a program handed back when it ended go first of all.
void put_back_returned_keys(HostState* host);
// The cursor moved or changed: the next draw shows it.
void mark_cursor(HostState* host);
// The pseudo-terminal's line discipline back in the modes it was created
// with; of the input no program read, the keys are kept and the answers
// thrown away.
void reset_line_discipline(HostState* host);

// Every row of the model is drawn again.
void host_mark_all(HostState* host);
// A code point as UTF-8 (one not to be had as U+FFFD); returns the length.
size_t utf8_encode(uint32_t c, char* out);
// The parser's state as at the start.
void stream_reset(HostStream* s);

// ------------------------------------------------------------ the cells
// (host_model.cpp). A rectangle of cells, the end row and column excluded.
struct ModelRect {
    int top, left, bottom, right;
};
// A glyph of `count` code points (a character and its marks) in the pen,
// `width` cells wide (1 or 2), at a cell.
void model_put(HostState* host, int row, int col, const uint32_t* chars, int count, int width);
// A combining mark added to the character of a cell.
void model_combine(HostState* host, int row, int col, uint32_t mark);
// Blanks in the pen's background; a selective erase spares protected cells.
void model_erase(HostState* host, ModelRect r, bool selective);
// The content moves `downward` rows up (down when negative) and
// `rightward` columns left; the room it leaves is blanked.
void model_scroll(HostState* host, ModelRect r, int downward, int rightward);
// The rows are drawn again at the next draw.
void mark_rows(HostState* host, int top, int bottom);
// The shown screen and the other change places; the shown one blanked.
void swap_screens(HostState* host);
void clear_shown(HostState* host);

// --------------------------------------------------------- the emulator
// The value of parameter `i` of the sequence read, `missing` when it was
// left out.
inline int param_count(const HostStream& s) {
    return s.any_param ? s.param_index + 1 : 0;
}
inline uint32_t param(const HostStream& s, int i, uint32_t missing) {
    if (i >= param_count(s)) return missing;
    return s.params[i] == STREAM_MISSING ? missing : s.params[i];
}
// A character's width in cells: 0 for a combining mark, 2 for a wide one.
int char_width(uint32_t c);

// The screen operations (host_emulator.cpp).
void term_reset(HostState* host);                          // the state of a full reset
void term_glyph(HostState* host, uint32_t c);              // a character of text
void term_ascii(HostState* host, const uint8_t* text, size_t n);  // printable ASCII
// A glyph again, as a cell holds it (REP).
void term_repeat(HostState* host, const uint32_t* chars, int count, int width);
void term_control(HostState* host, uint8_t c);             // a C0 control
void term_esc(HostState* host, const HostStream& s, char final);
void term_csi(HostState* host, const HostStream& s, char final);
void save_cursor(HostState* host, HostCursorSave* save);
void restore_cursor(HostState* host, const HostCursorSave* save);
void cursor_to(HostState* host, int row, int col);  // screen coordinates, clamped
void set_region(HostState* host, int top, int bottom);  // DECSTBM's 1-based values, 0 for defaults
void set_margins(HostState* host, int left, int right);  // DECSLRM's likewise

// The modes, resets and answers (host_modes.cpp).
void term_modes(HostState* host, const HostStream& s, bool set);  // SM, RM, DECSET, DECRST
void term_soft_reset(HostState* host);                             // DECSTR
void term_full_reset(HostState* host);                             // RIS
void term_keypad(HostState* host, bool application);               // DECKPAM, DECKPNM
void term_answer(HostState* host, const HostStream& s, char final);  // the queries of a CSI
void term_string(HostState* host, char introducer, const char* text, size_t length);

// True while input typed after a lone Esc is held back from the child.
bool holding(const HostState* host);
// Reads the user's input and handles it with what was kept from before.
// With `forward` it goes to the child; returns whether a key or click got
// through.
bool handle_input(HostState* host, bool forward);
// Events of the user's input straight to the child, as handle_input passes
// them on (for tests of what the child receives).
bool forward_events(HostState* host, const InputEvent* events, int count);
// A child has ended: input held back for it becomes the next program's.
void hand_on_held_input(HostState* host);
// The child set or reset a mode (`leader` '?' for the private ones): those
// that change how its input is encoded are noted.
void note_input_mode(HostState* host, char leader, uint32_t mode, bool set);
// The child's full reset (RIS) ends every input mode; its soft reset
// (DECSTR) leaves them, as tmux's does.
void reset_input_modes(HostState* host);

// The scrollback (host_scrollback.cpp). The top `lines` rows of the normal
// screen are scrolling off it: they are kept.
void scrollback_keep_top(HostState* host, int lines);
// The kept lines are erased (a program asked for it), and the live screen shows.
void scrollback_clear(HostState* host);
// The view's own input (on the normal screen: Shift-PgUp, Shift-PgDn while
// the view is back, the wheel when the child has not asked for the mouse):
// true when taken. A key,
// paste or click meant for the program returns to the live screen first and
// is handled as usual (false).
bool scrollback_input(HostState* host, const InputEvent& e);
// True while the view shows kept lines.
bool scrollback_showing(const HostState* host);
// The live screen shows again (also when a program switches screens).
void scrollback_live(HostState* host);
// A kept line's cells, 0 the oldest (blanks past the kept ones).
void scrollback_line(const HostState* host, int index, TermCell* out);
// A row of the view as the user's terminal shows it: kept lines above the
// live screen's, and the mark of the position in the top row.
void scrollback_view_row(const HostState* host, int row, TermCell* out);


}  // namespace host_internal
