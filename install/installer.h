// INSTALL: puts the menu system into \MENU on a chosen drive and writes its
// configuration. Six questions in one framed box, going back with Esc; then
// the programs and sample menus are copied through the command interpreter,
// the menus' colours set to suit the display, and TAVOCNFG.DAT written.
// Started from that very \MENU it only writes a new configuration.
#pragma once

#include <cstdint>

#include "formats/config.h"
#include "kit/form.h"
#include "kit/pick_list.h"

struct InstallAnswers {
    char drive;          // "C"
    char battery_clock;  // "N"
    char blanking;       // "N"
    char minutes[2];     // "00"
    int16_t date_style;  // list position
    int16_t time_style;
};

// Colour roles of the installer's box, chosen once by the display.
struct InstallColours {
    int frame, text, help, item, field, quick, dim, alert;
};

// INSTALL_FAILED: a file could not be copied whole or the configuration
// could not be written; failed_file names it.
enum InstallOutcome : int { INSTALL_LEFT = 0, INSTALL_CONFIRMED = 1, INSTALL_FAILED = 2 };

struct InstallState {
    InstallAnswers answers;
    InstallColours colours;
    bool mono;
    Form form;
    PickList date_list;
    PickList time_list;
    char target_dir[20];  // "C:\MENU"
    int16_t critical_flag;
    char offered_drive;    // drive whose configuration in force the answers came from
    bool reconfiguration;  // started from target_dir: only the configuration is written
    char failed_file[16];  // what could not be copied or written
    char host_dir[256];    // target_dir on the host, for a user outside a session
};

// The whole run: questions, installation, final message. INSTALL_CONFIRMED
// when the system was installed.
int install_main(InstallState* state);
constexpr const char* INSTALL_FINAL_MESSAGE = "Enter TAVOMENU and press return to begin.";
// The two lines that end a failed run, filled from the state.
void install_failure_lines(const InstallState* state, char* first, char* second, int size);

// The start of a run: default answers, colour roles, lists and form.
void install_setup(InstallState* state, bool mono);
// The question chain; INSTALL_CONFIRMED when the user confirmed, INSTALL_LEFT
// after Esc on the first question.
int install_questions(InstallState* state);
// Everything after the confirmation, with no question asked: the directory,
// the configuration, the copies, the menus' colours, the new current
// directory. The screen shows what is copied. Each file is copied to a
// temporary name, checked against its source and only then put in place,
// so a copy that fails leaves the old file; the first failure ends the
// installation (false, with failed_file).
bool install_files(InstallState* state);
// Run from X:\MENU with X chosen, the answers start from the configuration
// in force there, so that changing one answer keeps the others.
void offer_config_in_force(InstallState* state);

// The configuration record the answers make.
ConfigRecord install_config(const InstallAnswers& answers);
// The logon mode and the idle logoff of an existing configuration, kept
// over a reconfiguration.
void keep_logon_settings(const ConfigRecord& old, ConfigRecord* record);
// Minutes as typed ("7 ", " 7", "07") to two digits ("07").
void normalise_minutes(char minutes[2]);
// The colour bytes (header offsets 292 to 302) of a copied menu.
void install_menu_colours(bool mono, uint8_t colours[11]);

// Files copied by a full installation, in order: the programs, then the
// sample menus, then what the system needs beside them in \MENU (the logon
// program and the help files).
constexpr int INSTALL_PROGRAM_COUNT = 4;
constexpr int INSTALL_MENU_COUNT = 4;
constexpr int INSTALL_EXTRA_COUNT = 7;
extern const char* const INSTALL_PROGRAMS[INSTALL_PROGRAM_COUNT];
extern const char* const INSTALL_MENUS[INSTALL_MENU_COUNT];
extern const char* const INSTALL_EXTRAS[INSTALL_EXTRA_COUNT];
