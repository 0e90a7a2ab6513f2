// The console host's input path on the model alone: what the child
// receives for the user's keys and mouse reports (as the user's terminal
// sends them, through the key decoder) in each mode the child can ask for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "loader/host/host.h"
#include "loader/host/host_internal.h"
#include "loader/tests/typing.h"
#include "platform/console/console.h"
#include "platform/input/input.h"
#include "tests/e2e/host_tools.h"

namespace {

class HostInputPath : public HostModelTest {
  protected:
    // The child's modes, as it would set them.
    void child_asks(const std::string& modes) { host_write_model(&host, modes.data(), modes.size()); }
    // Bytes from the user's terminal, decoded and passed on; what the child got.
    std::string type(const std::string& bytes) {
        return type_to_child(&host, child, bytes);
    }
};

struct MouseCase {
    const char* what;
    const char* modes;  // what the child asked for
    std::string sent;   // from the user's terminal, always in the SGR form
    std::string got;    // hex of what the child receives
};

std::string x10(int code, int col, int row) {
    return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(32 + col) +
           static_cast<char>(32 + row);
}

// Every button, modifier and cell the child's mode can carry arrives; what
// its mode does not ask for does not.
TEST_F(HostInputPath, MouseReportsInTheChildsMode) {
    const MouseCase cases[] = {
        {"no mouse asked for", "", "\x1b[<0;5;3M\x1b[<0;5;3m", ""},
        {"old form: press and release", "\x1b[?1000h", "\x1b[<0;5;3M\x1b[<0;5;3m",
         hex_of(x10(0, 5, 3) + x10(3, 5, 3))},
        {"old form: ctrl-shift right", "\x1b[?1000h", "\x1b[<22;80;25M\x1b[<22;80;25m",
         hex_of(x10(22, 80, 25) + x10(23, 80, 25))},
        {"old form: alt-middle", "\x1b[?1000h", "\x1b[<9;1;1M", hex_of(x10(9, 1, 1))},
        {"sgr: ctrl-left press and release", "\x1b[?1000h\x1b[?1006h",
         "\x1b[<16;7;4M\x1b[<16;7;4m", hex_of("\x1b[<16;7;4M\x1b[<16;7;4m")},
        {"sgr: right release says which", "\x1b[?1000h\x1b[?1006h", "\x1b[<2;7;4M\x1b[<2;7;4m",
         hex_of("\x1b[<2;7;4M\x1b[<2;7;4m")},
        {"sgr: ctrl wheel", "\x1b[?1000h\x1b[?1006h", "\x1b[<80;1;1M",
         hex_of("\x1b[<80;1;1M")},
        {"clicks only: a drag is not reported", "\x1b[?1000h\x1b[?1006h",
         "\x1b[<0;5;5M\x1b[<32;6;5M\x1b[<0;6;5m", hex_of("\x1b[<0;5;5M\x1b[<0;6;5m")},
        {"drags: the drag with shift", "\x1b[?1002h\x1b[?1006h",
         "\x1b[<0;5;5M\x1b[<36;6;5M\x1b[<0;6;5m",
         hex_of("\x1b[<0;5;5M\x1b[<36;6;5M\x1b[<0;6;5m")},
        {"drags: motion alone is not", "\x1b[?1002h\x1b[?1006h", "\x1b[<35;9;9M", ""},
        {"all motion", "\x1b[?1003h\x1b[?1006h", "\x1b[<35;9;9M", hex_of("\x1b[<35;9;9M")},
        {"utf-8 form", "\x1b[?1000h\x1b[?1005h", "\x1b[<4;80;25M", hex_of(x10(4, 80, 25))},
        {"urxvt form: the code plus 32", "\x1b[?1000h\x1b[?1015h", "\x1b[<4;80;25M\x1b[<4;80;25m",
         hex_of("\x1b[36;80;25M\x1b[39;80;25M")},
    };
    for (const MouseCase& c : cases) {
        TearDown();
        SetUp();
        child_asks(c.modes);
        EXPECT_EQ(hex_of(type(c.sent)), c.got) << c.what;
    }
}

// Named keys go in the child's cursor-key mode with every modifier, other
// keys as the terminal sent them; paste marks only when asked for.
TEST_F(HostInputPath, KeysInTheChildsMode) {
    EXPECT_EQ(hex_of(type("\x1b[A\x1bOB\x1b[7~")), hex_of("\x1b[A\x1b[B\x1b[H"));
    child_asks("\x1b[?1h");
    EXPECT_EQ(hex_of(type("\x1b[A\x1b[1;5A\x1b[H\x1b[4~")), hex_of("\x1bOA\x1b[1;5A\x1bOH\x1bOF"));
    EXPECT_EQ(hex_of(type("\x1b[200~x\x1b[201~")), hex_of("x"));
    child_asks("\x1b[?2004h");
    EXPECT_EQ(hex_of(type("\x1b[200~x\x1b[201~")), hex_of("\x1b[200~x\x1b[201~"));
    // Meta has no place in the emulator's modifiers: such a key goes as sent.
    EXPECT_EQ(hex_of(type("\x1b[1;9A")), hex_of("\x1b[1;9A"));
    EXPECT_EQ(hex_of(type("\x08\x7f\n\r\x1bX\xe2\x82\xac")), hex_of("\x08\x7f\n\r\x1bX\xe2\x82\xac"));
}

// A lone Esc: our own programs hear it is complete; others get it alone,
// and what follows it waits its turn.
TEST_F(HostInputPath, LoneEsc) {
    host.kit_depth = 1;
    EXPECT_EQ(hex_of(type("\x1b")), hex_of(INPUT_LONE_ESC));
    EXPECT_FALSE(host_internal::holding(&host));
    EXPECT_EQ(hex_of(type("\x1b[27u")), hex_of("\x1b[27u"));
    host.kit_depth = 0;
    host.decoder_depth = 1;  // the command interpreter's line editor
    EXPECT_EQ(hex_of(type("\x1b")), hex_of(INPUT_LONE_ESC));
    host.decoder_depth = 0;
    EXPECT_EQ(hex_of(type("\x1b")), "1B");
    EXPECT_TRUE(host_internal::holding(&host));
}

// Of what a program left unread, the answers the emulator gave it are
// dropped and the keys kept, in order and ahead of input read since.
TEST_F(HostInputPath, TypeAheadKeepsKeysAndDropsUnreadAnswers) {
    struct Case {
        const char* what;
        bool read_answers;    // the program read its answers, and only left keys
        std::string before;   // typed before the answers came, and not read
        std::string after;    // typed after them
        std::string pending;  // read from the user's terminal meanwhile
        std::string kept;
    };
    const Case cases[] = {
        {"answers alone", false, "", "", "", ""},
        {"keys around answers", false, "a", "b\r", "", "ab\r"},
        {"answers read", true, "", "x\x1b[A", "", "x\x1b[A"},
        {"ahead of input read since", false, "q", "", "z", "qz"},
    };
    for (const Case& c : cases) {
        child_asks("\x1b[5;7H\x1b[6n\x1b[c");
        std::string answers = type("");
        ASSERT_EQ(answers.substr(0, 6), "\x1b[5;7R") << c.what;
        host.pending_count = 0;
        if (!c.pending.empty()) {
            host.pending[0] = InputEvent{};
            host.pending[0].kind = INPUT_KEY;
            host.pending[0].key = c.pending[0];
            host.pending[0].raw_length = 1;
            host.pending[0].raw[0] = static_cast<uint8_t>(c.pending[0]);
            host.pending_count = 1;
        }
        std::string unread = c.before + (c.read_answers ? "" : answers) + c.after;
        host_internal::keep_typed_ahead(&host, reinterpret_cast<const uint8_t*>(unread.data()),
                                        static_cast<int>(unread.size()));
        std::string kept;
        for (int i = 0; i < host.pending_count; ++i)
            kept.append(reinterpret_cast<const char*>(host.pending[i].raw),
                        static_cast<size_t>(host.pending[i].raw_length));
        EXPECT_EQ(hex_of(kept), hex_of(c.kept)) << c.what;
    }
    host.pending_count = 0;
}

// A status request (DECRQSS) is answered, also when the child's output
// brings it in pieces; one the emulator cannot answer is told invalid.
TEST_F(HostInputPath, StatusRequestsAreAnswered) {
    struct Case {
        std::vector<std::string> pieces;  // the request as the child's reads bring it
        std::string answer;
    };
    const Case cases[] = {
        {{"\x1bP$qr\x1b\\"}, "\x1bP1$r1;25r\x1b\\"},
        {{"\x1bP$", "qr", "\x1b", "\\"}, "\x1bP1$r1;25r\x1b\\"},
        {{"\x1bP$q q\x07"}, "\x1bP1$r1 q\x1b\\"},
        {{"\x1b[3 q", "\x1bP$q q\x1b\\"}, "\x1bP1$r3 q\x1b\\"},
        {{"\x1bP$qm\x1b\\"}, "\x1bP1$rm\x1b\\"},
    };
    for (const Case& c : cases) {
        for (const std::string& piece : c.pieces) child_asks(piece);
        EXPECT_EQ(hex_of(type("")), hex_of(c.answer)) << hex_of(c.pieces[0]);
        child_asks("\x1b[0 q");
    }
}
// The keypad in the child's mode: the user's terminal is put in it, and its
// application forms reach a child that asked for them as they are (Enter as
// ESC O M, never a line feed), and one in the numeric mode as characters.
TEST_F(HostInputPath, KeypadKeysInTheChildsKeypadMode) {
    struct Case {
        const char* modes;  // what the child asked for
        bool application;
        std::string sent, got;
    };
    const std::string keypad = "\x1bOM\x1bOu\x1bOj\x1bOk\x1bOm\x1bOo\x1bOp\x1bOX\x1bOE";
    const Case cases[] = {
        {"\x1b=", true, keypad, keypad},
        {"\x1b>", false, keypad, std::string("\r5*+-/0=") + "\x1bOE"},
        {"\x1b[?66h", true, "\x1bOM\x1bOn", "\x1bOM\x1bOn"},
        {"\x1b[?66l", false, "\x1bOM\x1bOn", "\r."},
        {"\x1b=\x1b[!p", false, "\x1bOM", "\r"},
        {"\x1b=\x1b"
         "c",
         false, "\x1bOM", "\r"},
    };
    for (const Case& c : cases) {
        child_asks(c.modes);
        EXPECT_EQ(console_keypad_is_application(), c.application) << hex_of(c.modes);
        EXPECT_EQ(hex_of(type(c.sent)), hex_of(c.got)) << hex_of(c.modes);
    }
    child_asks("\x1b>");
}

}  // namespace
