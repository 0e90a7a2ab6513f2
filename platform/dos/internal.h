// Between the parts of the machine layer; not for the programs.
#pragma once

// dos_exec hands the terminal to the started program and takes it back.
void console_suspend_for_exec();
void console_resume_after_exec();  // repaints the whole screen

// Static state starts zeroed in a fresh process: clearing it once more
// would touch every page of it, a page fault each, before the program has
// shown anything. Only a second start in one process (tests) clears it.
void clear_static_state(void* state, unsigned long size, bool* used);
