// Whole runs of the menu program over a real stack file: what it leaves for
// the loader (records 0, 1 and the level records), the prompts and
// messages on the bottom rows, moving in the menu tree, logon mode.
//
// A message or prompt that waits is seen by letting the idle logoff end the
// wait: it ends the run without restoring the screen.
#include <string>

#include "kit/datetime.h"
#include "menu_fixture.h"

namespace {

// Runs the whole menu program on scripted keys and a simulated clock, then checks the stack file
// records, the screen, the current directories and the sleep count. A test writes its menu files
// and queues its keys before it calls run(), because that call plays the script to its end. Runs
// share state through the stack file: create_stack() starts afresh, and leaving it out lets a
// second run resume where the first one stopped. The console is installed anew before a further
// run. Waits are counted in PC timer ticks, about 18.2 a second, so 60 seconds make 1092.
constexpr uint32_t ONE_MINUTE_TICKS = 1092;

class MenuRun : public MenuMachine {
  protected:
    void SetUp() override {
        MenuMachine::SetUp();
        // Three minutes is longer than the one minute after which LOGON_CONFIG logs off, so in
        // these tests the logoff comes before the limit. Tests that script longer waits raise the
        // limit themselves.
        fake_set_idle_limit(3 * ONE_MINUTE_TICKS);
    }
    // Takes a drive counted from 0 for A, as dos_set_drive() does, and adds 1 because the
    // directory call counts from 1. The path comes back without drive or leading backslash, so a
    // root directory reads as the empty string.
    std::string cwd(int drive) {
        char buffer[65] = {};
        dos_get_cwd(drive + 1, buffer);
        return buffer;
    }
    // dos_chdir() with a bare path acts on the current drive, so each drive must be selected
    // before its directory is reset. C is done last because it has to be the current drive when a
    // run starts.
    void reset_directories() {
        dos_set_drive(0);
        dos_chdir("\\");
        dos_set_drive(2);
        dos_chdir("\\");
    }
};

TEST_F(MenuRun, WithoutArgumentsEndsWithCodeOneAndShowsNothing) {
    // With no arguments there is neither a handle letter nor a configuration, so the program must
    // return before it reads the null array or draws anything.
    EXPECT_EQ(menu_main(0, nullptr), 1);
    EXPECT_EQ(fake_screen_text(0), std::string(80, ' '));
}

TEST_F(MenuRun, CommandLineActionAndDirectoryPerItem) {
    // Each row gives an item and what the run must leave behind. A trailing & joins the parameters
    // without a blank: "COPY A:&" and "*.* B:" give "COPY A:*.* B:". A path in front of the
    // command becomes the current drive and directory and leaves the tail: "A:\UTIL\SORT" selects
    // drive 0 and UTIL and passes on just SORT. The action depends on the return type and on
    // whether there is a command: RETURN_EXIT gives ACTION_SHELL when blank and ACTION_RUN_SHELL
    // with CHKDSK.
    struct Case {
        const char* command;
        const char* parameters;
        uint8_t return_type;
        const char* config;
        const char* program;
        const char* tail;
        int action;
        int drive;
        const char* directory;  // of that drive
    } cases[] = {
        {"WS", "LETTER.TXT", RETURN_NONE, PLAIN_CONFIG, "C:\\COMMAND.COM", "/C WS LETTER.TXT",
         ACTION_RUN, 2, ""},
        {"COPY A:&", "*.* B:", RETURN_ANY_KEY, PLAIN_CONFIG, "C:\\COMMAND.COM",
         "/C COPY A:*.* B:", ACTION_RUN_WAIT, 2, ""},
        {"A:\\UTIL\\SORT", "", RETURN_NONE, PLAIN_CONFIG, "C:\\COMMAND.COM", "/C SORT", ACTION_RUN,
         0, "UTIL"},
        {"\\SORT", "", RETURN_NONE, PLAIN_CONFIG, "C:\\COMMAND.COM", "/C \\SORT", ACTION_RUN, 2,
         ""},
        {"UTIL\\SORT", "IN OUT", RETURN_NONE, PLAIN_CONFIG, "C:\\COMMAND.COM", "/C SORT IN OUT",
         ACTION_RUN, 2, "UTIL"},
        // A drive that does not exist and a directory that does not exist
        // are left to DOS, which keeps the current ones.
        {"Z:\\BIN\\X", "", RETURN_NONE, PLAIN_CONFIG, "C:\\COMMAND.COM", "/C X", ACTION_RUN, 2, ""},
        {"a:sort", "", RETURN_NONE, PLAIN_CONFIG, "C:\\COMMAND.COM", "/C sort", ACTION_RUN, 0, ""},
        {"  DIR  ", "  /W ", RETURN_NONE, PLAIN_CONFIG, "C:\\COMMAND.COM", "/C DIR /W", ACTION_RUN,
         2, ""},
        {"", "", RETURN_EXIT, PLAIN_CONFIG, "C:\\COMMAND.COM", "", ACTION_SHELL, 2, ""},
        {"CHKDSK", "", RETURN_EXIT, PLAIN_CONFIG, "C:\\COMMAND.COM", "/C CHKDSK", ACTION_RUN_SHELL,
         2, ""},
        {"", "", RETURN_TERMINATE, PLAIN_CONFIG, "C:\\COMMAND.COM", "", ACTION_EXIT, 2, ""},
        {"PARK", "", RETURN_TERMINATE, PLAIN_CONFIG, "C:\\COMMAND.COM", "/C PARK", ACTION_RUN_EXIT,
         2, ""},
        {"", "", RETURN_LOGOFF, LOGON_CONFIG, "C:\\COMMAND.COM", "", ACTION_LOGOFF, 2, ""},
        {"BYE", "", RETURN_LOGOFF, LOGON_CONFIG, "C:\\COMMAND.COM", "/C BYE", ACTION_RUN_LOGOFF, 2,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + "|" + c.parameters);
        create_stack();
        // A run changes the current drive and directory of the whole machine. Without this reset
        // the row after "A:\UTIL\SORT" would start on drive A.
        reset_directories();
        fake_console_install();
        ItemDef item{ITEM_COMMAND, "Run it", c.command, c.return_type};
        item.parameters = c.parameters;
        write_menu("C:\\MENU\\MAIN.MNU", make_menu({item}));
        fake_push_key(PC_KEY_RETURN);
        EXPECT_EQ(run(c.config), 0);
        StateRecord s = state();
        EXPECT_EQ(s.action, c.action);
        EXPECT_EQ(s.level, 1);
        CommandRecord cmd = command();
        EXPECT_STREQ(cmd.program_path, c.program);
        EXPECT_EQ(tail_text(cmd), c.tail);
        // The tail is stored with its length in front, and the length leaves out the closing 13
        // and 0. "/C DIR /W" has 9 characters, so byte 0 holds 9, byte 10 holds 13 and byte 11
        // holds 0. Rows with an empty tail have no such ending to check.
        int n = cmd.command_tail[0];
        if (n > 0) {
            EXPECT_EQ(cmd.command_tail[1 + n], 13);
            EXPECT_EQ(cmd.command_tail[2 + n], 0);
        }
        EXPECT_EQ(dos_get_drive(), c.drive);
        EXPECT_EQ(cwd(c.drive), c.directory);
        // Items are counted from 1, levels from 0 in level(). The menu path is kept without its
        // drive letter.
        EXPECT_EQ(level(0).item_number, 1);
        EXPECT_STREQ(level(0).menu_path, "\\MENU\\MAIN.MNU");
    }
}

TEST_F(MenuRun, BlankCommandKeepsTheMenuAndWritesNothing) {
    // Both return types need a command to run. Three blanks must count as no command, just as an
    // empty string does.
    for (uint8_t type : {RETURN_NONE, RETURN_ANY_KEY}) {
        create_stack();
        fake_console_install();
        write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Blank", "   ", type}}));
        fake_push_key(PC_KEY_RETURN);
        // LOGON_CONFIG is used so that the idle logoff ends the run while the message is still on
        // the screen.
        run(LOGON_CONFIG);
        EXPECT_TRUE(row_contains(23, "Blank DOS Command Issued - Esc To Continue"));
        EXPECT_EQ(state().action, ACTION_LOGOFF);  // the idle logoff, nothing else
        // START is the tail the fresh stack file begins with. Finding it still there shows that
        // the command record was not written.
        EXPECT_EQ(tail_text(command()), "START");
    }
}

TEST_F(MenuRun, LogoffItemOutsideLogonModeIsABlankCommand) {
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Logoff", "BYE", RETURN_LOGOFF},
                                                {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}}));
    // Return on Logoff raises the message, Esc closes it, and then Down and Return choose Quit.
    // Without the Esc, the later keys would go to the message instead of the menu.
    fake_push_keys({PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_DOWN, PC_KEY_RETURN});
    run();
    EXPECT_GE(fake_beep_count(), 1);
    EXPECT_EQ(state().action, ACTION_EXIT);
    EXPECT_EQ(level(0).item_number, 2);
    // Quit has no command, so its choice replaces the START tail by an empty one. The BYE of the
    // first item must not turn up here.
    EXPECT_EQ(tail_text(command()), "");
}

TEST_F(MenuRun, CommandPromptShowsTheCommandAndTakesTheEdit) {
    write_menu("C:\\MENU\\MAIN.MNU",
               make_menu({{ITEM_COMMAND, "Edit", "TYPE X", RETURN_NONE, PROMPT_COMMAND}}));
    // The first Return opens the prompt with TYPE X in it. Ctrl-End empties the field, so the
    // typed DIR becomes the whole command.
    fake_push_keys({PC_KEY_RETURN, PC_KEY_CTRL_END});
    fake_push_text("DIR");
    fake_push_key(PC_KEY_RETURN);
    run();
    EXPECT_EQ(tail_text(command()), "/C DIR");
    EXPECT_EQ(state().action, ACTION_RUN);
}

TEST_F(MenuRun, CommandPromptLayout) {
    Menu menu = make_menu({{ITEM_COMMAND, "Edit", "TYPE X", RETURN_NONE, PROMPT_COMMAND},
                           {ITEM_COMMAND, "Both", "TYPE", RETURN_NONE, PROMPT_BOTH}});
    // The item's own prompt text replaces the "Enter Command" that the first item gets. Its three
    // trailing blanks must be dropped before centring, or the text would start further left than
    // column 35.
    std::snprintf(menu.items[1].command_prompt, ITEM_TEXT_SIZE, "%.50s", "Which file?   ");
    write_menu("C:\\MENU\\MAIN.MNU", menu);
    fake_push_key(PC_KEY_RETURN);
    run(LOGON_CONFIG);
    // The prompt in the divider, whose junctions go; the command to edit on
    // the status line, in the message colour from column 3.
    EXPECT_TRUE(screen_shows(
        22, 0,
        {"╟────────────────────────────────Enter Command─────────────────────────────────╢",
         "║               TYPE X                                                         ║",
         "╚══════════════════════════════════════════════════════════════════════════════╝"},
        {"ooooooooooooooooooooooooooooooooopppppppppppppoooooooooooooooooooooooooooooooooo",
         "ooommmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmo",
         "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
        {{'o', OUTER}, {'p', PROMPT}, {'m', MESSAGE}}));

    // The first run ended by logoff and left that action in the state record, so this run needs a
    // new stack file. The menu file is still on the disk and is used again.
    create_stack();
    fake_console_install();
    fake_push_keys({PC_KEY_DOWN, PC_KEY_RETURN});
    run(LOGON_CONFIG);
    // "Which file?" (11 characters) centred at (81 - 11) / 2.
    EXPECT_EQ(fake_screen_text(22, 35, 11), "Which file?");
}

TEST_F(MenuRun, EscInTheCommandPromptCancelsBeforeTheParameters) {
    write_menu("C:\\MENU\\MAIN.MNU",
               make_menu({{ITEM_COMMAND, "Both", "TYPE", RETURN_NONE, PROMPT_BOTH}}));
    // PROMPT_BOTH asks for the command first and the parameters second. One Esc has to give up the
    // whole item: were the second prompt still to open, the key help would not be back on row 23.
    fake_push_keys({PC_KEY_RETURN, PC_KEY_ESC});
    run(LOGON_CONFIG);
    EXPECT_EQ(fake_screen_text(23, 3, 21), "Return - Execute Item");  // the menu as before
    EXPECT_EQ(state().action, ACTION_LOGOFF);
    EXPECT_EQ(tail_text(command()), "START");
}

TEST_F(MenuRun, UnderscoresOfACommandSurviveItsPrompt) {
    ItemDef item{ITEM_COMMAND, "Show", "TYPE MY_FILE.TXT", RETURN_NONE, PROMPT_COMMAND};
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({item}));
    // The first Return chooses the item and the second accepts the command unedited, so the field
    // itself must hand the underscore back as an ordinary character.
    fake_push_keys({PC_KEY_RETURN, PC_KEY_RETURN});
    run();
    EXPECT_EQ(tail_text(command()), "/C TYPE MY_FILE.TXT");
}

TEST_F(MenuRun, ParametersPromptJoinsWhatWasTyped) {
    ItemDef item{ITEM_COMMAND, "Copy", "COPY A:&", RETURN_NONE, PROMPT_PARAMETERS};
    item.parameters = "*.*";
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({item}));
    // End puts the cursor behind the "*.*" already in the field, so " B:" is added to it. The & of
    // the command then joins the result: "COPY A:" and "*.* B:".
    fake_push_keys({PC_KEY_RETURN, PC_KEY_END});
    fake_push_text(" B:");
    fake_push_key(PC_KEY_RETURN);
    run();
    EXPECT_EQ(tail_text(command()), "/C COPY A:*.* B:");
}

// With prompts=locked in the machine's settings, text typed at a prompt
// reaches the command as data: a line that would redirect, pipe or chain is
// refused with the bad-command message before anything is written.
class LockedPrompts : public MenuMachine {
  protected:
    // Writes the settings file, starts the machine again from it and then builds a new console and
    // stack file. The file must be closed before the restart, since its text has to be on disk
    // when the settings are read. Opening with "w" drops the setting of an earlier call, so one
    // test can call this for each of its cases.
    void lock(bool locked) {
        std::string ini = folder_ + "/MACHINE.INI";
        FILE* f = std::fopen(ini.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(locked ? "prompts=locked\n" : "# prompts as the menus give them\n", f);
        std::fclose(f);
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        // Checks that the setting was really taken. Otherwise a test of refused text could fail,
        // or one of accepted text pass, for the wrong reason.
        ASSERT_EQ(machine_prompts_locked(), locked);
        fake_console_install();
        create_stack();
    }
    // Chooses the item, types `text` over its prompt (or only Return when
    // null) and lets the run end by the idle logoff.
    void type_at_prompt(const ItemDef& item, const char* text) {
        write_menu("C:\\MENU\\MAIN.MNU", make_menu({item}));
        fake_push_key(PC_KEY_RETURN);
        if (text) {
            // Clears what the item put in the field, so that the typed text is all that the prompt
            // returns.
            fake_push_key(PC_KEY_CTRL_END);
            fake_push_text(text);
        }
        // Ends the prompt, with or without typed text. An accepted line then ends the run at once
        // by its command, while a refused one leaves its message standing until the idle logoff.
        fake_push_key(PC_KEY_RETURN);
        run(LOGON_CONFIG);
    }
};

TEST_F(LockedPrompts, RedirectionPipesAndChainsAreRefusedOrdinaryParametersPass) {
    const ItemDef echo{ITEM_COMMAND, "Echo", "ECHO", RETURN_NONE, PROMPT_PARAMETERS};
    const ItemDef edit{ITEM_COMMAND, "Type", "TYPE A.TXT | MORE", RETURN_NONE, PROMPT_COMMAND};
    struct Case {
        const char* name;
        // A reference to one of the two items above, so they must be declared before the table and
        // outlive it.
        const ItemDef& item;
        const char* typed;  // null: Return on what the item gives
        const char* tail;   // null: refused
    };
    // Typed text holding |, <, > or & is refused, inside quotes as well, while blanks, wildcards,
    // switches, semicolons, percent and equals signs pass unchanged. The last two rows use the
    // same item: its own "TYPE A.TXT | MORE" passes when Return leaves it alone, but a pipe typed
    // over it is refused. The rule is thus about what the user enters and not about what the menu
    // holds.
    const Case cases[] = {
        {"pipe", echo, "a | sh", nullptr},
        {"pipe without blanks", echo, "A|dd of=TAVOMENU.DAT", nullptr},
        {"output", echo, "a > C:\\MENU\\DEMO.MNU", nullptr},
        {"append", echo, "a >> LOG", nullptr},
        {"input", echo, "< C:\\MENU\\TAVOUSER.DAT", nullptr},
        {"chain", echo, "a & DEL *.*", nullptr},
        {"chain twice", echo, "a && b", nullptr},
        {"a pipe in quotes is still refused", echo, "\"a|b\"", nullptr},
        {"ordinary words", echo, "hello world", "/C ECHO hello world"},
        {"paths and wildcards", echo, "C:\\UTIL\\*.TXT B:", "/C ECHO C:\\UTIL\\*.TXT B:"},
        {"switches and other signs", echo, "/S /P a;b 100% \"my file\" x=y",
         "/C ECHO /S /P a;b 100% \"my file\" x=y"},
        {"a command typed over", edit, "TYPE B.TXT | SH", nullptr},
        {"the menu's own command left as it was", edit, nullptr, "/C TYPE A.TXT | MORE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lock(true);
        type_at_prompt(c.item, c.typed);
        // A refusal must show on the screen and also leave the records alone, so the state and the
        // tail are checked along with the message.
        if (c.tail == nullptr) {
            EXPECT_TRUE(row_contains(23, "Invalid DOS Command Issued - Esc To Continue"))
                << fake_screen_dump();
            EXPECT_EQ(state().action, ACTION_LOGOFF) << "the idle logoff, nothing else";
            EXPECT_EQ(tail_text(command()), "START") << "nothing written";
        } else {
            EXPECT_FALSE(row_contains(23, "Invalid DOS Command Issued"));
            EXPECT_EQ(state().action, ACTION_RUN);
            EXPECT_EQ(tail_text(command()), c.tail);
        }
    }
}

TEST_F(LockedPrompts, OpenByDefaultAsTheMenusGiveThem) {
    // The settings file is present here but holds just a comment line, so this covers a file that
    // does not mention the setting.
    lock(false);
    type_at_prompt({ITEM_COMMAND, "Echo", "ECHO", RETURN_NONE, PROMPT_PARAMETERS}, "a | MORE > X");
    EXPECT_EQ(state().action, ACTION_RUN);
    EXPECT_EQ(tail_text(command()), "/C ECHO a | MORE > X");
}

TEST_F(MenuRun, DiskettePromptAsksAndEscReturns) {
    ItemDef item{ITEM_COMMAND, "Utilities", "SORT"};
    item.diskette = 'B';
    // The three trailing blanks must go before the text is put into the sentence, or there would
    // be a gap before "disk" and the centring would shift.
    item.diskette_message = "Utilities   ";
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({item}));
    fake_push_key(PC_KEY_RETURN);
    run(LOGON_CONFIG);
    std::string text = "Insert Utilities disk in drive B and press any key";
    // The sentence has 50 characters, so it starts at column (80 - 50) / 2 = 15.
    EXPECT_EQ(fake_screen_text(23, (80 - static_cast<int>(text.size())) / 2, text.size()), text);

    create_stack();
    fake_console_install();
    // Esc is the one key here that cancels: nothing is written and the key help returns. The run
    // after this one answers the same prompt with x and goes on to the command.
    fake_push_keys({PC_KEY_RETURN, PC_KEY_ESC});
    run(LOGON_CONFIG);
    EXPECT_EQ(tail_text(command()), "START");
    EXPECT_EQ(fake_screen_text(23, 3, 21), "Return - Execute Item");

    create_stack();
    fake_console_install();
    fake_push_keys({PC_KEY_RETURN, 'x'});
    run();
    EXPECT_EQ(tail_text(command()), "/C SORT");
}

TEST_F(MenuRun, PasswordIsAskedFirstAndCompared) {
    ItemDef item{ITEM_COMMAND, "Secret", "SECRET"};
    // The item has both a password and a diskette prompt, so the runs below also show their order:
    // the password has to be right before the diskette is asked for.
    item.password = "OPEN1";
    item.diskette = 'A';
    item.diskette_message = "Data";
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({item}));

    // Esc at the password: no diskette prompt, nothing written.
    fake_push_keys({PC_KEY_RETURN, PC_KEY_ESC});
    run(LOGON_CONFIG);
    EXPECT_EQ(fake_screen_text(23, 3, 21), "Return - Execute Item");
    EXPECT_EQ(tail_text(command()), "START");

    // The prompt, then a wrong password.
    create_stack();
    fake_console_install();
    fake_push_key(PC_KEY_RETURN);
    // Differs from OPEN1 in its last character as well as in case, so it must fail even after the
    // field has turned it into upper case.
    fake_push_text("open2");
    fake_push_key(PC_KEY_RETURN);
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(23, "Invalid Password - Esc To Continue"));
    EXPECT_EQ(tail_text(command()), "START");

    // Lower case typed is upper case in the field; hidden on the screen.
    create_stack();
    fake_console_install();
    fake_push_key(PC_KEY_RETURN);
    // No Return follows, so the password field stays open until the idle logoff and can be looked
    // at on the screen.
    fake_push_text("open1");
    run(LOGON_CONFIG);
    EXPECT_EQ(fake_screen_text(23, 27, 15), "Enter Password:");
    // Five characters were typed, yet all ten cells show the same sign 0xFA. The screen therefore
    // gives away neither the password nor its length.
    EXPECT_EQ(fake_screen_text(23, 43, 10), std::string(10, '\xFA'));

    create_stack();
    fake_console_install();
    fake_push_key(PC_KEY_RETURN);
    fake_push_text("open1");
    // Return ends the password field, and x then answers the diskette prompt that follows a right
    // password.
    fake_push_keys({PC_KEY_RETURN, 'x'});
    run();
    EXPECT_EQ(tail_text(command()), "/C SECRET");
}

// A root menu whose item 2 opens a submenu whose item 3 is a command.
class MenuTree : public MenuRun {
  protected:
    // Builds three files on top of the MenuRun setup: Root opens Tools by its item 2, and Tools
    // opens Deep by its item 2. Root's item 3, Broken, names a file that is not created, for the
    // tests of a submenu that fails to load.
    void SetUp() override {
        MenuRun::SetUp();
        write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Quit", "", RETURN_TERMINATE},
                                                    {ITEM_MENU, "Tools", "\\MENU\\TOOLS.MNU"},
                                                    {ITEM_MENU, "Broken", "\\MENU\\NONE.MNU"}},
                                                   "Root"));
        write_menu("C:\\MENU\\TOOLS.MNU",
                   make_menu({{ITEM_COMMAND, "One", "ONE"},
                              {ITEM_MENU, "Deeper", "\\MENU\\DEEP.MNU"},
                              {ITEM_COMMAND, "Three", "THREE", RETURN_ANY_KEY}},
                             "Tools"));
        write_menu("C:\\MENU\\DEEP.MNU",
                   make_menu({{ITEM_COMMAND, "Deep", "DEEP", RETURN_ANY_KEY}}, "Deep"));
    }
    // Returns the number, from 1, of the item drawn in the SELECTED colour, or 0 when none is. The
    // caller passes how many items the menu shows, because their rows depend on it.
    int highlighted(int items) {
        // The list is centred by its longest text. That is 6 characters in both Root (Broken) and
        // Tools (Deeper), which gives column 36. A menu of another width, such as Deep, would need
        // another value here.
        int left = (78 - 6) / 2;
        for (int i = 0; i < items; ++i)
            if (fake_screen_attr(item_row(items, i), left + 1) == SELECTED) return i + 1;
        return 0;
    }
};

TEST_F(MenuTree, CommandOnASubmenuComesBackThereAndEscGoesToTheParent) {
    // Down and Return open Tools from Root's item 2, then two Downs and Return choose Three. Its
    // RETURN_ANY_KEY is what makes the action ACTION_RUN_WAIT.
    fake_push_keys({PC_KEY_DOWN, PC_KEY_RETURN, PC_KEY_DOWN, PC_KEY_DOWN, PC_KEY_RETURN});
    run();
    StateRecord s = state();
    EXPECT_EQ(s.action, ACTION_RUN_WAIT);
    EXPECT_EQ(s.level, 2);
    // Each level keeps the item chosen on it: 2 for Tools in Root, 3 for Three in Tools. The next
    // run needs both, one to show the submenu again and one to find the way back.
    EXPECT_EQ(level(0).item_number, 2);
    EXPECT_STREQ(level(0).menu_path, "\\MENU\\MAIN.MNU");
    EXPECT_EQ(level(1).item_number, 3);
    EXPECT_STREQ(level(1).menu_path, "\\MENU\\TOOLS.MNU");
    EXPECT_EQ(tail_text(command()), "/C THREE");

    // The loader has run the command; the next run is back on Tools, item 3.
    fake_console_install();
    // The stack file is not created anew before this run, as its records are what put the menu
    // back on Tools. Esc must then restore Root with item 2 highlighted, so that a single Up
    // reaches Quit.
    fake_push_key(PC_KEY_ESC);
    fake_push_wait(2);
    fake_push_key(PC_KEY_UP);  // from Tools (item 2) to Quit
    fake_push_key(PC_KEY_RETURN);
    run();
    EXPECT_EQ(state().action, ACTION_EXIT);
    EXPECT_EQ(state().level, 1);
    EXPECT_EQ(level(0).item_number, 1);
}

TEST_F(MenuTree, SecondRunShowsTheSubmenuWithTheChosenItem) {
    fake_push_keys({PC_KEY_DOWN, PC_KEY_RETURN, PC_KEY_DOWN, PC_KEY_DOWN, PC_KEY_RETURN});
    run();
    fake_console_install();
    run(LOGON_CONFIG);  // waits on the menu until the idle logoff
    EXPECT_TRUE(row_contains(1, "Tools"));
    // The highlight comes from the item number in the level record. A menu opened for the first
    // time would start on its first item instead.
    EXPECT_EQ(highlighted(3), 3);
    EXPECT_EQ(fake_screen_text(0, 36, 8), "Level: 2");

    create_stack();
    fake_console_install();
    fake_push_keys({PC_KEY_DOWN, PC_KEY_RETURN, PC_KEY_DOWN, PC_KEY_DOWN, PC_KEY_RETURN});
    run();
    fake_console_install();
    // Esc on the restored submenu must work although this run never opened Root itself: the
    // parent's path and item come from record level 0.
    fake_push_key(PC_KEY_ESC);
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(1, "Root"));
    EXPECT_EQ(highlighted(3), 2);
    EXPECT_EQ(fake_screen_text(0, 36, 8), "Level: 1");
}

TEST_F(MenuTree, HomeFromLevelThreeGoesToTheRootWithItsItem) {
    write_menu("C:\\MENU\\DEEP.MNU",
               make_menu({{ITEM_MENU, "Deepest", "\\MENU\\TOOLS.MNU"}}, "Deep"));
    // Down and Return open Tools, Down and Return open Deep, and the next Return asks for Tools
    // once more through Deepest. Home then goes straight to Root, where Esc would go up one menu
    // at a time. Root's own item 2 has to survive the trip.
    fake_push_keys(
        {PC_KEY_DOWN, PC_KEY_RETURN, PC_KEY_DOWN, PC_KEY_RETURN, PC_KEY_RETURN, PC_KEY_HOME});
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(1, "Root"));
    EXPECT_EQ(highlighted(3), 2);
    EXPECT_EQ(fake_screen_text(0, 36, 8), "Level: 1");
    EXPECT_EQ(state().level, 1);
    EXPECT_EQ(level(0).item_number, 2);
}

TEST_F(MenuTree, MissingSubmenuLeavesTheParentWithTheMessage) {
    // Chooses Broken, whose file does not exist. The parent must stay on the screen with its item
    // 3 still highlighted, and the message is drawn over its bottom rows.
    fake_push_keys({PC_KEY_DOWN, PC_KEY_DOWN, PC_KEY_RETURN});
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(23, "Error Opening Menu File - Esc To Continue"));
    EXPECT_TRUE(row_contains(1, "Root"));
    EXPECT_EQ(highlighted(3), 3);

    create_stack();
    fake_console_install();
    // Esc closes the message and two Ups lead from Broken to Quit. The level must still be 1
    // afterwards, so a submenu that failed to open has to leave no level behind.
    fake_push_keys(
        {PC_KEY_DOWN, PC_KEY_DOWN, PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_UP, PC_KEY_UP, PC_KEY_RETURN});
    run();
    EXPECT_EQ(state().action, ACTION_EXIT);
    EXPECT_EQ(state().level, 1);
    EXPECT_EQ(level(0).item_number, 1);
}

TEST_F(MenuTree, EscOnTheRootLogsOffOnlyInLogonMode) {
    // Without logon mode Esc has nowhere to go on the root menu and just beeps. The Return that
    // follows then chooses Quit, the item highlighted from the start.
    fake_push_keys({PC_KEY_ESC, PC_KEY_RETURN});
    run();
    EXPECT_EQ(state().action, ACTION_EXIT);  // Esc changed nothing
    EXPECT_GE(fake_beep_count(), 1);

    create_stack();
    fake_console_install();
    fake_push_key(PC_KEY_ESC);
    run(LOGON_CONFIG);
    EXPECT_EQ(state().action, ACTION_LOGOFF);
    EXPECT_TRUE(fake_script_done());
}

// Deep is left on the screen with Tools as its parent, and then the file of Tools is deleted. Esc
// must not stop at a parent it cannot load but go on to Root, where item 2 is still highlighted
// from its level record.
TEST_F(MenuTree, ParentThatNoLongerLoadsSendsEscToTheRoot) {
    fake_push_keys({PC_KEY_DOWN, PC_KEY_RETURN, PC_KEY_DOWN, PC_KEY_RETURN});
    run(LOGON_CONFIG);  // on Deep, level 2, until the idle logoff
    ASSERT_TRUE(row_contains(1, "Deep"));
    // Put the state back as it was before the logoff and break Tools.
    StateRecord s = state();
    // With the logoff action still in the record the next run would not simply resume the menu.
    // The level records are left as they are, since they hold the path down to Deep.
    s.action = ACTION_MENU;
    set_state_record(s);
    dos_delete("C:\\MENU\\TOOLS.MNU");
    fake_console_install();
    fake_push_key(PC_KEY_ESC);
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(1, "Root"));
    EXPECT_EQ(highlighted(3), 2);
}

TEST_F(MenuRun, MissingRootMenuGivesTheErrorMenu) {
    // The error message stands over the error menu at first. Esc closes it, so that the menu
    // itself can be checked.
    fake_push_key(PC_KEY_ESC);
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(1, "TAVOMENU Menu System"));
    EXPECT_TRUE(row_contains(2, "Error Loading Root Menu From Disk"));
    EXPECT_TRUE(row_contains(3, "Error Menu"));
    // The item text "TAVOMENU System Menu" has 20 characters, so the list starts at column 29 and
    // the text one column later, at 30.
    int left = (78 - 20) / 2;
    EXPECT_EQ(fake_screen_text(13, left + 1, 20), "TAVOMENU System Menu");
    // In PC text attributes 0x0F is bright white on black and 0x07, checked next, light grey on
    // black.
    EXPECT_EQ(fake_screen_attr(13, left + 1), 0x0F);
    EXPECT_EQ(fake_screen_attr(0, 0), 0x07);

    create_stack();
    fake_console_install();
    // The same start without any key, so the message is still there when the idle logoff ends the
    // run.
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(23, "Error Opening Menu File - Esc To Continue"));

    // Its item asks for the diskette, then fails on drive A and stays.
    create_stack();
    fake_console_install();
    fake_push_keys({PC_KEY_ESC, PC_KEY_RETURN});
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(23, "Insert Menu System disk in drive A and press any key"));

    create_stack();
    fake_console_install();
    // Esc closes the first message, Return chooses the item and x confirms the diskette. Drive A
    // has no such menu file here, so the open fails and the error menu has to stay usable under
    // the message.
    fake_push_keys({PC_KEY_ESC, PC_KEY_RETURN, 'x'});
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(23, "Error Opening Menu File - Esc To Continue"));
    EXPECT_TRUE(row_contains(2, "Error Loading Root Menu From Disk"));
}

TEST_F(MenuRun, ErrorMenuOpensTheConfigurationMenuOnDriveA) {
    // The machine keeps drive A in the folder A below its own, so the directory has to exist there
    // before the menu file can be written.
    std::filesystem::create_directories(folder_ + "/A/MENU");
    write_menu("A:\\MENU\\CONFIG.MNU",
               make_menu({{ITEM_COMMAND, "Install", "INSTALL"}}, "Configuration"));
    fake_push_keys({PC_KEY_ESC, PC_KEY_RETURN, 'x'});
    run(LOGON_CONFIG);
    // The error menu counts as level 1 even though it was not read from a file, so the menu opened
    // from it is on level 2.
    EXPECT_TRUE(row_contains(1, "Configuration"));
    EXPECT_EQ(fake_screen_text(0, 36, 8), "Level: 2");
}

TEST_F(MenuRun, OutcomeOfTheLastCommandIsShownOverTheMenu) {
    // The outcome is what the loader leaves in the state record for the next run. A code without a
    // text of its own is shown as a number that is not the raw value: outcome 7 is expected to
    // read 57.
    struct Case {
        uint16_t outcome;
        const char* text;
    } cases[] = {{OUTCOME_BAD_COMMAND, "Invalid DOS Command Issued - Esc To Continue"},
                 {OUTCOME_NO_MEMORY, "Not Enough Memory To Run Program - Esc To Continue"},
                 {7, "Unknown Error Occured: 57 - Esc To Continue"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        create_stack();
        fake_console_install();
        write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Run", "X"}}));
        // Changes just the outcome in the fresh record and writes it back, which stands in for the
        // loader having tried a command.
        StateRecord s = state();
        s.outcome = c.outcome;
        set_state_record(s);
        run(LOGON_CONFIG);
        EXPECT_TRUE(row_contains(23, c.text));
        EXPECT_TRUE(row_contains(1, "Main Menu"));
    }
    // Outcome none: no message, the key help stays.
    create_stack();
    fake_console_install();
    run(LOGON_CONFIG);
    EXPECT_EQ(fake_screen_text(23, 3, 21), "Return - Execute Item");
}

TEST_F(MenuRun, MessageBoxBeepsForEveryKeyButEscAndRestoresTheRows) {
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}}));
    StateRecord s = state();
    s.outcome = OUTCOME_BAD_COMMAND;
    set_state_record(s);
    // The first three keys go to the message: a and Return each beep, and Esc closes it. The
    // Return must not leak through to the menu, where it would choose Quit.
    fake_push_keys({'a', PC_KEY_RETURN, PC_KEY_ESC});
    fake_push_wait(1);
    fake_push_key(PC_KEY_RETURN);
    run();
    EXPECT_EQ(fake_beep_count(), 3);  // the message and two wrong keys
    EXPECT_EQ(fake_screen_text(23, 3, 21), "Return - Execute Item");
    // At these columns the divider on row 22 and the frame on row 24 have junctions, characters
    // 194 and 207 of the PC character set. A message takes them away while it stands, so finding
    // them shows that the whole rows were restored and not only the help text.
    for (int c : {26, 48, 67}) {
        EXPECT_EQ(fake_screen_char(22, c), 194);
        EXPECT_EQ(fake_screen_char(24, c), 207);
    }
    EXPECT_EQ(state().action, ACTION_EXIT);
}

TEST_F(MenuRun, HandleLetterABelowTheFirstHandleIsReported) {
    // "Error Opening Stack File", then "Error Reading Stack File" before the
    // configuration (and with it the idle logoff) is taken.
    fake_push_keys({PC_KEY_ESC, PC_KEY_ESC});
    // The handle letter is 'A' plus the handle, so "A" means handle 0, which is below the handles
    // a program gets for its own files.
    const char* args[2] = {"A", LOGON_CONFIG};
    EXPECT_EQ(menu_main(2, args), 0);
    // Every later message of the start-up came in turn; the error menu stands.
    EXPECT_TRUE(row_contains(2, "Error Loading Root Menu From Disk"));
    EXPECT_GE(fake_beep_count(), 2);
    // The stack file of the loader was not touched through another handle.
    EXPECT_EQ(state().level, 1);
    EXPECT_EQ(tail_text(command()), "START");
}

TEST_F(MenuRun, IdleLogoffFiresOnTimeAcrossMidnight) {
    // 5 January 1988, 23:59:00 UTC, two minutes of idle time.
    machine_clock_fake(568425540000LL);
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Run", "X"}}));
    // The two digits after the last Y are the idle minutes, here 02. From 23:59:00 the logoff is
    // due at 00:01:00, when the seconds since midnight have dropped from 86340 to 60, so a plain
    // comparison with a deadline would go wrong.
    run("N25YN00YN0000Y02NNNNNNN");
    EXPECT_EQ(state().action, ACTION_LOGOFF);
    DosTime t;
    dos_get_time(&t);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 1);
    // One second of slack is allowed for the step in which the program notices that the time is
    // up.
    EXPECT_LE(t.second, 1);
}

// A waiting menu sleeps until its screen or state must change: the clock
// line's next second or minute, the idle logoff; with neither, until a key.
// It wakes that often and no more, and what it shows is on time.
TEST_F(MenuRun, AWaitingMenuWakesOnlyWhenItsScreenOrStateMustChange) {
    // Each row waits for a number of ticks and then presses Return on Quit. In the first, 182
    // ticks are ten seconds, so a clock with seconds needs about 10 wakes; in the second, three
    // minutes need about 3. The bounds leave one either way, as the wait may begin in the middle
    // of a second or minute. With nothing to update, one sleep must last until the key.
    const struct Case {
        const char* config;
        uint32_t wait_ticks;
        int fewest_sleeps, most_sleeps;
    } cases[] = {
        {"N25YN00NN0000N00NNNNNNN", 182, 9, 11},                   // seconds: one a second
        {"N22YN00NN0000N00NNNNNNN", 3 * ONE_MINUTE_TICKS, 2, 4},   // minutes: one a minute
        {"N00YN00NN0000N00NNNNNNN", 10 * ONE_MINUTE_TICKS, 1, 1},  // no clock: the key alone
        {"N00YN00YN0000Y05NNNNNNN", 2 * ONE_MINUTE_TICKS, 1, 1},   // logoff not yet due
    };
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        create_stack();
        fake_console_install();
        // The longest scripted wait is ten minutes, far beyond the three of SetUp(), so the limit
        // has to be raised for every case.
        fake_set_idle_limit(20 * ONE_MINUTE_TICKS);
        fake_push_wait(c.wait_ticks);
        fake_push_key(PC_KEY_RETURN);
        // Taken before the run and subtracted afterwards, so that sleeps from earlier runs do not
        // count.
        int before = fake_sleep_count();
        run(c.config);
        EXPECT_EQ(state().action, ACTION_EXIT);
        EXPECT_GE(fake_sleep_count() - before, c.fewest_sleeps);
        EXPECT_LE(fake_sleep_count() - before, c.most_sleeps);
        char shown[12] = {};
        // The third character of the configuration is the clock format, and '0' means no clock.
        // The time is formatted after the run, so a match on row 0 shows that the clock line was
        // up to date when the key came.
        format_time(c.config[2] - '0', shown);
        if (c.config[2] != '0') {
            EXPECT_TRUE(row_contains(0, shown)) << shown;
        }
    }

    // The idle logoff comes at its second, after one sleep.
    create_stack();
    fake_console_install();
    int before = fake_sleep_count();
    int32_t start = seconds_since_midnight();
    // Logon mode with a one-minute logoff and no clock line, so the logoff is the only thing to
    // wake for.
    run("N00YN00YN0000Y01NNNNNNN");
    EXPECT_EQ(state().action, ACTION_LOGOFF);
    EXPECT_EQ(seconds_since_midnight(), start + 60);
    // A single sleep covers the whole 60 seconds. More would mean that the program wakes to look
    // at the time.
    EXPECT_EQ(fake_sleep_count() - before, 1);
}

// The minute of the idle logoff may be made shorter for tests, never
// longer; a setting that is no whole number of seconds under a minute
// leaves the real minute.
TEST_F(MenuRun, TheIdleLogoffsMinuteCanOnlyBeShortened) {
    // The setting is the length in seconds of one configured minute, so "6" with 02 minutes gives
    // 12 seconds. The rows cover both ends of the accepted range, 1 and 59, and the values on
    // which the real minute stays: 60 and more, 0, a negative number, trailing letters, no number
    // at all and an unset variable.
    const struct Case {
        const char* setting;
        const char* config;
        int32_t seconds;
    } cases[] = {
        {"6", "N00YN00YN0000Y01NNNNNNN", 6},   {"6", "N00YN00YN0000Y02NNNNNNN", 12},
        {"1", "N00YN00YN0000Y01NNNNNNN", 1},   {"59", "N00YN00YN0000Y01NNNNNNN", 59},
        {"60", "N00YN00YN0000Y01NNNNNNN", 60}, {"600", "N00YN00YN0000Y01NNNNNNN", 60},
        {"90", "N00YN00YN0000Y01NNNNNNN", 60}, {"0", "N00YN00YN0000Y01NNNNNNN", 60},
        {"-5", "N00YN00YN0000Y01NNNNNNN", 60}, {"5s", "N00YN00YN0000Y01NNNNNNN", 60},
        {"x", "N00YN00YN0000Y01NNNNNNN", 60},  {nullptr, "N00YN00YN0000Y01NNNNNNN", 60},
    };
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + " " + c.config);
        dos_setenv("TAVO_LOGOFF_MINUTE_S", c.setting);
        create_stack();
        fake_console_install();
        // Read just before the run, as each earlier case has moved the clock on by its own logoff
        // time.
        int32_t start = seconds_since_midnight();
        run(c.config);
        EXPECT_EQ(state().action, ACTION_LOGOFF);
        EXPECT_EQ(seconds_since_midnight(), start + c.seconds);
    }
    // The environment outlives this loop, so the variable is removed again. A shortened minute
    // left behind would upset other tests that count on 60 seconds.
    dos_setenv("TAVO_LOGOFF_MINUTE_S", nullptr);
}

TEST_F(MenuRun, NoIdleLogoffWithZeroMinutesOrWithoutLogonMode) {
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}}));
    // The first string has logon mode but 00 minutes. The second has 01 minute but N in place of
    // the Y that turns logon mode on. Either must be enough to prevent the logoff.
    for (const char* config : {"N25YN00YN0000Y00NNNNNNN", "N25YN00NN0000Y01NNNNNNN"}) {
        SCOPED_TRACE(config);
        create_stack();
        fake_console_install();
        fake_set_idle_limit(4 * ONE_MINUTE_TICKS);
        // Two minutes is twice the one minute in the second string, so a logoff that wrongly
        // applied would come before the Return.
        fake_push_wait(2 * ONE_MINUTE_TICKS);
        fake_push_key(PC_KEY_RETURN);
        run(config);
        EXPECT_EQ(state().action, ACTION_EXIT);
    }
}

TEST_F(MenuRun, KeysRestartTheIdleTime) {
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Quit", "", RETURN_TERMINATE},
                                                {ITEM_COMMAND, "Other", "X"}}));
    // Each wait is 1092 * 3 / 4 = 819 ticks, about 45 seconds. Together they exceed the minute but
    // neither does alone, so the run reaches Quit only if the Down in between starts the idle time
    // again.
    fake_push_wait(ONE_MINUTE_TICKS * 3 / 4);
    fake_push_key(PC_KEY_DOWN);
    fake_push_wait(ONE_MINUTE_TICKS * 3 / 4);
    fake_push_key(PC_KEY_UP);
    fake_push_key(PC_KEY_RETURN);
    run(LOGON_CONFIG);
    EXPECT_EQ(state().action, ACTION_EXIT);
}

// Help files: topic k reads "Help k".
std::string help_file(int topics) {
    // The first 102 bytes are a table of 51 two-byte words: the topic count, then the offset of
    // topic k at byte 2 * k. That leaves room for 50 topics, and the texts follow behind it.
    std::string bytes(102, '\0');
    bytes[0] = static_cast<char>(topics);
    for (int k = 1; k <= topics; ++k) {
        // The topic starts where the file ends so far, so its offset must be taken before its text
        // is added. Topic 1 is at 102. "Help 1" takes 2 + 6 + 2 bytes and the closing record 5,
        // which puts topic 2 at 117.
        size_t offset = bytes.size();
        // Offsets are stored low byte first.
        bytes[2 * k] = static_cast<char>(offset & 0xFF);
        bytes[2 * k + 1] = static_cast<char>(offset >> 8);
        std::string text = "Help " + std::to_string(k);
        char n = static_cast<char>(text.size());
        // The braces matter: they make a string of two characters, the low and high byte of the
        // length, where parentheses would make n zero bytes. The length stands both before and
        // after the text.
        bytes += std::string{n, '\0'} + text + std::string{n, '\0'};
        // A record of length 1 holding the byte 12, with its length again on both sides, closes
        // each topic.
        bytes += std::string{1, '\0', 12, 1, '\0'};
    }
    return bytes;
}

class MenuHelp : public MenuRun {
  protected:
    void SetUp() override {
        MenuRun::SetUp();
        std::string bytes = help_file(3);
        int h = -1;
        ASSERT_EQ(dos_create("C:\\MENU\\MAIN.HLP", 0, &h), DOS_OK);
        int done = 0;
        dos_write(h, bytes.data(), static_cast<int>(bytes.size()), &done);
        dos_close(h);
    }
    // The last field of the first two items is the rights needed to see them, A for One and XY for
    // Two. Three has none and a command prompt, so it can be used for F1 inside a prompt. The
    // tests choose the help file by its path.
    Menu three(const char* help) {
        Menu menu = make_menu({{ITEM_COMMAND, "One", "X", RETURN_NONE, PROMPT_NONE, "A"},
                               {ITEM_COMMAND, "Two", "X", RETURN_NONE, PROMPT_NONE, "XY"},
                               {ITEM_COMMAND, "Three", "X", RETURN_NONE, PROMPT_COMMAND}});
        std::snprintf(menu.header.help_file, MENU_PATH_SIZE, "%.50s", help);
        return menu;
    }
};

TEST_F(MenuHelp, F1ShowsTheHelpOfTheHighlightedItem) {
    write_menu("C:\\MENU\\MAIN.MNU", three("\\MENU\\MAIN.HLP"));
    StateRecord s = state();
    std::memcpy(s.user_rights, "AX", 2);  // every item visible
    set_state_record(s);
    fake_push_keys({PC_KEY_DOWN, PC_KEY_F1});
    run(LOGON_CONFIG);
    EXPECT_EQ(fake_screen_text(1, 2, 6), "Help 2");
}

TEST_F(MenuHelp, HiddenItemsKeepTheTopicsOfTheItemsAfterThem) {
    write_menu("C:\\MENU\\MAIN.MNU", three("\\MENU\\MAIN.HLP"));
    StateRecord s = state();
    // With rights A and B the item Two, which wants X or Y, is hidden, so one Down goes from One
    // to Three. The topic must follow the item's place in the menu file, 3, and not its place on
    // the screen, 2.
    std::memcpy(s.user_rights, "AB", 2);
    set_state_record(s);
    fake_push_keys({PC_KEY_DOWN, PC_KEY_F1});
    run(LOGON_CONFIG);
    EXPECT_EQ(fake_screen_text(1, 2, 6), "Help 3");
}

TEST_F(MenuHelp, IdleLogoffWhileHelpIsShownEndsTheRun) {
    // A key soon after the logoff time must not reach the menu under the
    // help, whichever tick it comes at.
    for (uint32_t extra = 0; extra < 40; extra += 3) {
        create_stack();
        fake_console_install();
        fake_set_idle_limit(3 * ONE_MINUTE_TICKS);
        write_menu("C:\\MENU\\MAIN.MNU", three("\\MENU\\MAIN.HLP"));
        fake_push_key(PC_KEY_F1);
        fake_push_wait(ONE_MINUTE_TICKS + extra);
        // If this key got through the closing help to the menu, it would choose an item and the
        // action would no longer be the logoff.
        fake_push_key(PC_KEY_RETURN);
        run(LOGON_CONFIG);
        EXPECT_EQ(state().action, ACTION_LOGOFF) << "key " << extra << " ticks late";
    }
}

TEST_F(MenuHelp, F1InAPromptShowsTheItemBeingCarriedOut) {
    write_menu("C:\\MENU\\MAIN.MNU", three("\\MENU\\MAIN.HLP"));
    // Return on Three opens its command prompt, and F1 is pressed in there. The help must be that
    // of the item the prompt belongs to.
    fake_push_keys({PC_KEY_DOWN, PC_KEY_DOWN, PC_KEY_RETURN, PC_KEY_F1});
    run(LOGON_CONFIG);
    EXPECT_EQ(fake_screen_text(1, 2, 6), "Help 3");
}

TEST_F(MenuHelp, MissingHelpIsReported) {
    // A menu without a help file and one whose file cannot be opened give the same message. A file
    // that opens but lacks the topic is tried below and gives another.
    struct Case {
        const char* file;
        int down;
        const char* text;
    } cases[] = {{"", 0, "Sorry, Help Is Not Available"},
                 {"\\MENU\\NONE.HLP", 0, "Sorry, Help Is Not Available"}};
    for (const Case& c : cases) {
        create_stack();
        fake_console_install();
        write_menu("C:\\MENU\\MAIN.MNU", three(c.file));
        fake_push_key(PC_KEY_F1);
        run(LOGON_CONFIG);
        EXPECT_TRUE(row_contains(23, std::string(c.text) + " - Esc To Continue"));
    }
    // Fewer topics than the item's ordinal.
    std::string bytes = help_file(1);
    int h = -1;
    ASSERT_EQ(dos_create("C:\\MENU\\ONE.HLP", 0, &h), DOS_OK);
    int done = 0;
    dos_write(h, bytes.data(), static_cast<int>(bytes.size()), &done);
    dos_close(h);
    create_stack();
    fake_console_install();
    write_menu("C:\\MENU\\MAIN.MNU", three("\\MENU\\ONE.HLP"));
    // The file holds a single topic while the highlighted item lies beyond it, so the lookup must
    // stop at the count in the file instead of using an empty table entry.
    fake_push_keys({PC_KEY_DOWN, PC_KEY_F1});
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(23, "Error Reading Help File - Esc To Continue"));
}

TEST_F(MenuHelp, EscFromTheHelpGoesBackToTheMenu) {
    write_menu("C:\\MENU\\MAIN.MNU", three("\\MENU\\MAIN.HLP"));
    fake_push_keys({PC_KEY_F1, PC_KEY_F1, PC_KEY_ESC});  // F1 inside the viewer is an ordinary key
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(1, "Main Menu"));
    EXPECT_EQ(fake_screen_text(23, 3, 21), "Return - Execute Item");
    EXPECT_GE(fake_beep_count(), 1);
}

TEST_F(MenuRun, CtrlAArrivesAsCtrlB) {
    // The key reader is called directly here, without menu_main(), so the program's state has to
    // be set up first.
    menu_reset();
    fake_push_key(1);
    EXPECT_EQ(menu_key_reader(), 2);
}

}  // namespace

namespace {

TEST_F(MenuRun, CommandInterpreterComesFromTheLastComspec) {
    // The value is taken as it is for the program path and replaces the C:\COMMAND.COM that the
    // other tests expect.
    dos_setenv("COMSPEC", "C:\\DOS\\COMMAND.COM");
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Run", "DIR"}}));
    fake_push_key(PC_KEY_RETURN);
    run();
    EXPECT_STREQ(command().program_path, "C:\\DOS\\COMMAND.COM");
    EXPECT_EQ(tail_text(command()), "/C DIR");
}

TEST_F(MenuRun, InterpreterPathTooLongForTheRecordIsRefused) {
    // The path is 3 + 80 + 12 = 95 characters long. It must be refused as a whole, because a
    // shortened path in the record would name another file.
    std::string path = "C:\\" + std::string(80, 'D') + "\\COMMAND.COM";
    dos_setenv("COMSPEC", path.c_str());
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Run", "DIR"}}));
    fake_push_key(PC_KEY_RETURN);
    run(LOGON_CONFIG);
    EXPECT_TRUE(row_contains(23, "Error Writing Stack File - Esc To Continue"));
    EXPECT_EQ(state().action, ACTION_LOGOFF);
    // The check of the length has to come before any writing: both the tail and the action are as
    // if the item had not been chosen.
    EXPECT_EQ(tail_text(command()), "START");
}

TEST_F(MenuTree, HomeWithTheRootMenuGoneShowsTheErrorMenuAndItsMessage) {
    // A first run ends on Tools (idle logoff), then the root menu is gone.
    fake_push_keys({PC_KEY_DOWN, PC_KEY_RETURN});
    run(LOGON_CONFIG);
    ASSERT_TRUE(row_contains(1, "Tools"));
    StateRecord s = state();
    // Lets the next run resume on Tools after the logoff. Root's file is deleted only now, so its
    // loss is first noticed when Home is pressed.
    s.action = ACTION_MENU;
    set_state_record(s);
    dos_delete("C:\\MENU\\MAIN.MNU");
    fake_console_install();
    fake_push_key(PC_KEY_HOME);
    run(LOGON_CONFIG);
    // The message and the error menu are checked together, since the message is drawn over the
    // bottom rows and must leave the menu above it visible.
    EXPECT_TRUE(row_contains(23, "Error Opening Menu File - Esc To Continue"));
    EXPECT_TRUE(row_contains(2, "Error Loading Root Menu From Disk"));
    EXPECT_TRUE(row_contains(13, "TAVOMENU System Menu"));
    // The failed load must not leave the display switched off, or the user would see neither the
    // menu nor the message.
    EXPECT_TRUE(fake_display_on());
}

}  // namespace

namespace {

TEST_F(MenuRun, QuickKeyAndMouseChooseItems) {
    ItemDef quick{ITEM_COMMAND, "Bravo", "BRAVO"};
    quick.quick_key = 0;
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Alpha", "ALPHA"}, quick}));
    // With quick_key 0 the first letter of Bravo chooses the item. The key is typed in lower case
    // and no Return follows it.
    fake_push_key('b');
    run();
    EXPECT_EQ(tail_text(command()), "/C BRAVO");
    EXPECT_EQ(level(0).item_number, 2);

    create_stack();
    fake_console_install();
    // No key moved the highlight, so the button chooses the first item, Alpha.
    fake_push_mouse(1, 0, 0);  // the left button stands for Return
    run();
    EXPECT_EQ(tail_text(command()), "/C ALPHA");
}

}  // namespace

namespace {

TEST_F(MenuRun, MissingConfigurationReadsAsNotSet) {
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}}));
    // Builds the handle argument by hand, so that menu_main() can be called with it alone and no
    // configuration after it.
    letter_[0] = static_cast<char>('A' + handle_);
    const char* args[1] = {letter_};
    fake_push_keys({PC_KEY_ESC, PC_KEY_RETURN});  // Esc is no logoff without logon mode
    EXPECT_EQ(menu_main(1, args), 0);
    // The top border must run unbroken through all 78 inner columns, where the date, level and
    // time would otherwise stand.
    EXPECT_TRUE(screen_shows(0, 1, {repeated("═", 78)}));  // no date, level or time
    EXPECT_EQ(fake_screen_text(23, 32, 12), std::string(12, ' '));
    EXPECT_EQ(state().action, ACTION_EXIT);
}

}  // namespace
