// Between the parts of the machine layer; not for the programs.
#pragma once

// dos_exec hands the terminal to the started program and takes it back.
void console_suspend_for_exec();
void console_resume_after_exec();  // repaints the whole screen
bool console_is_fake();
