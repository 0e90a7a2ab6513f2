// The line editor from tables: the keys a user presses go in, the line it
// gives and the screen a terminal shows from its output come out. The
// screen is a terminal emulator fed with exactly the editor's bytes, after
// a prompt, so cursor moves, wrapping and erasing are checked as drawn.
#include "command/line_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vterm.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "platform/input/line_keys.h"
#include "tests/e2e/pty_screen.h"

namespace {

// The function keys have consecutive numbers, so F3 is two past F1.
constexpr int F3 = PC_KEY_F1 + 2;
constexpr int F6 = PC_KEY_F1 + 5;
// Keys that give no character are 256 plus their extended code, which keeps them apart from the
// character bytes 0 to 255.
constexpr int CTRL_LEFT = 256 + 115;
constexpr int CTRL_RIGHT = 256 + 116;

// A terminal of `cols` x 25 that remembers the cursor shape it was asked for.
class Terminal {
  public:
    // The width has to be the one given to line_editor_begin, or the terminal wraps at another
    // column than the editor reckons with.
    explicit Terminal(int cols = 80) : cols_(cols) {
        vt_ = vterm_new(25, cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // libvterm keeps the pointer to this table, not a copy, so the table must outlive the
        // constructor. All terminals can share it because each passes itself as the user pointer.
        static VTermScreenCallbacks callbacks{};
        callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            if (prop == VTERM_PROP_CURSORSHAPE) static_cast<Terminal*>(user)->shape_ = value->number;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    // Frees the screen as well, which belongs to the VTerm it was obtained from.
    ~Terminal() { vterm_free(vt_); }
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // Takes the bytes by their count and leaves output_length as it is. The caller sets it to 0
    // afterwards, or the same bytes would be drawn again with the next key.
    void feed(const LineEditor& e) { feed(std::string(e.output, static_cast<size_t>(e.output_length))); }
    // Reads one screen row back as UTF-8, without the blanks at its end. Blanks typed at the end
    // of a line therefore don't show here; the cursor column tells of them.
    std::string row(int r) {
        std::string out;
        for (int c = 0; c < cols_; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide one
            // A cell nothing was written to holds 0 and reads as a blank, so text after a gap
            // keeps its column.
            uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
            char utf8[4];
            int n = 0;
            if (ch < 0x80) {
                utf8[n++] = static_cast<char>(ch);
            } else if (ch < 0x800) {
                utf8[n++] = static_cast<char>(0xC0 | ch >> 6);
                utf8[n++] = static_cast<char>(0x80 | (ch & 0x3F));
            } else if (ch < 0x10000) {
                // For example 0x20AC: the top four bits give E2, the middle six 82 and the last
                // six AC. Characters above 0xFFFF add nothing to the row, and three bytes are the
                // most a cell gives.
                utf8[n++] = static_cast<char>(0xE0 | ch >> 12);
                utf8[n++] = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
                utf8[n++] = static_cast<char>(0x80 | (ch & 0x3F));
            }
            out.append(utf8, static_cast<size_t>(n));
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
    // Asks the emulator where its cursor is, not the editor where it believes it to be.
    int cursor_row() {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos.row;
    }
    int cursor_col() {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos.col;
    }
    int shape() const { return shape_; }

  private:
    int cols_;
    VTerm* vt_;
    VTermScreen* screen_;
    int shape_ = 0;
};

// Goes through unsigned char so that a code page byte such as 0x82 becomes key 130 and not a
// negative number.
std::vector<int> text_keys(const std::string& text) {
    std::vector<int> keys;
    for (unsigned char c : text) keys.push_back(c);
    return keys;
}

// Lets the tables write typed text and special keys as one sum. The left list comes by value, so
// the tables' own lists stay unchanged.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs the keys after the prompt "C:\>"; true when Return ended the line.
bool edit(LineEditor* editor, Terminal* terminal, const std::vector<int>& keys,
          LineHistory* history = nullptr, const char* template_line = nullptr,
          int width = 80) {
    // The prompt must be on the screen before the editor starts, and its four columns are the 4
    // passed to line_editor_begin. Every cursor column in the tables counts from there: an empty
    // line has its cursor at 4.
    terminal->feed("C:\\>");
    line_editor_begin(editor, width, 4, history, template_line);
    bool done = false;
    for (int key : keys) {
        // Output is drawn before the next key goes in, first that of line_editor_begin, then that
        // of each key in turn. The emulator so passes through every state in between, as a user's
        // terminal does.
        terminal->feed(*editor);
        editor->output_length = 0;
        // Once Return has ended the line no further key belongs to it, so a table row with keys
        // after Return fails here.
        EXPECT_FALSE(done) << "a key after Return";
        done = line_editor_key(editor, key) == LINE_DONE;
    }
    terminal->feed(*editor);
    editor->output_length = 0;
    return done;
}

// Shared by the tests. line_editor_begin starts each line afresh, and after edit() the text is
// still there to be checked until the next call.
LineEditor editor;

// Keys without the final Return, which the test adds itself, and what they should leave in the
// line and on the screen.
struct EditCase {
    const char* name;
    std::vector<int> keys;
    const char* line;     // the text when the keys are done
    const char* screen;   // row 0 as shown
    int cursor_col;       // where the terminal's cursor stands
};

// Positions can be followed by counting: "echo hello" ends at column 14, two Lefts go to 12 and
// the X typed over the second l moves on to 13. For Ctrl-Left the dot does not part words, so from
// the end of "copy a.txt b.txt" two presses reach the a, column 9.
TEST(LineEditor, EditingKeysTable) {
    const std::string hello = "echo hello";
    const EditCase cases[] = {
        {"typing", text_keys(hello), "echo hello", "C:\\>echo hello", 14},
        {"left and overwrite", text_keys(hello) + std::vector<int>{PC_KEY_LEFT, PC_KEY_LEFT, 'X'},
         "echo helXo", "C:\\>echo helXo", 13},
        {"left, backspace in the middle",
         text_keys(hello) + std::vector<int>{PC_KEY_LEFT, PC_KEY_LEFT, PC_KEY_BACKSPACE},
         "echo helo", "C:\\>echo helo", 11},
        {"backspace never eats the prompt",
         text_keys("ab") +
             std::vector<int>{PC_KEY_LEFT, PC_KEY_LEFT, PC_KEY_BACKSPACE, PC_KEY_BACKSPACE},
         "ab", "C:\\>ab", 4},
        {"insert mode",
         text_keys(hello) + std::vector<int>{PC_KEY_HOME, PC_KEY_INS} + text_keys("@"),
         "@echo hello", "C:\\>@echo hello", 5},
        {"del at the cursor",
         text_keys(hello) + std::vector<int>{PC_KEY_HOME, PC_KEY_DEL, PC_KEY_DEL}, "ho hello",
         "C:\\>ho hello", 4},
        {"del at the end does nothing", text_keys("ab") + std::vector<int>{PC_KEY_DEL}, "ab",
         "C:\\>ab", 6},
        {"end after home", text_keys(hello) + std::vector<int>{PC_KEY_HOME, PC_KEY_END, '!'},
         "echo hello!", "C:\\>echo hello!", 15},
        {"ctrl-left by words",
         text_keys("copy a.txt b.txt") + std::vector<int>{CTRL_LEFT, CTRL_LEFT, 'X'},
         "copy X.txt b.txt", "C:\\>copy X.txt b.txt", 10},
        {"ctrl-right by words",
         text_keys("copy a.txt b.txt") + std::vector<int>{PC_KEY_HOME, CTRL_RIGHT, 'Y'},
         "copy Y.txt b.txt", "C:\\>copy Y.txt b.txt", 10},
        {"esc clears the line",
         text_keys("echo cancelled") + std::vector<int>{PC_KEY_ESC} + text_keys("echo after"),
         "echo after", "C:\\>echo after", 14},
        {"ctrl-z and F6 put the end mark", text_keys("x") + std::vector<int>{F6}, "x\x1a",
         "C:\\>x→", 6},
        {"keys of no use are ignored", text_keys("a") + std::vector<int>{PC_KEY_PGUP, 1, 256 + 60},
         "a", "C:\\>a", 5},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal terminal;
        // The first run ends with Return. Its text and screen are checked before the second run,
        // which uses the same editor and would replace them.
        EXPECT_TRUE(edit(&editor, &terminal, c.keys + std::vector<int>{PC_KEY_RETURN}) ||
                    c.keys.empty());
        EXPECT_EQ(std::string(editor.text), c.line);
        EXPECT_EQ(terminal.row(0), c.screen);
        // Before Return, the cursor stood in the line.
        Terminal before;
        // Runs the same keys again on a new terminal without Return, since Return takes the cursor
        // away from the place to be checked.
        edit(&editor, &before, c.keys);
        EXPECT_EQ(before.cursor_row(), 0);
        EXPECT_EQ(before.cursor_col(), c.cursor_col);
        // Return leaves the cursor at the start of the next row.
        EXPECT_EQ(terminal.cursor_row(), 1);
        EXPECT_EQ(terminal.cursor_col(), 0);
    }
}

TEST(LineEditor, CursorShapeShowsInsertOrOverwrite) {
    Terminal terminal;
    // No key is pressed, so the underline has to come from the output of line_editor_begin itself.
    edit(&editor, &terminal, {});
    EXPECT_EQ(terminal.shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    edit(&editor, &terminal, {PC_KEY_INS});
    EXPECT_EQ(terminal.shape(), VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_TRUE(editor.insert);
    // The first press turns insert mode on and the second turns it off again, so the underline is
    // back before the line ends.
    edit(&editor, &terminal, {PC_KEY_INS, PC_KEY_INS});
    EXPECT_EQ(terminal.shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    // Insert mode lasts one line, as on the PC.
    edit(&editor, &terminal, {PC_KEY_INS, PC_KEY_RETURN});
    EXPECT_EQ(terminal.shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

// The template is the line before, and a typed character uses up one place of it. After "del" the
// first three places are gone, so F3 copies from the fourth on, "y a.txt b.txt", and the line
// reads "dely a.txt b.txt".
TEST(LineEditor, TemplateKeysTakeTheLineBefore) {
    const char* before = "copy a.txt b.txt";
    struct Case {
        std::vector<int> keys;
        const char* line;
    } cases[] = {
        {{F3}, "copy a.txt b.txt"},
        {{PC_KEY_F1, PC_KEY_F1}, "co"},
        {{PC_KEY_RIGHT, PC_KEY_RIGHT, PC_KEY_RIGHT}, "cop"},  // Right at the end is F1
        // Typed characters take the template's places, as on the PC.
        {text_keys("del") + std::vector<int>{F3}, "dely a.txt b.txt"},
        {text_keys("type a.txt b.txt and more") + std::vector<int>{F3},
         "type a.txt b.txt and more"},  // nothing left of the template
    };
    for (const Case& c : cases) {
        Terminal terminal;
        // The template comes without a history, which shows that these keys need nothing but the
        // line passed in.
        edit(&editor, &terminal, c.keys + std::vector<int>{PC_KEY_RETURN}, nullptr, before);
        EXPECT_EQ(std::string(editor.text), c.line);
        EXPECT_EQ(terminal.row(0), std::string("C:\\>") + c.line);
    }
}

TEST(LineEditor, HistoryWalksUpAndDown) {
    LineHistory history{};
    // Of the five lines three are kept: "dir", "ver" and "type a.txt".
    for (const char* line : {"dir", "ver", "ver", "  ", "type a.txt"}) history_add(&history, line);
    ASSERT_EQ(history.count, 3);  // no repeat in a row, no blank line
    struct Case {
        std::vector<int> keys;
        const char* line;
    } cases[] = {
        {{PC_KEY_UP}, "type a.txt"},
        {{PC_KEY_UP, PC_KEY_UP}, "ver"},
        {{PC_KEY_UP, PC_KEY_UP, PC_KEY_UP, PC_KEY_UP}, "dir"},  // stops at the oldest
        {{PC_KEY_UP, PC_KEY_UP, PC_KEY_DOWN}, "type a.txt"},
        {text_keys("ec") + std::vector<int>{PC_KEY_UP, PC_KEY_DOWN},
         "ec"},  // the new line comes back
        {std::vector<int>{PC_KEY_UP, PC_KEY_LEFT, PC_KEY_BACKSPACE} + text_keys("e"), "type a.te"},
        {{PC_KEY_UP, PC_KEY_ESC}, ""},
    };
    // All cases share one history. That works because neither Return nor editing a recalled line
    // changes it: the line goes in only through history_add, which is the caller's part. In the
    // case that gives "type a.te", Backspace takes the x out of a copy and the e overwrites the
    // last t.
    for (const Case& c : cases) {
        Terminal terminal;
        edit(&editor, &terminal, c.keys + std::vector<int>{PC_KEY_RETURN}, &history);
        EXPECT_EQ(std::string(editor.text), c.line);
        EXPECT_EQ(terminal.row(0), std::string("C:\\>") + c.line);
    }
    // A longer line before a shorter one leaves nothing of itself.
    Terminal terminal;
    // "type a.txt" is drawn first and "ver" over it, so seven old characters must be erased, and
    // the cursor goes back to 4 + 3 = 7.
    edit(&editor, &terminal, {PC_KEY_UP, PC_KEY_UP}, &history);
    EXPECT_EQ(terminal.row(0), "C:\\>ver");
    EXPECT_EQ(terminal.cursor_col(), 7);
}

// The history keys of the prompt: the oldest and the newest line, the
// search back by the beginning typed, a line by its number, and forgetting.
TEST(LineEditor, HistoryKeysOfTheCommandLine) {
    constexpr int F7 = PC_KEY_F1 + 6, F8 = PC_KEY_F1 + 7, F9 = PC_KEY_F1 + 8, ALT_F7 = 256 + 110;
    // Oldest first. F9 counts these from 1, so 3 is "copy a b", and 9 is beyond the five.
    const char* kept[] = {"dir", "type a.txt", "copy a b", "type b.txt", "ver"};
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* line;
        int history_left;  // lines still kept
    } cases[] = {
        {"PgUp, the oldest", {PC_KEY_PGUP}, "dir", 5},
        {"PgDn, the newest", {PC_KEY_UP, PC_KEY_UP, PC_KEY_UP, PC_KEY_PGDN}, "ver", 5},
        {"PgUp then Down", {PC_KEY_PGUP, PC_KEY_DOWN}, "type a.txt", 5},
        {"F8 by the beginning", text_keys("ty") + std::vector<int>{F8}, "type b.txt", 5},
        {"F8 again goes further back", text_keys("ty") + std::vector<int>{F8, F8}, "type a.txt", 5},
        {"F8 comes round", text_keys("ty") + std::vector<int>{F8, F8, F8}, "type b.txt", 5},
        {"F8 keeps the cursor", text_keys("ty") + std::vector<int>{F8} + text_keys("X"),
         "tyXe b.txt", 5},
        {"F8 without a match keeps the line", text_keys("zz") + std::vector<int>{F8}, "zz", 5},
        {"F8 of nothing typed", {F8}, "ver", 5},
        {"F8 by any case", text_keys("CO") + std::vector<int>{F8}, "copy a b", 5},
        {"F9 takes a number",
         std::vector<int>{F9} + text_keys("3") + std::vector<int>{PC_KEY_RETURN}, "copy a b", 5},
        {"F9 with Backspace",
         std::vector<int>{F9} + text_keys("42") + std::vector<int>{PC_KEY_BACKSPACE, PC_KEY_RETURN},
         "type b.txt", 5},
        {"F9 out of range keeps the line",
         text_keys("mine") + std::vector<int>{F9} + text_keys("9") +
             std::vector<int>{PC_KEY_RETURN},
         "mine", 5},
        {"F9 with Esc keeps the line",
         text_keys("mine") + std::vector<int>{F9} + text_keys("1") + std::vector<int>{PC_KEY_ESC},
         "mine", 5},
        {"Alt-F7 forgets", {ALT_F7, PC_KEY_UP}, "", 0},
        {"F7 lists, the line stays", text_keys("mine") + std::vector<int>{F7}, "mine", 5},
    };
    // F8 looks for the text before the cursor and leaves the cursor there. After "ty" it brings
    // "type b.txt" with the cursor still at the third character, so a typed X gives "tyXe b.txt",
    // and another F8 searches for "ty" again instead of the whole line found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new history for each case, because Alt-F7 empties it.
        LineHistory history{};
        for (const char* line : kept) history_add(&history, line);
        Terminal terminal;
        terminal.feed("C:\\>");
        line_editor_begin(&editor, 80, 4, &history, nullptr);
        // Drives the editor by itself instead of through edit(), which knows nothing of the
        // statuses that ask for the prompt again. In the F9 cases the Return of the table answers
        // the number question, and the one added here ends the line.
        for (int key : c.keys + std::vector<int>{PC_KEY_RETURN}) {
            int status = line_editor_key(&editor, key);
            terminal.feed(editor);
            editor.output_length = 0;
            if (status == LINE_LIST || status == LINE_SHOW) {
                // As the interpreter does: its prompt anew, the line after it.
                terminal.feed("C:\\>");
                // Draws the line the editor holds from column 4 on. The prompt is the caller's to
                // write, and it has to come first.
                line_editor_show(&editor, 4);
                terminal.feed(editor);
                editor.output_length = 0;
            }
        }
        EXPECT_STREQ(editor.text, c.line);
        EXPECT_EQ(history.count, c.history_left);
    }
    // F9 asks on the row below, and the line comes back after the prompt.
    LineHistory history{};
    for (const char* line : kept) history_add(&history, line);
    Terminal terminal;
    // Stops while the number question is still open, so edit() has seen no LINE_DONE and returns
    // false.
    EXPECT_FALSE(edit(&editor, &terminal, text_keys("abc") + std::vector<int>{F9} + text_keys("2"),
                      &history));
    EXPECT_EQ(terminal.row(0), "C:\\>abc");
    EXPECT_EQ(terminal.row(1), "Line number: 2");
    // While the question is open, Return answers it: the status is LINE_SHOW, and the line itself
    // is not ended.
    EXPECT_EQ(line_editor_key(&editor, PC_KEY_RETURN), LINE_SHOW);
    terminal.feed(editor);
    editor.output_length = 0;
    terminal.feed("C:\\>");
    line_editor_show(&editor, 4);
    terminal.feed(editor);
    // The prompt comes on a third row, below the question, and the recalled line replaces "abc".
    // Its ten characters put the cursor at 4 + 10 = 14.
    EXPECT_EQ(terminal.row(2), "C:\\>type a.txt");
    EXPECT_EQ(terminal.cursor_col(), 14);
}

// Characters the code page lacks, as the terminal's keys bring them: kept
// in the line as their UTF-8, shown as typed, double width where the
// terminal draws them so, and edited as one character each.
TEST(LineEditor, CharactersTheCodePageLacksAreKept) {
    // A character outside the code page arrives as LINE_KEY_UNICODE plus its code point, while one
    // the code page has comes as its plain byte, like the 0x82 below.
    constexpr int EURO = LINE_KEY_UNICODE + 0x20AC, NI = LINE_KEY_UNICODE + 0x65E5,
                  HON = LINE_KEY_UNICODE + 0x672C;
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* line;  // as the interpreter gets it
        const char* row;   // as shown
        int cursor_col;
    } cases[] = {
        {"typed", text_keys("echo x") + std::vector<int>{EURO, NI, HON, 0x82} + text_keys("y"),
         "echo x\xE2\x82\xAC\xE6\x97\xA5\xE6\x9C\xAC\x82y",
         "C:\\>echo x\xE2\x82\xAC\xE6\x97\xA5\xE6\x9C\xAC\xC3\xA9y", 17},
        {"Backspace takes one character",
         text_keys("a") + std::vector<int>{NI, HON, PC_KEY_BACKSPACE}, "a\xE6\x97\xA5",
         "C:\\>a\xE6\x97\xA5", 7},
        {"Left over a wide one, then insert",
         text_keys("a") + std::vector<int>{NI, PC_KEY_LEFT, PC_KEY_INS} + text_keys("b"),
         "ab\xE6\x97\xA5", "C:\\>ab\xE6\x97\xA5", 6},
        {"overwritten", text_keys("a") + std::vector<int>{EURO, PC_KEY_LEFT} + text_keys("z"), "az",
         "C:\\>az", 6},
        {"Esc clears them", std::vector<int>{EURO, NI, PC_KEY_ESC} + text_keys("ok"), "ok",
         "C:\\>ok", 6},
    };
    // Bytes, characters and columns differ here. In the first case the prompt takes 4 columns,
    // "echo x" 6, the euro sign 1, the two wide characters 2 each, and 0x82 and y 1 each: the
    // cursor stands at 17.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal terminal;
        edit(&editor, &terminal, c.keys);
        char line[COMMAND_LINE_SIZE];
        // Gives the line as bytes, with UTF-8 for what the code page lacks. That is the form the
        // history takes and the one the limit on the length is counted in.
        line_editor_line(&editor, line);
        EXPECT_EQ(std::string(line), c.line);
        EXPECT_EQ(terminal.row(0), c.row);
        EXPECT_EQ(terminal.cursor_col(), c.cursor_col);
    }
    // The line holds at most a command line's bytes, however they are typed.
    Terminal terminal;
    // Sixty characters of three bytes would be 180 bytes. The keys past the 42nd are refused,
    // since one more would bring the line to 129 bytes.
    edit(&editor, &terminal, std::vector<int>(60, NI));
    char line[COMMAND_LINE_SIZE];
    line_editor_line(&editor, line);
    EXPECT_EQ(std::strlen(line), 126u);  // 42 characters of 3 bytes
    EXPECT_EQ(editor.length, 42);
    // Up brings such a line back from the history as it was typed.
    LineHistory history{};
    history_add(&history, "echo \xE2\x82\xAC\x82");
    // Reading the history undoes the encoding: the nine bytes become seven characters again, five
    // of "echo ", the euro sign and 0x82.
    edit(&editor, &terminal, {PC_KEY_UP}, &history);
    line_editor_line(&editor, line);
    EXPECT_EQ(std::string(line), "echo \xE2\x82\xAC\x82");
    EXPECT_EQ(editor.length, 7);
}

TEST(LineEditor, HistoryIsBoundedAndDropsTheOldest) {
    LineHistory history{};
    // The lines are the numbers from 0 on. Five too many push out 0 to 4, so "5" is now the
    // oldest, at index 0, and the newest stands at the last index.
    for (int i = 0; i < HISTORY_MAX + 5; ++i) history_add(&history, std::to_string(i).c_str());
    EXPECT_EQ(history.count, HISTORY_MAX);
    EXPECT_STREQ(history.lines[0], "5");
    EXPECT_EQ(std::string(history.lines[HISTORY_MAX - 1]), std::to_string(HISTORY_MAX + 4));
}

TEST(LineEditor, LongLinesWrapAndEditAcrossTheEdge) {
    // 76 characters after the 4 of the prompt fill row 0 exactly.
    std::string full(76, 'x');
    Terminal terminal;
    edit(&editor, &terminal, text_keys(full));
    EXPECT_EQ(terminal.row(0), "C:\\>" + full);
    // A terminal leaves its cursor at the last column after a character there, until another one
    // comes. The step to the next row must therefore come from the editor's output.
    EXPECT_EQ(terminal.cursor_row(), 1);
    EXPECT_EQ(terminal.cursor_col(), 0);

    // Back over the edge and delete there: the rest moves up a row.
    std::string text = std::string(70, 'a') + std::string(20, 'b');
    Terminal wrap;
    std::vector<int> keys = text_keys(text);
    for (int i = 0; i < 16; ++i) keys.push_back(PC_KEY_LEFT);  // to the 75th character
    // Of the 90 characters 74 stand before the cursor, and Backspace takes the last of them, a b.
    // That leaves 73 before the cursor and 16 after it.
    keys.push_back(PC_KEY_BACKSPACE);
    edit(&editor, &wrap, keys);
    EXPECT_EQ(std::string(editor.text), std::string(70, 'a') + std::string(3, 'b') +
                                            std::string(16, 'b'));
    // Row 0 has room for 76 characters, so 70 a and 6 b stay there and 13 of the 89 go to row 1.
    // The cursor is at 4 + 73 = 77, back on the upper row.
    EXPECT_EQ(wrap.row(0), "C:\\>" + std::string(70, 'a') + std::string(6, 'b'));
    EXPECT_EQ(wrap.row(1), std::string(13, 'b'));
    EXPECT_EQ(wrap.cursor_row(), 0);
    EXPECT_EQ(wrap.cursor_col(), 77);

    // Home from the second row goes up; End comes back; Esc clears both rows.
    Terminal home;
    edit(&editor, &home, keys + std::vector<int>{PC_KEY_HOME});
    EXPECT_EQ(home.cursor_row(), 0);
    EXPECT_EQ(home.cursor_col(), 4);
    Terminal end;
    // The end of the 89 characters lies at 4 + 89 = 93, which is column 13 of the second row.
    edit(&editor, &end, keys + std::vector<int>{PC_KEY_HOME, PC_KEY_END});
    EXPECT_EQ(end.cursor_row(), 1);
    EXPECT_EQ(end.cursor_col(), 13);
    Terminal cleared;
    // Esc has to erase the second row too, and the new text must start after the prompt and not
    // where the cursor was.
    edit(&editor, &cleared, keys + std::vector<int>{PC_KEY_ESC} + text_keys("ok"));
    EXPECT_EQ(cleared.row(0), "C:\\>ok");
    EXPECT_EQ(cleared.row(1), "");
    EXPECT_EQ(cleared.cursor_col(), 6);

    // A narrow terminal: three rows.
    Terminal narrow(20);
    std::string long_text(40, 'z');
    // The last argument gives the editor the 20 columns of this terminal. The inserted character
    // moves all three rows: 41 characters and the prompt make 45 columns, so 20, 20 and 5.
    edit(&editor, &narrow, text_keys(long_text) + std::vector<int>{PC_KEY_HOME, PC_KEY_INS, '<'},
         nullptr, nullptr, 20);
    EXPECT_EQ(narrow.row(0), "C:\\><" + std::string(15, 'z'));
    EXPECT_EQ(narrow.row(1), std::string(20, 'z'));
    EXPECT_EQ(narrow.row(2), std::string(5, 'z'));
}

TEST(LineEditor, FullLineRefusesMoreWithABeep) {
    Terminal terminal;
    // Three keys more than the line holds; they are refused without harm to what is there.
    edit(&editor, &terminal, text_keys(std::string(COMMAND_LINE_MAX + 3, 'q')));
    EXPECT_EQ(editor.length, COMMAND_LINE_MAX);
    // Sent directly and not through edit(), which empties the output after feeding it: the beep
    // has to be looked for in the bytes themselves, as the screen doesn't show it.
    ASSERT_EQ(line_editor_key(&editor, '!'), LINE_EDITING);
    EXPECT_EQ(editor.length, COMMAND_LINE_MAX);
    EXPECT_NE(std::string(editor.output, static_cast<size_t>(editor.output_length)).find('\a'),
              std::string::npos);
}

// The line keeps the code page's single bytes, while the output turns them into UTF-8 for the
// terminal: 0x82 is drawn as é, and the three bytes from 0xC9 on as the top of a frame.
TEST(LineEditor, CodePage437CharactersShowAsTheirGlyphs) {
    Terminal terminal;
    edit(&editor, &terminal,
         {'c', 'a', 'f', 0x82, ' ', 0x9C, ' ', 0xC9, 0xCD, 0xBB, PC_KEY_RETURN});
    EXPECT_EQ(std::string(editor.text), "caf\x82 \x9C \xC9\xCD\xBB");
    EXPECT_EQ(terminal.row(0), "C:\\>café £ ╔═╗");
}

// Completion asks the machine's directory search.
class Completion : public ::testing::Test {
  protected:
    // The files are laid out first and the machine is started last, on a folder that is complete.
    // The ASSERT lines keep the test itself from running if the folder or the start fails.
    void SetUp() override {
        ASSERT_FALSE(machine.folder().empty());
        mkdir(machine.host_path("C/MENU").c_str(), 0755);
        // Three names begin with RE and are written in another order than that of their names, so
        // the sorting shows. The last file has a name too long for 8.3 and must not be offered.
        for (const char* f : {"C/README.TXT", "C/REPORT.DOC", "C/MENU/MAIN.MNU", "C/MENU/MAIN.HLP",
                              "C/RED", "C/long-host-name.txt"}) {
            machine.write_file(f, "x");
        }
        ASSERT_EQ(machine_start_for_test(machine.folder().c_str()), DOS_OK);
    }
    // Belongs to the fixture, so each test gets a new one, with none of the files another test
    // wrote.
    TestMachine machine{false};
};

// By name the matches for RE are README.TXT, RED and REPORT.DOC. Tab takes the first and goes on,
// and Shift-Tab begins at the last. Another key ends the round: after README.TXT and an X, Tab
// searches for "README.TXTX" and finds nothing. Only the name is replaced, so a typed "menu\"
// keeps its small letters.
TEST_F(Completion, TabCompletesAndCyclesThroughMatches) {
    struct Case {
        std::vector<int> keys;
        const char* line;
    } cases[] = {
        {text_keys("type REA") + std::vector<int>{PC_KEY_TAB}, "type README.TXT"},
        {text_keys("type rea") + std::vector<int>{PC_KEY_TAB}, "type README.TXT"},
        {text_keys("type RE") + std::vector<int>{PC_KEY_TAB}, "type README.TXT"},  // in name order
        {text_keys("type RE") + std::vector<int>{PC_KEY_TAB, PC_KEY_TAB}, "type RED"},
        {text_keys("type RE") + std::vector<int>{PC_KEY_TAB, PC_KEY_TAB, PC_KEY_TAB},
         "type REPORT.DOC"},
        {text_keys("type RE") + std::vector<int>{PC_KEY_TAB, PC_KEY_TAB, PC_KEY_TAB, PC_KEY_TAB},
         "type README.TXT"},  // round again
        {text_keys("type RE") + std::vector<int>{PC_KEY_SHIFT_TAB}, "type REPORT.DOC"},
        {text_keys("dir ME") + std::vector<int>{PC_KEY_TAB}, "dir MENU"},
        {text_keys("type menu\\ma") + std::vector<int>{PC_KEY_TAB}, "type menu\\MAIN.HLP"},
        {text_keys("type C:\\MENU\\MAIN.M") + std::vector<int>{PC_KEY_TAB},
         "type C:\\MENU\\MAIN.MNU"},
        {text_keys("copy RE x") + std::vector<int>{PC_KEY_LEFT, PC_KEY_LEFT, PC_KEY_TAB},
         "copy README.TXT x"},  // the word before the cursor; the rest stays
        {text_keys("type RE") + std::vector<int>{PC_KEY_TAB, 'X', PC_KEY_TAB}, "type README.TXTX"},
        {text_keys("type ZZ") + std::vector<int>{PC_KEY_TAB}, "type ZZ"},      // none: a beep
        {text_keys("type long") + std::vector<int>{PC_KEY_TAB}, "type long"},  // not an 8.3 name
        {text_keys("type *.DOC") + std::vector<int>{PC_KEY_TAB}, "type REPORT.DOC"},
    };
    for (const Case& c : cases) {
        Terminal terminal;
        edit(&editor, &terminal, c.keys + std::vector<int>{PC_KEY_RETURN});
        EXPECT_EQ(std::string(editor.text), c.line);
        // The screen is compared too, since going from README.TXT to the shorter RED must erase
        // the rest of the longer name.
        EXPECT_EQ(terminal.row(0), std::string("C:\\>") + c.line);
    }
}

}  // namespace
