// The host tools, as functions the tests drive in-process: the menu tool
// (menu text form <-> .MNU) and the help tool (help text -> help file and
// back). Each takes its command line and the streams to report on, and
// returns the exit code: 0 done, 1 bad input, 2 bad usage or a file problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

int menu_tool_run(int argc, char** argv, FILE* out, FILE* err);
int help_tool_run(int argc, char** argv, FILE* out, FILE* err);

// Help text form to file bytes. The text holds one topic per section: a
// line "@topic" (anything after it is a title for the reader) begins each,
// and before the first only blank lines and "#" comment lines may stand;
// "@@" at the start of a line stands for "@"; empty lines at the end of a
// topic are dropped, except those written "@empty"; tabs go to the next
// multiple of 8.
// Lines are UTF-8 of code page 437 characters. On failure, false with the
// line number (0 when not tied to a line) and a message.
bool help_text_to_bytes(const std::string& text, std::string* bytes, int* line,
                        std::string* message);
// File bytes to the help text form; false with a message for a file the
// viewer could not show.
bool help_bytes_to_text(const std::string& bytes, std::string* text, std::string* message);

// Reads or writes a whole host file; writing goes through a temporary file
// renamed over the target, so a failed build never leaves half a file.
bool read_host_file(const char* path, std::string* bytes);
bool write_host_file(const char* path, const std::string& bytes);
