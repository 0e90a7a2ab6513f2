// The help file layout: the writer's bytes against a fixture assembled from
// the documented offsets, the writer's limits, and the reader's checks.
#include "formats/help_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Help files are checked from both sides: bytes laid out by hand are compared with the writer's
// output, and finished output is then read back. A record is its text framed before and after by
// the length, two bytes with the low one first, so it takes 4 bytes more than the text. A writer
// is reset by help_writer_begin, a topic is opened before its lines are added, and help_finish
// closes the last topic before w.size serves as the file length. Reading starts at an offset from
// the index and follows line.next.
void record(std::vector<uint8_t>& f, const std::string& text) {
    uint16_t n = static_cast<uint16_t>(text.size());
    f.push_back(n & 0xFF);
    f.push_back(n >> 8);
    f.insert(f.end(), text.begin(), text.end());
    f.push_back(n & 0xFF);
    f.push_back(n >> 8);
}

TEST(HelpWriter, BytesMatchTheLayout) {
    // The index takes 2 + 50 x 2 = 102 bytes: room for fifty two-byte offsets, though two are used
    // here.
    std::vector<uint8_t> expect(102, 0);
    expect[0] = 2;
    expect[2] = 102;  // topic 1 right after the index
    record(expect, "First line");
    record(expect, "");
    // Topic 1's end record. No call below adds such a line; the second help_begin_topic has to
    // write it.
    record(expect, "\f");
    size_t second = expect.size();
    // 102 + 14 + 4 + 5 = 125 fits one byte, so the high byte of this offset stays zero.
    expect[4] = static_cast<uint8_t>(second);
    record(expect, "Topic two");
    record(expect, "\f");

    uint8_t buffer[1024];
    HelpWriter w;
    help_writer_begin(&w, buffer, sizeof buffer);
    EXPECT_EQ(help_begin_topic(&w), HELP_OK);
    EXPECT_EQ(help_add_line(&w, "First line", 10), HELP_OK);
    EXPECT_EQ(help_add_line(&w, "", 0), HELP_OK);
    EXPECT_EQ(help_begin_topic(&w), HELP_OK);
    EXPECT_EQ(help_add_line(&w, "Topic two", 9), HELP_OK);
    ASSERT_EQ(help_finish(&w), HELP_OK);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + w.size), expect);
}

TEST(HelpWriter, LimitsStickAsTheFirstFailure) {
    uint8_t buffer[64 * 1024];
    HelpWriter w;
    help_writer_begin(&w, buffer, sizeof buffer);
    EXPECT_EQ(help_add_line(&w, "x", 1), HELP_NO_TOPIC);
    EXPECT_EQ(help_begin_topic(&w), HELP_NO_TOPIC);  // sticks

    // Starting again clears the stuck status, so each block tests its own limit.
    help_writer_begin(&w, buffer, sizeof buffer);
    help_begin_topic(&w);
    std::string line(77, 'L');
    EXPECT_EQ(help_add_line(&w, line.c_str(), 77), HELP_OK);
    EXPECT_EQ(help_add_line(&w, (line + "L").c_str(), 78), HELP_LINE_TOO_LONG);

    help_writer_begin(&w, buffer, sizeof buffer);
    help_begin_topic(&w);
    EXPECT_EQ(help_add_line(&w, "\fnot an end", 11), HELP_BAD_LINE);

    help_writer_begin(&w, buffer, sizeof buffer);
    for (int k = 0; k < 50; ++k) ASSERT_EQ(help_begin_topic(&w), HELP_OK);
    EXPECT_EQ(help_begin_topic(&w), HELP_TOO_MANY_TOPICS);

    help_writer_begin(&w, buffer, sizeof buffer);
    EXPECT_EQ(help_finish(&w), HELP_NO_TOPIC);

    // After the index 18 bytes remain, too few for the 81 that a line of 77 characters takes.
    help_writer_begin(&w, buffer, 120);
    help_begin_topic(&w);
    EXPECT_EQ(help_add_line(&w, line.c_str(), 77), HELP_TOO_BIG);
}

TEST(HelpWriter, ATopicMustStartWithinTheFirst64K) {
    static uint8_t buffer[200 * 1024];
    HelpWriter w;
    help_writer_begin(&w, buffer, sizeof buffer);
    help_begin_topic(&w);
    // The loop below counts 81 bytes a line and keeps 5 for the end record that the next topic
    // writes first. From 102, 807 lines reach 65469, so topic 2 starts at 65474.
    std::string line(77, 'x');
    while (w.size + 81 + 5 <= 65535) ASSERT_EQ(help_add_line(&w, line.c_str(), 77), HELP_OK);
    // The next topic still starts below 65536 and may run past it.
    ASSERT_EQ(help_begin_topic(&w), HELP_OK);
    // Another 8100 bytes carry the size past 65535, where a two-byte offset can no longer name the
    // start of a third topic.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(help_add_line(&w, line.c_str(), 77), HELP_OK);
    EXPECT_EQ(help_begin_topic(&w), HELP_TOO_BIG);
}

TEST(HelpReader, WalksTopicsAndRefusesABadIndex) {
    uint8_t buffer[1024];
    HelpWriter w;
    help_writer_begin(&w, buffer, sizeof buffer);
    help_begin_topic(&w);
    help_add_line(&w, "One", 3);
    help_begin_topic(&w);
    help_add_line(&w, "Two", 3);
    ASSERT_EQ(help_finish(&w), HELP_OK);

    HelpFile index;
    ASSERT_EQ(help_read_index(buffer, w.size, &index), HELP_OK);
    EXPECT_EQ(index.topic_count, 2);
    HelpLine line;
    ASSERT_EQ(help_read_line(buffer, w.size, index.topic_offsets[1], &line), HELP_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.text), line.length), "Two");
    ASSERT_EQ(help_read_line(buffer, w.size, line.next, &line), HELP_OK);
    EXPECT_TRUE(line.topic_end);
    EXPECT_EQ(line.next, w.size);
    EXPECT_EQ(help_read_line(buffer, w.size, line.next, &line), HELP_SHORT);

    // One byte less than the index itself.
    EXPECT_EQ(help_read_index(buffer, 101, &index), HELP_SHORT);
    uint8_t bad[1024];
    memcpy(bad, buffer, w.size);
    bad[0] = 0;
    EXPECT_EQ(help_read_index(bad, w.size, &index), HELP_BAD_INDEX);
    bad[0] = 51;
    EXPECT_EQ(help_read_index(bad, w.size, &index), HELP_BAD_INDEX);
    bad[0] = 2;
    bad[4] = 0xFF;
    bad[5] = 0xFF;  // topic 2 beyond the end of the file
    EXPECT_EQ(help_read_index(bad, w.size, &index), HELP_BAD_INDEX);
    // A record whose length runs past the end is short, not read.
    bad[102] = 200;
    // The record would need 204 bytes, but only 24 of the file's 126 follow offset 102.
    EXPECT_EQ(help_read_line(bad, w.size, 102, &line), HELP_SHORT);
}

}  // namespace
