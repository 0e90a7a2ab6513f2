// What the menu program tells the audit trail: each command handed to the
// loader with the user's rights, the logoffs (chosen, by Esc, when idle)
// and each refusal (an item's wrong password, a locked prompt, a menu the
// rights show nothing of), and never an item's password.
#include "platform/tests/audit_events.h"

#include <string>
#include <vector>

#include "menu_fixture.h"
#include "platform/dos/audit.h"

namespace {

// Runs the whole menu program against a scripted keyboard and compares the audit events it leaves.
// Each test writes a menu file, calls fresh() for a new stack file and console, pushes its keys,
// and only then calls run(), which returns when the program ends. Keys must be pushed after
// fresh() and before run(), since nothing can be typed while it runs. A run whose keys do not end
// it goes on to the idle logoff.
class MenuAudit : public MenuMachine {
  protected:
    void SetUp() override {
        MenuMachine::SetUp();
        fake_set_idle_limit(3 * 1092);
        audit_capture(true);
    }
    void TearDown() override {
        audit_capture(false);
        MenuMachine::TearDown();
    }
    // The machine started again on settings that say `ini`.
    void settings(const char* ini) {
        FILE* f = std::fopen((folder_ + "/MACHINE.INI").c_str(), "w");
        // An ASSERT in a helper leaves only the helper; the test that called settings() goes on.
        ASSERT_NE(f, nullptr);
        std::fputs(ini, f);
        std::fclose(f);
        // The file is written before the machine starts again, so that the start finds the new
        // settings. Opening with "w" drops whatever the file held before.
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    }
    // A fresh run's start: stack file, console, the rights of a logon.
    void fresh(const char* rights) {
        create_stack();
        fake_console_install();
        StateRecord s = state();
        // The rights field is filled with blanks and has no terminator; user_rights_text() leaves
        // the blanks out. "AB" is therefore reported as rights="AB", and an empty string as
        // rights="".
        std::memset(s.user_rights, ' ', sizeof s.user_rights);
        std::memcpy(s.user_rights, rights, std::strlen(rights));
        set_state_record(s);
    }
};

TEST_F(MenuAudit, CommandsAndLogoffsWithTheUsersRights) {
    struct Case {
        const char* name;
        ItemDef item;
        // Pushed in this order before the run. An empty list leaves the program waiting until the
        // idle logoff ends it.
        std::vector<int> keys;
        // Esc on the root menu and the idle logoff act only when the configuration has logon mode
        // on, so those cases take LOGON_CONFIG.
        const char* config;
        // Compared as a whole, so number and order count: an item that runs a command and then
        // logs off must report the command first. An item with an empty command reports the
        // interpreter alone, without /C.
        std::vector<std::string> events;
    } cases[] = {
        {"a command",
         {ITEM_COMMAND, "Directory", "DIR", RETURN_ANY_KEY, PROMPT_NONE, "", "", NO_DISKETTE, "",
          "/W"},
         {PC_KEY_RETURN},
         LOGON_CONFIG,
         {"command user=- rights=\"AB\" action=\"run-wait\" item=\"Directory\" "
          "command=\"C:\\\\COMMAND.COM /C DIR /W\""}},
        {"the DOS prompt",
         {ITEM_COMMAND, "DOS", "", RETURN_EXIT},
         {PC_KEY_RETURN},
         PLAIN_CONFIG,
         {"command user=- rights=\"AB\" action=\"shell\" item=\"DOS\" "
          "command=\"C:\\\\COMMAND.COM\""}},
        {"ending the menus",
         {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE},
         {PC_KEY_RETURN},
         PLAIN_CONFIG,
         {"command user=- rights=\"AB\" action=\"exit\" item=\"Quit\" "
          "command=\"C:\\\\COMMAND.COM\""}},
        {"a logoff item",
         {ITEM_COMMAND, "Bye", "", RETURN_LOGOFF},
         {PC_KEY_RETURN},
         LOGON_CONFIG,
         {"logoff user=- rights=\"AB\""}},
        {"a logoff item with a command",
         {ITEM_COMMAND, "Park", "PARK", RETURN_LOGOFF},
         {PC_KEY_RETURN},
         LOGON_CONFIG,
         {"command user=- rights=\"AB\" action=\"run-logoff\" item=\"Park\" "
          "command=\"C:\\\\COMMAND.COM /C PARK\"",
          "logoff user=- rights=\"AB\""}},
        {"Esc on the root menu",
         {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE},
         {PC_KEY_ESC},
         LOGON_CONFIG,
         {"logoff user=- rights=\"AB\""}},
        {"the idle time",
         {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE},
         {},
         LOGON_CONFIG,
         {"idle-logoff user=- rights=\"AB\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_menu("C:\\MENU\\MAIN.MNU", make_menu({c.item}));
        fresh("AB");
        // Capture is begun again for each case, so the comparison covers that case's events alone.
        audit_capture(true);
        for (int key : c.keys) fake_push_key(key);
        run(c.config);
        EXPECT_EQ(audit_events(), c.events);
    }
}

// Three runs share one capture, begun in SetUp(), so the expected list holds the events of all
// three in order. The name must last from the logon through the first run to the logoff of the
// second, although fresh() makes a new stack file between them.
TEST_F(MenuAudit, TheLogonsUserIsNamedUntilTheLogoff) {
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Dir", "DIR"}}));
    fresh("AB");
    audit_logon("alice", "AB");
    fake_push_key(PC_KEY_RETURN);
    run(LOGON_CONFIG);
    fresh("AB");
    fake_push_key(PC_KEY_ESC);
    run(LOGON_CONFIG);
    // After the logoff nobody is logged on: the user becomes a bare dash, without quotes, and the
    // rights are empty but still quoted.
    fresh("");
    fake_push_key(PC_KEY_RETURN);
    run(PLAIN_CONFIG);
    const std::vector<std::string> expected = {
        "logon user=\"alice\" rights=\"AB\"",
        "command user=\"alice\" rights=\"AB\" action=\"run\" item=\"Dir\" "
        "command=\"C:\\\\COMMAND.COM /C DIR\"",
        "logoff user=\"alice\" rights=\"AB\"",
        "command user=- rights=\"\" action=\"run\" item=\"Dir\" command=\"C:\\\\COMMAND.COM /C "
        "DIR\"",
    };
    EXPECT_EQ(audit_events(), expected);
}

TEST_F(MenuAudit, RefusalsSayWhyAndNeverThePassword) {
    ItemDef secret{ITEM_COMMAND, "Payroll", "PAY"};
    secret.password = "OPEN1";
    // A longer item after it: the menu lines the texts up with blanks.
    write_menu("C:\\MENU\\MAIN.MNU",
               make_menu({secret, {ITEM_COMMAND, "Other Things To Do", "X"}}));
    fresh("AB");
    fake_push_key(PC_KEY_RETURN);
    fake_push_text("wrong7");
    fake_push_key(PC_KEY_RETURN);
    audit_capture(true);
    run(LOGON_CONFIG);  // the message waits until the idle logoff
    std::vector<std::string> got = audit_events();
    // Exactly two: the refused item must not leave a command event as well.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "refused user=- rights=\"AB\" reason=\"item-password\" what=\"Payroll\"");
    EXPECT_EQ(got[1], "idle-logoff user=- rights=\"AB\"");

    // The right password: the command, and no password anywhere.
    fresh("AB");
    audit_capture(true);
    fake_push_key(PC_KEY_RETURN);
    // Typed in small letters although the item's password is in capitals; the item must open all
    // the same.
    fake_push_text("open1");
    fake_push_key(PC_KEY_RETURN);
    run(LOGON_CONFIG);
    got = audit_events();
    ASSERT_EQ(got.size(), 1u);
    // rfind() with position 0 can match only at the start, so this tests that the event begins
    // with "command ".
    EXPECT_EQ(got[0].rfind("command ", 0), 0u) << got[0];
    // Both spellings are looked for, since a password could turn up as it was typed or in
    // capitals.
    for (const std::string& e : got)
        for (const char* word : {"OPEN1", "open1", "WRONG7", "wrong7"})
            EXPECT_EQ(e.find(word), std::string::npos) << e;

    // A menu with nothing for these rights.
    write_menu("C:\\MENU\\MAIN.MNU",
               make_menu({{ITEM_COMMAND, "Admin", "X", RETURN_NONE, PROMPT_NONE, "Z"}}));
    // The only item asks for right Z, which a user with A and B does not have, so the menu has
    // nothing to show.
    fresh("AB");
    audit_capture(true);
    run(LOGON_CONFIG);
    got = audit_events();
    // At least one, as the run goes on after the refusal and its end may add events; only the
    // first is compared.
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0],
              "refused user=- rights=\"AB\" reason=\"no-right\" what=\"\\\\MENU\\\\MAIN.MNU\"");
}

TEST_F(MenuAudit, ALockedPromptsRefusalNamesWhatWasTyped) {
    settings("prompts=locked\n");
    write_menu("C:\\MENU\\MAIN.MNU",
               make_menu({{ITEM_COMMAND, "Echo", "ECHO", RETURN_NONE, PROMPT_PARAMETERS}}));
    fresh("AB");
    audit_capture(true);
    fake_push_key(PC_KEY_RETURN);
    // The bar is a pipe character, which prompt_text_is_data() does not let through. The event
    // must carry the whole text with its blanks, not just the offending character.
    fake_push_text("a | sh");
    fake_push_key(PC_KEY_RETURN);
    run(LOGON_CONFIG);
    std::vector<std::string> got = audit_events();
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0], "refused user=- rights=\"AB\" reason=\"locked-prompt\" what=\"a | sh\"");
}

TEST_F(MenuAudit, OffInTheSettingsSaysNothing) {
    settings("audit=off\n");
    write_menu("C:\\MENU\\MAIN.MNU", make_menu({{ITEM_COMMAND, "Dir", "DIR"}}));
    fresh("AB");
    audit_capture(true);
    fake_push_key(PC_KEY_RETURN);
    run(LOGON_CONFIG);
    // Shows that the command did reach the loader's record, so the count of zero below comes from
    // the setting and not from a run that did nothing.
    EXPECT_EQ(state().action, ACTION_RUN);
    EXPECT_EQ(audit_captured_count(), 0);
}

}  // namespace
