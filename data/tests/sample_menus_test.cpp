// The diskette's menus and help files as the build made them: every menu
// reads, every item has its help topic, submenus and help files exist where
// the installed system looks for them, quick keys are distinct letters, the
// colours are the installer's, and the demonstration menu shows every item,
// prompt and return type.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "formats/help_file.h"
#include "formats/menu_file.h"
#include "formats/menu_text.h"

namespace {

// The folder of the built diskette with a closing slash, so callers append a name directly. It is
// empty when TAVO_BUILD is not set, which the first test reports in plain words.
std::string diskette() {
    const char* build = getenv("TAVO_BUILD");
    return build ? std::string(build) + "/diskette/" : std::string();
}

// Reads the bytes unchanged, with no line end conversion. A file that cannot be opened gives an
// empty string and no failure, so callers check the size or emptiness themselves.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A path of the installed system (\MENU\X) or of the diskette (A:\MENU\X)
// to the file the diskette holds for it.
std::string diskette_file(const std::string& dos_path) {
    // The prefixes are 8 and 6 characters long. A:\MENU\CONFIG.HLP becomes MENU/CONFIG.HLP below
    // the diskette folder, whereas \MENU\MAIN.HLP becomes MAIN.HLP at its top, where the diskette
    // keeps the files meant for the installed \MENU. Other paths give an empty string.
    if (dos_path.rfind("A:\\MENU\\", 0) == 0) return diskette() + "MENU/" + dos_path.substr(8);
    if (dos_path.rfind("\\MENU\\", 0) == 0) return diskette() + dos_path.substr(6);
    return "";
}

// A decoded menu with the help file its header names. Both lists run in step: topics[k] belongs to
// items[k].
struct Loaded {
    Menu menu;
    std::vector<std::vector<std::string>> topics;  // lines of each topic
};

// Decodes one menu and then follows its header to the help file. The checks are EXPECTs, so a bad
// file is reported and the caller still gets a result, possibly with fewer topics than items;
// callers that index topics must allow for that.
Loaded load(const std::string& file) {
    Loaded l = {};
    std::string bytes = slurp(diskette() + file);
    EXPECT_EQ(decode_menu(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &l.menu),
              IO_OK)
        << file;
    // The header and each item take one record of 384 bytes, so a menu of 10 items is 384 * 11 =
    // 4224 bytes long. Anything left over or cut off shows here.
    EXPECT_EQ(bytes.size(), 384u * (1 + l.menu.header.item_count)) << file;
    std::string help = slurp(diskette_file(l.menu.header.help_file));
    const uint8_t* data = reinterpret_cast<const uint8_t*>(help.data());
    HelpFile index;
    EXPECT_EQ(help_read_index(data, help.size(), &index), HELP_OK) << l.menu.header.help_file;
    // EXPECT only records the failure, so the result is asked for again to leave before an
    // unusable index is walked.
    if (help_read_index(data, help.size(), &index) != HELP_OK) return l;
    for (int k = 0; k < index.topic_count; ++k) {
        l.topics.emplace_back();
        HelpLine line;
        size_t at = index.topic_offsets[k];
        // Each line gives the offset of the next one. The walk stops at the line that marks the
        // topic's end, which is not stored, or at the first line that cannot be read.
        while (help_read_line(data, help.size(), at, &line) == HELP_OK && !line.topic_end) {
            l.topics.back().emplace_back(reinterpret_cast<const char*>(line.text), line.length);
            at = line.next;
        }
    }
    return l;
}

// The items a user can put the highlight on. Comments and rules are shown but cannot be chosen, so
// they need no quick key.
bool selectable(const MenuItem& it) {
    return it.item_type == ITEM_COMMAND || it.item_type == ITEM_MENU;
}

struct Sample {
    const char* file;
    const char* help;
};
// The file is relative to the diskette folder, the help path is the DOS path the menu's header
// must hold. The configuration menu names its help on A:, the others in the installed \MENU.
const Sample SAMPLES[] = {
    {"MAIN.MNU", "\\MENU\\MAIN.HLP"},
    {"DOS1.MNU", "\\MENU\\DOS1.HLP"},
    {"DOS2.MNU", "\\MENU\\DOS2.HLP"},
    {"DEMO.MNU", "\\MENU\\DEMO.HLP"},
    {"MENU/CONFIG.MNU", "A:\\MENU\\CONFIG.HLP"},
};

TEST(SampleMenus, EveryItemHasItsHelpTopicAndTheLinksHold) {
    ASSERT_FALSE(diskette().empty()) << "TAVO_BUILD names the build folder";
    for (const Sample& s : SAMPLES) {
        SCOPED_TRACE(s.file);
        Loaded l = load(s.file);
        const MenuHeader& h = l.menu.header;
        EXPECT_STREQ(h.help_file, s.help);
        // Topic n is the help of item n, comments and rules included.
        EXPECT_EQ(static_cast<int>(l.topics.size()), h.item_count);
        // Topics are counted from 1 in the message, while the index starts at 0.
        for (size_t k = 0; k < l.topics.size(); ++k)
            EXPECT_FALSE(l.topics[k].empty()) << "topic " << k + 1;
        EXPECT_GT(strlen(h.heading[0]), 0u);
        for (int i = 0; i < h.item_count; ++i) {
            const MenuItem& it = l.menu.items[i];
            SCOPED_TRACE(it.description);
            // The range check relies on the item types being consecutive numbers with command
            // first and rule last.
            EXPECT_GE(it.item_type, ITEM_COMMAND);
            EXPECT_LE(it.item_type, ITEM_RULE);
            if (it.item_type == ITEM_MENU) {
                std::string target = diskette_file(it.command_line);
                // Stops the test when the submenu's path has neither known prefix, since there is
                // then no file to look for.
                ASSERT_FALSE(target.empty()) << it.command_line;
                EXPECT_FALSE(slurp(target).empty()) << it.command_line << " is not on the diskette";
            }
            // An item's help starts with what the item says.
            if (selectable(it) && i < static_cast<int>(l.topics.size()) && !l.topics[i].empty()) {
                // Blanks at the end of a description are dropped before it is compared with the
                // first help line. The bounds test above keeps a missing topic, already reported
                // by the count check, from being indexed.
                std::string shown(it.description);
                while (!shown.empty() && shown.back() == ' ') shown.pop_back();
                EXPECT_EQ(l.topics[i][0], shown);
            }
        }
    }
}

// Puts a blank after each line so that a phrase broken over two lines is still found: "login" at
// the end of one and "shell" at the start of the next give "login shell".
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + " ";
    return text;
}

// What an item's help promises about where its return type leads: the end
// of the menu system leads back to the host's shell (or the end of a login
// session), never to a DOS prompt of the machine; a logoff tells that it
// needs logon mode and what the menu answers without it.
TEST(SampleMenus, HelpSaysWhereLeavingAndLoggingOffLead) {
    // Both phrases in says must occur in the help of each command item with this return type. The
    // never phrase must not occur, and null means there is none to look for.
    struct Promise {
        int return_type;
        const char* says[2];
        const char* never;
    };
    const Promise PROMISES[] = {
        {RETURN_TERMINATE, {"shell of the host system", "login shell"}, "DOS prompt"},
        {RETURN_LOGOFF, {"logon", "Blank DOS Command Issued"}, nullptr},
    };
    // Counts the items checked per promise. Without the minimums below, the test would pass if no
    // menu had such an item at all.
    int checked[2] = {0, 0};
    for (const Sample& s : SAMPLES) {
        Loaded l = load(s.file);
        for (int i = 0; i < l.menu.header.item_count && i < static_cast<int>(l.topics.size()); ++i) {
            const MenuItem& it = l.menu.items[i];
            for (int p = 0; p < 2; ++p) {
                const Promise& promise = PROMISES[p];
                if (it.item_type != ITEM_COMMAND || it.return_type != promise.return_type) continue;
                SCOPED_TRACE(std::string(s.file) + ": " + it.description);
                ++checked[p];
                std::string help = joined(l.topics[i]);
                for (const char* words : promise.says)
                    EXPECT_NE(help.find(words), std::string::npos) << words << "\n" << help;
                if (promise.never) {
                    EXPECT_EQ(help.find(promise.never), std::string::npos) << help;
                }
            }
        }
    }
    EXPECT_GE(checked[0], 3) << "the exits of the main, configuration and demonstration menus";
    EXPECT_GE(checked[1], 2) << "the logoffs of the main and demonstration menus";
    // On the main menu the item itself says so, before it is chosen.
    Loaded main = load("MAIN.MNU");
    bool found = false;
    for (int i = 0; i < main.menu.header.item_count; ++i) {
        if (main.menu.items[i].return_type != RETURN_LOGOFF) continue;
        found = true;
        EXPECT_NE(std::string(main.menu.items[i].description).find("Logon Mode Only"),
                  std::string::npos);
    }
    EXPECT_TRUE(found);
}

// Turns each menu into text and back and expects the same bytes, so the text form loses nothing
// that the file holds. A length of 0 from the first conversion means failure, with the reason in
// the error's message.
TEST(SampleMenus, TextFormOfEachMenuBuildsItsBytesAgain) {
    for (const Sample& s : SAMPLES) {
        std::string bytes = slurp(diskette() + s.file);
        std::string text(MENU_TEXT_MAX_SIZE, '\0');
        MenuTextError e = {};
        size_t n = menu_bytes_to_text(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      text.data(), text.size(), &e);
        ASSERT_GT(n, 0u) << s.file << ": " << e.message;
        uint8_t again[MENU_FILE_MAX_SIZE];
        size_t m = menu_text_to_bytes(text.data(), n, again, sizeof again, &e);
        // The sizes must agree before memcmp, which reads m bytes from both buffers.
        ASSERT_EQ(m, bytes.size()) << s.file << ": " << e.message;
        EXPECT_EQ(memcmp(again, bytes.data(), m), 0) << s.file;
        // As the editor would save them: nothing fixed by hand.
        EXPECT_EQ(text.substr(0, n).find("item_width"), std::string::npos) << s.file;
    }
}

TEST(SampleMenus, QuickKeysAreDistinctLettersOfSelectableItems) {
    for (const Sample& s : SAMPLES) {
        SCOPED_TRACE(s.file);
        Loaded l = load(s.file);
        // A new set for each menu, so a letter may serve again in another menu but not twice in
        // the same one.
        std::set<char> keys;
        for (int i = 0; i < l.menu.header.item_count; ++i) {
            const MenuItem& it = l.menu.items[i];
            if (!selectable(it)) {
                EXPECT_EQ(it.quick_key_pos, NO_QUICK_KEY) << i;
                continue;
            }
            // The position is an index into the description and must lie inside it, so the test
            // stops here before the letter is read.
            ASSERT_LT(it.quick_key_pos, strlen(it.description)) << it.description;
            // Raised to upper case because keys that differ only in case count as the same: an e
            // and an E in one menu collide.
            char key = static_cast<char>(toupper(it.description[it.quick_key_pos]));
            EXPECT_TRUE(isalpha(static_cast<unsigned char>(key))) << it.description;
            EXPECT_TRUE(keys.insert(key).second) << "quick key " << key << " twice";
        }
    }
}

// Looks at the raw header bytes rather than the decoded menu. The eleven colour bytes lie at
// offsets 292 to 302, inside the first 384-byte record, and the size check ensures that they are
// there to read.
TEST(SampleMenus, ColoursAreTheInstallersColourSetAndTheBoxShows) {
    const uint8_t colors[11] = {0x12, 0x21, 0x2E, 0x1F, 0x1E, 0x1C, 0x1F, 0x00, 0x1E, 0x4E, 0x1B};
    for (const Sample& s : SAMPLES) {
        std::string bytes = slurp(diskette() + s.file);
        ASSERT_GE(bytes.size(), 384u) << s.file;
        EXPECT_EQ(memcmp(bytes.data() + 292, colors, 11), 0) << s.file;
        EXPECT_EQ(bytes[290], 1) << s.file;
    }
}

// An empty command is accepted only with a return type that leaves the menu by itself. With
// RETURN_NONE, for instance, choosing the item would do nothing, and the test fails.
TEST(SampleMenus, CommandItemsHaveACommandUnlessTheyOnlyLeave) {
    for (const Sample& s : SAMPLES) {
        Loaded l = load(s.file);
        for (int i = 0; i < l.menu.header.item_count; ++i) {
            const MenuItem& it = l.menu.items[i];
            if (it.item_type != ITEM_COMMAND || it.command_line[0]) continue;
            // Blank commands only where the return type itself is the action.
            EXPECT_TRUE(it.return_type == RETURN_EXIT || it.return_type == RETURN_TERMINATE ||
                        it.return_type == RETURN_LOGOFF)
                << s.file << ": " << it.description;
        }
    }
}

// Returns the first command item whose command matches exactly, case included, and whose return
// type is the one asked for, or null. An empty command finds the items that only leave. The
// pointer leads into the menu, so the caller must keep the loaded menu while using it.
const MenuItem* find(const Menu& m, const char* command, int return_type) {
    for (int i = 0; i < m.header.item_count; ++i)
        if (m.items[i].item_type == ITEM_COMMAND && strcmp(m.items[i].command_line, command) == 0 &&
            m.items[i].return_type == return_type)
            return &m.items[i];
    return nullptr;
}

TEST(SampleMenus, MainMenuReachesTheWholeSystem) {
    Loaded l = load("MAIN.MNU");
    const Menu& m = l.menu;
    EXPECT_NE(find(m, "", RETURN_EXIT), nullptr) << "DOS prompt";
    EXPECT_NE(find(m, "", RETURN_TERMINATE), nullptr) << "exit";
    EXPECT_NE(find(m, "", RETURN_LOGOFF), nullptr) << "logoff";
    const MenuItem* editor = find(m, "\\MENU\\TAVOEDIT", RETURN_NONE);
    ASSERT_NE(editor, nullptr);
    EXPECT_STREQ(editor->parameters_line, "\\MENU\\MAIN.MNU");
    EXPECT_NE(find(m, "\\MENU\\TAVOMENT", RETURN_NONE), nullptr);
    // Reconfiguration runs the installed INSTALL, which then writes only
    // the configuration; from the diskette it would install the menus anew.
    const MenuItem* install = find(m, "\\MENU\\INSTALL", RETURN_ANY_KEY);
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->diskette_drive, ' ');
    // Compared as a whole set, so a submenu added to or taken from the main menu fails the test,
    // while the order of the items does not matter.
    std::set<std::string> submenus;
    for (int i = 0; i < m.header.item_count; ++i)
        if (m.items[i].item_type == ITEM_MENU) submenus.insert(m.items[i].command_line);
    EXPECT_EQ(submenus,
              (std::set<std::string>{"\\MENU\\DOS1.MNU", "\\MENU\\DOS2.MNU", "\\MENU\\DEMO.MNU"}));
}

TEST(SampleMenus, DemoShowsEveryTypeAPasswordADisketteAndASubmenu) {
    Loaded l = load("DEMO.MNU");
    const Menu& m = l.menu;
    // The sets are compared for equality below: each type must occur in the demonstration menu,
    // and no number outside those lists may. Prompts and returns are gathered from command items
    // alone.
    std::set<int> types, prompts, returns;
    int password_item = -1;
    bool diskette = false;
    for (int i = 0; i < m.header.item_count; ++i) {
        const MenuItem& it = m.items[i];
        types.insert(it.item_type);
        if (it.item_type != ITEM_COMMAND) continue;
        prompts.insert(it.prompt_type);
        returns.insert(it.return_type);
        // If several items have a password, the last one is kept and its help is the one examined.
        if (!password_is_blank(it.password)) password_item = i;
        if (it.diskette_drive != NO_DISKETTE) diskette = true;
    }
    EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(prompts, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(returns, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(diskette);
    ASSERT_GE(password_item, 0);
    // Its help tells the password.
    std::string password(m.items[password_item].password, PASSWORD_SIZE);
    password.erase(password.find_last_not_of(' ') + 1);
    bool told = false;
    // at() throws when the item has no topic, which fails the test instead of reading past the
    // list.
    for (const std::string& line : l.topics.at(password_item))
        told = told || line.find(password) != std::string::npos;
    EXPECT_TRUE(told) << "the help of the password item names " << password;
}

// Here INSTALL is started from A: and the item asks for the diskette by drive and message, unlike
// the main menu's item, which runs the installed copy and has a blank drive. The COPY line
// restores the main menu from the diskette over the installed one.
TEST(SampleMenus, ConfigurationMenuRunsFromTheDiskette) {
    Loaded l = load("MENU/CONFIG.MNU");
    const MenuItem* install = find(l.menu, "A:\\INSTALL", RETURN_ANY_KEY);
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->diskette_drive, 'A');
    EXPECT_STREQ(install->diskette_message, "Menu System");
    EXPECT_NE(find(l.menu, "COPY A:\\MAIN.MNU \\MENU\\MAIN.MNU", RETURN_ANY_KEY), nullptr);
    EXPECT_NE(find(l.menu, "", RETURN_EXIT), nullptr);
}

}  // namespace
