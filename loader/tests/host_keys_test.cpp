// The encoder of the child's keys, characters, paste marks and mouse
// reports, and the input modes the host reads off the child's output. The
// expected bytes were taken from the emulator library the host used before
// it encoded input itself; a row marked "fixed" is where those bytes were
// wrong and now are what tmux sends.
#include "loader/host/host_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loader/core.h"
#include "loader/host/host.h"
#include "loader/host/host_internal.h"
#include "loader/tests/typing.h"
#include "platform/input/input.h"
#include "tests/e2e/host_tools.h"

namespace {

// What the child wrote to ask for its modes.
const char* const NORMAL = "";
// Private mode 1, kept apart from plain mode 1 by the question mark. It turns the unmodified
// arrows, Home and End from the CSI form to the SS3 form, so Up goes from ESC [ A to ESC O A. A
// modified cursor key stays in the CSI form, as ESC [ 1;5 A for Ctrl-Up, because the SS3 form here
// carries no modifier number.
const char* const CURSOR_APP = "\x1b[?1h";
// The rows with this mode expect the same bytes as the NORMAL rows. modes() hands the encoder just
// the cursor-key and newline settings, so the keypad setting has no way into a named key; the rows
// are there to catch a change that lets it in.
const char* const KEYPAD_APP = "\x1b=";
// Two sequences in one write. The rows expect what CURSOR_APP alone gives, which shows that the
// keypad mode neither cancels nor alters the cursor-key mode set just before it.
const char* const CURSOR_AND_KEYPAD = "\x1b[?1h\x1b=";
// Mode 20 without the question mark; the private mode of that number is a different one, as the
// second table of PcKeyCodes checks. While it is set, Return becomes CR LF under every modifier,
// so Ctrl-Return gives 0D 0A and no longer ESC [ 13;5 u.
const char* const NEWLINE = "\x1b[20h";

// The bytes for each set of modifiers: none, Shift, Alt, Shift-Alt, Ctrl,
// Shift-Ctrl, Alt-Ctrl, Shift-Alt-Ctrl.
using ByModifiers = std::string[8];

// Gives the tests two ways to the same encoder. key() calls it directly with the modes read off
// the host, while pc_key() sends an event through the host and collects what arrives at the child.
// Both depend on what the child wrote before, so child_wrote() comes first; it also throws away
// anything a test did to the host earlier.
class ChildInput : public HostModelTest {
  protected:
    // A fresh host whose child wrote `output`.
    void child_wrote(const std::string& output) {
        // GoogleTest runs SetUp once for a whole test, but a table has many rows, so the host is
        // rebuilt by hand for each. Without this a row would start in the modes of the row before,
        // and a NORMAL row after a CURSOR_APP row would get ESC O A for Up. TearDown comes first
        // because a host from SetUp already exists, and the one built here is left for
        // GoogleTest's own closing TearDown.
        TearDown();
        SetUp();
        // The modes are set by feeding the model the child's real output, not by writing the
        // host's fields, so the reading of the sequences is tested along with the encoding. NORMAL
        // is an empty string and makes this a write of zero bytes, which leaves the modes of a
        // fresh host.
        host_write_model(&host, output.data(), output.size());
    }
    // Takes the modes from the host at the moment of the call, so a key encoded after further
    // output from the child sees the new modes. The values are matched to the fields of
    // HostKeyModes by position, so a change to the order of those fields must be followed here.
    HostKeyModes modes() const {
        return HostKeyModes{host.cursor_keys_application, host.newline_mode};
    }
    // Encodes one key straight through encode_key, with no event, decoder or pipe between. The
    // return value is the number of bytes written and becomes the length of the string, so a count
    // of 0 reads as an empty string and no terminating zero is needed in the buffer.
    std::string key(int child_key, int modifiers) {
        // Left uninitialized on purpose of nothing more than the count: the string is built after
        // encode_key has returned and copies just the bytes it reported, so what lies behind them
        // is never looked at.
        char out[HOST_KEY_BYTES];
        return std::string(out, encode_key(child_key, modifiers, modes(), out));
    }
    // A PC key code as the fake console gives it, without a terminal's bytes.
    std::string pc_key(int code) {
        // The braces zero the whole event, so its raw_length is 0 and there are no terminal bytes
        // that could be passed on as they are. The host therefore has to make the child's bytes
        // from the key code alone, and that is the path this helper is for.
        InputEvent e{};
        e.kind = INPUT_KEY;
        e.key = code;
        host_internal::forward_events(&host, &e, 1);
        host.held_until_ms = 0;  // a lone Esc holds back what follows it
        // Typing an empty string adds no input; the call serves to collect what the child has
        // received, here the bytes of the event forwarded above. The hold has to be cleared before
        // this, since code 27 is a lone Esc and would otherwise affect the input that comes next.
        return type_to_child(&host, child, "");
    }
};

// Every named key with every modifier in the cursor-key, keypad and newline
// modes: the keypad mode changes none of them, the cursor-key mode only the
// unmodified cursor keys, the newline mode only Return.
TEST_F(ChildInput, NamedKeysInEveryModeWithEveryModifier) {
    // One key in one mode with its eight expected results. A single host serves all eight, as
    // encoding a key does not change the modes.
    struct Case {
        const char* modes;
        // Function keys are written as CHILD_KEY_F1 plus an offset from 0 to 11, so the table
        // relies on F1 to F12 having consecutive values. CHILD_KEY_F1 + 4 is F5, for example.
        int key;
        // The index is the modifier mask itself: Shift is 1, Alt 2 and Ctrl 4. Where a sequence
        // carries a modifier number it is that mask plus 1, so Shift-Ctrl is index 5 and Up
        // becomes ESC [ 1;6 A.
        ByModifiers bytes;
    };
    // The table holds 26 keys in each of five modes. Return, Backspace and Esc take an Esc in
    // front for Alt alone and otherwise the form ESC [ code ; number u. Tab uses ESC [ Z with
    // Shift, adds a number when more is held, and falls back to the u form for Ctrl without Shift.
    // F1 to F4 are SS3 letters until a modifier turns them into ESC [ 1;number P to S. From F5 on
    // the keys are numbered and end in a tilde, with gaps: F5 is 15, F6 is 17, F10 is 21 and F11
    // is 23.
    const Case cases[] = {
        {NORMAL,
         CHILD_KEY_ENTER,
         {"\x0d", "\x1b[13;2u", "\x1b\x0d", "\x1b[13;4u", "\x1b[13;5u", "\x1b[13;6u", "\x1b[13;7u",
          "\x1b[13;8u"}},
        {NORMAL,
         CHILD_KEY_TAB,
         {"\x09", "\x1b[Z", "\x1b\x09", "\x1b[1;4Z", "\x1b[9;5u", "\x1b[1;6Z", "\x1b[9;7u",
          "\x1b[1;8Z"}},
        {NORMAL,
         CHILD_KEY_BACKSPACE,
         {"\x7f", "\x1b[127;2u", "\x1b\x7f", "\x1b[127;4u", "\x1b[127;5u", "\x1b[127;6u",
          "\x1b[127;7u", "\x1b[127;8u"}},
        {NORMAL,
         CHILD_KEY_ESCAPE,
         {"\x1b", "\x1b[27;2u", "\x1b\x1b", "\x1b[27;4u", "\x1b[27;5u", "\x1b[27;6u", "\x1b[27;7u",
          "\x1b[27;8u"}},
        {NORMAL,
         CHILD_KEY_UP,
         {"\x1b[A", "\x1b[1;2A", "\x1b[1;3A", "\x1b[1;4A", "\x1b[1;5A", "\x1b[1;6A", "\x1b[1;7A",
          "\x1b[1;8A"}},
        {NORMAL,
         CHILD_KEY_DOWN,
         {"\x1b[B", "\x1b[1;2B", "\x1b[1;3B", "\x1b[1;4B", "\x1b[1;5B", "\x1b[1;6B", "\x1b[1;7B",
          "\x1b[1;8B"}},
        {NORMAL,
         CHILD_KEY_LEFT,
         {"\x1b[D", "\x1b[1;2D", "\x1b[1;3D", "\x1b[1;4D", "\x1b[1;5D", "\x1b[1;6D", "\x1b[1;7D",
          "\x1b[1;8D"}},
        {NORMAL,
         CHILD_KEY_RIGHT,
         {"\x1b[C", "\x1b[1;2C", "\x1b[1;3C", "\x1b[1;4C", "\x1b[1;5C", "\x1b[1;6C", "\x1b[1;7C",
          "\x1b[1;8C"}},
        {NORMAL,
         CHILD_KEY_INS,
         {"\x1b[2~", "\x1b[2;2~", "\x1b[2;3~", "\x1b[2;4~", "\x1b[2;5~", "\x1b[2;6~", "\x1b[2;7~",
          "\x1b[2;8~"}},
        {NORMAL,
         CHILD_KEY_DEL,
         {"\x1b[3~", "\x1b[3;2~", "\x1b[3;3~", "\x1b[3;4~", "\x1b[3;5~", "\x1b[3;6~", "\x1b[3;7~",
          "\x1b[3;8~"}},
        {NORMAL,
         CHILD_KEY_HOME,
         {"\x1b[H", "\x1b[1;2H", "\x1b[1;3H", "\x1b[1;4H", "\x1b[1;5H", "\x1b[1;6H", "\x1b[1;7H",
          "\x1b[1;8H"}},
        {NORMAL,
         CHILD_KEY_END,
         {"\x1b[F", "\x1b[1;2F", "\x1b[1;3F", "\x1b[1;4F", "\x1b[1;5F", "\x1b[1;6F", "\x1b[1;7F",
          "\x1b[1;8F"}},
        {NORMAL,
         CHILD_KEY_PAGEUP,
         {"\x1b[5~", "\x1b[5;2~", "\x1b[5;3~", "\x1b[5;4~", "\x1b[5;5~", "\x1b[5;6~", "\x1b[5;7~",
          "\x1b[5;8~"}},
        {NORMAL,
         CHILD_KEY_PAGEDOWN,
         {"\x1b[6~", "\x1b[6;2~", "\x1b[6;3~", "\x1b[6;4~", "\x1b[6;5~", "\x1b[6;6~", "\x1b[6;7~",
          "\x1b[6;8~"}},
        {NORMAL,
         CHILD_KEY_F1 + 0,
         {"\x1bOP", "\x1b[1;2P", "\x1b[1;3P", "\x1b[1;4P", "\x1b[1;5P", "\x1b[1;6P", "\x1b[1;7P",
          "\x1b[1;8P"}},
        {NORMAL,
         CHILD_KEY_F1 + 1,
         {"\x1bOQ", "\x1b[1;2Q", "\x1b[1;3Q", "\x1b[1;4Q", "\x1b[1;5Q", "\x1b[1;6Q", "\x1b[1;7Q",
          "\x1b[1;8Q"}},
        {NORMAL,
         CHILD_KEY_F1 + 2,
         {"\x1bOR", "\x1b[1;2R", "\x1b[1;3R", "\x1b[1;4R", "\x1b[1;5R", "\x1b[1;6R", "\x1b[1;7R",
          "\x1b[1;8R"}},
        {NORMAL,
         CHILD_KEY_F1 + 3,
         {"\x1bOS", "\x1b[1;2S", "\x1b[1;3S", "\x1b[1;4S", "\x1b[1;5S", "\x1b[1;6S", "\x1b[1;7S",
          "\x1b[1;8S"}},
        {NORMAL,
         CHILD_KEY_F1 + 4,
         {"\x1b[15~", "\x1b[15;2~", "\x1b[15;3~", "\x1b[15;4~", "\x1b[15;5~", "\x1b[15;6~",
          "\x1b[15;7~", "\x1b[15;8~"}},
        {NORMAL,
         CHILD_KEY_F1 + 5,
         {"\x1b[17~", "\x1b[17;2~", "\x1b[17;3~", "\x1b[17;4~", "\x1b[17;5~", "\x1b[17;6~",
          "\x1b[17;7~", "\x1b[17;8~"}},
        {NORMAL,
         CHILD_KEY_F1 + 6,
         {"\x1b[18~", "\x1b[18;2~", "\x1b[18;3~", "\x1b[18;4~", "\x1b[18;5~", "\x1b[18;6~",
          "\x1b[18;7~", "\x1b[18;8~"}},
        {NORMAL,
         CHILD_KEY_F1 + 7,
         {"\x1b[19~", "\x1b[19;2~", "\x1b[19;3~", "\x1b[19;4~", "\x1b[19;5~", "\x1b[19;6~",
          "\x1b[19;7~", "\x1b[19;8~"}},
        {NORMAL,
         CHILD_KEY_F1 + 8,
         {"\x1b[20~", "\x1b[20;2~", "\x1b[20;3~", "\x1b[20;4~", "\x1b[20;5~", "\x1b[20;6~",
          "\x1b[20;7~", "\x1b[20;8~"}},
        {NORMAL,
         CHILD_KEY_F1 + 9,
         {"\x1b[21~", "\x1b[21;2~", "\x1b[21;3~", "\x1b[21;4~", "\x1b[21;5~", "\x1b[21;6~",
          "\x1b[21;7~", "\x1b[21;8~"}},
        {NORMAL,
         CHILD_KEY_F1 + 10,
         {"\x1b[23~", "\x1b[23;2~", "\x1b[23;3~", "\x1b[23;4~", "\x1b[23;5~", "\x1b[23;6~",
          "\x1b[23;7~", "\x1b[23;8~"}},
        {NORMAL,
         CHILD_KEY_F1 + 11,
         {"\x1b[24~", "\x1b[24;2~", "\x1b[24;3~", "\x1b[24;4~", "\x1b[24;5~", "\x1b[24;6~",
          "\x1b[24;7~", "\x1b[24;8~"}},
        {CURSOR_APP,
         CHILD_KEY_ENTER,
         {"\x0d", "\x1b[13;2u", "\x1b\x0d", "\x1b[13;4u", "\x1b[13;5u", "\x1b[13;6u", "\x1b[13;7u",
          "\x1b[13;8u"}},
        {CURSOR_APP,
         CHILD_KEY_TAB,
         {"\x09", "\x1b[Z", "\x1b\x09", "\x1b[1;4Z", "\x1b[9;5u", "\x1b[1;6Z", "\x1b[9;7u",
          "\x1b[1;8Z"}},
        {CURSOR_APP,
         CHILD_KEY_BACKSPACE,
         {"\x7f", "\x1b[127;2u", "\x1b\x7f", "\x1b[127;4u", "\x1b[127;5u", "\x1b[127;6u",
          "\x1b[127;7u", "\x1b[127;8u"}},
        {CURSOR_APP,
         CHILD_KEY_ESCAPE,
         {"\x1b", "\x1b[27;2u", "\x1b\x1b", "\x1b[27;4u", "\x1b[27;5u", "\x1b[27;6u", "\x1b[27;7u",
          "\x1b[27;8u"}},
        {CURSOR_APP,
         CHILD_KEY_UP,
         {"\x1bOA", "\x1b[1;2A", "\x1b[1;3A", "\x1b[1;4A", "\x1b[1;5A", "\x1b[1;6A", "\x1b[1;7A",
          "\x1b[1;8A"}},
        {CURSOR_APP,
         CHILD_KEY_DOWN,
         {"\x1bOB", "\x1b[1;2B", "\x1b[1;3B", "\x1b[1;4B", "\x1b[1;5B", "\x1b[1;6B", "\x1b[1;7B",
          "\x1b[1;8B"}},
        {CURSOR_APP,
         CHILD_KEY_LEFT,
         {"\x1bOD", "\x1b[1;2D", "\x1b[1;3D", "\x1b[1;4D", "\x1b[1;5D", "\x1b[1;6D", "\x1b[1;7D",
          "\x1b[1;8D"}},
        {CURSOR_APP,
         CHILD_KEY_RIGHT,
         {"\x1bOC", "\x1b[1;2C", "\x1b[1;3C", "\x1b[1;4C", "\x1b[1;5C", "\x1b[1;6C", "\x1b[1;7C",
          "\x1b[1;8C"}},
        {CURSOR_APP,
         CHILD_KEY_INS,
         {"\x1b[2~", "\x1b[2;2~", "\x1b[2;3~", "\x1b[2;4~", "\x1b[2;5~", "\x1b[2;6~", "\x1b[2;7~",
          "\x1b[2;8~"}},
        {CURSOR_APP,
         CHILD_KEY_DEL,
         {"\x1b[3~", "\x1b[3;2~", "\x1b[3;3~", "\x1b[3;4~", "\x1b[3;5~", "\x1b[3;6~", "\x1b[3;7~",
          "\x1b[3;8~"}},
        {CURSOR_APP,
         CHILD_KEY_HOME,
         {"\x1bOH", "\x1b[1;2H", "\x1b[1;3H", "\x1b[1;4H", "\x1b[1;5H", "\x1b[1;6H", "\x1b[1;7H",
          "\x1b[1;8H"}},
        {CURSOR_APP,
         CHILD_KEY_END,
         {"\x1bOF", "\x1b[1;2F", "\x1b[1;3F", "\x1b[1;4F", "\x1b[1;5F", "\x1b[1;6F", "\x1b[1;7F",
          "\x1b[1;8F"}},
        {CURSOR_APP,
         CHILD_KEY_PAGEUP,
         {"\x1b[5~", "\x1b[5;2~", "\x1b[5;3~", "\x1b[5;4~", "\x1b[5;5~", "\x1b[5;6~", "\x1b[5;7~",
          "\x1b[5;8~"}},
        {CURSOR_APP,
         CHILD_KEY_PAGEDOWN,
         {"\x1b[6~", "\x1b[6;2~", "\x1b[6;3~", "\x1b[6;4~", "\x1b[6;5~", "\x1b[6;6~", "\x1b[6;7~",
          "\x1b[6;8~"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 0,
         {"\x1bOP", "\x1b[1;2P", "\x1b[1;3P", "\x1b[1;4P", "\x1b[1;5P", "\x1b[1;6P", "\x1b[1;7P",
          "\x1b[1;8P"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 1,
         {"\x1bOQ", "\x1b[1;2Q", "\x1b[1;3Q", "\x1b[1;4Q", "\x1b[1;5Q", "\x1b[1;6Q", "\x1b[1;7Q",
          "\x1b[1;8Q"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 2,
         {"\x1bOR", "\x1b[1;2R", "\x1b[1;3R", "\x1b[1;4R", "\x1b[1;5R", "\x1b[1;6R", "\x1b[1;7R",
          "\x1b[1;8R"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 3,
         {"\x1bOS", "\x1b[1;2S", "\x1b[1;3S", "\x1b[1;4S", "\x1b[1;5S", "\x1b[1;6S", "\x1b[1;7S",
          "\x1b[1;8S"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 4,
         {"\x1b[15~", "\x1b[15;2~", "\x1b[15;3~", "\x1b[15;4~", "\x1b[15;5~", "\x1b[15;6~",
          "\x1b[15;7~", "\x1b[15;8~"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 5,
         {"\x1b[17~", "\x1b[17;2~", "\x1b[17;3~", "\x1b[17;4~", "\x1b[17;5~", "\x1b[17;6~",
          "\x1b[17;7~", "\x1b[17;8~"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 6,
         {"\x1b[18~", "\x1b[18;2~", "\x1b[18;3~", "\x1b[18;4~", "\x1b[18;5~", "\x1b[18;6~",
          "\x1b[18;7~", "\x1b[18;8~"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 7,
         {"\x1b[19~", "\x1b[19;2~", "\x1b[19;3~", "\x1b[19;4~", "\x1b[19;5~", "\x1b[19;6~",
          "\x1b[19;7~", "\x1b[19;8~"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 8,
         {"\x1b[20~", "\x1b[20;2~", "\x1b[20;3~", "\x1b[20;4~", "\x1b[20;5~", "\x1b[20;6~",
          "\x1b[20;7~", "\x1b[20;8~"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 9,
         {"\x1b[21~", "\x1b[21;2~", "\x1b[21;3~", "\x1b[21;4~", "\x1b[21;5~", "\x1b[21;6~",
          "\x1b[21;7~", "\x1b[21;8~"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 10,
         {"\x1b[23~", "\x1b[23;2~", "\x1b[23;3~", "\x1b[23;4~", "\x1b[23;5~", "\x1b[23;6~",
          "\x1b[23;7~", "\x1b[23;8~"}},
        {CURSOR_APP,
         CHILD_KEY_F1 + 11,
         {"\x1b[24~", "\x1b[24;2~", "\x1b[24;3~", "\x1b[24;4~", "\x1b[24;5~", "\x1b[24;6~",
          "\x1b[24;7~", "\x1b[24;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_ENTER,
         {"\x0d", "\x1b[13;2u", "\x1b\x0d", "\x1b[13;4u", "\x1b[13;5u", "\x1b[13;6u", "\x1b[13;7u",
          "\x1b[13;8u"}},
        {KEYPAD_APP,
         CHILD_KEY_TAB,
         {"\x09", "\x1b[Z", "\x1b\x09", "\x1b[1;4Z", "\x1b[9;5u", "\x1b[1;6Z", "\x1b[9;7u",
          "\x1b[1;8Z"}},
        {KEYPAD_APP,
         CHILD_KEY_BACKSPACE,
         {"\x7f", "\x1b[127;2u", "\x1b\x7f", "\x1b[127;4u", "\x1b[127;5u", "\x1b[127;6u",
          "\x1b[127;7u", "\x1b[127;8u"}},
        {KEYPAD_APP,
         CHILD_KEY_ESCAPE,
         {"\x1b", "\x1b[27;2u", "\x1b\x1b", "\x1b[27;4u", "\x1b[27;5u", "\x1b[27;6u", "\x1b[27;7u",
          "\x1b[27;8u"}},
        {KEYPAD_APP,
         CHILD_KEY_UP,
         {"\x1b[A", "\x1b[1;2A", "\x1b[1;3A", "\x1b[1;4A", "\x1b[1;5A", "\x1b[1;6A", "\x1b[1;7A",
          "\x1b[1;8A"}},
        {KEYPAD_APP,
         CHILD_KEY_DOWN,
         {"\x1b[B", "\x1b[1;2B", "\x1b[1;3B", "\x1b[1;4B", "\x1b[1;5B", "\x1b[1;6B", "\x1b[1;7B",
          "\x1b[1;8B"}},
        {KEYPAD_APP,
         CHILD_KEY_LEFT,
         {"\x1b[D", "\x1b[1;2D", "\x1b[1;3D", "\x1b[1;4D", "\x1b[1;5D", "\x1b[1;6D", "\x1b[1;7D",
          "\x1b[1;8D"}},
        {KEYPAD_APP,
         CHILD_KEY_RIGHT,
         {"\x1b[C", "\x1b[1;2C", "\x1b[1;3C", "\x1b[1;4C", "\x1b[1;5C", "\x1b[1;6C", "\x1b[1;7C",
          "\x1b[1;8C"}},
        {KEYPAD_APP,
         CHILD_KEY_INS,
         {"\x1b[2~", "\x1b[2;2~", "\x1b[2;3~", "\x1b[2;4~", "\x1b[2;5~", "\x1b[2;6~", "\x1b[2;7~",
          "\x1b[2;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_DEL,
         {"\x1b[3~", "\x1b[3;2~", "\x1b[3;3~", "\x1b[3;4~", "\x1b[3;5~", "\x1b[3;6~", "\x1b[3;7~",
          "\x1b[3;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_HOME,
         {"\x1b[H", "\x1b[1;2H", "\x1b[1;3H", "\x1b[1;4H", "\x1b[1;5H", "\x1b[1;6H", "\x1b[1;7H",
          "\x1b[1;8H"}},
        {KEYPAD_APP,
         CHILD_KEY_END,
         {"\x1b[F", "\x1b[1;2F", "\x1b[1;3F", "\x1b[1;4F", "\x1b[1;5F", "\x1b[1;6F", "\x1b[1;7F",
          "\x1b[1;8F"}},
        {KEYPAD_APP,
         CHILD_KEY_PAGEUP,
         {"\x1b[5~", "\x1b[5;2~", "\x1b[5;3~", "\x1b[5;4~", "\x1b[5;5~", "\x1b[5;6~", "\x1b[5;7~",
          "\x1b[5;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_PAGEDOWN,
         {"\x1b[6~", "\x1b[6;2~", "\x1b[6;3~", "\x1b[6;4~", "\x1b[6;5~", "\x1b[6;6~", "\x1b[6;7~",
          "\x1b[6;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 0,
         {"\x1bOP", "\x1b[1;2P", "\x1b[1;3P", "\x1b[1;4P", "\x1b[1;5P", "\x1b[1;6P", "\x1b[1;7P",
          "\x1b[1;8P"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 1,
         {"\x1bOQ", "\x1b[1;2Q", "\x1b[1;3Q", "\x1b[1;4Q", "\x1b[1;5Q", "\x1b[1;6Q", "\x1b[1;7Q",
          "\x1b[1;8Q"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 2,
         {"\x1bOR", "\x1b[1;2R", "\x1b[1;3R", "\x1b[1;4R", "\x1b[1;5R", "\x1b[1;6R", "\x1b[1;7R",
          "\x1b[1;8R"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 3,
         {"\x1bOS", "\x1b[1;2S", "\x1b[1;3S", "\x1b[1;4S", "\x1b[1;5S", "\x1b[1;6S", "\x1b[1;7S",
          "\x1b[1;8S"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 4,
         {"\x1b[15~", "\x1b[15;2~", "\x1b[15;3~", "\x1b[15;4~", "\x1b[15;5~", "\x1b[15;6~",
          "\x1b[15;7~", "\x1b[15;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 5,
         {"\x1b[17~", "\x1b[17;2~", "\x1b[17;3~", "\x1b[17;4~", "\x1b[17;5~", "\x1b[17;6~",
          "\x1b[17;7~", "\x1b[17;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 6,
         {"\x1b[18~", "\x1b[18;2~", "\x1b[18;3~", "\x1b[18;4~", "\x1b[18;5~", "\x1b[18;6~",
          "\x1b[18;7~", "\x1b[18;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 7,
         {"\x1b[19~", "\x1b[19;2~", "\x1b[19;3~", "\x1b[19;4~", "\x1b[19;5~", "\x1b[19;6~",
          "\x1b[19;7~", "\x1b[19;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 8,
         {"\x1b[20~", "\x1b[20;2~", "\x1b[20;3~", "\x1b[20;4~", "\x1b[20;5~", "\x1b[20;6~",
          "\x1b[20;7~", "\x1b[20;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 9,
         {"\x1b[21~", "\x1b[21;2~", "\x1b[21;3~", "\x1b[21;4~", "\x1b[21;5~", "\x1b[21;6~",
          "\x1b[21;7~", "\x1b[21;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 10,
         {"\x1b[23~", "\x1b[23;2~", "\x1b[23;3~", "\x1b[23;4~", "\x1b[23;5~", "\x1b[23;6~",
          "\x1b[23;7~", "\x1b[23;8~"}},
        {KEYPAD_APP,
         CHILD_KEY_F1 + 11,
         {"\x1b[24~", "\x1b[24;2~", "\x1b[24;3~", "\x1b[24;4~", "\x1b[24;5~", "\x1b[24;6~",
          "\x1b[24;7~", "\x1b[24;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_ENTER,
         {"\x0d", "\x1b[13;2u", "\x1b\x0d", "\x1b[13;4u", "\x1b[13;5u", "\x1b[13;6u", "\x1b[13;7u",
          "\x1b[13;8u"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_TAB,
         {"\x09", "\x1b[Z", "\x1b\x09", "\x1b[1;4Z", "\x1b[9;5u", "\x1b[1;6Z", "\x1b[9;7u",
          "\x1b[1;8Z"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_BACKSPACE,
         {"\x7f", "\x1b[127;2u", "\x1b\x7f", "\x1b[127;4u", "\x1b[127;5u", "\x1b[127;6u",
          "\x1b[127;7u", "\x1b[127;8u"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_ESCAPE,
         {"\x1b", "\x1b[27;2u", "\x1b\x1b", "\x1b[27;4u", "\x1b[27;5u", "\x1b[27;6u", "\x1b[27;7u",
          "\x1b[27;8u"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_UP,
         {"\x1bOA", "\x1b[1;2A", "\x1b[1;3A", "\x1b[1;4A", "\x1b[1;5A", "\x1b[1;6A", "\x1b[1;7A",
          "\x1b[1;8A"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_DOWN,
         {"\x1bOB", "\x1b[1;2B", "\x1b[1;3B", "\x1b[1;4B", "\x1b[1;5B", "\x1b[1;6B", "\x1b[1;7B",
          "\x1b[1;8B"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_LEFT,
         {"\x1bOD", "\x1b[1;2D", "\x1b[1;3D", "\x1b[1;4D", "\x1b[1;5D", "\x1b[1;6D", "\x1b[1;7D",
          "\x1b[1;8D"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_RIGHT,
         {"\x1bOC", "\x1b[1;2C", "\x1b[1;3C", "\x1b[1;4C", "\x1b[1;5C", "\x1b[1;6C", "\x1b[1;7C",
          "\x1b[1;8C"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_INS,
         {"\x1b[2~", "\x1b[2;2~", "\x1b[2;3~", "\x1b[2;4~", "\x1b[2;5~", "\x1b[2;6~", "\x1b[2;7~",
          "\x1b[2;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_DEL,
         {"\x1b[3~", "\x1b[3;2~", "\x1b[3;3~", "\x1b[3;4~", "\x1b[3;5~", "\x1b[3;6~", "\x1b[3;7~",
          "\x1b[3;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_HOME,
         {"\x1bOH", "\x1b[1;2H", "\x1b[1;3H", "\x1b[1;4H", "\x1b[1;5H", "\x1b[1;6H", "\x1b[1;7H",
          "\x1b[1;8H"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_END,
         {"\x1bOF", "\x1b[1;2F", "\x1b[1;3F", "\x1b[1;4F", "\x1b[1;5F", "\x1b[1;6F", "\x1b[1;7F",
          "\x1b[1;8F"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_PAGEUP,
         {"\x1b[5~", "\x1b[5;2~", "\x1b[5;3~", "\x1b[5;4~", "\x1b[5;5~", "\x1b[5;6~", "\x1b[5;7~",
          "\x1b[5;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_PAGEDOWN,
         {"\x1b[6~", "\x1b[6;2~", "\x1b[6;3~", "\x1b[6;4~", "\x1b[6;5~", "\x1b[6;6~", "\x1b[6;7~",
          "\x1b[6;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 0,
         {"\x1bOP", "\x1b[1;2P", "\x1b[1;3P", "\x1b[1;4P", "\x1b[1;5P", "\x1b[1;6P", "\x1b[1;7P",
          "\x1b[1;8P"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 1,
         {"\x1bOQ", "\x1b[1;2Q", "\x1b[1;3Q", "\x1b[1;4Q", "\x1b[1;5Q", "\x1b[1;6Q", "\x1b[1;7Q",
          "\x1b[1;8Q"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 2,
         {"\x1bOR", "\x1b[1;2R", "\x1b[1;3R", "\x1b[1;4R", "\x1b[1;5R", "\x1b[1;6R", "\x1b[1;7R",
          "\x1b[1;8R"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 3,
         {"\x1bOS", "\x1b[1;2S", "\x1b[1;3S", "\x1b[1;4S", "\x1b[1;5S", "\x1b[1;6S", "\x1b[1;7S",
          "\x1b[1;8S"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 4,
         {"\x1b[15~", "\x1b[15;2~", "\x1b[15;3~", "\x1b[15;4~", "\x1b[15;5~", "\x1b[15;6~",
          "\x1b[15;7~", "\x1b[15;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 5,
         {"\x1b[17~", "\x1b[17;2~", "\x1b[17;3~", "\x1b[17;4~", "\x1b[17;5~", "\x1b[17;6~",
          "\x1b[17;7~", "\x1b[17;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 6,
         {"\x1b[18~", "\x1b[18;2~", "\x1b[18;3~", "\x1b[18;4~", "\x1b[18;5~", "\x1b[18;6~",
          "\x1b[18;7~", "\x1b[18;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 7,
         {"\x1b[19~", "\x1b[19;2~", "\x1b[19;3~", "\x1b[19;4~", "\x1b[19;5~", "\x1b[19;6~",
          "\x1b[19;7~", "\x1b[19;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 8,
         {"\x1b[20~", "\x1b[20;2~", "\x1b[20;3~", "\x1b[20;4~", "\x1b[20;5~", "\x1b[20;6~",
          "\x1b[20;7~", "\x1b[20;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 9,
         {"\x1b[21~", "\x1b[21;2~", "\x1b[21;3~", "\x1b[21;4~", "\x1b[21;5~", "\x1b[21;6~",
          "\x1b[21;7~", "\x1b[21;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 10,
         {"\x1b[23~", "\x1b[23;2~", "\x1b[23;3~", "\x1b[23;4~", "\x1b[23;5~", "\x1b[23;6~",
          "\x1b[23;7~", "\x1b[23;8~"}},
        {CURSOR_AND_KEYPAD,
         CHILD_KEY_F1 + 11,
         {"\x1b[24~", "\x1b[24;2~", "\x1b[24;3~", "\x1b[24;4~", "\x1b[24;5~", "\x1b[24;6~",
          "\x1b[24;7~", "\x1b[24;8~"}},
        {NEWLINE,
         CHILD_KEY_ENTER,
         {"\x0d\x0a", "\x0d\x0a", "\x0d\x0a", "\x0d\x0a", "\x0d\x0a", "\x0d\x0a", "\x0d\x0a",
          "\x0d\x0a"}},
        {NEWLINE,
         CHILD_KEY_TAB,
         {"\x09", "\x1b[Z", "\x1b\x09", "\x1b[1;4Z", "\x1b[9;5u", "\x1b[1;6Z", "\x1b[9;7u",
          "\x1b[1;8Z"}},
        {NEWLINE,
         CHILD_KEY_BACKSPACE,
         {"\x7f", "\x1b[127;2u", "\x1b\x7f", "\x1b[127;4u", "\x1b[127;5u", "\x1b[127;6u",
          "\x1b[127;7u", "\x1b[127;8u"}},
        {NEWLINE,
         CHILD_KEY_ESCAPE,
         {"\x1b", "\x1b[27;2u", "\x1b\x1b", "\x1b[27;4u", "\x1b[27;5u", "\x1b[27;6u", "\x1b[27;7u",
          "\x1b[27;8u"}},
        {NEWLINE,
         CHILD_KEY_UP,
         {"\x1b[A", "\x1b[1;2A", "\x1b[1;3A", "\x1b[1;4A", "\x1b[1;5A", "\x1b[1;6A", "\x1b[1;7A",
          "\x1b[1;8A"}},
        {NEWLINE,
         CHILD_KEY_DOWN,
         {"\x1b[B", "\x1b[1;2B", "\x1b[1;3B", "\x1b[1;4B", "\x1b[1;5B", "\x1b[1;6B", "\x1b[1;7B",
          "\x1b[1;8B"}},
        {NEWLINE,
         CHILD_KEY_LEFT,
         {"\x1b[D", "\x1b[1;2D", "\x1b[1;3D", "\x1b[1;4D", "\x1b[1;5D", "\x1b[1;6D", "\x1b[1;7D",
          "\x1b[1;8D"}},
        {NEWLINE,
         CHILD_KEY_RIGHT,
         {"\x1b[C", "\x1b[1;2C", "\x1b[1;3C", "\x1b[1;4C", "\x1b[1;5C", "\x1b[1;6C", "\x1b[1;7C",
          "\x1b[1;8C"}},
        {NEWLINE,
         CHILD_KEY_INS,
         {"\x1b[2~", "\x1b[2;2~", "\x1b[2;3~", "\x1b[2;4~", "\x1b[2;5~", "\x1b[2;6~", "\x1b[2;7~",
          "\x1b[2;8~"}},
        {NEWLINE,
         CHILD_KEY_DEL,
         {"\x1b[3~", "\x1b[3;2~", "\x1b[3;3~", "\x1b[3;4~", "\x1b[3;5~", "\x1b[3;6~", "\x1b[3;7~",
          "\x1b[3;8~"}},
        {NEWLINE,
         CHILD_KEY_HOME,
         {"\x1b[H", "\x1b[1;2H", "\x1b[1;3H", "\x1b[1;4H", "\x1b[1;5H", "\x1b[1;6H", "\x1b[1;7H",
          "\x1b[1;8H"}},
        {NEWLINE,
         CHILD_KEY_END,
         {"\x1b[F", "\x1b[1;2F", "\x1b[1;3F", "\x1b[1;4F", "\x1b[1;5F", "\x1b[1;6F", "\x1b[1;7F",
          "\x1b[1;8F"}},
        {NEWLINE,
         CHILD_KEY_PAGEUP,
         {"\x1b[5~", "\x1b[5;2~", "\x1b[5;3~", "\x1b[5;4~", "\x1b[5;5~", "\x1b[5;6~", "\x1b[5;7~",
          "\x1b[5;8~"}},
        {NEWLINE,
         CHILD_KEY_PAGEDOWN,
         {"\x1b[6~", "\x1b[6;2~", "\x1b[6;3~", "\x1b[6;4~", "\x1b[6;5~", "\x1b[6;6~", "\x1b[6;7~",
          "\x1b[6;8~"}},
        {NEWLINE,
         CHILD_KEY_F1 + 0,
         {"\x1bOP", "\x1b[1;2P", "\x1b[1;3P", "\x1b[1;4P", "\x1b[1;5P", "\x1b[1;6P", "\x1b[1;7P",
          "\x1b[1;8P"}},
        {NEWLINE,
         CHILD_KEY_F1 + 1,
         {"\x1bOQ", "\x1b[1;2Q", "\x1b[1;3Q", "\x1b[1;4Q", "\x1b[1;5Q", "\x1b[1;6Q", "\x1b[1;7Q",
          "\x1b[1;8Q"}},
        {NEWLINE,
         CHILD_KEY_F1 + 2,
         {"\x1bOR", "\x1b[1;2R", "\x1b[1;3R", "\x1b[1;4R", "\x1b[1;5R", "\x1b[1;6R", "\x1b[1;7R",
          "\x1b[1;8R"}},
        {NEWLINE,
         CHILD_KEY_F1 + 3,
         {"\x1bOS", "\x1b[1;2S", "\x1b[1;3S", "\x1b[1;4S", "\x1b[1;5S", "\x1b[1;6S", "\x1b[1;7S",
          "\x1b[1;8S"}},
        {NEWLINE,
         CHILD_KEY_F1 + 4,
         {"\x1b[15~", "\x1b[15;2~", "\x1b[15;3~", "\x1b[15;4~", "\x1b[15;5~", "\x1b[15;6~",
          "\x1b[15;7~", "\x1b[15;8~"}},
        {NEWLINE,
         CHILD_KEY_F1 + 5,
         {"\x1b[17~", "\x1b[17;2~", "\x1b[17;3~", "\x1b[17;4~", "\x1b[17;5~", "\x1b[17;6~",
          "\x1b[17;7~", "\x1b[17;8~"}},
        {NEWLINE,
         CHILD_KEY_F1 + 6,
         {"\x1b[18~", "\x1b[18;2~", "\x1b[18;3~", "\x1b[18;4~", "\x1b[18;5~", "\x1b[18;6~",
          "\x1b[18;7~", "\x1b[18;8~"}},
        {NEWLINE,
         CHILD_KEY_F1 + 7,
         {"\x1b[19~", "\x1b[19;2~", "\x1b[19;3~", "\x1b[19;4~", "\x1b[19;5~", "\x1b[19;6~",
          "\x1b[19;7~", "\x1b[19;8~"}},
        {NEWLINE,
         CHILD_KEY_F1 + 8,
         {"\x1b[20~", "\x1b[20;2~", "\x1b[20;3~", "\x1b[20;4~", "\x1b[20;5~", "\x1b[20;6~",
          "\x1b[20;7~", "\x1b[20;8~"}},
        {NEWLINE,
         CHILD_KEY_F1 + 9,
         {"\x1b[21~", "\x1b[21;2~", "\x1b[21;3~", "\x1b[21;4~", "\x1b[21;5~", "\x1b[21;6~",
          "\x1b[21;7~", "\x1b[21;8~"}},
        {NEWLINE,
         CHILD_KEY_F1 + 10,
         {"\x1b[23~", "\x1b[23;2~", "\x1b[23;3~", "\x1b[23;4~", "\x1b[23;5~", "\x1b[23;6~",
          "\x1b[23;7~", "\x1b[23;8~"}},
        {NEWLINE,
         CHILD_KEY_F1 + 11,
         {"\x1b[24~", "\x1b[24;2~", "\x1b[24;3~", "\x1b[24;4~", "\x1b[24;5~", "\x1b[24;6~",
          "\x1b[24;7~", "\x1b[24;8~"}},
    };
    // Going row by row with a rebuilt host means that the order of the rows does not matter and
    // that a failing row cannot spoil the next. The message prints the mode in hex, since it holds
    // escape characters that would act on the terminal showing the results.
    for (const Case& c : cases) {
        child_wrote(c.modes);
        // The masks 0 to 7 are every combination of Shift, Alt and Ctrl, and each doubles as the
        // index into the expected strings. Meta lies outside this range and gets its own check
        // after the loop.
        for (int mods = 0; mods < 8; ++mods)
            EXPECT_EQ(hex_of(key(c.key, mods)), hex_of(c.bytes[mods]))
                << hex_of(c.modes) << " key " << c.key << " modifiers " << mods;
    }
    // No key at all must write nothing, which key() shows as an empty string. The host is still in
    // the newline mode of the last row, but that does not matter for a value that names no key.
    EXPECT_EQ(key(CHILD_KEY_NONE, 0), "");
    // The first value past the last function key, to catch a bound that is off by one. The line
    // expects that value to name no key, so a key added directly after F12 would have to come with
    // a change here.
    EXPECT_EQ(key(CHILD_KEY_F12 + 1, 0), "");
    // Meta is not among the modifiers a key carries to the child.
    child_wrote(NORMAL);
    // Meta is dropped and Ctrl stays: the mask counts as 4, and 4 plus 1 gives the 5 in the
    // sequence. Had Meta been counted as well, the number would be larger, and the child would see
    // a different combination from the one meant here.
    EXPECT_EQ(key(CHILD_KEY_UP, INPUT_MOD_META | INPUT_MOD_CTRL), "\x1b[1;5A");
}

// Characters with modifiers: Shift is in the character (but for the space),
// Alt an Esc before it, Ctrl with a letter its control code; Ctrl with what
// has no code of its own, or one that reads as another key (Tab, line feed,
// Return, Esc), goes as CSI code ; modifiers u.
TEST(KeyEncoder, CharactersWithEveryModifier) {
    // One character with its eight results. These checks need no host and no modes, because
    // encode_char takes just the character, the modifiers and a buffer, so this is a plain TEST
    // and not one on the fixture.
    struct Case {
        // A Unicode code point, not a byte: the table goes up to 0x1F600, which does not fit in 16
        // bits. The backslash and the apostrophe are given as 0x5C and 0x27, which spares an
        // escape inside the character literal.
        uint32_t c;
        // Indexed by the same mask as the named keys. Where a result contains a zero byte the
        // string is built with an explicit length, because a string made from the bare literal
        // would end at that byte: Ctrl-Space would be expected as nothing instead of one byte 00.
        ByModifiers bytes;
    };
    // Ctrl-A is 01, but Ctrl with i, j, m or [ would give 09, 0A, 0D or 1B, the bytes of other
    // keys, so i goes as ESC [ 105;5 u. Capitals take the u form too. Shift is not counted there
    // except for the space: Shift-Ctrl-A is ESC [ 65;5 u, Shift-Ctrl-Space ESC [ 32;6 u. Literals
    // such as ESC followed by a are split in two because a hex escape takes every hex digit after
    // it; unsplit, the compiler would read one escape with the value 0x1BA.
    const Case cases[] = {
        {'a',
         {"a", "a",
          "\x1b"
          "a",
          "\x1b"
          "a",
          "\x01", "\x01", "\x1b\x01", "\x1b\x01"}},
        {'b',
         {"b", "b",
          "\x1b"
          "b",
          "\x1b"
          "b",
          "\x02", "\x02", "\x1b\x02", "\x1b\x02"}},
        {'h', {"h", "h", "\x1bh", "\x1bh", "\x08", "\x08", "\x1b\x08", "\x1b\x08"}},
        {'i',
         {"i", "i", "\x1bi", "\x1bi", "\x1b[105;5u", "\x1b[105;5u", "\x1b[105;7u", "\x1b[105;7u"}},
        {'j',
         {"j", "j", "\x1bj", "\x1bj", "\x1b[106;5u", "\x1b[106;5u", "\x1b[106;7u", "\x1b[106;7u"}},
        {'m',
         {"m", "m", "\x1bm", "\x1bm", "\x1b[109;5u", "\x1b[109;5u", "\x1b[109;7u", "\x1b[109;7u"}},
        {'z', {"z", "z", "\x1bz", "\x1bz", "\x1a", "\x1a", "\x1b\x1a", "\x1b\x1a"}},
        {'A',
         {"A", "A",
          "\x1b"
          "A",
          "\x1b"
          "A",
          "\x1b[65;5u", "\x1b[65;5u", "\x1b[65;7u", "\x1b[65;7u"}},
        {'M', {"M", "M", "\x1bM", "\x1bM", "\x1b[77;5u", "\x1b[77;5u", "\x1b[77;7u", "\x1b[77;7u"}},
        {'Z', {"Z", "Z", "\x1bZ", "\x1bZ", "\x1b[90;5u", "\x1b[90;5u", "\x1b[90;7u", "\x1b[90;7u"}},
        {'@', {"@", "@", "\x1b@", "\x1b@", "\x1b[64;5u", "\x1b[64;5u", "\x1b[64;7u", "\x1b[64;7u"}},
        {'[', {"[", "[", "\x1b[", "\x1b[", "\x1b[91;5u", "\x1b[91;5u", "\x1b[91;7u", "\x1b[91;7u"}},
        {0x5C, {"\\", "\\", "\x1b\\", "\x1b\\", "\x1c", "\x1c", "\x1b\x1c", "\x1b\x1c"}},
        {']', {"]", "]", "\x1b]", "\x1b]", "\x1d", "\x1d", "\x1b\x1d", "\x1b\x1d"}},
        {'^', {"^", "^", "\x1b^", "\x1b^", "\x1e", "\x1e", "\x1b\x1e", "\x1b\x1e"}},
        {'_', {"_", "_", "\x1b_", "\x1b_", "\x1f", "\x1f", "\x1b\x1f", "\x1b\x1f"}},
        {'?', {"?", "?", "\x1b?", "\x1b?", "\x1b[63;5u", "\x1b[63;5u", "\x1b[63;7u", "\x1b[63;7u"}},
        {' ',
         {" ", "\x1b[32;2u", "\x1b ", "\x1b[32;4u", std::string("\0", 1), "\x1b[32;6u",
          std::string("\x1b\0", 2), "\x1b[32;8u"}},
        {'0',
         {"0", "0",
          "\x1b"
          "0",
          "\x1b"
          "0",
          "\x1b[48;5u", "\x1b[48;5u", "\x1b[48;7u", "\x1b[48;7u"}},
        {'1',
         {"1", "1",
          "\x1b"
          "1",
          "\x1b"
          "1",
          "\x1b[49;5u", "\x1b[49;5u", "\x1b[49;7u", "\x1b[49;7u"}},
        {'2',
         {"2", "2",
          "\x1b"
          "2",
          "\x1b"
          "2",
          "\x1b[50;5u", "\x1b[50;5u", "\x1b[50;7u", "\x1b[50;7u"}},
        {'9',
         {"9", "9",
          "\x1b"
          "9",
          "\x1b"
          "9",
          "\x1b[57;5u", "\x1b[57;5u", "\x1b[57;7u", "\x1b[57;7u"}},
        {'-', {"-", "-", "\x1b-", "\x1b-", "\x1b[45;5u", "\x1b[45;5u", "\x1b[45;7u", "\x1b[45;7u"}},
        {'=', {"=", "=", "\x1b=", "\x1b=", "\x1b[61;5u", "\x1b[61;5u", "\x1b[61;7u", "\x1b[61;7u"}},
        {'/', {"/", "/", "\x1b/", "\x1b/", "\x1b[47;5u", "\x1b[47;5u", "\x1b[47;7u", "\x1b[47;7u"}},
        {'.', {".", ".", "\x1b.", "\x1b.", "\x1b[46;5u", "\x1b[46;5u", "\x1b[46;7u", "\x1b[46;7u"}},
        {',', {",", ",", "\x1b,", "\x1b,", "\x1b[44;5u", "\x1b[44;5u", "\x1b[44;7u", "\x1b[44;7u"}},
        {0x27,
         {"'", "'", "\x1b'", "\x1b'", "\x1b[39;5u", "\x1b[39;5u", "\x1b[39;7u", "\x1b[39;7u"}},
        {'`', {"`", "`", "\x1b`", "\x1b`", "\x1b[96;5u", "\x1b[96;5u", "\x1b[96;7u", "\x1b[96;7u"}},
        {'~',
         {"~", "~", "\x1b~", "\x1b~", "\x1b[126;5u", "\x1b[126;5u", "\x1b[126;7u", "\x1b[126;7u"}},
        {'!', {"!", "!", "\x1b!", "\x1b!", "\x1b[33;5u", "\x1b[33;5u", "\x1b[33;7u", "\x1b[33;7u"}},
        {0xE4,
         {"\xc3\xa4", "\xc3\xa4", "\x1b\xc3\xa4", "\x1b\xc3\xa4", "\x1b[228;5u", "\x1b[228;5u",
          "\x1b[228;7u", "\x1b[228;7u"}},  // fixed: Alt before the whole UTF-8 form
        {0x20AC,
         {"\xe2\x82\xac", "\xe2\x82\xac", "\x1b\xe2\x82\xac", "\x1b\xe2\x82\xac", "\x1b[8364;5u",
          "\x1b[8364;5u", "\x1b[8364;7u",
          "\x1b[8364;7u"}},  // fixed: Alt before the whole UTF-8 form
        {0x1F600,
         {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\x1b\xf0\x9f\x98\x80", "\x1b\xf0\x9f\x98\x80",
          "\x1b[128512;5u", "\x1b[128512;5u", "\x1b[128512;7u",
          "\x1b[128512;7u"}},  // fixed: Alt before the whole UTF-8 form
    };
    // The rows share nothing, since encode_char gets no state from one call to the next, so no
    // setup is needed between them.
    for (const Case& c : cases) {
        for (int mods = 0; mods < 8; ++mods) {
            char out[HOST_KEY_BYTES];
            // The length comes from the returned count and not from a terminating zero. That
            // matters for Ctrl-Space, whose only byte is 00, and for Alt-Ctrl-Space, which ends in
            // 00.
            std::string got(out, encode_char(c.c, mods, out));
            // Both sides are compared as hex so that control codes and zero bytes can be read in a
            // failure. The message switches the stream to hex for the code point and does not
            // switch back, which changes nothing for modifiers from 0 to 7.
            EXPECT_EQ(hex_of(got), hex_of(c.bytes[mods]))
                << "U+" << std::hex << c.c << " modifiers " << mods;
        }
    }
}

// The paste marks reach a child that asked for them (mode 2004) only.
TEST_F(ChildInput, PasteMarks) {
    // What the child wrote, and the marks it should then get before and after pasted text. Empty
    // strings mean that the mark is left out altogether.
    struct Case {
        const char* modes;
        std::string start, end;
    };
    // The three rows are a child that never asked, one that asked, and one that asked and then
    // took it back. The last shows that the reset is followed too and that a request does not
    // stick once made.
    const Case cases[] = {
        {"", "", ""},
        {"\x1b[?2004h", "\x1b[200~", "\x1b[201~"},
        {"\x1b[?2004h\x1b[?2004l", "", ""},
    };
    // The encoder is called directly with the flag the host read off the child's output, so a row
    // fails if either the reading or the encoding is wrong. The path with a whole paste passing
    // through the host is covered by ModesTheChildSetsAndResets.
    for (const Case& c : cases) {
        child_wrote(c.modes);
        char out[HOST_KEY_BYTES];
        // With the mode off the encoder returns 0, and the string is empty whatever the buffer
        // holds. The result is copied into a string before the buffer is used again for the end
        // mark below.
        EXPECT_EQ(std::string(out, encode_paste_mark(true, host.bracketed_paste, out)), c.start)
            << hex_of(c.modes);
        // The end mark is ruled by the same flag as the start mark, so a child sees both or
        // neither as long as the mode does not change between the two calls.
        EXPECT_EQ(std::string(out, encode_paste_mark(false, host.bracketed_paste, out)), c.end)
            << hex_of(c.modes);
    }
}

// One session of the mouse: moves, presses, a drag with one button and
// with two, the wheel, modifiers, and cells far out (the old form's one
// byte reaches column 223 only; UTF-8 goes beyond).
struct MouseStep {
    char kind;  // 'm' a move to row a, column b; 'p' / 'r' button a pressed / released
    // Rows and columns count from 0 here but from 1 in a report, and a report puts the column
    // first: a move to row 2, column 4 is reported as 5;3. For a button, a is its number and b is
    // unused and left at 0. Button 1 is left, 2 middle, 3 right, and 4 and 5 are the wheel up and
    // down, which a report codes as 0, 1, 2, 64 and 65.
    int a, b;
    // The same mask as for keys, but a report weighs the bits differently: Shift adds 4, Alt 8 and
    // Ctrl 16. Button 3 with mask 5 is therefore 2 + 4 + 16 = 22, and with all three modifiers 30.
    int modifiers;
};
// The order matters, as a button step names no cell and happens where the last move went. Special
// cases are woven in: the second move to row 3, column 6 stays in its cell and is never reported,
// and the last release in the fourth line is of a button already up, so it is silent too. With
// buttons 1 and 3 both down a drag is told as the left one, code 32, and once that is released as
// the right one, code 34. The wheel has no release and does not count as held, so the move after
// the last wheel step is no drag.
constexpr MouseStep MOUSE_SESSION[] = {
    {'m', 2, 4, 0},   {'p', 1, 0, 0},      {'m', 2, 5, 0}, {'r', 1, 0, 0},     {'m', 3, 6, 0},
    {'m', 3, 6, 0},   {'p', 4, 0, 0},      {'p', 5, 0, 0}, {'p', 3, 0, 5},     {'r', 3, 0, 5},
    {'p', 2, 0, 2},   {'m', 4, 7, 2},      {'r', 2, 0, 2}, {'p', 1, 0, 0},     {'p', 3, 0, 0},
    {'m', 5, 8, 0},   {'r', 1, 0, 0},      {'m', 5, 9, 0}, {'r', 3, 0, 0},     {'r', 1, 0, 0},
    {'m', 0, 222, 0}, {'p', 1, 0, 0},      {'r', 1, 0, 0}, {'m', 222, 223, 0}, {'p', 1, 0, 0},
    {'r', 1, 0, 0},   {'m', 300, 2100, 0}, {'p', 1, 0, 4}, {'r', 1, 0, 4},     {'p', 4, 0, 4},
    {'m', 0, 0, 0},   {'p', 3, 0, 7},      {'r', 3, 0, 7},
};
// Counted from the array, so it follows when steps are added. Each row of the table below must
// grow with it: strings left out at the end of a row would be empty and so mean that no report is
// expected, while too many would not compile.
constexpr int MOUSE_STEPS = sizeof MOUSE_SESSION / sizeof MOUSE_SESSION[0];

// Each step's report in each mode and encoding; with no mode asked for,
// nothing at all.
TEST(KeyEncoder, MouseInEveryModeAndEncoding) {
    // One combination of mode and encoding with the reports for the whole session. Mode and
    // encoding are independent of each other: the first decides which steps are told, the second
    // how they are written.
    struct Case {
        // Click mode tells presses, releases and the wheel; drag mode adds moves with a button
        // held; move mode adds those without one, coded as 32 + 3 = 35. With no mode, the encoding
        // alone brings nothing out.
        int mode, encoding;
        // The index is the step in MOUSE_SESSION, so the strings have to stay in the order of the
        // session. An empty string is a real expectation, namely that the step is not reported.
        std::string bytes[MOUSE_STEPS];
    };
    // The X10 form adds 32 to code, column and row and sends each as a byte: a left press at 5;3
    // is a space, % and #. It stops at 255, so columns 224 and 2101 both come out as FF. The UTF-8
    // form goes on: 2101 + 32 = 2133 becomes E0 A1 95. SGR writes plain numbers and marks a
    // release by a small m while keeping the button. The urxvt form writes numbers too, but with
    // 32 added to the code, and like the first two it tells a release as button 3, so 35 without
    // modifiers.
    const Case cases[] = {
        {HOST_MOUSE_NONE, HOST_MOUSE_X10, {"", "", "", "", "", "", "", "", "", "", "",
                                           "", "", "", "", "", "", "", "", "", "", "",
                                           "", "", "", "", "", "", "", "", "", "", ""}},
        {HOST_MOUSE_NONE, HOST_MOUSE_UTF8, {"", "", "", "", "", "", "", "", "", "", "",
                                            "", "", "", "", "", "", "", "", "", "", "",
                                            "", "", "", "", "", "", "", "", "", "", ""}},
        {HOST_MOUSE_NONE, HOST_MOUSE_SGR, {"", "", "", "", "", "", "", "", "", "", "",
                                           "", "", "", "", "", "", "", "", "", "", "",
                                           "", "", "", "", "", "", "", "", "", "", ""}},
        {HOST_MOUSE_NONE, HOST_MOUSE_URXVT, {"", "", "", "", "", "", "", "", "", "", "",
                                             "", "", "", "", "", "", "", "", "", "", "",
                                             "", "", "", "", "", "", "", "", "", "", ""}},
        {HOST_MOUSE_CLICK,
         HOST_MOUSE_X10,
         {"",
          "\x1b[M %#",
          "",
          "\x1b[M#&#",
          "",
          "",
          "\x1b[M`'$",
          "\x1b[Ma'$",
          "\x1b[M6'$",
          "\x1b[M7'$",
          "\x1b[M)'$",
          "",
          "\x1b[M+(%",
          "\x1b[M (%",
          "\x1b[M\"(%",
          "",
          "\x1b[M#)&",
          "",
          "\x1b[M#*&",
          "",
          "",
          "\x1b[M \xff!",
          "\x1b[M#\xff!",
          "",
          "\x1b[M \xff\xff",
          "\x1b[M#\xff\xff",
          "",
          "\x1b[M0\xff\xff",
          "\x1b[M3\xff\xff",
          "\x1b[Mp\xff\xff",
          "",
          "\x1b[M>!!",
          "\x1b[M?!!"}},
        {HOST_MOUSE_CLICK,
         HOST_MOUSE_UTF8,
         {"",
          "\x1b[M %#",
          "",
          "\x1b[M#&#",
          "",
          "",
          "\x1b[M`'$",
          "\x1b[Ma'$",
          "\x1b[M6'$",
          "\x1b[M7'$",
          "\x1b[M)'$",
          "",
          "\x1b[M+(%",
          "\x1b[M (%",
          "\x1b[M\"(%",
          "",
          "\x1b[M#)&",
          "",
          "\x1b[M#*&",
          "",
          "",
          "\x1b[M \xc3\xbf!",
          "\x1b[M#\xc3\xbf!",
          "",
          "\x1b[M \xc4\x80\xc3\xbf",
          "\x1b[M#\xc4\x80\xc3\xbf",
          "",
          "\x1b[M0\xe0\xa1\x95\xc5\x8d",
          "\x1b[M3\xe0\xa1\x95\xc5\x8d",
          "\x1b[Mp\xe0\xa1\x95\xc5\x8d",
          "",
          "\x1b[M>!!",
          "\x1b[M?!!"}},
        {HOST_MOUSE_CLICK,
         HOST_MOUSE_SGR,
         {"",
          "\x1b[<0;5;3M",
          "",
          "\x1b[<0;6;3m",
          "",
          "",
          "\x1b[<64;7;4M",
          "\x1b[<65;7;4M",
          "\x1b[<22;7;4M",
          "\x1b[<22;7;4m",
          "\x1b[<9;7;4M",
          "",
          "\x1b[<9;8;5m",
          "\x1b[<0;8;5M",
          "\x1b[<2;8;5M",
          "",
          "\x1b[<0;9;6m",
          "",
          "\x1b[<2;10;6m",
          "",
          "",
          "\x1b[<0;223;1M",
          "\x1b[<0;223;1m",
          "",
          "\x1b[<0;224;223M",
          "\x1b[<0;224;223m",
          "",
          "\x1b[<16;2101;301M",
          "\x1b[<16;2101;301m",
          "\x1b[<80;2101;301M",
          "",
          "\x1b[<30;1;1M",
          "\x1b[<30;1;1m"}},
        {HOST_MOUSE_CLICK,
         HOST_MOUSE_URXVT,
         {"",
          "\x1b[32;5;3M",
          "",
          "\x1b[35;6;3M",
          "",
          "",
          "\x1b[96;7;4M",
          "\x1b[97;7;4M",
          "\x1b[54;7;4M",
          "\x1b[55;7;4M",
          "\x1b[41;7;4M",
          "",
          "\x1b[43;8;5M",
          "\x1b[32;8;5M",
          "\x1b[34;8;5M",
          "",
          "\x1b[35;9;6M",
          "",
          "\x1b[35;10;6M",
          "",
          "",
          "\x1b[32;223;1M",
          "\x1b[35;223;1M",
          "",
          "\x1b[32;224;223M",
          "\x1b[35;224;223M",
          "",
          "\x1b[48;2101;301M",
          "\x1b[51;2101;301M",
          "\x1b[112;2101;301M",
          "",
          "\x1b[62;1;1M",
          "\x1b[63;1;1M"}},
        {HOST_MOUSE_DRAG,
         HOST_MOUSE_X10,
         {"",
          "\x1b[M %#",
          "\x1b[M@&#",
          "\x1b[M#&#",
          "",
          "",
          "\x1b[M`'$",
          "\x1b[Ma'$",
          "\x1b[M6'$",
          "\x1b[M7'$",
          "\x1b[M)'$",
          "\x1b[MI(%",
          "\x1b[M+(%",
          "\x1b[M (%",
          "\x1b[M\"(%",
          "\x1b[M@)&",
          "\x1b[M#)&",
          "\x1b[MB*&",
          "\x1b[M#*&",
          "",
          "",
          "\x1b[M \xff!",
          "\x1b[M#\xff!",
          "",
          "\x1b[M \xff\xff",
          "\x1b[M#\xff\xff",
          "",
          "\x1b[M0\xff\xff",
          "\x1b[M3\xff\xff",
          "\x1b[Mp\xff\xff",
          "",
          "\x1b[M>!!",
          "\x1b[M?!!"}},
        {HOST_MOUSE_DRAG,
         HOST_MOUSE_UTF8,
         {"",
          "\x1b[M %#",
          "\x1b[M@&#",
          "\x1b[M#&#",
          "",
          "",
          "\x1b[M`'$",
          "\x1b[Ma'$",
          "\x1b[M6'$",
          "\x1b[M7'$",
          "\x1b[M)'$",
          "\x1b[MI(%",
          "\x1b[M+(%",
          "\x1b[M (%",
          "\x1b[M\"(%",
          "\x1b[M@)&",
          "\x1b[M#)&",
          "\x1b[MB*&",
          "\x1b[M#*&",
          "",
          "",
          "\x1b[M \xc3\xbf!",
          "\x1b[M#\xc3\xbf!",
          "",
          "\x1b[M \xc4\x80\xc3\xbf",
          "\x1b[M#\xc4\x80\xc3\xbf",
          "",
          "\x1b[M0\xe0\xa1\x95\xc5\x8d",
          "\x1b[M3\xe0\xa1\x95\xc5\x8d",
          "\x1b[Mp\xe0\xa1\x95\xc5\x8d",
          "",
          "\x1b[M>!!",
          "\x1b[M?!!"}},
        {HOST_MOUSE_DRAG,
         HOST_MOUSE_SGR,
         {"",
          "\x1b[<0;5;3M",
          "\x1b[<32;6;3M",
          "\x1b[<0;6;3m",
          "",
          "",
          "\x1b[<64;7;4M",
          "\x1b[<65;7;4M",
          "\x1b[<22;7;4M",
          "\x1b[<22;7;4m",
          "\x1b[<9;7;4M",
          "\x1b[<41;8;5M",
          "\x1b[<9;8;5m",
          "\x1b[<0;8;5M",
          "\x1b[<2;8;5M",
          "\x1b[<32;9;6M",
          "\x1b[<0;9;6m",
          "\x1b[<34;10;6M",
          "\x1b[<2;10;6m",
          "",
          "",
          "\x1b[<0;223;1M",
          "\x1b[<0;223;1m",
          "",
          "\x1b[<0;224;223M",
          "\x1b[<0;224;223m",
          "",
          "\x1b[<16;2101;301M",
          "\x1b[<16;2101;301m",
          "\x1b[<80;2101;301M",
          "",
          "\x1b[<30;1;1M",
          "\x1b[<30;1;1m"}},
        {HOST_MOUSE_DRAG,
         HOST_MOUSE_URXVT,
         {"",
          "\x1b[32;5;3M",
          "\x1b[64;6;3M",
          "\x1b[35;6;3M",
          "",
          "",
          "\x1b[96;7;4M",
          "\x1b[97;7;4M",
          "\x1b[54;7;4M",
          "\x1b[55;7;4M",
          "\x1b[41;7;4M",
          "\x1b[73;8;5M",
          "\x1b[43;8;5M",
          "\x1b[32;8;5M",
          "\x1b[34;8;5M",
          "\x1b[64;9;6M",
          "\x1b[35;9;6M",
          "\x1b[66;10;6M",
          "\x1b[35;10;6M",
          "",
          "",
          "\x1b[32;223;1M",
          "\x1b[35;223;1M",
          "",
          "\x1b[32;224;223M",
          "\x1b[35;224;223M",
          "",
          "\x1b[48;2101;301M",
          "\x1b[51;2101;301M",
          "\x1b[112;2101;301M",
          "",
          "\x1b[62;1;1M",
          "\x1b[63;1;1M"}},
        {HOST_MOUSE_MOVE, HOST_MOUSE_X10, {"\x1b[MC%#",       "\x1b[M %#",
                                           "\x1b[M@&#",       "\x1b[M#&#",
                                           "\x1b[MC'$",       "",
                                           "\x1b[M`'$",       "\x1b[Ma'$",
                                           "\x1b[M6'$",       "\x1b[M7'$",
                                           "\x1b[M)'$",       "\x1b[MI(%",
                                           "\x1b[M+(%",       "\x1b[M (%",
                                           "\x1b[M\"(%",      "\x1b[M@)&",
                                           "\x1b[M#)&",       "\x1b[MB*&",
                                           "\x1b[M#*&",       "",
                                           "\x1b[MC\xff!",    "\x1b[M \xff!",
                                           "\x1b[M#\xff!",    "\x1b[MC\xff\xff",
                                           "\x1b[M \xff\xff", "\x1b[M#\xff\xff",
                                           "\x1b[MC\xff\xff", "\x1b[M0\xff\xff",
                                           "\x1b[M3\xff\xff", "\x1b[Mp\xff\xff",
                                           "\x1b[MC!!",       "\x1b[M>!!",
                                           "\x1b[M?!!"}},
        {HOST_MOUSE_MOVE,
         HOST_MOUSE_UTF8,
         {"\x1b[MC%#",
          "\x1b[M %#",
          "\x1b[M@&#",
          "\x1b[M#&#",
          "\x1b[MC'$",
          "",
          "\x1b[M`'$",
          "\x1b[Ma'$",
          "\x1b[M6'$",
          "\x1b[M7'$",
          "\x1b[M)'$",
          "\x1b[MI(%",
          "\x1b[M+(%",
          "\x1b[M (%",
          "\x1b[M\"(%",
          "\x1b[M@)&",
          "\x1b[M#)&",
          "\x1b[MB*&",
          "\x1b[M#*&",
          "",
          "\x1b[MC\xc3\xbf!",
          "\x1b[M \xc3\xbf!",
          "\x1b[M#\xc3\xbf!",
          "\x1b[MC\xc4\x80\xc3\xbf",
          "\x1b[M \xc4\x80\xc3\xbf",
          "\x1b[M#\xc4\x80\xc3\xbf",
          "\x1b[MC\xe0\xa1\x95\xc5\x8d",
          "\x1b[M0\xe0\xa1\x95\xc5\x8d",
          "\x1b[M3\xe0\xa1\x95\xc5\x8d",
          "\x1b[Mp\xe0\xa1\x95\xc5\x8d",
          "\x1b[MC!!",
          "\x1b[M>!!",
          "\x1b[M?!!"}},
        {HOST_MOUSE_MOVE, HOST_MOUSE_SGR, {"\x1b[<35;5;3M",      "\x1b[<0;5;3M",
                                           "\x1b[<32;6;3M",      "\x1b[<0;6;3m",
                                           "\x1b[<35;7;4M",      "",
                                           "\x1b[<64;7;4M",      "\x1b[<65;7;4M",
                                           "\x1b[<22;7;4M",      "\x1b[<22;7;4m",
                                           "\x1b[<9;7;4M",       "\x1b[<41;8;5M",
                                           "\x1b[<9;8;5m",       "\x1b[<0;8;5M",
                                           "\x1b[<2;8;5M",       "\x1b[<32;9;6M",
                                           "\x1b[<0;9;6m",       "\x1b[<34;10;6M",
                                           "\x1b[<2;10;6m",      "",
                                           "\x1b[<35;223;1M",    "\x1b[<0;223;1M",
                                           "\x1b[<0;223;1m",     "\x1b[<35;224;223M",
                                           "\x1b[<0;224;223M",   "\x1b[<0;224;223m",
                                           "\x1b[<35;2101;301M", "\x1b[<16;2101;301M",
                                           "\x1b[<16;2101;301m", "\x1b[<80;2101;301M",
                                           "\x1b[<35;1;1M",      "\x1b[<30;1;1M",
                                           "\x1b[<30;1;1m"}},
        {HOST_MOUSE_MOVE, HOST_MOUSE_URXVT, {"\x1b[67;5;3M",      "\x1b[32;5;3M",
                                             "\x1b[64;6;3M",      "\x1b[35;6;3M",
                                             "\x1b[67;7;4M",      "",
                                             "\x1b[96;7;4M",      "\x1b[97;7;4M",
                                             "\x1b[54;7;4M",      "\x1b[55;7;4M",
                                             "\x1b[41;7;4M",      "\x1b[73;8;5M",
                                             "\x1b[43;8;5M",      "\x1b[32;8;5M",
                                             "\x1b[34;8;5M",      "\x1b[64;9;6M",
                                             "\x1b[35;9;6M",      "\x1b[66;10;6M",
                                             "\x1b[35;10;6M",     "",
                                             "\x1b[67;223;1M",    "\x1b[32;223;1M",
                                             "\x1b[35;223;1M",    "\x1b[67;224;223M",
                                             "\x1b[32;224;223M",  "\x1b[35;224;223M",
                                             "\x1b[67;2101;301M", "\x1b[48;2101;301M",
                                             "\x1b[51;2101;301M", "\x1b[112;2101;301M",
                                             "\x1b[67;1;1M",      "\x1b[62;1;1M",
                                             "\x1b[63;1;1M"}},
    };
    for (const Case& c : cases) {
        // Carries what one call has to leave for the next: the cell of the last move, which
        // encode_mouse_button is not given, and the buttons that are down. It has to outlive the
        // steps of a row but start empty for each row, or the cell and buttons at the end of one
        // session would leak into the next.
        HostMouseReported told{};
        // The steps must run in order and none may be skipped, even in modes where moves are not
        // reported. In click mode step 2 moves to column 6 silently, yet the release in step 3 has
        // to say 6;3, so the move must have been taken note of.
        for (int i = 0; i < MOUSE_STEPS; ++i) {
            const MouseStep& s = MOUSE_SESSION[i];
            char out[HOST_KEY_BYTES];
            // Moves and buttons go to separate functions that share the state in told. For a move,
            // a and b are row and column, in that order. For a button, only the kind p counts as
            // pressed, so any kind other than m and p would be treated as a release.
            size_t n = s.kind == 'm' ? encode_mouse_move(&told, c.mode, c.encoding, s.a, s.b,
                                                         s.modifiers, out)
                                     : encode_mouse_button(&told, c.mode, c.encoding, s.a,
                                                           s.kind == 'p', s.modifiers, out);
            // A count of 0 makes the empty string that stands for no report. The step number in
            // the message is the index into MOUSE_SESSION, which is the quickest way to find the
            // failing entry in a long row.
            EXPECT_EQ(hex_of(std::string(out, n)), hex_of(c.bytes[i]))
                << "mode " << c.mode << " encoding " << c.encoding << " step " << i;
        }
    }
}

// The modes as the child sets and resets them, through the whole input
// path: what it wrote, what the user's terminal sent, what the child gets.
TEST_F(ChildInput, ModesTheChildSetsAndResets) {
    // Here the whole path is run, unlike in the encoder tests above: the model reads the child's
    // output, the decoder reads the terminal's bytes, and the host turns the result into what the
    // child should see.
    struct Case {
        // The mouse reports in typed are all in the SGR form, as the user's terminal sends them,
        // whatever the child asked for. The form in got is the child's own, so a row can show a
        // translation from one to the other.
        std::string wrote, typed, got;
    };
    // The mouse modes replace each other instead of adding up: 1003 followed by 1000 leaves clicks
    // only, and a reset of 1000 or 1002 ends the reports even when 1003 was the one set. Of the
    // encodings too the last one set holds, but a reset counts only for the one in force. A soft
    // reset, ESC [ ! p, keeps these modes, a full one, ESC c, ends them. In the old form the
    // motion at 9;9 is C followed by two closing brackets, from 35 + 32 = 67 and 9 + 32 = 41.
    const Case cases[] = {
        {"\x1b[?1h\x1b[!p", "\x1b[A", "\x1bOA"},  // a soft reset keeps the modes
        {"\x1b[?1h\x1b"
         "c",
         "\x1b[A", "\x1b[A"},
        {"\x1b[?1h\x1b[?1l", "\x1b[A", "\x1b[A"},
        {"\x1b[1h", "\x1b[A", "\x1b[A"},
        {"\x1b[?1;2004h", "\x1b[A", "\x1bOA"},
        // fixed: every mode of a list is set
        {"\x1b[?1;2004h", "\x1b[200~x\x1b[201~", "\x1b[200~x\x1b[201~"},
        {"\x1b[?2004h\x1b[!p", "\x1b[200~x\x1b[201~", "\x1b[200~x\x1b[201~"},
        {"\x1b[?2004h\x1b"
         "c",
         "\x1b[200~x\x1b[201~", "x"},
        {"\x1b[?1000h\x1b[!p", "\x1b[<0;5;3M\x1b[<0;5;3m", "\x1b[M %#\x1b[M#%#"},
        // fixed: a full reset ends mouse reports
        {"\x1b[?1000h\x1b"
         "c",
         "\x1b[<0;5;3M\x1b[<0;5;3m", ""},
        {"\x1b[?1006h\x1b[?1000h\x1b[!p\x1b[?1000h", "\x1b[<0;5;3M\x1b[<0;5;3m",
         "\x1b[<0;5;3M\x1b[<0;5;3m"},
        // fixed: and their encoding
        {"\x1b[?1006h\x1b[?1000h\x1b"
         "c\x1b[?1000h",
         "\x1b[<0;5;3M\x1b[<0;5;3m", "\x1b[M %#\x1b[M#%#"},
        {"\x1b[?1003h\x1b[?1000l", "\x1b[<35;9;9M", ""},
        {"\x1b[?1003h\x1b[?1002l", "\x1b[<35;9;9M", ""},
        {"\x1b[?1000h\x1b[?1003h", "\x1b[<35;9;9M", "\x1b[MC))"},
        {"\x1b[?1003h\x1b[?1000h", "\x1b[<35;9;9M", ""},
        {"\x1b[?1002h\x1b[?1000h", "\x1b[<0;5;5M\x1b[<32;6;5M\x1b[<0;6;5m", "\x1b[M %%\x1b[M#&%"},
        {"\x1b[?1000h\x1b[?1006h\x1b[?1015h", "\x1b[<0;5;3M\x1b[<0;5;3m",
         "\x1b[32;5;3M\x1b[35;5;3M"},
        // fixed: a reset of an encoding not in force
        {"\x1b[?1000h\x1b[?1015h\x1b[?1006h\x1b[?1015l", "\x1b[<0;5;3M\x1b[<0;5;3m",
         "\x1b[<0;5;3M\x1b[<0;5;3m"},
        // fixed: likewise
        {"\x1b[?1000h\x1b[?1006h\x1b[?1005l", "\x1b[<0;5;3M\x1b[<0;5;3m",
         "\x1b[<0;5;3M\x1b[<0;5;3m"},
        // fixed: every mode of a list
        {"\x1b[?1000;1006h", "\x1b[<0;5;3M\x1b[<0;5;3m", "\x1b[<0;5;3M\x1b[<0;5;3m"},
        {"\x1b[?9h", "\x1b[<0;5;3M\x1b[<0;5;3m", ""},
        {"\x1b[?1001h", "\x1b[<0;5;3M\x1b[<0;5;3m", ""},
        {"\x1b[1000h", "\x1b[<0;5;3M\x1b[<0;5;3m", ""},
        // fixed: 7-bit controls whatever the child asks: a lone C1 byte is no UTF-8
        {"\x1b G", "\x1b[A", "\x1b[A"},
        // fixed: likewise
        {"\x1b G\x1b[?1000h", "\x1b[<0;5;3M\x1b[<0;5;3m", "\x1b[M %#\x1b[M#%#"},
        {"\x1b[?1000h\x1b[?1006h", "\x1b[<64;5;3M\x1b[<65;5;3M", "\x1b[<64;5;3M\x1b[<65;5;3M"},
    };
    // Each row starts from a fresh host, which the rows expecting nothing depend on: a mouse mode
    // left over from an earlier row would make reports appear where the child never validly asked
    // for them.
    for (const Case& c : cases) {
        child_wrote(c.wrote);
        EXPECT_EQ(hex_of(type_to_child(&host, child, c.typed)), hex_of(c.got))
            << hex_of(c.wrote) << " typed " << hex_of(c.typed);
    }
}

// The PC's key codes (the fake console's keys) in the normal, cursor-key
// and newline modes.
TEST_F(ChildInput, PcKeyCodes) {
    // One key code and what the child should get for it in three modes.
    struct Case {
        int code;
        // Indexed in step with the array modes below the table: normal, application cursor keys,
        // newline. The two have to be changed together.
        std::string bytes[3];
    };
    // Codes below 256 are characters in the PC's character set, so 132 reaches the child as the
    // UTF-8 form of U+00E4, and 8 becomes 7F, the same byte as Backspace. The larger codes are 256
    // plus a scan code: 328 is 256 + 72, the Up key. Some have the modifier built into the code,
    // such as 371, which comes out as Ctrl-Left, and 286 as Alt-a. Of the three columns just a few
    // differ: the cursor-key mode changes 328 and 327, the newline mode 13.
    const Case cases[] = {
        {13, {"\x0d", "\x0d", "\x0d\x0a"}},
        {9, {"\x09", "\x09", "\x09"}},
        {27, {"\x1b", "\x1b", "\x1b"}},
        {8, {"\x7f", "\x7f", "\x7f"}},
        {97, {"a", "a", "a"}},
        {1, {"\x01", "\x01", "\x01"}},
        {127, {"\x7f", "\x7f", "\x7f"}},
        {132, {"\xc3\xa4", "\xc3\xa4", "\xc3\xa4"}},
        {271, {"\x1b[Z", "\x1b[Z", "\x1b[Z"}},
        {315, {"\x1bOP", "\x1bOP", "\x1bOP"}},
        {328, {"\x1b[A", "\x1bOA", "\x1b[A"}},
        {327, {"\x1b[H", "\x1bOH", "\x1b[H"}},
        {339, {"\x1b[3~", "\x1b[3~", "\x1b[3~"}},
        {371, {"\x1b[1;5D", "\x1b[1;5D", "\x1b[1;5D"}},
        {389, {"\x1b[23~", "\x1b[23~", "\x1b[23~"}},
        {340, {"\x1b[1;2P", "\x1b[1;2P", "\x1b[1;2P"}},
        {350, {"\x1b[1;5P", "\x1b[1;5P", "\x1b[1;5P"}},
        {360, {"\x1b[1;3P", "\x1b[1;3P", "\x1b[1;3P"}},
        {286,
         {"\x1b"
          "a",
          "\x1b"
          "a",
          "\x1b"
          "a"}},
        {376,
         {"\x1b"
          "1",
          "\x1b"
          "1",
          "\x1b"
          "1"}},
        {387, {"\x1b=", "\x1b=", "\x1b="}},
    };
    // The order is that of the three strings in each row, since the loop uses one index for both.
    const char* const modes[3] = {NORMAL, CURSOR_APP, NEWLINE};
    for (const Case& c : cases) {
        for (int m = 0; m < 3; ++m) {
            // Done for every mode and not once for each row, because the modes would otherwise
            // pile up: the newline column would be run with the cursor-key mode still on, and Up
            // would come out as ESC O A there.
            child_wrote(modes[m]);
            EXPECT_EQ(hex_of(pc_key(c.code)), hex_of(c.bytes[m]))
                << hex_of(modes[m]) << " code " << c.code;
        }
    }
    // The newline mode as resets and lists of modes leave it.
    struct Newline {
        // The output is given as a plain pointer, which child_wrote turns into a string; none of
        // the sequences holds a zero byte that would cut it short.
        const char* wrote;
        std::string got;
    };
    // Each row sets mode 20 in some way and then looks at Return alone, as it is the key this mode
    // changes. The two lists have 20 first and last, so a reader that stops after the first
    // number, or keeps just the last, fails one of them.
    const Newline newline[] = {
        {"\x1b[20h\x1b[!p", "\r\n"},  // a soft reset keeps it
        {"\x1b[20h\x1b"
         "c",
         "\r"},
        {"\x1b[20h\x1b[20l", "\r"},
        {"\x1b[?20h", "\r"},  // a private mode of the same number is another
        {"\x1b[20;4h", "\r\n"},
        {"\x1b[4;20h", "\r\n"},  // fixed: every mode of a list is set
    };
    for (const Newline& n : newline) {
        child_wrote(n.wrote);
        // Return is sent as a key code through the event path, so the host has to choose between
        // CR and CR LF itself and has no terminal bytes to fall back on.
        EXPECT_EQ(hex_of(pc_key(PC_KEY_RETURN)), hex_of(n.got)) << hex_of(n.wrote);
    }
}

// A button let go while the child had reports off was never told: once
// they are on again its next press is reported, and motion without a
// button is no drag.
TEST_F(ChildInput, AButtonLetGoWhileReportsWereOffIsNotStillHeld) {
    struct Case {
        // Written to the model while the button is still down, so the release falls into the time
        // without reports.
        const char* ends;  // how the child stopped the reports
    };
    // The reset of the mode itself, the reset of another mouse mode, which ends the reports just
    // the same, and a full reset. The last also drops the encoding, which is why the child asks
    // for both again further down.
    const Case cases[] = {{"\x1b[?1002l"},
                          {"\x1b[?1000l"},
                          {"\x1b"
                           "c"}};
    for (const Case& c : cases) {
        // Drag mode is needed for this test: in click mode motion is never reported, so a button
        // wrongly taken as held would not show in the motion step.
        child_wrote("\x1b[?1002h\x1b[?1006h");
        // The press has to be reported and not just sent, as that is what makes the host take the
        // button as down. If this line fails, the rest of the row proves nothing.
        EXPECT_EQ(hex_of(type_to_child(&host, child, "\x1b[<0;5;3M")), hex_of("\x1b[<0;5;3M"));
        // Goes straight to the model and not through child_wrote, which would build a new host and
        // so wipe out the held button that the test is about.
        host_write_model(&host, c.ends, strlen(c.ends));
        // The child gets nothing, since it has stopped the reports. The host must still not go on
        // believing that the button is down, and the next steps show whether it does.
        EXPECT_EQ(hex_of(type_to_child(&host, child, "\x1b[<0;5;3m")), "") << hex_of(c.ends);
        // The length covers two sequences of eight bytes each. Mode 1006 is sent again because the
        // full reset has ended it, and the reports expected below are in the SGR form in all three
        // rows.
        host_write_model(&host, "\x1b[?1002h\x1b[?1006h", 16);
        // Code 35 is motion without a button, which drag mode leaves out. If button 1 were still
        // taken as held, the motion would arrive as a drag with code 32, and the press after it
        // might be swallowed as one already told. What is expected is the press and the release
        // alone.
        EXPECT_EQ(hex_of(type_to_child(&host, child, "\x1b[<35;6;3M\x1b[<0;6;3M\x1b[<0;6;3m")),
                  hex_of("\x1b[<0;6;3M\x1b[<0;6;3m"))
            << hex_of(c.ends);
    }
}

// The host's own reset after a command ends every mode a program left.
TEST_F(ChildInput, ResetAfterACommandEndsTheChildsInputModes) {
    // Sets five things at once: cursor keys, paste marks, newline, reports of all motion, and the
    // SGR form. Each has a trace in the checks below, so a mode that the reset forgets is noticed.
    child_wrote("\x1b[?1h\x1b[?2004h\x1b[20h\x1b[?1003h\x1b[?1006h");
    // Called on the host directly and not written as output of the child, because it stands for
    // the host cleaning up after a program that ended without resetting its own modes.
    host_reset_modes(&host);
    // Three modes are checked in one go. Up is back in the form ESC [ A, the pasted x arrives
    // without its marks, and the motion at 9;9 brings nothing. Leaving any of the three on would
    // add or change bytes in the result.
    EXPECT_EQ(hex_of(type_to_child(&host, child, "\x1b[A\x1b[200~x\x1b[201~\x1b[<35;9;9M")),
              hex_of("\x1b[Ax"));
    // Shows that the newline mode is over: Return gives CR alone. It is sent as a key code so that
    // the host has to encode it.
    EXPECT_EQ(hex_of(pc_key(PC_KEY_RETURN)), hex_of("\r"));
    // Asks for clicks again but for no encoding, which is the only way to see whether the SGR form
    // survived, since without a mouse mode there is no report to look at. The length is that of
    // the one sequence, eight bytes.
    host_write_model(&host, "\x1b[?1000h", 8);
    // The press comes in the old form: a space for code 0, then 5 + 32 = 37, which is %, and 3 +
    // 32 = 35, which is #. Had the encoding outlived the reset, the child would get the report
    // exactly as the terminal sent it.
    EXPECT_EQ(hex_of(type_to_child(&host, child, "\x1b[<0;5;3M")), hex_of("\x1b[M %#"));
}

}  // namespace
