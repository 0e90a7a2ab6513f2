// A machine for the menu program's unit tests: a temporary machine folder
// with drives A and C, a real stack file as the loader creates it, menu
// files written with the formats' writer, and the fake console. The program
// runs in-process through menu_main with the handle letter and the
// configuration the loader would pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "formats/menu_file.h"
#include "formats/stack.h"
#include "kit/video.h"
#include "menu/menu.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/machine_folder.h"
#include "tests/e2e/screen_text.h"

// The installer's answers, with logon mode and the automatic logoff as a
// test needs them.
constexpr const char* PLAIN_CONFIG = "N25YN00NN0000N00NNNNNNN";
constexpr const char* LOGON_CONFIG = "N25YN00YN0000Y01NNNNNNN";  // idle logoff after 1 minute

// Colours of the test menus, all different so that a wrong one shows.
constexpr uint8_t OUTER = 0x12, INNER = 0x21, UNSELECTED = 0x2E, SELECTED = 0x4F, STATUS = 0x1E,
                  HEADING = 0x1C, MESSAGE = 0x1A, SHADOW = 0x00, QUICK = 0x2C, COMMENT = 0x28,
                  PROMPT = 0x1B;

struct ItemDef {
    uint8_t type;
    const char* description;
    const char* command = "";
    uint8_t return_type = RETURN_NONE;
    uint8_t prompt_type = PROMPT_NONE;
    const char* rights = "";
    const char* password = "";
    char diskette = NO_DISKETTE;
    const char* diskette_message = "";
    const char* parameters = "";
    uint8_t quick_key = NO_QUICK_KEY;
};

inline MenuItem make_item(const ItemDef& s) {
    MenuItem item = blank_menu_item();
    item.item_type = s.type;
    item.prompt_type = s.prompt_type;
    item.return_type = s.return_type;
    std::memset(item.access_rights, ' ', ACCESS_RIGHTS_SIZE);
    std::memcpy(item.access_rights, s.rights, std::strlen(s.rights));
    std::memset(item.password, ' ', PASSWORD_SIZE);
    std::memcpy(item.password, s.password, std::strlen(s.password));
    std::snprintf(item.description, ITEM_TEXT_SIZE, "%.50s", s.description);
    std::snprintf(item.command_line, ITEM_TEXT_SIZE, "%.50s", s.command);
    std::snprintf(item.parameters_line, ITEM_TEXT_SIZE, "%.50s", s.parameters);
    item.diskette_drive = s.diskette;
    std::snprintf(item.diskette_message, DISKETTE_MESSAGE_SIZE, "%.30s", s.diskette_message);
    item.quick_key_pos = s.quick_key;
    return item;
}

inline Menu make_menu(std::initializer_list<ItemDef> items, const char* heading = "Main Menu") {
    Menu menu{};
    menu.header = blank_menu_header();
    MenuHeader& h = menu.header;
    std::snprintf(h.heading[0], HEADING_SIZE, "%.78s", heading);
    h.password_key = 0x5A;
    h.outer_frame_color = OUTER;
    h.inner_frame_color = INNER;
    h.unselected_color = UNSELECTED;
    h.selected_color = SELECTED;
    h.status_color = STATUS;
    h.heading_color = HEADING;
    h.message_color = MESSAGE;
    h.shadow_color = SHADOW;
    h.quick_key_color = QUICK;
    h.comment_color = COMMENT;
    h.prompt_color = PROMPT;
    int n = 0;
    for (const ItemDef& s : items) menu.items[n++] = make_item(s);
    h.item_count = static_cast<int8_t>(n);
    h.box_visible = menu_box_visible(h);
    normalise_descriptions(&h, menu.items);
    return menu;
}

class MenuMachine : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        unsetenv("COMSPEC");
        ASSERT_TRUE(machine_.make("tavomenu", {"A/UTIL", "C/MENU", "C/UTIL"}));
        folder_ = machine_.path();
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        fake_console_install();
        kit_start();
        create_stack();
    }
    void TearDown() override {
        kit_end();
        if (handle_ >= 0) dos_close(handle_);
        machine_.remove();
    }

    // The stack file as the loader creates it, with a start-up command that
    // shows whether the menu program wrote record 1.
    void create_stack() {
        if (handle_ >= 0) dos_close(handle_);
        handle_ = -1;
        ASSERT_EQ(
            stack_create_file("C:\\MENU\\TAVOMENU.DAT", "C:\\COMMAND.COM", "START", 5, &handle_),
            DOS_OK);
        ASSERT_GE(handle_, 1);
        ASSERT_LT(handle_, 26);
    }

    void write_menu(const char* path, const Menu& menu) {
        ASSERT_EQ(write_menu_file(path, menu.header, menu.items), IO_OK);
    }

    // One run of the menu program with the keys given beforehand.
    int run(const char* config = PLAIN_CONFIG) {
        letter_[0] = static_cast<char>('A' + handle_);
        const char* args[2] = {letter_, config};
        return menu_main(2, args);
    }

    StateRecord state() {
        uint8_t bytes[STACK_RECORD_SIZE];
        EXPECT_EQ(stack_read_record(handle_, 0, bytes), DOS_OK);
        StateRecord r;
        decode_state(bytes, &r);
        return r;
    }
    CommandRecord command() {
        uint8_t bytes[STACK_RECORD_SIZE];
        EXPECT_EQ(stack_read_record(handle_, 1, bytes), DOS_OK);
        CommandRecord r;
        decode_command(bytes, &r);
        return r;
    }
    LevelRecord level(int l) {
        uint8_t bytes[STACK_RECORD_SIZE];
        EXPECT_EQ(stack_read_record(handle_, 2 + l, bytes), DOS_OK);
        LevelRecord r;
        decode_level(bytes, &r);
        return r;
    }
    static std::string tail_text(const CommandRecord& c) {
        return std::string(reinterpret_cast<const char*>(c.command_tail + 1), c.command_tail[0]);
    }
    void set_state_record(const StateRecord& r) {
        uint8_t bytes[STACK_RECORD_SIZE];
        encode_state(r, bytes);
        ASSERT_EQ(stack_write_record(handle_, 0, bytes), DOS_OK);
    }

    // The row of the menu box's item i (0-based) for a menu of n items.
    static int item_row(int n, int i) { return (25 - n) / 2 + 1 + i; }
    // The region of the screen from (row, col) against expected screen text.
    static ::testing::AssertionResult screen_shows(int row, int col, const ScreenLines& text,
                                                   const ScreenLines& attrs = {},
                                                   const AttrLegend& legend = {}) {
        return video_shows(video_memory(), row, col, text, attrs, legend);
    }
    static bool row_contains(int row, const std::string& text) {
        return fake_screen_text(row).find(text) != std::string::npos;
    }

    MachineFolder machine_;
    std::string folder_;
    int handle_ = -1;
    char letter_[2] = {};
};
