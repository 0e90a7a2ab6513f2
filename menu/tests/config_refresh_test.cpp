// The configuration a menu is shown with: the file as it is when the menu
// is shown, so that a session takes an administrator's change at its next
// menu; the loader's copy on the command tail while the file cannot be
// read; and no reading at all while the file has not changed.
#include <string>

#include "formats/config.h"
#include "menu_fixture.h"

namespace {

constexpr uint32_t ONE_MINUTE_TICKS = 1092;

class MenuConfig : public MenuMachine {
  protected:
    void SetUp() override {
        MenuMachine::SetUp();
        fake_set_idle_limit(5 * ONE_MINUTE_TICKS);
        write_menu("C:\\MENU\\MAIN.MNU",
                   make_menu({{ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}}, "Root"));
    }
    void write_config_file(const std::string& bytes) {
        std::string path = folder_ + "/C/MENU/TAVOCNFG.DAT";
        std::remove(path.c_str());  // a new file, as a replacement makes
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static std::string record(const char* first23) { return first23 + std::string(9, '\0'); }
    // One run that waits two minutes on the root menu and then ends it:
    // the action tells whether the idle logoff came first.
    int wait_then_quit(const char* tail) {
        create_stack();
        fake_console_install();
        fake_push_wait(2 * ONE_MINUTE_TICKS);
        fake_push_key(PC_KEY_RETURN);
        run(tail);
        return state().action;
    }
};

TEST_F(MenuConfig, TheFileAsItIsWhenTheMenuIsShownWins) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file; else the bytes
        int file_length;
        const char* tail;
        int action;
    } cases[] = {
        {"logon mode and a minute's logoff switched on", "N25YN00YN0000Y01NNNNNNN", 32,
         PLAIN_CONFIG, ACTION_LOGOFF},
        {"the logoff switched off", "N25YN00YN0000N00NNNNNNN", 32, LOGON_CONFIG, ACTION_EXIT},
        {"logon mode switched off", "N25YN00NN0000Y01NNNNNNN", 32, LOGON_CONFIG, ACTION_EXIT},
        {"a longer time", "N25YN00YN0000Y05NNNNNNN", 32, LOGON_CONFIG, ACTION_EXIT},
        {"no file: the loader's copy", nullptr, 0, LOGON_CONFIG, ACTION_LOGOFF},
        {"a short file: the loader's copy", "N25YN00NN0000N00", 16, LOGON_CONFIG, ACTION_LOGOFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((folder_ + "/C/MENU/TAVOCNFG.DAT").c_str());
        if (c.file) write_config_file(c.file_length == 32 ? record(c.file) : c.file);
        EXPECT_EQ(wait_then_quit(c.tail), c.action);
    }
}

TEST_F(MenuConfig, AChangedFileIsTakenAtTheNextMenuAndAnUnchangedOneNotRead) {
    write_config_file(record(PLAIN_CONFIG));
    EXPECT_EQ(wait_then_quit(PLAIN_CONFIG), ACTION_EXIT);
    MenuState& m = menu_state();
    EXPECT_EQ(m.config.logon_mode, 'N');

    // Unchanged: the next menu does not open the file (an open would fail).
    dos_inject_fault(FAULT_OPEN, DOS_ACCESS_DENIED);
    load_menu();
    EXPECT_EQ(m.error_code, MENU_OPEN_ERROR) << "the menu's open took the fault";
    dos_inject_fault(FAULT_OPEN, DOS_OK);

    // Changed: the next menu takes logon mode and the logoff time.
    write_config_file(record("N25NN00YN0000Y07NNNNNNN"));
    load_menu();
    EXPECT_EQ(m.error_code, 0);
    EXPECT_EQ(m.config.logon_mode, 'Y');
    EXPECT_EQ(m.config.show_level, 'N');
    EXPECT_EQ(m.config.auto_logoff, 'Y');
    EXPECT_EQ(m.idle_logoff_seconds, 7 * 60);
    // Only the 23 bytes the loader would hand on.
    write_config_file("N25YN00YN0000N00NNNNNNN" + std::string(9, 'X'));
    refresh_config();
    EXPECT_EQ(m.config.auto_logoff, 'N');
    EXPECT_EQ(m.idle_logoff_seconds, 0);
    EXPECT_EQ(m.config.filler[0], '\0');
    // A file gone or unreadable leaves the settings as they were.
    std::remove((folder_ + "/C/MENU/TAVOCNFG.DAT").c_str());
    refresh_config();
    EXPECT_EQ(m.config.logon_mode, 'Y');
}

}  // namespace
