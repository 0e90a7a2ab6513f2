// Machine folders for the host commands (tavo-prepare, tavomenu): drive A
// is the distribution diskette, drive C is made once the way INSTALL leaves
// it with its default answers, and afterwards only the programs are brought
// up to the diskette's, the user's menus and configuration stay. A program
// is brought up to date by writing a new file and renaming it over the old
// one, so a session running the old one keeps its image.
#pragma once

#include <cstddef>

#include "install/installer.h"

// In the machine folder, beside its drives: what the machine's copies and
// the diskette were when the copies were last found up to date, so that a
// start with nothing changed only looks at them.
constexpr const char* PREPARE_STAMP_NAME = ".tavo-installed";

enum PrepareStatus : int { PREPARE_OK = 0, PREPARE_FAILED = 1 };

// Installs the system from drive A onto drive C of the machine `folder`
// with INSTALL's default answers, without asking. PREPARE_FAILED with a
// line for the user in `error`.
int prepare_drive_c(InstallState* state, const char* folder, char* error, size_t size);

// Makes `folder` (and the folders above it) a machine from `diskette`, or
// brings the programs of the machine there up to the diskette's. Two
// commands doing it at once take turns. Unchanged since the last time (the
// stamp), nothing is read.
int prepare_machine(InstallState* state, const char* folder, const char* diskette, char* error,
                    size_t size);

// Copies `from` to `to` unless `to` already holds the same bytes: into a
// new file beside `to` that is renamed over it, with the mode of `from`.
bool update_host_file(const char* from, const char* to);
