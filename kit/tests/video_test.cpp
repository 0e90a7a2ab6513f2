// The kit's lowest layer on the fake console: keys, the mouse as keys,
// beeps, the tick wait, the cursor stack, and the DOS odds and ends.
#include <vector>

#include "kit/keyboard.h"
#include "kit/tests/kit_fixture.h"

namespace {

using VideoTest = KitTest;

// Polls read_key `polls` times and returns what each poll gave.
std::vector<int> poll(int polls) {
    // One call of read_key is one poll, so the result shows when a key came as well as which.
    // Polling once more than there are keys puts a closing 0 in the list.
    std::vector<int> keys;
    for (int i = 0; i < polls; ++i) keys.push_back(read_key());
    return keys;
}

TEST_F(VideoTest, ReadKeyGivesWaitingKeysInOrderAndZeroWhenNone) {
    EXPECT_EQ(read_key(), 0);
    fake_push_keys({'a', 'Z', PC_KEY_F10, PC_KEY_SHIFT_TAB, PC_KEY_CTRL_END});
    // The plain numbers pin the values of PC_KEY_F10, PC_KEY_SHIFT_TAB and PC_KEY_CTRL_END;
    // changing one of those constants breaks this line.
    EXPECT_EQ(poll(6), (std::vector<int>{'a', 'Z', 324, 271, 373, 0}));
    fake_push_key('q');
    EXPECT_EQ(read_key_now(), 'q');
    EXPECT_EQ(read_key_now(), 0);
}

TEST_F(VideoTest, MouseIsNeverAskedBeforeADriverAnswered) {
    // The button is already down in the script, yet without a mouse_init both polls must give 0.
    fake_push_mouse(1, 0, 0);
    EXPECT_EQ(poll(2), (std::vector<int>{0, 0}));
    fake_mouse_present(false);
    // The arguments are the keys for left button, right button, right, left, down and up, then the
    // horizontal and the vertical sensitivity. With no driver the result is 0 and the map stays
    // unused.
    EXPECT_EQ(mouse_init(13, 27, 333, 331, 336, 328, 1, 1), 0);
    EXPECT_FALSE(kit_state.mouse.mouse_present);
    EXPECT_EQ(read_key(), 0);
}

TEST_F(VideoTest, AWaitingKeyComesBeforeTheMouse) {
    mouse_init(13, 27, 333, 331, 336, 328, 1, 1);
    fake_push_mouse(1, 0, 0);
    fake_push_key('k');
    // The script runs in order: the first poll meets the button and gives 13, the second finds 'k'
    // waiting and gives it although the button is still down. The read after that is back at the
    // button.
    EXPECT_EQ(poll(2), (std::vector<int>{13, 'k'}));
    EXPECT_EQ(read_key(), 13);
}

TEST_F(VideoTest, HeldButtonRepeatsItsKeyAndBothButtonsCountAsNeither) {
    mouse_init(13, 27, 333, 331, 336, 328, 1, 1);
    // A pushed mouse state holds until the next one is pushed, so one push is enough for three
    // polls. State 3 has both button bits set and gives neither 13 nor 27.
    fake_push_mouse(1, 0, 0);
    EXPECT_EQ(poll(3), (std::vector<int>{13, 13, 13}));
    fake_push_mouse(2, 0, 0);
    EXPECT_EQ(poll(2), (std::vector<int>{27, 27}));
    fake_push_mouse(3, 0, 0);
    EXPECT_EQ(poll(2), (std::vector<int>{0, 0}));
    fake_push_mouse(0, 0, 0);
    EXPECT_EQ(read_key(), 0);
}

TEST_F(VideoTest, AButtonHeldWhenTheMapIsSetCountsOnlyAfterARelease) {
    // The click that chose an item on the screen before is still held when
    // the next screen sets its map: it must not choose there too.
    mouse_init(13, 27, 333, 331, 336, 328, 1, 1);
    fake_push_mouse(1, 0, 0);
    EXPECT_EQ(read_key(), 13);
    // Setting the map again while the button is down must mark it as already used. Without that
    // the next poll would give 13 a second time.
    mouse_init(13, 27, 333, 331, 336, 328, 1, 1);
    EXPECT_EQ(poll(2), (std::vector<int>{0, 0}));
    fake_push_mouse(0, 0, 0);
    EXPECT_EQ(read_key(), 0);
    fake_push_mouse(1, 0, 0);
    EXPECT_EQ(read_key(), 13);
}

// One movement and the key it must give. Positive dx is right (333) and positive dy is down (336);
// the larger size wins whatever its sign, so {3, -5} gives 328, and the tie {3, 3} goes to 336.
struct MotionCase {
    int dx, dy;
    int key;
};

TEST_F(VideoTest, MotionGivesTheKeyOfTheStrongerAxisVerticalOnATie) {
    const MotionCase cases[] = {
        {5, 0, 333},  {-5, 0, 331}, {0, 4, 336},   {0, -4, 328}, {5, 3, 333},
        {3, -5, 328}, {3, 3, 336},  {-3, -3, 328}, {-4, 2, 331}, {1, -1, 328},
    };
    mouse_init(13, 27, 333, 331, 336, 328, 1, 1);
    for (const MotionCase& c : cases) {
        fake_push_mouse(0, c.dx, c.dy);
        EXPECT_EQ(read_key(), c.key) << "dx " << c.dx << " dy " << c.dy;
        EXPECT_EQ(read_key(), 0) << "the counters are reset by the read";
    }
}

TEST_F(VideoTest, SensitivityThreeGivesAnArrowOnEveryThirdPoll) {
    // The horizontal countdown starts at 3 and drops by one on a poll with sideways motion: 2, 1,
    // then it fires 333 and is loaded with 3 again. The distance of 2 does not speed it up.
    mouse_init(13, 27, 333, 331, 336, 328, 3, 5);
    std::vector<int> keys;
    for (int i = 0; i < 6; ++i) {
        fake_push_mouse(0, 2, 0);
        keys.push_back(read_key());
    }
    EXPECT_EQ(keys, (std::vector<int>{0, 0, 333, 0, 0, 333}));
}

TEST_F(VideoTest, EitherAxisFiringReloadsBothCountdowns) {
    // Horizontal needs 2 polls and vertical 3. Without the shared reload the fifth poll would take
    // v_count from 1 to 0 and give 336 two polls too early.
    mouse_init(13, 27, 333, 331, 336, 328, 2, 3);
    std::vector<int> keys;
    const int moves[][2] = {{0, 1}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, {0, 1}};
    for (const auto& m : moves) {
        fake_push_mouse(0, m[0], m[1]);
        keys.push_back(read_key());
    }
    // Two vertical polls leave v_count at 1; the horizontal key fires on the
    // second horizontal poll and puts v_count back to 3.
    EXPECT_EQ(keys, (std::vector<int>{0, 0, 0, 333, 0, 0, 336}));
}

TEST_F(VideoTest, DirectionWithoutAKeyIsCountedButReportsNothing) {
    // A key of 0 in the map means no key for that direction, and the caller can't tell it from an
    // empty poll. The sideways move after it must still give 333.
    mouse_init(13, 27, 333, 331, 0, 0, 1, 1);
    fake_push_mouse(0, 0, 6);
    EXPECT_EQ(read_key(), 0);
    fake_push_mouse(0, 6, 0);
    EXPECT_EQ(read_key(), 333);
}

TEST_F(VideoTest, TerminalPointerClicksOncePerPressAtItsCellAndMotionGivesNothing) {
    mouse_init(13, 27, 333, 331, 336, 328, 1, 1);
    // These events carry a row and a column instead of movement, so a change of position must not
    // be turned into arrow keys.
    fake_push_mouse_at(0, 3, 3);
    fake_push_mouse_at(0, 20, 70);  // far away: on a motion-only mouse this is Down
    EXPECT_EQ(poll(3), (std::vector<int>{0, 0, 0}));
    fake_push_mouse_at(1, 7, 12);
    EXPECT_EQ(poll(3), (std::vector<int>{13, 0, 0})) << "a held button does not repeat";
    int row = -1, col = -1;
    EXPECT_TRUE(mouse_click_cell(0, &row, &col) == false) << "only for the click's own key";
    fake_push_mouse_at(0, 7, 12);
    fake_push_mouse_at(1, 9, 30);
    // The release takes a poll of its own and gives 0; it is what lets the second press count as a
    // new click.
    EXPECT_EQ(poll(2), (std::vector<int>{0, 13}));
    ASSERT_TRUE(mouse_click_cell(13, &row, &col));
    EXPECT_EQ(row, 9);
    EXPECT_EQ(col, 30);
    EXPECT_TRUE(mouse_click_cell(13, &row, &col)) << "known until the next poll";
    // Even a poll that gives 0 drops the stored cell, so a caller must ask for it before polling
    // again.
    EXPECT_EQ(read_key(), 0);
    EXPECT_FALSE(mouse_click_cell(13, &row, &col));
    // The right button is Esc wherever it is; it carries no cell.
    fake_push_mouse_at(0, 9, 30);
    fake_push_mouse_at(2, 1, 1);
    EXPECT_EQ(poll(2), (std::vector<int>{0, 27}));
    EXPECT_FALSE(mouse_click_cell(27, &row, &col));
    fake_push_mouse_at(0, 1, 1);
    // A key read after a click that nobody asked about makes it stale.
    fake_push_click(4, 4);
    fake_push_key('k');
    // The first 0 is the release of the right button. The click then takes two polls, 13 for the
    // press and 0 for the release, before 'k' is read.
    EXPECT_EQ(poll(5), (std::vector<int>{0, 13, 0, 'k', 0}));
    EXPECT_FALSE(mouse_click_cell(13, &row, &col));
    EXPECT_TRUE(fake_script_done());
}

TEST_F(VideoTest, TheWheelGivesTheVerticalKeysOfTheMapANotchAtATime) {
    mouse_init(13, 27, 333, 331, 336, 328, 14, 14);
    // Positive notches give the down key and negative ones the up key. Two notches need two polls,
    // and the sensitivity of 14 does not hold them back.
    fake_push_wheel(2, 10, 10);
    EXPECT_EQ(poll(3), (std::vector<int>{336, 336, 0})) << "no sensitivity for the wheel";
    fake_push_wheel(-1, 10, 10);
    EXPECT_EQ(poll(2), (std::vector<int>{328, 0}));
    // A screen without vertical keys takes the notches and gives nothing.
    mouse_init(13, 27, 0, 0, 0, 0, 1, 1);
    fake_push_wheel(3, 10, 10);
    EXPECT_EQ(poll(3), (std::vector<int>{0, 0, 0}));
    // A new map forgets notches not yet given.
    mouse_init(13, 27, 333, 331, 336, 328, 1, 1);
    fake_push_wheel(3, 10, 10);
    EXPECT_EQ(read_key(), 336);
    mouse_init(13, 27, 333, 331, 336, 328, 1, 1);
    EXPECT_EQ(poll(2), (std::vector<int>{0, 0}));
}

TEST_F(VideoTest, APressBeforeTheMapIsSetDoesNotActOnIt) {
    // The click that chose on the screen before must not choose here too.
    mouse_init(13, 27, 333, 331, 336, 328, 1, 1);
    fake_push_click(5, 5);
    // The driver counts the press while the program is busy elsewhere.
    EXPECT_EQ(console_read_key(false), 0);
    EXPECT_EQ(console_read_key(false), 0);
    // Setting the map has to drop a press counted earlier, or the first poll below would give 13.
    mouse_init(13, 27, 333, 331, 336, 328, 1, 1);
    EXPECT_EQ(poll(2), (std::vector<int>{0, 0}));
    EXPECT_TRUE(fake_script_done());
}

TEST_F(VideoTest, MouseResumeReturnsToTheMapOfTheLastSetup) {
    // mouse_setup remembers its map for mouse_resume, while the mouse_init after it changes just
    // the current one. A screen can so borrow the mouse and give it back.
    mouse_setup(13, 27, 333, 331, 336, 328, 3, 5);
    mouse_init(13, 27, 0, 0, 0, 0, 1, 1);
    fake_push_mouse(0, 0, 4);
    EXPECT_EQ(read_key(), 0);
    mouse_resume();
    // This refers to the live state, so the countdowns are checked before the moves below start to
    // use them up.
    const MouseKeyMap& m = kit_state.mouse;
    EXPECT_EQ(m.down_key, 336);
    EXPECT_EQ(m.h_count, 3);
    EXPECT_EQ(m.v_count, 5);
    // The vertical countdown goes from 5 to 1 in these four polls; the fifth move fires.
    for (int i = 0; i < 4; ++i) {
        fake_push_mouse(0, 0, 4);
        EXPECT_EQ(read_key(), 0);
    }
    fake_push_mouse(0, 0, 4);
    EXPECT_EQ(read_key(), 336);
}

TEST_F(VideoTest, BeepSoundsOnlyWithToneAndTicks) {
    beep(1000, 0);
    beep(0, 2);
    beep(-1, 3);
    EXPECT_EQ(beeps(), "");
    uint32_t before = bios_get_ticks();
    beep(1000, 2);
    EXPECT_EQ(beeps(), "1000/2");
    // The beep lasts as long as its ticks: the clock has moved on by 2 when the call returns.
    EXPECT_EQ(bios_get_ticks() - before, 2u);
}

TEST_F(VideoTest, WaitTicksWaitsExactlyThatManyTicks) {
    for (int32_t n : {-3, 0, 1, 5, 18}) {
        uint32_t before = bios_get_ticks();
        wait_ticks(n);
        // A negative wait counts as 0. The unsigned difference stays right even if the tick
        // counter wraps between the two reads.
        EXPECT_EQ(bios_get_ticks() - before, static_cast<uint32_t>(n < 0 ? 0 : n)) << n;
    }
}

TEST_F(VideoTest, CursorPushHidesAndPopRestoresNested) {
    set_cursor_shape(6, 7);
    cursor_push();
    EXPECT_FALSE(fake_cursor_visible());
    // Changing the shape between the pushes gives the two levels different values, 6-7 and 3-7, so
    // a pop that took the wrong level would show.
    set_cursor_shape(3, 7);
    cursor_push();
    cursor_pop();
    int16_t start = 0, end = 0;
    get_cursor_shape(&start, &end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 7);
    cursor_pop();
    get_cursor_shape(&start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    EXPECT_TRUE(fake_cursor_visible());
}

TEST_F(VideoTest, TenPushesAndTenPopsEndWithTheFirstShapeForEver) {
    set_cursor_shape(6, 7);
    for (int i = 0; i < 10; ++i) {
        cursor_push();
        set_cursor_shape(1 + i % 5, 7);  // each level changes it
    }
    // Ten pushes leave the depth at 9, its upper limit here.
    EXPECT_EQ(kit_state.cursor.depth, 9);
    // Two more pops than pushes: the depth must stop at 0 and the first shape must survive the
    // surplus.
    for (int i = 0; i < 12; ++i) cursor_pop();
    int16_t start = 0, end = 0;
    get_cursor_shape(&start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(kit_state.cursor.depth, 0);
}

TEST_F(VideoTest, ScreenOffAndOnSwitchTheDisplay) {
    screen_off();
    EXPECT_FALSE(fake_display_on());
    screen_on();
    EXPECT_TRUE(fake_display_on());
}

TEST_F(VideoTest, ClearScreenBlanksInTheColourPair) {
    paint_pattern();
    clear_screen(14, 1);
    for (int row : {0, 12, 24})
        for (int col : {0, 40, 79}) {
            EXPECT_EQ(fake_screen_char(row, col), ' ');
            // The attribute holds the foreground in its low four bits and the background above
            // them: 14 + 16 * 1 = 30.
            EXPECT_EQ(fake_screen_attr(row, col), 14 + 16 * 1);
        }
}

TEST_F(VideoTest, BreakOffSavesTheFirstStateOnly) {
    dos_set_break(1);
    break_off();
    EXPECT_EQ(dos_get_break(), 0);
    EXPECT_EQ(kit_state.brk.saved_break_flag, 1);
    EXPECT_NE(kit_state.brk.saved_segment, BREAK_NOT_SAVED);
    // Break is already 0 at this second call. Saving again would replace the caller's 1 with 0 and
    // lose the state to go back to.
    break_off();
    EXPECT_EQ(kit_state.brk.saved_break_flag, 1);
}

TEST_F(VideoTest, CriticalErrorTrapSetsTheCallersFlag) {
    int16_t flag = 0;
    trap_critical_errors(&flag);
    // The injected fault must show in two places: dos_open returns an error, and the trap writes 1
    // through the pointer it was given.
    dos_inject_fault(FAULT_OPEN, DOS_DRIVE_NOT_READY);
    int handle = -1;
    EXPECT_NE(dos_open("C:\\ANY.TXT", DOS_READ, &handle), DOS_OK);
    EXPECT_EQ(flag, 1);
}

TEST_F(VideoTest, DrivesClockAndPrinterAsTheMachineGivesThem) {
    EXPECT_EQ(get_current_drive(), 2);  // C
    // Drives count from 0, so a machine with a C drive has to report at least 3.
    EXPECT_GE(select_drive(2), 3);
    EXPECT_EQ(get_current_drive(), 2);
    EXPECT_EQ(seconds_since_midnight(), 9 * 3600 + 5 * 60 + 9);  // 09:05:09
    EXPECT_EQ(printer_status(0), 144);
    EXPECT_NE(printer_status(1), 144);
}

}  // namespace
