// The date and time prompt on the fake console: what the user sees, and
// what reaches the machine clock.
#include "datetime/date_prompt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/video.h"
#include "kit/window.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "tests/e2e/machine_folder.h"
#include "tests/e2e/screen_text.h"

namespace {

// Each test gets its own temporary machine folder and a fake console. The prompt runs to its end
// inside one call, so a test queues all its keys, up to the final Return, before calling it.
class DatePromptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(machine_.make("tavo-datetime", {"C"}));
        folder_ = machine_.path();
        fake_console_install();
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
        ASSERT_EQ(kit_start(), 0);
    }
    // The kit is shut down while the machine folder still exists; only then is the folder removed.
    void TearDown() override {
        kit_end();
        machine_.remove();
    }
    // Reads the date back through the same DOS layer that the prompt sets, so a test sees the
    // machine's clock and not the form's text.
    static DosDate today() {
        DosDate d;
        dos_get_date(&d);
        return d;
    }
    static DosTime now() {
        DosTime t;
        dos_get_time(&t);
        return t;
    }
    DatePromptState state{};
    MachineFolder machine_;
    std::string folder_;
};

TEST_F(DatePromptTest, ShowsTheClockAndSetsNothingWhenReturnComesAtOnce) {
    fake_push_key(PC_KEY_RETURN);
    date_time_prompt(&state);
    // The labels and separators in green, the fields in bright white.
    EXPECT_TRUE(video_shows(video_memory(), 16, 12, {"Date - 01/05/88", "", "Time - 09:05"},
                            {"TTTTTTTFFTFFTFF", "", "TTTTTTTFFTFF"}, {{'T', 0x02}, {'F', 0x0F}}));
    EXPECT_EQ(fake_screen_text(20, 3, 39), "Enter the correct date and time of day.");
    EXPECT_EQ(fake_screen_text(22, 9, 24), "Press return when ready.");
    // The seconds were not reset to 0.
    DosTime t = now();
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 5);
    // A set clock would restart at second 0, so a value of at least 9 shows that dos_set_time
    // wasn't reached.
    EXPECT_GE(t.second, 9);
    EXPECT_EQ(today().year, 1988);
    EXPECT_EQ(fake_beep_count(), 0);
}

TEST_F(DatePromptTest, TheLastRowTellsTheKeysThatReachTheTime) {
    // What the hint says holds: three Tabs to the hour; a full hour moves on
    // to the minute, and two Shift-Tabs lead back to the year.
    for (int key :
         std::initializer_list<int>{PC_KEY_TAB, PC_KEY_TAB, PC_KEY_TAB, '1', '1', PC_KEY_SHIFT_TAB,
                                    PC_KEY_SHIFT_TAB, '8', '9', PC_KEY_RETURN})
        fake_push_key(key);
    date_time_prompt(&state);
    EXPECT_EQ(fake_screen_text(24, 9, static_cast<int>(std::strlen(DATE_PROMPT_KEYS_HINT))),
              DATE_PROMPT_KEYS_HINT);
    EXPECT_EQ(fake_screen_attr(24, 9), 0x02);
    EXPECT_EQ(fake_screen_text(22, 9, 24), "Press return when ready.");
    // The 11 replaced the hour and the 89 the year, so a single Return is seen to set both the
    // time and the date.
    EXPECT_EQ(now().hour, 11);
    EXPECT_EQ(today().year, 1989);
}

TEST_F(DatePromptTest, BannerIsAStaircaseOfEightLetters) {
    fake_push_key(PC_KEY_RETURN);
    date_time_prompt(&state);
    for (int k = 0; k < 8; ++k) {
        bool drawn = false;
        // Scans the seven columns of letter k on its top row, for example columns 21 to 27 of row
        // 4 for k = 2. One non-blank cell is enough.
        for (int c = 10 * k + 1; c < 10 * k + 8; ++c) drawn |= fake_screen_char(2 * k, c) != ' ';
        EXPECT_TRUE(drawn) << "letter " << k << "\n" << fake_screen_dump();
        EXPECT_EQ(fake_screen_attr(2 * k, 10 * k + 1), 0x1C);
    }
    EXPECT_EQ(fake_screen_char(0, 4), 194);  // the T's stem joins its bar
}

struct YearCase {
    const char* typed;  // month, day, year
    int year, month, day;
};

TEST_F(DatePromptTest, TwoDigitYearsReachTheTwentyFirstCentury) {
    // The cases stand on both sides of the split in full_year, 79 and 80, and include a leap day
    // and the year 2000.
    const YearCase cases[] = {
        {"022924", 2024, 2, 29}, {"123100", 2000, 12, 31}, {"010179", 2079, 1, 1},
        {"010180", 1980, 1, 1},  {"070499", 1999, 7, 4},
    };
    // One state serves all the cases, because date_time_prompt sets up the form, the start values
    // and still_editing anew on each call.
    for (const YearCase& c : cases) {
        fake_console_install();
        kit_start();
        fake_push_text(c.typed);
        fake_push_key(PC_KEY_RETURN);
        date_time_prompt(&state);
        DosDate d = today();
        EXPECT_EQ(d.year, c.year) << c.typed;
        EXPECT_EQ(d.month, c.month) << c.typed;
        EXPECT_EQ(d.day, c.day) << c.typed;
        EXPECT_EQ(now().second, 0) << "a changed form sets the time with 0 seconds";
    }
}

// The first Return is refused and puts the cursor on the month. One Tab then reaches the day,
// where 28 replaces 29, and the second Return is accepted.
TEST_F(DatePromptTest, RefusedDateBeepsShowsTheMessageAndIsCorrected) {
    // 29 February 2023 does not exist; the user then types 28.
    fake_push_text("022923");
    fake_push_key(PC_KEY_RETURN);
    fake_push_keys({PC_KEY_TAB});
    fake_push_text("28");
    fake_push_key(PC_KEY_RETURN);
    date_time_prompt(&state);
    ASSERT_GE(fake_beep_count(), 1);
    EXPECT_EQ(fake_beep(0).tone, 1200);
    EXPECT_EQ(fake_beep(0).ticks, 3u);
    DosDate d = today();
    EXPECT_EQ(d.year, 2023);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 28);
    // Cleared before the second check.
    EXPECT_EQ(fake_screen_text(16, 29, 15), std::string(15, ' '));
}

// The first run only draws the screen and sets up the form. After it, set_date_time is called
// directly on a hand-filled read_back, so each refusal is seen without the loop clearing it.
TEST_F(DatePromptTest, RefusalsAreShownBlinkingNextToTheirRow) {
    fake_push_key(PC_KEY_RETURN);
    date_time_prompt(&state);
    struct Case {
        const char* fields[FIELD_COUNT];
        int row;
        const char* message;
    };
    // The time cases carry a valid date, since a refused date would return before the time is
    // tried. Minute 60 still expects the cursor at the hour, column 19.
    const Case cases[] = {
        {{"13", "01", "88", "09", "05"}, 16, "Date Is Invalid"},
        {{"04", "31", "88", "09", "05"}, 16, "Date Is Invalid"},
        {{"01", "05", "88", "24", "00"}, 18, "Time Is Invalid"},
        {{"01", "05", "88", "09", "60"}, 18, "Time Is Invalid"},
    };
    for (const Case& c : cases) {
        // Three bytes copy the two digits together with their terminator.
        for (int f = 0; f < FIELD_COUNT; ++f) std::memcpy(state.read_back[f], c.fields[f], 3);
        state.still_editing = 1;
        fake_clear_beeps();
        set_date_time(&state);
        EXPECT_EQ(state.still_editing, 1) << c.message;
        EXPECT_TRUE(video_shows(video_memory(), c.row, 29, {c.message}, {"AAAAAAAAAAAAAAA"},
                                {{'A', 0x8C}}));
        EXPECT_EQ(state.form.row, c.row);
        EXPECT_EQ(state.form.col, 19);
        ASSERT_EQ(fake_beep_count(), 1);
        EXPECT_EQ(fake_beep(0).tone, 1200);
        // The loop's clear_messages doesn't run here, so the message is blanked by hand; otherwise
        // the next case on the same row could pass on the old text.
        put_string("               ", c.row, 29, 0x0F);
    }
}

// Down leads from the month to the hour, which share column 19. After the refusal 23 is typed with
// no cursor key before it: had the cursor not returned to the hour, the digits would not have
// landed there, and the minute would not still be 5.
TEST_F(DatePromptTest, RefusedTimeKeepsTheDateAndPointsAtTheHour) {
    fake_push_keys({PC_KEY_DOWN});
    fake_push_text("25");
    fake_push_key(PC_KEY_RETURN);
    // Corrected to 23.
    fake_push_text("23");
    fake_push_key(PC_KEY_RETURN);
    date_time_prompt(&state);
    ASSERT_GE(fake_beep_count(), 1);
    DosTime t = now();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 5);
}

// Both functions depend only on their argument, so this needs no machine or console. The number
// cases cover a blank on either side, an empty field and a leading non-digit; the years test both
// ends of each century's range.
TEST(DatePromptRules, FieldNumbersAndYears) {
    EXPECT_EQ(field_number("07"), 7);
    EXPECT_EQ(field_number(" 7"), 7);
    EXPECT_EQ(field_number("7 "), 7);
    EXPECT_EQ(field_number("  "), 0);
    EXPECT_EQ(field_number("x1"), 0);
    EXPECT_EQ(full_year(0), 2000);
    EXPECT_EQ(full_year(79), 2079);
    EXPECT_EQ(full_year(80), 1980);
    EXPECT_EQ(full_year(99), 1999);
}

}  // namespace
