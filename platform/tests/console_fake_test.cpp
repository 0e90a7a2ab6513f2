// The BIOS services over video memory, the keyboard, mouse and speaker, and
// the fake console that every program test stands on: its script, its
// clock, its logs and its refusal to hang.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/fakes/fake.h"
#include "platform/dos/internal.h"

namespace {

// Drives the console, keyboard, mouse, speaker and BIOS screen calls against a scripted console. A
// test pushes keys, waits and mouse states, polls as a program would, and reads the outcome back
// from the screen, the cursor, the beep log and the machine clock. Waiting moves that clock and
// not real time. All of this is state of the whole process, so the fixture installs and opens the
// console anew before each test. Polling on after the script has run out ends the process, which
// is why those tests are death tests.
class FakeConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_console_install();
        ASSERT_EQ(console_open(), 0);
    }
};

// Writes straight into video memory, past the BIOS calls, so it moves no cursor and counts as no
// activity. It does not check bounds: text that runs past column 79 goes on into the next row.
void put(int row, int col, const char* text, int attr) {
    uint8_t* v = video_memory();
    for (int i = 0; text[i]; ++i) {
        // A row is 80 cells of two bytes, the character and then its attribute. Row 3, column 3 is
        // therefore at 3 * 160 + 6 = 486, with its attribute at 487.
        v[row * 160 + (col + i) * 2] = static_cast<uint8_t>(text[i]);
        v[row * 160 + (col + i) * 2 + 1] = static_cast<uint8_t>(attr);
    }
}

// Fills the screen with one letter per row, 'A' on row 0, attribute = row.
void letter_rows() {
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            // The 25 rows get A to Y, so each row can be told apart after a scroll and no blank is
            // there beforehand.
            video_memory()[r * 160 + c * 2] = static_cast<uint8_t>('A' + r);
            video_memory()[r * 160 + c * 2 + 1] = static_cast<uint8_t>(r);
        }
}

// Reads one column from top to bottom, so a scroll shows up as a shift within a 25-letter string.
std::string column_letters(int col) {
    std::string s;
    for (int r = 0; r < SCREEN_ROWS; ++r) s += static_cast<char>(fake_screen_char(r, col));
    return s;
}

// Each kind of state is spoilt first: screen, cursor, script and display. The second install must
// then bring all of it back to the defaults.
TEST_F(FakeConsole, InstallGivesAFreshMachine) {
    put(3, 3, "junk", 0x4F);
    bios_set_cursor_pos(7, 9);
    bios_set_cursor_shape(0x20, 0);
    fake_push_key('x');
    video_signal(false);
    fake_console_install();
    EXPECT_TRUE(fake_script_done());
    EXPECT_EQ(bios_get_video_mode(), 3);
    EXPECT_EQ(fake_screen_text(3, 0, 10), std::string(10, ' '));
    EXPECT_EQ(fake_screen_attr(3, 3), 0x07);
    EXPECT_EQ(fake_cursor_row(), 0);
    EXPECT_EQ(fake_cursor_col(), 0);
    EXPECT_TRUE(fake_cursor_visible());
    EXPECT_TRUE(fake_display_on());
    EXPECT_EQ(fake_beep_count(), 0);
    int start, end;
    bios_get_cursor_shape(&start, &end);
    // The hiding shape 0x20,0 set above is gone, and the usual two-line cursor at 6 to 7 is back.
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    // 09:05:09 on the tick clock.
    EXPECT_EQ(bios_get_ticks(),
              static_cast<uint32_t>((9 * 3600 + 5 * 60 + 9) * 1000LL * TICKS_PER_DAY / 86400000LL));
    // With true the machine comes up in the monochrome mode 7 instead of the colour mode 3.
    fake_console_install(true);
    EXPECT_EQ(bios_get_video_mode(), 7);
    EXPECT_TRUE(console_is_fake());
}

TEST_F(FakeConsole, KeysComeOnePerPollInOrder) {
    fake_push_keys({PC_KEY_F1, 'a'});
    fake_push_text("Hi");
    fake_push_key(PC_KEY_CTRL_END);
    EXPECT_TRUE(console_key_waiting());
    EXPECT_TRUE(console_key_waiting());  // looking does not take it
    const int expected[] = {PC_KEY_F1, 'a', 'H', 'i', PC_KEY_CTRL_END};
    for (int k : expected) EXPECT_EQ(console_read_key(false), k);
    EXPECT_TRUE(fake_script_done());
    EXPECT_FALSE(console_key_waiting());
    // For a read that does not wait, 0 means that no key is there.
    EXPECT_EQ(console_read_key(false), 0);
}

TEST_F(FakeConsole, WaitHoldsKeysBackForItsTicks) {
    fake_push_wait(5);
    fake_push_key('k');
    uint32_t start = bios_get_ticks();
    // Each waiting read that finds nothing lasts one tick, so a wait of 5 gives five zeros and the
    // sixth read returns the key. The bound of 100 only stops a broken run.
    int polls = 0;
    int key = 0;
    while ((key = console_read_key(true)) == 0 && polls < 100) ++polls;
    EXPECT_EQ(key, 'k');
    EXPECT_EQ(polls, 5);
    EXPECT_EQ(bios_get_ticks() - start, 5u);
}

// The idle hook: a test's look at the screen once the program, waiting for
// a key, has had one idle round; what it pushes comes at that very poll.
int g_idle_calls = 0;
std::string g_screen_at_idle;

TEST_F(FakeConsole, TheIdleHookComesAfterOneIdleRoundAndItsKeysAtOnce) {
    // The counter is global and would keep its value if the test were repeated in the same
    // process.
    g_idle_calls = 0;
    fake_on_idle([] {
        ++g_idle_calls;
        g_screen_at_idle = fake_screen_text(0, 0, 2);
        // Only the first call pushes a key; the later ones leave the script empty, so the reads
        // that trigger them return 0.
        if (g_idle_calls == 1) fake_push_key('b');
    });
    fake_push_key('a');
    EXPECT_EQ(console_read_key(true), 'a');
    // Drawn after the key was read and before the next wait, so the hook must see it: it runs on
    // the second waiting read from here, not on the first.
    put(0, 0, "A!", 0x07);  // what the program drew for its key
    EXPECT_EQ(console_read_key(true), 0) << "first an idle round";
    EXPECT_EQ(g_idle_calls, 0);
    EXPECT_EQ(console_read_key(true), 'b');
    EXPECT_EQ(g_idle_calls, 1);
    EXPECT_EQ(g_screen_at_idle, "A!");
    // Polls that do not wait, and a script with entries left, never call it.
    fake_push_mouse(1, 0, 0);
    // This poll takes the mouse state. The two after it find the script empty but do not wait, so
    // they do not count as idle rounds.
    EXPECT_EQ(console_read_key(false), 0);
    EXPECT_EQ(console_read_key(false), 0);
    EXPECT_EQ(console_read_key(false), 0);
    EXPECT_EQ(g_idle_calls, 1);
    // A mouse state is news: the round after it is the idle one.
    fake_push_mouse(0, 0, 0);
    // Three reads are needed: the first takes the mouse state, the second is the idle round, and
    // the third calls the hook.
    EXPECT_EQ(console_read_key(true), 0);
    EXPECT_EQ(console_read_key(true), 0);
    EXPECT_EQ(g_idle_calls, 1);
    EXPECT_EQ(console_read_key(true), 0);
    EXPECT_EQ(g_idle_calls, 2);
    // Kept over a new install until the test takes it away.
    fake_console_install();
    // The install starts the count of idle rounds again, so the hook comes at the second read and
    // not at once.
    EXPECT_EQ(console_read_key(true), 0);
    EXPECT_EQ(console_read_key(true), 0);
    EXPECT_EQ(g_idle_calls, 3);
    // The hook outlives an install, so a test that sets one must take it away or it would run in
    // later tests.
    fake_on_idle(nullptr);
    EXPECT_EQ(console_read_key(true), 0);
    EXPECT_EQ(console_read_key(true), 0);
    EXPECT_EQ(g_idle_calls, 3);
}

TEST_F(FakeConsole, IdleAdvancesTheClockByOneTick) {
    uint32_t start = bios_get_ticks();
    for (int i = 0; i < 18; ++i) console_idle();
    EXPECT_EQ(bios_get_ticks() - start, 18u);
    // A waiting poll that finds nothing is one tick too; a key is none.
    fake_push_key('z');
    EXPECT_EQ(console_read_key(true), 'z');
    EXPECT_EQ(bios_get_ticks() - start, 18u);
    EXPECT_EQ(console_read_key(true), 0);
    EXPECT_EQ(bios_get_ticks() - start, 19u);
}

// A wake-up asked for holds for the next wait only: the clock goes on to
// it, or to the end of a scripted wait that comes first.
TEST_F(FakeConsole, AWaitSleepsUntilTheWakeUpAskedFor) {
    // A clock 400 ms into a second with a wake-up one second ahead sleeps 600 ms, since the
    // wake-up is the start of that second and not a full second later. A scripted wait of 18 ticks
    // is a little under a second and ends long before a wake-up 60 seconds off.
    const struct Case {
        int64_t start_ms;     // machine clock, from the default start
        int32_t second_ahead; // the wake-up, from the current second; WAKE_ON_INPUT none
        uint32_t scripted_wait;
        int64_t slept_ms;
    } cases[] = {
        {0, 3, 0, 3000},
        {400, 1, 0, 600},
        {0, 0, 0, 0},                        // the second has begun: at once
        {0, -5, 0, 0},                       // one gone by: at once
        {0, 60, 18, 1000},                   // the scripted wait ends first, at its tick
        {0, WAKE_ON_INPUT, 100, 5494},       // only the script's end wakes it
        {14 * 3600 * 1000 + 54 * 60 * 1000 + 50500, 1, 0, 500},  // 23:59:59.5 to midnight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second_ahead);
        // The install puts the clock back to its default start, from which start_ms is counted;
        // without it the cases would add up.
        fake_console_install();
        machine_clock_advance(c.start_ms);
        if (c.scripted_wait) fake_push_wait(c.scripted_wait);
        DosTime t;
        dos_get_time(&t);
        // Fractions are dropped, so this is the second now running, even at 23:59:59.5.
        int32_t now = t.hour * 3600 + t.minute * 60 + t.second;
        // The remainder wraps midnight: 86399 + 1 becomes second 0. WAKE_ON_INPUT is a marker and
        // not a time of day, so it is passed on as it is.
        console_wake_at_second(c.second_ahead == WAKE_ON_INPUT ? WAKE_ON_INPUT
                                                               : (now + c.second_ahead) % 86400);
        int64_t before = machine_clock_ms();
        int sleeps = fake_sleep_count();
        EXPECT_EQ(console_read_key(true), 0);
        // Scripted waits end on a tick, and a tick is about 55 ms, hence the allowance of 60. A
        // wake-up by the clock must be exact to the millisecond.
        EXPECT_NEAR(machine_clock_ms() - before, c.slept_ms, c.scripted_wait ? 60 : 0);
        // However long the wait, it is one sleep and not a row of single ticks; a second that has
        // already come costs none.
        EXPECT_EQ(fake_sleep_count() - sleeps, c.slept_ms ? 1 : 0);
        // The next wait is a tick again.
        uint32_t tick = bios_get_ticks();
        EXPECT_EQ(console_read_key(true), 0);
        EXPECT_EQ(bios_get_ticks(), tick + 1);
    }
}

TEST_F(FakeConsole, WaitingForInputAloneAfterTheScriptFails) {
    // The threadsafe style starts the test program again for the dying statement, so the child
    // repeats this test up to that point and the parent's console is left as it was.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            console_wake_at_second(WAKE_ON_INPUT);
            console_read_key(true);
        },
        "waits for input after the script ran out");
}

TEST_F(FakeConsole, PollingWithoutWaitingStillSeesTimePass) {
    fake_push_wait(3);
    fake_push_key('w');
    int key = 0;
    // These reads do not wait and so do not idle, yet the three ticks must still run out. The
    // bound turns a standing clock into a failure instead of a hang.
    for (int i = 0; i < 100000 && key == 0; ++i) key = console_read_key(false);
    EXPECT_EQ(key, 'w');
}

TEST_F(FakeConsole, WaitingPastTheScriptFailsTheTestWithTheScreen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    put(12, 30, "STUCK HERE", 0x07);
    // The low limit ends the endless loops below quickly. The text put on the screen must then
    // turn up in the failure message, behind the reason.
    fake_set_idle_limit(40);
    EXPECT_DEATH(
        {
            for (;;) console_read_key(true);
        },
        "script ran out(.|\n)*STUCK HERE");
    // Spinning without waiting ends the same way.
    EXPECT_DEATH(
        {
            for (;;) console_read_key(false);
        },
        "script ran out");
}

TEST_F(FakeConsole, IdlingPastAnUnreadKeyFailsToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fake_set_idle_limit(10);
    // The key is available all along but console_idle does not take it, so the script never runs
    // out. This has to end with a message of its own.
    fake_push_key('n');
    EXPECT_DEATH(
        {
            for (;;) console_idle();
        },
        "without taking the next scripted key");
}

TEST_F(FakeConsole, MouseStateEndsAnIdleWait) {
    fake_push_mouse(2, 0, 0);
    uint32_t start = bios_get_ticks();
    // The idle call takes the mouse state from the script and returns at once, so the clock does
    // not move.
    console_idle();
    EXPECT_EQ(bios_get_ticks(), start);
    EXPECT_EQ(mouse_buttons(), 2);
    fake_push_mouse(0, 0, 0);
    fake_push_key('k');
    // Asking for a key is itself a poll: it takes the mouse state that is next in the script,
    // answers false, and leaves the key for the second call.
    EXPECT_FALSE(console_key_waiting());  // the mouse state comes first
    EXPECT_EQ(mouse_buttons(), 0);
    EXPECT_TRUE(console_key_waiting());
}

TEST_F(FakeConsole, IdleLimitCountsOnlyAfterTheScript) {
    // The scripted wait is longer than the limit on purpose: if its ticks counted as idle, the
    // test would die before the key came.
    fake_set_idle_limit(3);
    fake_push_wait(10);
    fake_push_key('q');
    int key = 0;
    for (int i = 0; i < 20 && key == 0; ++i) key = console_read_key(true);
    EXPECT_EQ(key, 'q');
    // The script is now empty, and idling exactly as often as the limit allows must still pass.
    for (int i = 0; i < 3; ++i) console_idle();
}

TEST_F(FakeConsole, MouseButtonsPressesAndMotion) {
    // 0xFFFF is the answer of a mouse driver that is there; an absent one answers 0.
    EXPECT_EQ(mouse_reset(), 0xFFFF);
    fake_push_mouse(1, 12, -4);
    // The buttons are a bit mask, so 3 holds both 1 and 2. The first button was already down, and
    // this state is a new press of the second one only.
    fake_push_mouse(3, 0, 0);
    fake_push_mouse(0, 0, 0);
    EXPECT_EQ(mouse_buttons(), 0);  // nothing before the poll
    EXPECT_EQ(console_read_key(false), 0);
    EXPECT_EQ(mouse_buttons(), 1);
    EXPECT_EQ(mouse_buttons(), 1);  // held is held
    int dx, dy;
    mouse_motion(&dx, &dy);
    EXPECT_EQ(dx, 12);
    EXPECT_EQ(dy, -4);
    mouse_motion(&dx, &dy);  // the read reset them
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    console_read_key(false);
    EXPECT_EQ(mouse_buttons(), 3);
    EXPECT_EQ(mouse_press_count(0), 1);
    // Reading a press count sets it back to zero, so the same press is not reported twice.
    EXPECT_EQ(mouse_press_count(0), 0);
    EXPECT_EQ(mouse_press_count(1), 1);
    console_read_key(false);
    EXPECT_EQ(mouse_buttons(), 0);
    EXPECT_EQ(mouse_press_count(1), 0);
    // A button number that does not exist has no presses and does no harm.
    EXPECT_EQ(mouse_press_count(7), 0);
    EXPECT_TRUE(fake_script_done());
}

TEST_F(FakeConsole, ATerminalPointerSaysWhereItIsAndWhereItWasPressed) {
    int row = -1, col = -1;
    fake_push_mouse(0, 8, 8);
    console_read_key(false);
    EXPECT_FALSE(mouse_pointer(&row, &col)) << "motion alone says nowhere";
    EXPECT_EQ(row, -1);
    // Empties the motion counters of the 8 and 8 above, so that the sum checked further down comes
    // from the pointer's moves alone. Null is allowed for values not wanted.
    mouse_motion(nullptr, nullptr);
    fake_push_mouse_at(0, 2, 3);
    fake_push_mouse_at(1, 4, 5);
    fake_push_mouse_at(1, 6, 7);  // dragged
    fake_push_wheel(-2, 6, 7);
    fake_push_wheel(1, 6, 7);
    // One poll takes one entry, so five polls use up the three pointer states and the two wheel
    // turns.
    for (int i = 0; i < 5; ++i) console_read_key(false);
    ASSERT_TRUE(mouse_pointer(&row, &col));
    // Row and column are packed into one number, so 607 means row 6, column 7.
    EXPECT_EQ(row * 100 + col, 607);
    EXPECT_EQ(mouse_buttons(), 1) << "the wheel leaves the held button held";
    // The press happened at row 4, column 5. The state at 6, 7 with the button still down is a
    // drag and no second press.
    EXPECT_EQ(mouse_press_count(0, &row, &col), 1);
    EXPECT_EQ(row * 100 + col, 405) << "the cell of the press, not of the pointer now";
    EXPECT_EQ(mouse_press_count(0, &row, &col), 0);
    EXPECT_EQ(row * 100 + col, 405) << "no press: the cell is left as it was";
    // The turns add up until they are read: -2 and 1 give -1, and the read sets the sum back to 0.
    EXPECT_EQ(mouse_wheel(), -1);
    EXPECT_EQ(mouse_wheel(), 0);
    int dx, dy;
    mouse_motion(&dx, &dy);
    // From cell 2, 3 to cell 6, 7 is four cells each way, and a cell counts as 8 units. The first
    // position reported adds no motion, as there was none to move from.
    EXPECT_EQ(dx, 4 * 8) << "the driver's counters stay honest";
    EXPECT_EQ(dy, 4 * 8);
    fake_push_wheel(3);
    console_read_key(false);
    EXPECT_EQ(mouse_reset(), 0xFFFF);
    EXPECT_EQ(mouse_wheel(), 0) << "a reset forgets the wheel";
    EXPECT_TRUE(fake_script_done());
}

TEST_F(FakeConsole, ResetClearsCountersAndAbsentDriverAnswersZero) {
    fake_push_mouse(1, 5, 5);
    console_read_key(false);
    EXPECT_EQ(mouse_reset(), 0xFFFF);
    int dx, dy;
    mouse_motion(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(mouse_press_count(0), 0);
    // Once the driver is gone, the answer 0 is what tells a program that there is no mouse.
    fake_mouse_present(false);
    EXPECT_EQ(mouse_reset(), 0);
    EXPECT_EQ(mouse_buttons(), 0);
}

TEST_F(FakeConsole, BeepsAreLoggedWithTheirLength) {
    speaker_on(1000);
    // A beep's length is the number of ticks between on and off, so two idle calls make 2, and the
    // second tone below, with none between, gets 0.
    console_idle();
    console_idle();
    speaker_off();
    speaker_off();  // a second off is no second beep
    speaker_on(1200);
    speaker_off();
    ASSERT_EQ(fake_beep_count(), 2);
    EXPECT_EQ(fake_beep(0).tone, 1000);
    EXPECT_EQ(fake_beep(0).ticks, 2u);
    EXPECT_EQ(fake_beep(1).tone, 1200);
    EXPECT_EQ(fake_beep(1).ticks, 0u);
    // An index past the log gives an empty entry, not an error.
    EXPECT_EQ(fake_beep(5).tone, 0);
    fake_clear_beeps();
    EXPECT_EQ(fake_beep_count(), 0);
}

TEST_F(FakeConsole, CursorShapeHidesTheCursor) {
    // Two things hide the cursor here: the 0x20 bit in the start line, and a start line below the
    // end line, as in 20,0 and 7,6. Equal lines, as in 12,12, still show it.
    struct {
        int start, end;
        bool visible;
    } const cases[] = {{6, 7, true},     {0, 7, true},  {20, 0, false}, {0x20, 7, false},
                       {0x26, 7, false}, {7, 6, false}, {12, 12, true}};
    for (const auto& c : cases) {
        bios_set_cursor_shape(c.start, c.end);
        EXPECT_EQ(fake_cursor_visible(), c.visible) << c.start << "," << c.end;
        int s, e;
        bios_get_cursor_shape(&s, &e);
        // A hidden shape reads back just as it was set, so a program can save it and restore it
        // later.
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(e, c.end);
    }
    // The shape is made visible again first, so that only the position below the last row, 24, can
    // be what hides the cursor.
    bios_set_cursor_shape(6, 7);
    bios_set_cursor_pos(25, 0);  // parked below the screen
    EXPECT_FALSE(fake_cursor_visible());
    int row, col;
    bios_get_cursor_pos(&row, &col);
    EXPECT_EQ(row, 25);
    EXPECT_EQ(col, 0);
}

struct ScrollCase {
    const char* what;
    bool up;
    // Rows and columns are inclusive at both ends. Zero lines, or more than the window is high,
    // blank the whole window.
    int lines, top, left, bottom, right;
    const char* column5;   // the letters of column 5 afterwards ('.' blank)
    // Windows that end at column 10 must leave this column alone; wider ones must change it just
    // like column 5.
    const char* column60;  // and of column 60
};

// In the window-only case rows 1 to 3 hold B, C and D; up one makes them C, D and blank, so column
// 5 reads "ACD.E" and on, while A and E stay put.
const ScrollCase SCROLL_CASES[] = {
    {"up one, whole screen", true, 1, 0, 0, 24, 79, "BCDEFGHIJKLMNOPQRSTUVWXY.",
     "BCDEFGHIJKLMNOPQRSTUVWXY."},
    {"down two, whole screen", false, 2, 0, 0, 24, 79, "..ABCDEFGHIJKLMNOPQRSTUVW",
     "..ABCDEFGHIJKLMNOPQRSTUVW"},
    {"zero lines blanks the window", true, 0, 2, 0, 4, 10, "AB...FGHIJKLMNOPQRSTUVWXY",
     "ABCDEFGHIJKLMNOPQRSTUVWXY"},
    {"more lines than the window blanks it", false, 9, 2, 0, 4, 10, "AB...FGHIJKLMNOPQRSTUVWXY",
     "ABCDEFGHIJKLMNOPQRSTUVWXY"},
    {"window only", true, 1, 1, 0, 3, 10, "ACD.EFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
    {"coordinates past the screen are clamped", true, 1, 23, 0, 99, 200,
     "ABCDEFGHIJKLMNOPQRSTUVWY.", "ABCDEFGHIJKLMNOPQRSTUVWY."},
    {"top below bottom does nothing", true, 1, 10, 0, 5, 79, "ABCDEFGHIJKLMNOPQRSTUVWXY",
     "ABCDEFGHIJKLMNOPQRSTUVWXY"},
};

TEST_F(FakeConsole, ScrollWindows) {
    for (const ScrollCase& c : SCROLL_CASES) {
        // The screen is filled again for each case, because the case before left its blanks
        // behind.
        letter_rows();
        if (c.up)
            bios_scroll_up(c.lines, c.top, c.left, c.bottom, c.right, 0x1F);
        else
            bios_scroll_down(c.lines, c.top, c.left, c.bottom, c.right, 0x1F);
        std::string col5 = column_letters(5), col60 = column_letters(60);
        for (char& ch : col5)
            if (ch == ' ') ch = '.';
        for (char& ch : col60)
            if (ch == ' ') ch = '.';
        EXPECT_EQ(col5, c.column5) << c.what;
        EXPECT_EQ(col60, c.column60) << c.what;
        for (int r = 0; r < SCREEN_ROWS; ++r) {
            // The fill has no blanks, so a blank here came from the scroll and must carry the
            // attribute that was passed in.
            if (fake_screen_char(r, 5) == ' ') {
                EXPECT_EQ(fake_screen_attr(r, 5), 0x1F) << c.what;
            }
        }
    }
}

TEST_F(FakeConsole, WriteCharAttrAtTheCursorRunsOnAndStopsAtTheEnd) {
    bios_set_cursor_pos(0, 78);
    // Four characters from column 78 put two at the end of row 0 and two at the start of row 1.
    bios_write_char_attr('x', 0x4E, 4);
    EXPECT_EQ(fake_screen_text(0, 78, 2), "xx");
    EXPECT_EQ(fake_screen_text(1, 0, 3), "xx ");
    EXPECT_EQ(fake_screen_attr(1, 1), 0x4E);
    EXPECT_EQ(fake_cursor_col(), 78);  // the cursor stays
    bios_set_cursor_pos(24, 78);
    // Only two cells are left from row 24, column 78. The rest of the 1000 must be dropped and not
    // written past the screen's memory.
    bios_write_char_attr('y', 0x07, 1000);
    EXPECT_EQ(fake_screen_text(24, 76, 4), "  yy");
    int ch, attr;
    // The read works at the cursor, which the write did not move, so it finds the first y.
    bios_read_char_attr(&ch, &attr);
    EXPECT_EQ(ch, 'y');
    EXPECT_EQ(attr, 0x07);
    bios_set_cursor_pos(30, 0);
    bios_write_char_attr('z', 0x07, 10);  // off the screen: nothing
    bios_read_char_attr(&ch, &attr);
    // With the cursor below the screen there is no cell to read, and the character comes back as
    // 0.
    EXPECT_EQ(ch, 0);
}

TEST_F(FakeConsole, TeletypeOutput) {
    put(24, 0, "bottom", 0x1E);
    bios_set_cursor_pos(23, 77);
    // The carriage return must come before the line feed, since a line feed alone keeps the column
    // and x would land one cell to the right.
    for (const char* p = "abcd\r\nxy\bz"; *p; ++p) bios_write_tty(*p);
    // "abc" fill row 23 up to the edge, "d" wraps onto row 24, the line
    // feed on the bottom row scrolls, and the backspace lets z overwrite y.
    EXPECT_EQ(fake_screen_text(22, 77, 3), "abc");
    EXPECT_EQ(fake_screen_text(23, 0, 6), "dottom");
    EXPECT_EQ(fake_screen_text(24, 0, 3), "xz ");
    EXPECT_EQ(fake_cursor_row(), 24);
    EXPECT_EQ(fake_cursor_col(), 2);
    // The scrolled-in line takes the attribute under the cursor.
    EXPECT_EQ(fake_screen_attr(24, 10), 0x1E);
    // Byte 7 is the bell: it makes a beep instead of printing a character.
    bios_write_tty(7);
    ASSERT_EQ(fake_beep_count(), 1);
}

TEST_F(FakeConsole, SetVideoModeClearsTheScreen) {
    put(5, 5, "text", 0x4F);
    // The display is switched off first to show that setting a mode turns it on again.
    video_signal(false);
    bios_set_video_mode(7);
    EXPECT_EQ(bios_get_video_mode(), 7);
    EXPECT_EQ(fake_screen_text(5, 5, 4), "    ");
    EXPECT_EQ(fake_screen_attr(5, 5), 0x07);
    EXPECT_TRUE(fake_display_on());
    bios_set_video_mode(3);
    EXPECT_EQ(bios_get_video_mode(), 3);
}

TEST_F(FakeConsole, DisplaySignal) {
    video_signal(false);
    EXPECT_FALSE(fake_display_on());
    EXPECT_FALSE(video_signal_is_on());
    video_signal(true);
    EXPECT_TRUE(fake_display_on());
}

TEST_F(FakeConsole, BiosCallsAreActivityAndDirectWritesAreNot) {
    int before = fake_activity_count();
    // Neither direct writes to video memory, nor reading the mode, nor polling for a key counts as
    // activity.
    put(0, 0, "direct", 0x07);
    bios_get_video_mode();
    console_read_key(false);
    EXPECT_EQ(fake_activity_count(), before);
    bios_set_cursor_pos(1, 1);
    EXPECT_EQ(fake_activity_count(), before + 1);
    bios_scroll_up(1, 0, 0, 24, 79, 7);  // same tick: not told twice
    // Activity is reported at most once a tick, so an idle call must move the clock on before
    // another BIOS call counts.
    EXPECT_EQ(fake_activity_count(), before + 1);
    console_idle();
    bios_scroll_up(1, 0, 0, 24, 79, 7);
    EXPECT_EQ(fake_activity_count(), before + 2);
    console_idle();
    console_note_activity();
    EXPECT_EQ(fake_activity_count(), before + 3);
}

TEST_F(FakeConsole, ScreenTextHelpers) {
    put(2, 0, "\xc9\xcd\xbb Menu \xfa", 0x1F);
    EXPECT_EQ(fake_screen_text(2, 0, 3), "\xc9\xcd\xbb");
    EXPECT_EQ(fake_screen_text(2, 4, 4), "Menu");
    // Ten cells are asked for, but only two are left in the row; the text does not run on into the
    // next.
    EXPECT_EQ(fake_screen_text(2, 78, 10), "  ");  // cut at the edge
    EXPECT_EQ(fake_screen_text(25, 0), "");
    std::string row = fake_screen_row(2);
    // This helper gives UTF-8, while fake_screen_text keeps the raw bytes. Three frame pieces of 3
    // bytes, " Menu " with 6 and the dot with 2 make the 17.
    EXPECT_EQ(row.substr(0, 17), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 Menu \xc2\xb7");
    EXPECT_EQ(fake_screen_char(2, 4), 'M');
    EXPECT_EQ(fake_screen_attr(2, 4), 0x1F);
    // A cell off the screen answers -1, which no byte on the screen can be.
    EXPECT_EQ(fake_screen_char(-1, 0), -1);
    EXPECT_EQ(fake_screen_attr(0, 80), -1);
    std::string dump = fake_screen_dump();
    int lines = 0;
    for (char ch : dump) lines += ch == '\n';
    // One line break for each screen row, blank rows included.
    EXPECT_EQ(lines, 25);
    EXPECT_NE(dump.find("Menu"), std::string::npos);
}

TEST_F(FakeConsole, HostEventsFromTheScript) {
    fake_push_key('a');
    fake_push_mouse(1, 0, 0);
    fake_push_wait(2);
    fake_push_key('b');
    InputEvent ev[8];
    // There is room for eight, but the scripted wait stands between the mouse state and the b, so
    // only the two entries before it are handed out.
    ASSERT_EQ(console_read_events(ev, 8), 2);
    EXPECT_EQ(ev[0].kind, INPUT_KEY);
    EXPECT_EQ(ev[0].key, 'a');
    EXPECT_EQ(ev[1].kind, INPUT_MOUSE);
    EXPECT_TRUE(ev[1].pressed);
    EXPECT_EQ(ev[1].buttons, 1);
    EXPECT_EQ(console_read_events(ev, 8), 0);
    // Two idle calls use up the wait's two ticks, after which the b can be read.
    console_idle();
    console_idle();
    ASSERT_EQ(console_read_events(ev, 8), 1);
    EXPECT_EQ(ev[0].key, 'b');
    // There is no descriptor to wait on, because the input comes from the script.
    EXPECT_EQ(console_input_fd(), -1);
    EXPECT_TRUE(console_size_ok());
}

}  // namespace
