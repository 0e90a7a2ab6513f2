// What the console host's parts share: the main loop and child start
// (host.cpp), the guard in front of the emulator (host_stream.cpp), the
// model (host_model.cpp) and the input path (host_input.cpp). Not for use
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
// The guard's state as at the start.
void stream_reset(HostStream* s);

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
// A row of the view as the user's terminal shows it: kept lines above the
// live screen's, and the mark of the position in the top row.
void scrollback_view_row(const HostState* host, int row, TermCell* out);

// The answers the emulator does not give itself (the window reports), hooked
// into it when the model opens.
void attach_answers(HostState* host);

}  // namespace host_internal
