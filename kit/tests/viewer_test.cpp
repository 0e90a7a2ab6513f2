// The help text viewer on a help file built here byte by byte: layout of
// the frame and labels, paging forwards and backwards, the end of a topic,
// and the screen after Esc and after key 1.
#include "kit/viewer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kit/tests/kit_fixture.h"
#include "kit/window.h"

namespace {

// The three attributes share a background and differ in the foreground, so the attribute of a cell
// tells whether text, frame or key help was drawn there.
constexpr int TEXT = 0x1F, FRAME = 0x1B, KEYS = 0x1E;
constexpr uint8_t FORM_FEED = 12;

using Topic = std::vector<std::string>;

// Stores the low byte first; 300 becomes 0x2C, 0x01. The two bytes must already exist in the
// vector, and a value above 65535 would not fit.
void put16(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void record(std::vector<uint8_t>& out, const std::string& text) {
    size_t at = out.size();
    out.resize(at + 2 + text.size() + 2);
    put16(out, at, static_cast<int>(text.size()));
    std::copy(text.begin(), text.end(), out.begin() + static_cast<long>(at) + 2);
    put16(out, at + 2 + text.size(), static_cast<int>(text.size()));
}

// The help file: count, 50 offsets, then each topic's records, each topic
// but (optionally) the last closed by a form-feed record.
std::vector<uint8_t> help_file(const std::vector<Topic>& topics, bool close_last = true) {
    // The header is 2 bytes of count and 50 offsets of 2 bytes, 102 in all. Offsets without a
    // topic stay 0.
    std::vector<uint8_t> out(102, 0);
    put16(out, 0, static_cast<int>(topics.size()));
    for (size_t t = 0; t < topics.size(); ++t) {
        // The offset must be stored before the topic's records are added, while the size of the
        // file still is the place where they begin. The first topic is at 102.
        put16(out, 2 + 2 * t, static_cast<int>(out.size()));
        for (const std::string& line : topics[t]) record(out, line);
        if (close_last || t + 1 < topics.size()) record(out, std::string(1, FORM_FEED));
    }
    return out;
}

Topic numbered(int count, const char* prefix = "Line ") {
    Topic t;
    for (int i = 1; i <= count; ++i) t.push_back(prefix + std::to_string(i));
    return t;
}

// What the user saw each time the viewer asked for a key.
struct Seen {
    // Text rows run from 1 to 21, so a page holds 21 lines. The labels are the 72 cells of row 23
    // from column 6 on.
    std::string first_row, last_row, labels;
};

// The viewer takes a plain function pointer as its key reader, which can't carry data of its own,
// so the script and the record of screens are globals.
std::vector<int> g_keys;
size_t g_next = 0;
std::vector<Seen> g_seen;

int scripted_reader() {
    // The screen is recorded before the key is given, so g_seen[i] is what stood there when key i
    // was asked for, and the effect of key i shows in g_seen[i + 1].
    g_seen.push_back(
        {fake_screen_text(1, 2, 20), fake_screen_text(21, 2, 20), fake_screen_text(23, 6, 72)});
    // Esc after the last scripted key ends the viewer, so a list that is too short can't leave a
    // test waiting.
    return g_next < g_keys.size() ? g_keys[g_next++] : PC_KEY_ESC;
}

class ViewerTest : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        // The globals outlive a test, so what the test before left in them has to go.
        g_keys.clear();
        g_next = 0;
        g_seen.clear();
    }
    void write(const std::vector<uint8_t>& bytes) {
        // Binary mode keeps the lengths and offsets from being changed as line ends. The stream
        // closes on return, so the bytes are in the file before the viewer opens it.
        std::ofstream out(host_path("HELP.HLP"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    int view(int topic, std::initializer_list<int> keys) {
        // Just the key list and the reader are set here. g_next and g_seen run on, so a second
        // view in the same test continues from the old index.
        g_keys = keys;
        viewer_key_reader = scripted_reader;
        return view_text_file("C:\\HELP.HLP", topic, TEXT, FRAME, KEYS);
    }
};

const std::string PGUP = "Pg Up - Previous Page";
const std::string PGDN = "Pg Dn - Next Page";
std::string labels(bool up, bool down) {
    // The parts add up to 21 + 9 + 12 + 9 + 21 = 72 characters, and blanks stand in for a missing
    // label so the others keep their columns. Characters 25 and 46 are blanks where the frame's
    // bars go.
    std::string s = (up ? PGUP : std::string(21, ' ')) + std::string(9, ' ') + "Esc - Return" +
                    std::string(9, ' ') + (down ? PGDN + "    " : std::string(21, ' '));
    return s.substr(0, 72);
}

TEST_F(ViewerTest, MissingFileAndTopicOutOfRangeShowNothing) {
    paint_pattern();
    std::string before = video_copy();
    EXPECT_EQ(view(1, {}), VIEWER_NO_FILE);
    write(help_file({numbered(3), numbered(2)}));
    // Topics count from 1, so with two of them 0 and 3 are the nearest numbers outside the range.
    EXPECT_EQ(view(0, {}), VIEWER_BAD_TOPIC);
    EXPECT_EQ(view(3, {}), VIEWER_BAD_TOPIC);
    EXPECT_EQ(view(-1, {}), VIEWER_BAD_TOPIC);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(video_copy(), before);
    std::vector<uint8_t> cut = help_file({numbered(3)});
    // 60 bytes are less than the 102 of the header, and the viewer answers as if there were no
    // file.
    cut.resize(60);  // header cut short
    write(cut);
    EXPECT_EQ(view(1, {}), VIEWER_NO_FILE);
    EXPECT_EQ(video_copy(), before);
}

TEST_F(ViewerTest, FrameLabelsAndUntouchedCells) {
    write(help_file({numbered(3)}));
    paint_pattern();
    std::string before = video_copy();
    // Static, because a lambda used as a plain function pointer can't capture a local.
    static std::string during;
    viewer_key_reader = [] {
        during = video_copy();
        return static_cast<int>(PC_KEY_ESC);
    };
    ASSERT_EQ(view_text_file("C:\\HELP.HLP", 1, TEXT, FRAME, KEYS), VIEWER_OK);
    // A cell is two bytes, the character and then its attribute, and a row is 160 bytes. The
    // attribute of row 23, column 36 is at 23 * 160 + 72 + 1 = 3753.
    auto ch = [&](int r, int c) { return static_cast<uint8_t>(during[r * 160 + c * 2]); };
    auto at = [&](int r, int c) { return static_cast<uint8_t>(during[r * 160 + c * 2 + 1]); };
    auto same = [&](int r, int c) {
        return during.compare(r * 160 + c * 2, 2, before, r * 160 + c * 2, 2) == 0;
    };
    for (int c = 0; c < 80; ++c) EXPECT_TRUE(same(0, c)) << "row 0 is the caller's, column " << c;
    // The key help under the text, in the frame's colour but for the labels.
    std::string l = labels(false, false);
    const uint8_t* shown = reinterpret_cast<const uint8_t*>(during.data());
    EXPECT_TRUE(video_shows(
        shown, 22, 0,
        {"╟──────────────────────────────┬────────────────────┬──────────────────────────╢",
         "¤¤¤¤¤¤" + l.substr(0, 25) + "│" + l.substr(26, 20) + "│" + l.substr(47),
         "╚══════════════════════════════╧════════════════════╧══════════════════════════╝"},
        {std::string(80, 'F'), "", std::string(80, 'F')}, {{'F', FRAME}}));
    EXPECT_EQ(ch(23, 1), ' ');
    EXPECT_EQ(at(23, 1), FRAME);
    EXPECT_EQ(at(23, 31), FRAME);
    // Column 36 is the E of "Esc - Return", character 30 of the labels. Column 2 lies before the
    // first label and has the label colour too.
    EXPECT_EQ(at(23, 36), KEYS);
    EXPECT_EQ(at(23, 2), KEYS);
    EXPECT_TRUE(same(23, 0) && same(23, 79));
    for (int r = 1; r <= 21; ++r) {
        // The viewer draws side bars (186) on rows 4 to 13; on the other text rows columns 0 and
        // 79 keep what the caller had there.
        bool framed = r >= 4 && r <= 13;
        EXPECT_EQ(ch(r, 0) == 186, framed) << r;
        EXPECT_EQ(ch(r, 79) == 186, framed) << r;
        if (framed) {
            EXPECT_EQ(at(r, 1), FRAME) << r;
        } else {
            EXPECT_TRUE(same(r, 0) && same(r, 79)) << r;
        }
        if (r <= 3) {
            EXPECT_EQ(at(r, 1), TEXT) << r;
        }
        for (int c = 2; c <= 78; ++c) EXPECT_EQ(at(r, c), TEXT) << r << "," << c;
    }
    EXPECT_EQ(ch(1, 2), 'L');
    EXPECT_EQ(ch(1, 7), '1');
    EXPECT_EQ(ch(1, 8), ' ');
    EXPECT_EQ(ch(4, 2), ' ') << "the topic's end leaves the rows blank";
    EXPECT_EQ(video_copy(), before) << "Esc restores the screen exactly";
}

TEST_F(ViewerTest, TwentyOneLinesThenFormFeedIsOnePage) {
    write(help_file({numbered(21), numbered(5, "Other ")}));
    // PgDn must not run on into the second topic, though its records follow right after the form
    // feed. PgDn, PgUp and 'x' get a beep each and the viewer goes on asking; Esc is silent.
    ASSERT_EQ(view(1, {PC_KEY_PGDN, PC_KEY_PGUP, 'x', PC_KEY_ESC}), VIEWER_OK);
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[0].first_row, "Line 1              ");
    EXPECT_EQ(g_seen[0].last_row, "Line 21             ");
    EXPECT_EQ(g_seen[0].labels, labels(false, false).substr(0, 25) + "\xB3" +
                                    labels(false, false).substr(26, 20) + "\xB3" +
                                    labels(false, false).substr(47));
    EXPECT_EQ(beeps(), "1000/2 1000/2 1000/2");
}

TEST_F(ViewerTest, TwentyTwoLinesPageDownShowsOneLineAndPageUpReturns) {
    write(help_file({numbered(22)}));
    ASSERT_EQ(view(1, {PC_KEY_PGDN, PC_KEY_PGDN, PC_KEY_PGUP, PC_KEY_ESC}), VIEWER_OK);
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[0].first_row, "Line 1              ");
    EXPECT_NE(g_seen[0].labels.find(PGDN), std::string::npos);
    EXPECT_EQ(g_seen[0].labels.find(PGUP), std::string::npos);
    EXPECT_EQ(g_seen[1].first_row, "Line 22             ");
    EXPECT_EQ(g_seen[1].last_row, std::string(20, ' '));
    EXPECT_NE(g_seen[1].labels.find(PGUP), std::string::npos);
    EXPECT_EQ(g_seen[1].labels.find(PGDN), std::string::npos);
    // Screen 2 is the refused PgDn, so the page after PgUp is screen 3.
    EXPECT_EQ(g_seen[3].first_row, "Line 1              ");
    EXPECT_EQ(g_seen[3].last_row, "Line 21             ");
    EXPECT_NE(g_seen[3].labels.find(PGDN), std::string::npos);
    EXPECT_EQ(beeps(), "1000/2") << "PgDn on the last page";
}

TEST_F(ViewerTest, PagingBothWaysOverThreePagesOfALastTopicWithoutFormFeed) {
    Topic t = numbered(50);
    // A record of length 0 is a line, not the end of the topic, and stepping backwards must pass
    // over it as well.
    t[21] = "";  // an empty line, first of page two
    write(help_file({numbered(2), t}, false));
    ASSERT_EQ(view(2, {PC_KEY_PGDN, PC_KEY_PGDN, PC_KEY_PGDN, PC_KEY_PGUP, PC_KEY_PGUP, PC_KEY_PGUP,
                       PC_KEY_PGDN, PC_KEY_ESC}),
              VIEWER_OK);
    const char* first[] = {"Line 1", "", "Line 43", "Line 43", "", "Line 1", "Line 1", ""};
    ASSERT_EQ(g_seen.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        std::string expected = first[i];
        expected.resize(20, ' ');
        EXPECT_EQ(g_seen[i].first_row, expected) << "key " << i;
    }
    EXPECT_EQ(g_seen[1].last_row, "Line 42             ");
    EXPECT_EQ(g_seen[2].last_row, std::string(20, ' '));
    EXPECT_EQ(g_seen[4].last_row, "Line 42             ");
    EXPECT_EQ(beeps(), "1000/2 1000/2");
}

TEST_F(ViewerTest, ExactlyTwentyOneLinesAtTheEndOfTheFileHaveNoNextPage) {
    // The page is full when the file ends, so a full page alone must not bring up the next-page
    // label.
    write(help_file({numbered(21)}, false));
    ASSERT_EQ(view(1, {PC_KEY_PGDN, PC_KEY_ESC}), VIEWER_OK);
    EXPECT_EQ(g_seen[0].labels.find(PGDN), std::string::npos);
    EXPECT_EQ(beeps(), "1000/2");
}

TEST_F(ViewerTest, KeyOneLeavesTheScreenAsTheViewerDrewItAndTheCursorHidden) {
    write(help_file({numbered(3)}));
    paint_pattern();
    std::string before = video_copy();
    EXPECT_TRUE(fake_cursor_visible());
    ASSERT_EQ(view(1, {1}), VIEWER_OK);
    // Key 1 ends the viewer without putting the caller's screen back, unlike Esc, and the cursor
    // stays hidden with it.
    EXPECT_NE(video_copy(), before);
    EXPECT_EQ(text(1, 2, 6), "Line 1");
    EXPECT_FALSE(fake_cursor_visible());
    ASSERT_EQ(view(1, {PC_KEY_ESC}), VIEWER_OK) << "the file was closed and opens again";
}

TEST_F(ViewerTest, EscShowsTheCursorAgain) {
    write(help_file({numbered(3)}));
    ASSERT_EQ(view(1, {PC_KEY_ESC}), VIEWER_OK);
    EXPECT_TRUE(fake_cursor_visible());
}

TEST_F(ViewerTest, OverlongLineIsCutAndTheNextLineStillFollows) {
    std::string longline(90, 'x');
    write(help_file({{longline, "after"}}));
    static std::string row1, row2;
    viewer_key_reader = [] {
        row1 = fake_screen_text(1, 0, 80);
        row2 = fake_screen_text(2, 2, 5);
        return static_cast<int>(PC_KEY_ESC);
    };
    paint_pattern();
    ASSERT_EQ(view_text_file("C:\\HELP.HLP", 1, TEXT, FRAME, KEYS), VIEWER_OK);
    // Text goes from column 2 to 78, which leaves room for 77 of the 90 characters. The next
    // record must still be found by the full length of 90.
    EXPECT_EQ(row1.substr(2, 77), std::string(77, 'x'));
    // The painted pattern runs through the alphabet by cell number: cell 159 gives 159 % 26 = 3, a
    // 'D'.
    EXPECT_EQ(row1[79], 'A' + (80 + 79) % 26) << "column 79 of row 1 stays the caller's";
    EXPECT_EQ(row2, "after");
}

TEST_F(ViewerTest, DamagedBackwardLengthsStartTheTopicAgain) {
    std::vector<uint8_t> bytes = help_file({numbered(30)});
    // Damage the trailing length of line 21, the record PgUp reads first.
    size_t at = 102;
    for (int i = 0; i < 20; ++i) at += 4 + std::to_string(i + 1).size() + 5;
    size_t tail = at + 2 + 7;  // "Line 21" is 7 characters
    // The low byte changes from 7 to 200, so the trailing length no longer agrees with the leading
    // one. The leading length is intact, which is why PgDn still works.
    bytes[tail] = 200;
    write(bytes);
    ASSERT_EQ(view(1, {PC_KEY_PGDN, PC_KEY_PGUP, PC_KEY_ESC}), VIEWER_OK);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].first_row, "Line 22             ");
    EXPECT_EQ(g_seen[2].first_row, "Line 1              ");
    EXPECT_EQ(g_seen[2].labels.find(PGUP), std::string::npos);
}

TEST_F(ViewerTest, AFileCutShortEndsTheTopicWhereItStops) {
    std::vector<uint8_t> bytes = help_file({numbered(30)});
    size_t fifth = 102;
    for (int i = 0; i < 4; ++i) fifth += 4 + 6;  // "Line 1" .. "Line 4"
    // The record starts at 142 and the file ends at 147: its length promises 6 characters and 3
    // are there. The broken line must not be shown, not even its first part.
    bytes.resize(fifth + 2 + 3);                 // inside the text of "Line 5"
    write(bytes);
    static std::string rows;
    g_keys = {PC_KEY_PGDN, PC_KEY_ESC};
    viewer_key_reader = [] {
        // Two keys are read, but the rows are kept from the first call alone.
        if (rows.empty()) rows = fake_screen_text(4, 2, 6) + "|" + fake_screen_text(5, 2, 6);
        return scripted_reader();
    };
    ASSERT_EQ(view_text_file("C:\\HELP.HLP", 1, TEXT, FRAME, KEYS), VIEWER_OK);
    EXPECT_EQ(rows, "Line 4|      ");
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].labels.find(PGDN), std::string::npos);
    EXPECT_EQ(beeps(), "1000/2");
    // A topic offset past the end of the file: an empty page.
    bytes = help_file({numbered(3)});
    // Bytes 2 and 3 are the offset of topic 1. 60000 fits in two bytes only as an unsigned number.
    put16(bytes, 2, 60000);
    write(bytes);
    g_seen.clear();
    ASSERT_EQ(view(1, {PC_KEY_ESC}), VIEWER_OK);
    EXPECT_EQ(g_seen[0].first_row, std::string(20, ' '));
}

TEST_F(ViewerTest, AnEmptyPollerBecomesReadKey) {
    write(help_file({numbered(3)}));
    viewer_key_reader = nullptr;
    fake_push_key(PC_KEY_ESC);
    ASSERT_EQ(view_text_file("C:\\HELP.HLP", 1, TEXT, FRAME, KEYS), VIEWER_OK);
    // The viewer replaces the null pointer itself, and read_key stays in place after the call.
    EXPECT_EQ(viewer_key_reader, &read_key);
    EXPECT_TRUE(fake_script_done());
}

}  // namespace
