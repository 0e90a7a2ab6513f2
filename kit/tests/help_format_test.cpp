// The viewer on a help file made by the shared help file writer: both
// sides agree on the format, and their headers live together in one
// program (the menu program and the editor include both).
#include <fstream>
#include <string>

#include "formats/help_file.h"
#include "kit/tests/kit_fixture.h"
#include "kit/viewer.h"

namespace {

using HelpFormatTest = KitTest;

TEST_F(HelpFormatTest, ViewerPagesThroughWhatTheWriterWrote) {
    static uint8_t bytes[8192];
    HelpWriter w;
    help_writer_begin(&w, bytes, sizeof bytes);
    help_begin_topic(&w);
    help_add_line(&w, "First topic", 11);
    help_begin_topic(&w);
    for (int i = 1; i <= 22; ++i) {
        std::string line = "Second topic, line " + std::to_string(i);
        help_add_line(&w, line.c_str(), static_cast<int>(line.size()));
    }
    ASSERT_EQ(help_finish(&w), HELP_OK);
    {
        std::ofstream out(host_path("WRITTEN.HLP"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<long>(w.size));
    }
    static std::string seen[3];
    static int calls = 0;
    calls = 0;
    viewer_key_reader = [] {
        seen[calls] = fake_screen_text(1, 2, 22) + "|" + fake_screen_text(2, 2, 5);
        const int keys[3] = {PC_KEY_PGDN, PC_KEY_PGUP, PC_KEY_ESC};
        return keys[calls++];
    };
    ASSERT_EQ(view_text_file("C:\\WRITTEN.HLP", 2, 0x1F, 0x1B, 0x1E), VIEWER_OK);
    EXPECT_EQ(seen[0], "Second topic, line 1  |Secon");
    EXPECT_EQ(seen[1], "Second topic, line 22 |     ");
    EXPECT_EQ(seen[2], "Second topic, line 1  |Secon");
    EXPECT_EQ(view_text_file("C:\\WRITTEN.HLP", 3, 0x1F, 0x1B, 0x1E), VIEWER_BAD_TOPIC);
}

}  // namespace
