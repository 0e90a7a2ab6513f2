// The host tools: round trips through real files, the errors a user sees
// (with file and line), and the built programs run as a user runs them.
#include "tools/tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/help_file.h"
#include "formats/menu_file.h"
#include "tests/e2e/machine_folder.h"

namespace {

// Gives the tests a folder for real files and a way to call a tool's run function directly. Each
// call to run replaces out_ and err_, so a test must check or copy them before the next call.
class Tools : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(folder_.make("tavo-tools"));
        dir_ = folder_.path();
    }
    std::string path(const char* name) { return (dir_ / name).string(); }
    void put(const char* name, const std::string& text) {
        // ASSERT needs a void function and leaves only put, not the test that called it. get
        // returns a value and so has to use EXPECT.
        ASSERT_TRUE(write_host_file(path(name).c_str(), text));
    }
    std::string get(const char* name) {
        std::string s;
        EXPECT_TRUE(read_host_file(path(name).c_str(), &s)) << name;
        return s;
    }
    // Runs a tool in-process; its output and errors come back as strings.
    int run(int (*tool)(int, char**, FILE*, FILE*), std::vector<std::string> args) {
        std::vector<char*> argv;
        // The pointers refer to the strings in args, a by-value copy that lives until run returns.
        // No null entry follows the last one, so a tool called here must go by argc.
        for (std::string& a : args) argv.push_back(a.data());
        FILE* out = tmpfile();
        FILE* err = tmpfile();
        int code = tool(static_cast<int>(argv.size()), argv.data(), out, err);
        out_ = drain(out);
        err_ = drain(err);
        return code;
    }
    static std::string drain(FILE* f) {
        std::string s;
        // The tool left the position at the end of what it wrote; without the rewind nothing would
        // be read. Closing a tmpfile also deletes it.
        rewind(f);
        int c;
        while ((c = fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
        fclose(f);
        return s;
    }
    MachineFolder folder_;
    std::filesystem::path dir_;
    std::string out_, err_;
};

const char MENU_TEXT[] =
    "heading1 \"Main\"\n"
    "help_file \"\\MENU\\MAIN.HLP\"\n"
    "item command\n"
    "  description \"Directory\"\n"
    "  quick_key_pos 0\n"
    "  command_line \"DIR\"\n"
    "  password \"SECRET\"\n"
    "item menu\n"
    "  description \"More\"\n"
    "  command_line \"\\MENU\\DOS1.MNU\"\n";

TEST_F(Tools, MenuBuildDumpBuildIsExact) {
    put("m.txt", MENU_TEXT);
    ASSERT_EQ(run(menu_tool_run, {"tavo-menu", "build", path("m.txt"), path("M.MNU")}), 0) << err_;
    std::string bytes = get("M.MNU");
    ASSERT_EQ(bytes.size(), 384u * 3);
    // The explicit length 15 takes in the closing NUL after the 14 characters of the path; a plain
    // literal would stop before it.
    EXPECT_EQ(bytes.substr(237, 15), std::string("\\MENU\\MAIN.HLP\0", 15));
    ASSERT_EQ(run(menu_tool_run, {"tavo-menu", "dump", path("M.MNU")}), 0) << err_;
    // Copied because the next run overwrites out_. The text must build the same bytes again, and a
    // second dump, this time to a named file, must give the same text.
    std::string dumped = out_;
    EXPECT_NE(dumped.find("password \"SECRET\""), std::string::npos) << dumped;
    put("again.txt", dumped);
    ASSERT_EQ(run(menu_tool_run, {"tavo-menu", "build", path("again.txt"), path("AGAIN.MNU")}), 0)
        << err_;
    EXPECT_EQ(get("AGAIN.MNU"), bytes);
    ASSERT_EQ(run(menu_tool_run, {"tavo-menu", "dump", path("AGAIN.MNU"), path("again2.txt")}), 0);
    EXPECT_EQ(get("again2.txt"), dumped);
}

TEST_F(Tools, MenuErrorsNameFileAndLineAndKeepTheOldOutput) {
    // Stands where the output would go, so the failed build can be shown to leave it alone. The
    // missing quote is on the third line of bad.txt, hence ":3:" in the message.
    put("OLD.MNU", "old contents");
    put("bad.txt", "heading1 \"x\"\nitem command\n  description \"unterminated\n");
    EXPECT_EQ(run(menu_tool_run, {"tavo-menu", "build", path("bad.txt"), path("OLD.MNU")}), 1);
    EXPECT_EQ(err_, path("bad.txt") + ":3: description: text without its closing quote\n");
    EXPECT_EQ(get("OLD.MNU"), "old contents");

    // An error about the whole menu has no line number, so the message follows the file name
    // directly.
    put("none.txt", "# nothing\n");
    EXPECT_EQ(run(menu_tool_run, {"tavo-menu", "build", path("none.txt"), path("X.MNU")}), 1);
    EXPECT_EQ(err_, path("none.txt") + ": a menu needs at least one item\n");

    put("NOT.MNU", std::string(384, '\0'));
    EXPECT_EQ(run(menu_tool_run, {"tavo-menu", "dump", path("NOT.MNU")}), 1);
    EXPECT_NE(err_.find("item count 0 is outside 1 to 16"), std::string::npos) << err_;

    // A file that cannot be read gives 2, while one that is read but refused, as above, gives 1.
    EXPECT_EQ(run(menu_tool_run, {"tavo-menu", "dump", path("MISSING.MNU")}), 2);
    EXPECT_NE(err_.find("cannot read"), std::string::npos);
    // Build without an output name is a usage error. m.txt is written only further down, so the
    // arguments must be checked before the input is read.
    EXPECT_EQ(run(menu_tool_run, {"tavo-menu", "build", path("m.txt")}), 2);
    EXPECT_NE(err_.find("usage"), std::string::npos);
    EXPECT_EQ(run(menu_tool_run, {"tavo-menu", "frobnicate", "a", "b"}), 2);
    put("m.txt", MENU_TEXT);
    // The input is good here and the folder nodir does not exist, so it is the write that fails.
    EXPECT_EQ(run(menu_tool_run, {"tavo-menu", "build", path("m.txt"), path("nodir/X.MNU")}), 2);
    EXPECT_NE(err_.find("cannot write"), std::string::npos);
}

TEST_F(Tools, HelpBuildGivesOneTopicPerSection) {
    // The input covers a blank line before the first topic, a tab, an escaped "@", trailing blank
    // lines, a line of spaces and an "@empty" followed by one more blank line.
    put("h.txt",
        "\n"
        "@topic Directory\n"
        "Lists the files.\n"
        "\ta tab\n"
        "@@ starts with an at sign\n"
        "\n"
        "\n"
        "@topic Box \u2502\n"
        "\u2502 line \u2500\n"
        "   \n"
        "@empty\n"
        "\n");
    ASSERT_EQ(run(help_tool_run, {"tavo-help", "build", path("h.txt"), path("H.HLP")}), 0) << err_;
    std::string b = get("H.HLP");
    const uint8_t* data = reinterpret_cast<const uint8_t*>(b.data());
    HelpFile index;
    ASSERT_EQ(help_read_index(data, b.size(), &index), HELP_OK);
    ASSERT_EQ(index.topic_count, 2);
    // Reads the topic through the format functions and not through dump, so a mistake shared by
    // build and dump cannot hide here.
    auto lines = [&](int topic) {
        std::vector<std::string> out;
        size_t at = index.topic_offsets[topic];
        HelpLine l;
        while (help_read_line(data, b.size(), at, &l) == HELP_OK && !l.topic_end) {
            out.emplace_back(reinterpret_cast<const char*>(l.text), l.length);
            at = l.next;
        }
        EXPECT_TRUE(l.topic_end) << "every topic ends with its form feed";
        return out;
    };
    // Trailing empty lines go, except one asked for with @empty.
    EXPECT_EQ(lines(0), (std::vector<std::string>{"Lists the files.", "        a tab",
                                                  "@ starts with an at sign"}));
    // The box characters are single bytes, B3 and C4, and the title is not among the lines. Of the
    // last three source lines, the spaces and the "@empty" stay and the bare blank line goes.
    EXPECT_EQ(lines(1), (std::vector<std::string>{"\xB3 line \xC4", "   ", ""}));

    ASSERT_EQ(run(help_tool_run, {"tavo-help", "dump", path("H.HLP")}), 0);
    put("again.txt", out_);
    ASSERT_EQ(run(help_tool_run, {"tavo-help", "build", path("again.txt"), path("AGAIN.HLP")}), 0)
        << err_;
    // The dump numbers the topics in place of their titles. The bytes still match because titles
    // are not stored.
    EXPECT_EQ(get("AGAIN.HLP"), b);
}

TEST_F(Tools, HelpErrorsNameTheLine) {
    struct Case {
        // An error without a line number starts with a space, since the tool then prints "file:
        // message". In the second case 76 letters and two three-byte characters make 82 bytes but
        // count as 78.
        std::string text;
        std::string error;  // after "file:"
    } cases[] = {
        {"@topic\n" + std::string(77, 'x') + "\n" + std::string(78, 'y') + "\n",
         "3: line is 78 characters long; at most 77 fit"},
        {"@topic\n" + std::string(76, 'x') + "\u2502\u2502\n",
         "2: line is 78 characters long; at most 77 fit"},
        {"stray text\n@topic\n", "1: text before the first @topic"},
        {"", " no @topic: a help file needs at least one topic"},
        {"@topic\n@tpoic\n",
         "2: unknown directive (@topic, @empty, or @@ for a line starting with @)"},
        {"@topic\nbell \a\n", "2: control character 7 in the text"},
        {"@topic\n\xE2\x82\xAC\n", "2: U+20AC is not a code page 437 character"},
        {"@topic\n\xC3(\n", "2: malformed UTF-8"},
    };
    for (const Case& c : cases) {
        put("h.txt", c.text);
        EXPECT_EQ(run(help_tool_run, {"tavo-help", "build", path("h.txt"), path("H.HLP")}), 1)
            << c.text;
        EXPECT_EQ(err_, path("h.txt") + ":" + c.error + "\n");
    }
    std::string many;
    for (int k = 1; k <= 51; ++k) many += "@topic " + std::to_string(k) + "\nline\n";
    put("h.txt", many);
    EXPECT_EQ(run(help_tool_run, {"tavo-help", "build", path("h.txt"), path("H.HLP")}), 1);
    EXPECT_EQ(err_, path("h.txt") + ":101: a 51st topic: a help file holds at most 50\n");
    // None of the failed builds above may have created the output.
    EXPECT_FALSE(std::filesystem::exists(path("H.HLP")));

    put("BAD.HLP", std::string(102, '\0'));
    EXPECT_EQ(run(help_tool_run, {"tavo-help", "dump", path("BAD.HLP")}), 1);
    EXPECT_NE(err_.find("not a help file"), std::string::npos);
}

// The programs the build uses, run as a shell runs them.
TEST_F(Tools, BuiltProgramsRunFromTheBuildFolder) {
    const char* build = getenv("TAVO_BUILD");
    // Must be fatal: building a std::string from a null pointer below is undefined behaviour.
    ASSERT_NE(build, nullptr) << "TAVO_BUILD names the build folder";
    put("m.txt", MENU_TEXT);
    std::string tools = std::string(build) + "/tools/";
    // timeout ends a program that hangs and returns a nonzero status, so the test fails and does
    // not block.
    std::string cmd =
        "timeout 30 " + tools + "tavo-menu build " + path("m.txt") + " " + path("M.MNU");
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(get("M.MNU").size(), 384u * 3);
    // With no output name the dump goes to standard output, which the shell sends to the file.
    cmd = "timeout 30 " + tools + "tavo-menu dump " + path("M.MNU") + " > " + path("out.txt");
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_NE(get("out.txt").find("description \"Directory\""), std::string::npos);
    put("h.txt", "@topic\nHello\n");
    cmd = "timeout 30 " + tools + "tavo-help build " + path("h.txt") + " " + path("H.HLP") +
          " 2>/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    cmd = "timeout 30 " + tools + "tavo-help build " + path("missing.txt") + " " + path("H.HLP") +
          " 2>/dev/null";
    // system returns a wait status, not the exit code; WEXITSTATUS takes out the 2 that stands for
    // an unreadable input.
    EXPECT_EQ(WEXITSTATUS(system(cmd.c_str())), 2);
}

}  // namespace
