// What the console host's parts share: the main loop and child start
// (host.cpp), the guard in front of the emulator (host_stream.cpp), the
// model (host_model.cpp) and the input path (host_input.cpp). Not for use
// outside the console host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loader/host.h"

namespace host_internal {

// Monotonic milliseconds.
int64_t now_ms();

// When the changes not drawn yet are due (monotonic milliseconds), -1 none.
int64_t draw_due(const HostState* host);

// The emulator's answers and encoded keys go to the child's input.
void write_to_child(const char* bytes, size_t len, void* user);
// The cursor moved or changed: the next draw shows it.
void mark_cursor(HostState* host);
// The pseudo-terminal's line discipline back in the modes it was created
// with, and input no program read thrown away.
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

// The answers the emulator does not give itself (the window reports), hooked
// into it when the model opens.
void attach_answers(HostState* host);

}  // namespace host_internal
