// Loading menu files: the checks and their codes, passwords, the logon
// filter with file ordinals, and the current item that must be selectable.
#include <string>

#include "menu_fixture.h"

namespace {

// Damages or varies menu files on the test machine's drive C, runs load_menu over them, and
// compares the resulting error code and the items left in the global MenuState. load_menu takes
// its input from that state and not from arguments, so the load helper resets the state and fills
// in configuration, user rights, menu path and current item before each call. Tests put the file
// in place first, then load, then read menu_state() for the result. The access rule and the
// message table are checked directly, without a file.
class MenuLoad : public MenuMachine {
  protected:
    // Returns the error code, 0 for success. The error group is compared here, also after a
    // successful load, so the tests need to look at the code alone. The rights must fit in
    // STACK_USER_RIGHTS_SIZE.
    int load(const char* config = PLAIN_CONFIG, int current = 1, const char* rights = "") {
        menu_reset();
        MenuState& m = menu_state();
        m.config = config_from_tail_word(config, CONFIG_TAIL_SIZE);
        std::memset(m.stack.state.user_rights, ' ', STACK_USER_RIGHTS_SIZE);
        // Copies without the terminator, so that the rest of the fixed-width field keeps its
        // blanks.
        std::memcpy(m.stack.state.user_rights, rights, std::strlen(rights));
        std::strcpy(m.stack.current_menu, "C:\\MENU\\MAIN.MNU");
        m.stack.current_item = current;
        load_menu();
        EXPECT_EQ(m.error_group, GROUP_MENU_FILE);
        return m.error_code;
    }
    // Writes raw bytes instead of a Menu, because the broken files below could not come from the
    // normal writer.
    void write_bytes(const std::string& bytes) {
        int h = -1;
        ASSERT_EQ(dos_create("C:\\MENU\\MAIN.MNU", 0, &h), DOS_OK);
        int done = 0;
        dos_write(h, bytes.data(), static_cast<int>(bytes.size()), &done);
        dos_close(h);
    }
    std::string file_bytes(const Menu& menu) {
        uint8_t bytes[MENU_FILE_MAX_SIZE];
        size_t n = encode_menu(menu, bytes, sizeof bytes);
        return std::string(reinterpret_cast<char*>(bytes), n);
    }
};

// A header takes 384 bytes and so does an item, so two items need 1152. One byte short of the
// header, or a bad count in it, is a read error; a whole header with items missing or cut off is
// an invalid file.
TEST_F(MenuLoad, BrokenFilesGiveTheirCodes) {
    Menu two = make_menu({{ITEM_COMMAND, "A", "X"}, {ITEM_COMMAND, "B", "Y"}});
    std::string good = file_bytes(two);
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"short header", good.substr(0, 383), MENU_READ_ERROR},
        {"header only", good.substr(0, 384), MENU_INVALID},
        {"short item", good.substr(0, 384 + 384 + 100), MENU_INVALID},
        {"count 0", good, MENU_READ_ERROR},
        {"count 17", good, MENU_READ_ERROR},
        {"count negative", good, MENU_READ_ERROR},
        {"extra bytes ignored", good + std::string(500, 'x'), 0},
    };
    // These patches go by position in the table, so a new case must not be put in before them.
    cases[3].bytes[HEADER_ITEM_COUNT] = 0;
    cases[4].bytes[HEADER_ITEM_COUNT] = 17;
    // As a signed byte 0x82 is -126, so the count must be checked for negative values too.
    cases[5].bytes[HEADER_ITEM_COUNT] = static_cast<char>(0x82);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(c.bytes);
        EXPECT_EQ(load(), c.code);
    }
    dos_delete("C:\\MENU\\MAIN.MNU");
    EXPECT_EQ(load(), MENU_OPEN_ERROR);
}

TEST_F(MenuLoad, PasswordsAreDecodedAndBlankMeansNone) {
    Menu menu = make_menu({{ITEM_COMMAND, "A", "X", RETURN_NONE, PROMPT_NONE, "", "SECRET"},
                           {ITEM_COMMAND, "B", "Y"}});
    write_menu("C:\\MENU\\MAIN.MNU", menu);
    ASSERT_EQ(load(), 0);
    const MenuState& m = menu_state();
    EXPECT_EQ(std::string(m.items[0].password, PASSWORD_SIZE), "SECRET    ");
    EXPECT_EQ(std::string(m.items[1].password, PASSWORD_SIZE), std::string(10, ' '));
}

// The user's "QB" shares B with "AB" and nothing with "XY", while blank rights admit everyone.
// Items 1 and 3 stay and move together, but each keeps its number from the file.
TEST_F(MenuLoad, LogonModeKeepsTheVisibleItemsWithTheirFileOrdinals) {
    write_menu("C:\\MENU\\MAIN.MNU",
               make_menu({{ITEM_COMMAND, "First", "X", RETURN_NONE, PROMPT_NONE, "AB"},
                          {ITEM_COMMAND, "Second", "Y", RETURN_NONE, PROMPT_NONE, "XY"},
                          {ITEM_COMMAND, "Third", "Z"}}));
    ASSERT_EQ(load(LOGON_CONFIG, 1, "QB"), 0);
    const MenuState& m = menu_state();
    ASSERT_EQ(m.visible_count, 2);
    EXPECT_STREQ(m.items[0].description, "First ");  // padded to the file's widest
    EXPECT_EQ(m.items[0].file_ordinal, 1);
    EXPECT_STREQ(m.items[1].description, "Third ");
    EXPECT_EQ(m.items[1].file_ordinal, 3);

    // Outside logon mode the same rights hide nothing.
    ASSERT_EQ(load(PLAIN_CONFIG, 1, "QB"), 0);
    EXPECT_EQ(menu_state().visible_count, 3);
    EXPECT_EQ(menu_state().items[1].file_ordinal, 2);

    write_menu("C:\\MENU\\MAIN.MNU",
               make_menu({{ITEM_COMMAND, "First", "X", RETURN_NONE, PROMPT_NONE, "AB"}}));
    // When the filter leaves no item, the load fails instead of giving an empty menu.
    EXPECT_EQ(load(LOGON_CONFIG, 1, "XY"), MENU_ACCESS_DENIED);
}

// One shared character is enough, at whatever position in either field, and case counts. Blanks
// are padding and match nothing: "AB" stays hidden from a user without rights.
TEST_F(MenuLoad, AccessRightsRule) {
    struct Case {
        const char* item;
        const char* user;
        bool visible;
    } cases[] = {
        {"", "", true},      {"", "XY", true},    {"AB", "XB", true},
        {"AB", "XY", false}, {"AB", "", false},   {"a", "A", false},
        {"*", "Q*", true},   {"   Z", "Z", true}, {"AB", "                             B", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + "|" + c.user);
        char item[ACCESS_RIGHTS_SIZE], user[STACK_USER_RIGHTS_SIZE];
        std::memset(item, ' ', sizeof item);
        std::memset(user, ' ', sizeof user);
        std::memcpy(item, c.item, std::strlen(c.item));
        std::memcpy(user, c.user, std::strlen(c.user));
        EXPECT_EQ(item_visible(item, user), c.visible);
    }
}

// A selectable item is kept. From a comment the search goes forward first, so 2 becomes 3 in the
// first case, and turns to the items before it only when nothing follows. A number past the end,
// such as 5 of 2, gives the first selectable item.
TEST_F(MenuLoad, RestoredCommentGivesWayToASelectableItem) {
    struct Case {
        const char* what;
        Menu menu;
        int restored, current, code;
    } cases[] = {
        {"next after it",
         make_menu({{ITEM_COMMAND, "A", "X"}, {ITEM_COMMENT, "B"}, {ITEM_COMMAND, "C", "Z"}}), 2, 3,
         0},
        {"only comments after it: the first before it",
         make_menu({{ITEM_COMMAND, "A", "X"}, {ITEM_COMMENT, "B"}, {ITEM_RULE, ""}}), 2, 1, 0},
        {"selectable stays", make_menu({{ITEM_COMMAND, "A", "X"}, {ITEM_COMMAND, "B", "Y"}}), 2, 2,
         0},
        {"beyond the end: the first selectable",
         make_menu({{ITEM_COMMENT, "A"}, {ITEM_COMMAND, "B", "Y"}}), 5, 2, 0},
        {"nothing selectable", make_menu({{ITEM_COMMENT, "A"}, {ITEM_RULE, ""}}), 1, 1,
         MENU_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_menu("C:\\MENU\\MAIN.MNU", c.menu);
        EXPECT_EQ(load(PLAIN_CONFIG, c.restored), c.code);
        if (c.code == 0) {
            // The current item is compared only after a successful load; the value in the last
            // case is not used.
            EXPECT_EQ(menu_state().stack.current_item, c.current);
        }
    }
}

TEST_F(MenuLoad, ErrorTable) {
    struct Case {
        int group, code;
        const char* text;
    } cases[] = {
        {1, 1, "Error Opening Stack File"},         {1, 2, "Error Reading Stack File"},
        {1, 3, "Error Writing Stack File"},         {2, 1, "Sorry, Help Is Not Available"},
        {2, 2, "Error Reading Help File"},          {3, 1, "Error Opening Menu File"},
        {3, 2, "Error Reading Menu File"},          {3, 3, "Invalid Menu File"},
        {3, 4, "Access To Menu Is Denied"},         {4, 1, "Invalid Password"},
        {5, 1, "Not Enough Memory To Run Program"}, {5, 2, "Invalid DOS Command Issued"},
        {5, 3, "Blank DOS Command Issued"},
    };
    for (const Case& c : cases) EXPECT_STREQ(error_message(c.group, c.code), c.text);
    // Codes just outside a group and groups outside the table give null, which callers must
    // handle.
    for (auto pair : {std::pair{1, 0}, {3, 5}, {5, 7}, {6, 1}, {0, 0}})
        EXPECT_EQ(error_message(pair.first, pair.second), nullptr);
}

}  // namespace
