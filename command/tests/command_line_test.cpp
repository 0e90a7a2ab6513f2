// The command line parser: redirections, the command word and its tail,
// built-in words joined to their parameter, argument and parameter splits,
// name templates and the "/C" tail.
#include "command/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "command/shell.h"

namespace {

// One line and the fields the parser should leave for it. In the PARSE_NO_REDIRECT rows the empty
// strings are only fillers, since the test stops at the status there.
struct ParseCase {
    const char* line;
    int status;
    const char* word;
    const char* tail;
    const char* input;
    const char* output;
    bool append;
};

// The word keeps the case it was typed in, and the tail starts with the very separator that ended
// the word: "  dir   /w  " gives "dir" and "   /w", with the blanks at the end cut. A redirection
// may stand anywhere, even before the word, and leaves no trace in the tail. A ">" inside quotes
// is plain text. "dir > >x" is refused because a second sign stands where the file name should be.
const ParseCase PARSE_CASES[] = {
    {"DIR", PARSE_OK, "DIR", "", "", "", false},
    {"  dir   /w  ", PARSE_OK, "dir", "   /w", "", "", false},
    {"copy NAME X:\\MENU\\NAME > nul", PARSE_OK, "copy", " NAME X:\\MENU\\NAME", "", "nul", false},
    {"echo hi>out.txt", PARSE_OK, "echo", " hi", "", "out.txt", false},
    {"echo hi >> log", PARSE_OK, "echo", " hi", "", "log", true},
    {"sort <in >out", PARSE_OK, "sort", "", "in", "out", false},
    {"a >x >>y", PARSE_OK, "a", "", "", "y", true},  // the last one wins
    {"a >>y >x", PARSE_OK, "a", "", "", "x", false},
    {">out dir", PARSE_OK, "dir", "", "", "out", false},
    {"grep \"a>b\" f", PARSE_OK, "grep", " \"a>b\" f", "", "", false},
    {"@echo off", PARSE_OK, "echo", " off", "", "", false},
    {"prog arg\rignored", PARSE_OK, "prog", " arg", "", "", false},
    {"prog\targ", PARSE_OK, "prog", "\targ", "", "", false},
    {"", PARSE_EMPTY, "", "", "", "", false},
    {"   \t ", PARSE_EMPTY, "", "", "", "", false},
    {"@", PARSE_EMPTY, "", "", "", "", false},
    {">out", PARSE_EMPTY, "", "", "", "out", false},
    {"dir >", PARSE_NO_REDIRECT, "", "", "", "", false},
    {"dir > ", PARSE_NO_REDIRECT, "", "", "", "", false},
    {"type <", PARSE_NO_REDIRECT, "", "", "", "", false},
    {"dir >>", PARSE_NO_REDIRECT, "", "", "", "", false},
    {"dir > >x", PARSE_NO_REDIRECT, "", "", "", "", false},
};

// Runs each row on a fresh ParsedLine, so a field the parser fails to set cannot pass on what the
// row before left in it.
TEST(ParseCommandLine, Table) {
    for (const ParseCase& c : PARSE_CASES) {
        SCOPED_TRACE(c.line);
        ParsedLine parsed;
        int status = parse_command_line(c.line, std::strlen(c.line), &parsed);
        EXPECT_EQ(status, c.status);
        // A missing redirection name settles the case by its status alone. PARSE_EMPTY goes on to
        // the comparisons, because ">out" without a command must still report its output file.
        if (status == PARSE_NO_REDIRECT) continue;
        EXPECT_STREQ(parsed.word, c.word);
        EXPECT_STREQ(parsed.tail, c.tail);
        EXPECT_STREQ(parsed.input, c.input);
        EXPECT_STREQ(parsed.output, c.output);
        EXPECT_EQ(parsed.append, c.append);
    }
}

TEST(ParseCommandLine, LengthBoundsTheLine) {
    ParsedLine parsed;
    const char line[] = "DIR /W";
    // Only the three bytes of "DIR" are offered. The rest of the array is there to be read by
    // mistake: a parser that looked for the closing NUL would put " /W" in the tail.
    ASSERT_EQ(parse_command_line(line, 3, &parsed), PARSE_OK);
    EXPECT_STREQ(parsed.word, "DIR");
    EXPECT_STREQ(parsed.tail, "");
}

TEST(ParseCommandLine, OverlongLineIsCutNotOverrun) {
    std::string line = "ECHO " + std::string(400, 'x');
    ParsedLine parsed;
    ASSERT_EQ(parse_command_line(line.c_str(), line.size(), &parsed), PARSE_OK);
    // The blank after "ECHO" belongs to the tail, so word and tail together account for every
    // character kept. Of the 405 given, exactly COMMAND_LINE_MAX remain, and the status is still
    // PARSE_OK.
    EXPECT_EQ(std::strlen(parsed.word) + std::strlen(parsed.tail),
              static_cast<size_t>(COMMAND_LINE_MAX));
}

// Unlike a long line, a long file name is not cut: a shortened name would name another file, so
// the whole line is refused with a status of its own.
TEST(ParseCommandLine, OverlongRedirectionNameIsRefused) {
    std::string line = "DIR >" + std::string(REDIRECT_SIZE, 'x');
    ParsedLine parsed;
    EXPECT_EQ(parse_command_line(line.c_str(), line.size(), &parsed), PARSE_TOO_LONG);
}

// A line with the word and tail expected after both steps, the parse and then the split of a
// built-in name from what is typed against it.
struct SplitCase {
    const char* line;
    const char* word;
    const char* tail;
};

// The split off part goes in front of the tail already there: "dir/w /p" parses as "dir/w" and "
// /p", then becomes "dir" and "/w /p". A dot splits "ECHO.hello" but not "TIME.EXE" or "date.com",
// which stay whole as program names. A word with a path before the name, such as "MENU\DIR", is
// left alone too.
const SplitCase SPLIT_CASES[] = {
    {"CD..", "CD", ".."},
    {"cd\\menu", "cd", "\\menu"},
    {"DIR/W", "DIR", "/W"},
    {"dir/w /p", "dir", "/w /p"},
    {"ECHO.", "ECHO", "."},
    {"ECHO.hello", "ECHO", ".hello"},
    {"TIME.EXE", "TIME.EXE", ""},  // a program, not the built-in
    {"date.com x", "date.com", " x"},
    {"DIRX", "DIRX", ""},  // no built-in of that name
    {"C:\\DIR", "C:\\DIR", ""},
    {"MENU\\DIR", "MENU\\DIR", ""},
    {"DIR", "DIR", ""},
    {"RD\\X", "RD", "\\X"},
};

TEST(SplitBuiltinWord, Table) {
    for (const SplitCase& c : SPLIT_CASES) {
        SCOPED_TRACE(c.line);
        ParsedLine parsed;
        ASSERT_EQ(parse_command_line(c.line, std::strlen(c.line), &parsed), PARSE_OK);
        // Works in place on a line that has been parsed already. What counts as a built-in comes
        // in as a function, here the shell's own test.
        split_builtin_word(&parsed, command_is_builtin);
        EXPECT_STREQ(parsed.word, c.word);
        EXPECT_STREQ(parsed.tail, c.tail);
    }
}

// Puts brackets round each word so that an empty argument shows: a pair of quotes with nothing
// inside gives "[]", while no argument at all gives an empty string.
std::string joined(const ArgumentList& list) {
    std::string text;
    for (int i = 0; i < list.count; ++i) text += std::string("[") + list.argv[i] + "]";
    return text;
}

// Quotes hold blanks together and vanish, also in the middle of a word: a"b c"d is the one word
// "ab cd". A quote after a backslash is an ordinary character, and a carriage return ends the
// text.
TEST(SplitArguments, AsThePcStartUpCodeSplits) {
    struct Case {
        const char* text;
        const char* words;
    } cases[] = {
        {"", ""},
        {"  a  b\tc ", "[a][b][c]"},
        {" \"two words\" x", "[two words][x]"},
        {"a\"b c\"d", "[ab cd]"},
        {"say \\\"hi\\\"", "[say][\"hi\"]"},
        {"\"\"", "[]"},
        {"a\rb", "[a]"},
        {"-l /tmp", "[-l][/tmp]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ArgumentList list;
        // The list must be cleared first, because split_arguments adds to whatever it holds.
        argument_list_clear(&list);
        EXPECT_TRUE(split_arguments(c.text, &list));
        EXPECT_EQ(joined(list), c.words);
        // The entry after the last word is a null pointer, the way a C program expects its argv to
        // end.
        EXPECT_EQ(list.argv[list.count], nullptr);
    }
}

TEST(SplitArguments, TooManyWordsKeepWhatFitted) {
    std::string text;
    for (int i = 0; i < ARG_MAX + 5; ++i) text += "x ";
    ArgumentList list;
    argument_list_clear(&list);
    // False tells that words were dropped, yet the list stays usable: the first ARG_MAX words are
    // kept and the null pointer follows them, so argv needs ARG_MAX + 1 entries.
    EXPECT_FALSE(split_arguments(text.c_str(), &list));
    EXPECT_EQ(list.count, ARG_MAX);
    EXPECT_EQ(list.argv[ARG_MAX], nullptr);
}

TEST(SplitArguments, AppendsAfterExistingWords) {
    ArgumentList list;
    argument_list_clear(&list);
    ASSERT_TRUE(split_arguments("one", &list));
    ASSERT_TRUE(split_arguments("two three", &list));
    EXPECT_EQ(joined(list), "[one][two][three]");
}

TEST(SplitParams, WordsSwitchesAndSeparators) {
    ParamList params;
    // Gives "*.MNU", "/W", "a", "b", "c" and "/p". A slash starts a new word without a blank
    // before it, and comma, semicolon and equals sign separate words just as blanks do.
    split_params(" *.MNU/W,a;b=c  /p", &params);
    ASSERT_EQ(params.count, 6);
    EXPECT_STREQ(params.word[0], "*.MNU");
    EXPECT_STREQ(params.word[1], "/W");
    EXPECT_STREQ(params.word[5], "/p");
    // Plain words are numbered without the switches: number 3 is "c", the fifth word of the list.
    // Asking past the last one gives a null pointer.
    EXPECT_EQ(param_count_plain(params), 4);
    EXPECT_STREQ(param_plain(params, 0), "*.MNU");
    EXPECT_STREQ(param_plain(params, 3), "c");
    EXPECT_EQ(param_plain(params, 4), nullptr);
    EXPECT_TRUE(param_has_switch(params, 'w'));
    EXPECT_TRUE(param_has_switch(params, 'P'));
    EXPECT_FALSE(param_has_switch(params, 'A'));
    // Takes the letters a command knows and gives back the first word that is a switch outside
    // them, as it was typed, or a null pointer when there is none.
    EXPECT_EQ(param_unknown_switch(params, "WP"), nullptr);
    EXPECT_STREQ(param_unknown_switch(params, "W"), "/p");
}

// A switch is a slash and one letter, so "/WIDE" does not pass for "/W". The second split reuses
// the list without clearing it, as split_params starts afresh, unlike split_arguments.
TEST(SplitParams, LongSwitchAndBareSlashAreUnknown) {
    ParamList params;
    split_params("/WIDE", &params);
    EXPECT_STREQ(param_unknown_switch(params, "W"), "/WIDE");
    split_params("x /", &params);
    EXPECT_STREQ(param_unknown_switch(params, "W"), "/");
}

TEST(SplitParams, TooManyWordsAreFlagged) {
    std::string text;
    for (int i = 0; i < PARAM_MAX + 1; ++i) text += "w ";
    ParamList params;
    split_params(text.c_str(), &params);
    EXPECT_EQ(params.count, PARAM_MAX);
    EXPECT_TRUE(params.truncated);
}

TEST(NameTemplate, Table) {
    struct Case {
        const char* name;
        const char* pattern;
        const char* result;
    } cases[] = {
        {"MAIN.MNU", "*.BAK", "MAIN.BAK"},
        {"MAIN.MNU", "*.*", "MAIN.MNU"},
        {"MAIN.MNU", "NEW", "NEW"},
        {"MAIN.MNU", "?????X.*", "MAINX.MNU"},  // "?" past the name adds nothing
        {"MAIN.MNU", "A???.?", "AAIN.M"},
        {"README", "*.TXT", "README.TXT"},
        {"MAIN.MNU", "copy.mnu", "COPY.MNU"},
        {"ABCDEFGH.IJK", "*Z.*", "ABCDEFGH.IJK"},
        {"X.Y", "LONGERNAME.EXTENSION", "LONGERNA.EXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.pattern);
        // Room for the longest result: eight characters, the dot, three more and the NUL.
        char out[13];
        EXPECT_TRUE(apply_name_template(c.name, c.pattern, out));
        EXPECT_STREQ(out, c.result);
    }
    char out[13];
    // A pattern with nothing before its dot would make a file without a name, so it is refused.
    EXPECT_FALSE(apply_name_template("MAIN.MNU", ".MNU", out));
}

TEST(SplitDosPath, DirectoryAndName) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
    } cases[] = {
        {"C:\\MENU\\MAIN.MNU", "C:\\MENU\\", "MAIN.MNU"},
        {"A:PROG", "A:", "PROG"},
        {"\\X", "\\", "X"},
        {"NAME", "", "NAME"},
        {"C:", "C:", ""},
        {"DIR\\", "DIR\\", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char directory[64];
        const char* name = nullptr;
        // The directory keeps its closing backslash or colon, so directory and name put together
        // give the path again. It is copied to the caller's buffer, while the name comes back as a
        // pointer.
        split_dos_path(c.path, directory, sizeof directory, &name);
        EXPECT_STREQ(directory, c.directory);
        EXPECT_STREQ(name, c.name);
    }
}

// A backslash or a drive colon starts a new name, and each name is cut by itself to eight
// characters and three after the dot. A star past the eighth character is lost with the rest:
// "LONGERNAME*.TXT" becomes "LONGERNA.TXT".
TEST(CutPathTo83, EveryNameOfThePath) {
    struct Case {
        const char* path;
        const char* cut;
    } cases[] = {
        {"VERYLONGNAME.TEXT", "VERYLONG.TEX"},
        {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT"},
        {"LONGDIRNAME", "LONGDIRN"},
        {"C:\\LONGDIRNAME\\SUBDIRECTORY\\FILENAME.EXTENSION",
         "C:\\LONGDIRN\\SUBDIREC\\FILENAME.EXT"},
        {"A:VERYLONGNAME", "A:VERYLONG"},
        {"..\\LONGDIRNAME\\.", "..\\LONGDIRN\\."},
        {"README.TXT", "README.TXT"},
        {"NAME.", "NAME."},
        {"LONGERNAME*.TXT", "LONGERNA.TXT"},
        {"*.TEXT", "*.TEX"},
        {"\\", "\\"},
        {"C:", "C:"},
        {"", ""},
        // Left for the file services to refuse.
        {"A.B.C", "A.B.C"},
        {".PROFILE", ".PROFILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char out[80];
        cut_path_to_8_3(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.cut);
        // In place, as the built-ins cut their own words.
        char same[80];
        std::strcpy(same, c.path);
        cut_path_to_8_3(same, same, sizeof same);
        EXPECT_STREQ(same, c.cut);
    }
    char small[6];
    // Six bytes hold five characters and the NUL, so the result stops inside the directory name.
    cut_path_to_8_3("C:\\LONGDIRNAME", small, sizeof small);
    EXPECT_STREQ(small, "C:\\LO");
}

// A line keeps the code page's bytes and, for what it lacks, UTF-8; a
// host program gets it all as UTF-8.
TEST(LineText, CodePageBytesAndTheRestAsUtf8) {
    struct Case {
        const char* line;
        const char* utf8;
    } cases[] = {
        {"plain", "plain"},
        {"d\x82j\x85 vu", "d\xC3\xA9j\xC3\xA0 vu"},
        {"x\xE2\x82\xAC\xE6\x97\xA5\x82y", "x\xE2\x82\xAC\xE6\x97\xA5\xC3\xA9y"},
        // UTF-8 of a character the code page has is its own bytes: typed, it
        // would have come as its byte.
        {"\xC3\xA9", "\xE2\x94\x9C\xE2\x8C\x90"},
        {"\xE2\x82", "\xCE\x93\xC3\xA9"},  // cut short
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        char out[64];
        ASSERT_TRUE(line_to_utf8(c.line, out, sizeof out));
        EXPECT_STREQ(out, c.utf8);
    }
    char small[4];
    // Two bytes of the line become two characters of two bytes each; with the NUL that is five,
    // one more than the buffer has.
    EXPECT_FALSE(line_to_utf8("\x82\x82", small, sizeof small));
    uint32_t wide = 0;
    // Returns how many bytes the character takes, 0 at the end of the line. The code point is set
    // only for a UTF-8 sequence; a code page byte leaves 0 there.
    EXPECT_EQ(line_char("\xE2\x82\xAC", &wide), 3);
    EXPECT_EQ(wide, 0x20ACu);
    EXPECT_EQ(line_char("\x82", &wide), 1);
    EXPECT_EQ(wide, 0u);
    EXPECT_EQ(line_char("", &wide), 0);
}

// Builds a command tail as DOS passes it: a count byte, the text and a carriage return. The text
// may have at most 127 characters, or the return would fall outside the 129 bytes. The "=" in
// front of the result tells "/C" with nothing after it from no "/C" at all.
std::string tail_command(const std::string& text) {
    uint8_t tail[129] = {};
    tail[0] = static_cast<uint8_t>(text.size());
    std::memcpy(tail + 1, text.data(), text.size());
    tail[1 + text.size()] = '\r';
    char buffer[COMMAND_LINE_SIZE];
    const char* command = command_tail_command(tail, buffer);
    return command ? std::string("=") + command : "interactive";
}

// Whatever stands before "/C" is passed over, be it other switches or a path. All that follows is
// the command, with its own switches: "/C DIR /W" gives "DIR /W".
TEST(CommandTail, TheFormsTheMenuAndTheInstallerUse) {
    EXPECT_EQ(tail_command(" /C DIR"), "=DIR");
    EXPECT_EQ(tail_command("/C DIR /W"), "=DIR /W");
    EXPECT_EQ(tail_command("/CDIR"), "=DIR");
    EXPECT_EQ(tail_command("/c copy A B > nul"), "=copy A B > nul");
    EXPECT_EQ(tail_command("/P /E:512 /C VER"), "=VER");
    EXPECT_EQ(tail_command("/P/C VER"), "=VER");
    EXPECT_EQ(tail_command("C:\\ /C VER"), "=VER");
    EXPECT_EQ(tail_command("/C"), "=");
    EXPECT_EQ(tail_command(""), "interactive");
    EXPECT_EQ(tail_command("/P"), "interactive");
    EXPECT_EQ(tail_command("X/C"), "interactive");  // "/C" inside a word is no switch
}

TEST(CommandTail, CountBeyondTheTextStopsAtTheCarriageReturn) {
    uint8_t tail[129] = {};
    // The count claims 120 characters, but the return comes after six. The second "/C DIR" lies
    // within the count and must not be read.
    tail[0] = 120;
    std::memcpy(tail + 1, "/C VER\r/C DIR", 13);
    char buffer[COMMAND_LINE_SIZE];
    const char* command = command_tail_command(tail, buffer);
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command, "VER");
}

}  // namespace
