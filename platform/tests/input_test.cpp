// The key decoder from tables: what each terminal sends for a key, and the
// PC key code it must become, fed whole and byte by byte.
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The events of one decode() call, sorted for the checks. Every event lands in all and raw, while
// keys and mice hold only their own kinds, so a test can tell an event that was dropped from one
// that merely has no PC code.
struct Decoded {
    std::vector<int> keys;  // keys with a PC code
    std::vector<InputEvent> mice;
    std::vector<InputEvent> all;
    std::string raw;  // the bytes of every event, in order
};

// Feeds the bytes at time 0 (in one piece, or one byte per call), then lets
// the Esc timeout pass.
Decoded decode(const std::string& bytes, bool byte_by_byte = false) {
    // A new decoder for each call, so no held button or pending byte passes from one case to the
    // next.
    InputDecoder d;
    input_decoder_init(&d);
    // The array is used again by each decoder call, so take() has to copy the events out before
    // the next one.
    InputEvent events[128];
    Decoded out;
    auto take = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // The kind is tested as well as the code, because the mark that opens a paste also
            // carries a nonzero key.
            if (events[i].kind == INPUT_KEY && events[i].key != 0)
                out.keys.push_back(events[i].key);
            else if (events[i].kind == INPUT_MOUSE)
                out.mice.push_back(events[i]);
            out.all.push_back(events[i]);
            // The length is passed because raw bytes may include NUL, as Ctrl-@ does.
            out.raw.append(reinterpret_cast<const char*>(events[i].raw),
                           static_cast<size_t>(events[i].raw_length));
        }
    };
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    if (byte_by_byte) {
        // A call per byte makes the decoder stop and resume at every point inside a sequence, as
        // slow reads from a terminal would. Time stays at 0, so the Esc timeout can't strike in
        // between.
        for (size_t i = 0; i < bytes.size(); ++i) take(input_decode(&d, p + i, 1, 0, events, 128));
    } else {
        take(input_decode(&d, p, static_cast<int>(bytes.size()), 0, events, 128));
    }
    // Settles what is still open at the end of the input, such as a lone Esc or the start of a
    // sequence that never went on.
    take(input_decode_idle(&d, ESC_TIMEOUT_MS, events, 128));
    // Checked in every decode(), so each test that uses it also proves that the decoder ends
    // empty.
    EXPECT_EQ(d.pending_count, 0) << "bytes left pending";
    return out;
}

// The keys expected for one input, in order. Events without a PC code are not listed: the euro
// sign followed by "a" expects only 'a'.
struct KeyCase {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
};

// Codes above 255 are 256 plus the PC's extended code: Alt-P is 256 + 25, since the Q row starts
// at 16 and P is its tenth key. A modifier number in a sequence is 1 plus its bits (Shift 1, Alt
// 2, Ctrl 4), so "1;5F" is End with Ctrl. Some strings are split after \x1b because C++ would take
// a following hex digit such as 'a' into the escape, and Ctrl-@ is built with a length because a
// literal would end at its NUL.
const KeyCase KEY_CASES[] = {
    // Plain and control keys.
    {"letter", "a", {'a'}},
    {"capital", "Q", {'Q'}},
    {"space", " ", {PC_KEY_SPACE}},
    {"backspace as DEL", "\x7f", {PC_KEY_BACKSPACE}},
    {"backspace as BS", "\x08", {PC_KEY_BACKSPACE}},
    {"tab", "\t", {PC_KEY_TAB}},
    {"return", "\r", {PC_KEY_RETURN}},
    {"line feed is return", "\n", {PC_KEY_RETURN}},
    {"ctrl-a", "\x01", {1}},
    {"ctrl-c is a key", "\x03", {3}},
    {"ctrl-z", "\x1a", {26}},
    {"ctrl-@", std::string(1, '\0'), {256 + 3}},
    {"esc alone", "\x1b", {PC_KEY_ESC}},
    {"shift-tab", "\x1b[Z", {PC_KEY_SHIFT_TAB}},
    // Cursor keys, normal and application mode.
    {"up", "\x1b[A", {PC_KEY_UP}},
    {"down", "\x1b[B", {PC_KEY_DOWN}},
    {"right", "\x1b[C", {PC_KEY_RIGHT}},
    {"left", "\x1b[D", {PC_KEY_LEFT}},
    {"up ss3", "\x1bOA", {PC_KEY_UP}},
    {"down ss3", "\x1bOB", {PC_KEY_DOWN}},
    {"right ss3", "\x1bOC", {PC_KEY_RIGHT}},
    {"left ss3", "\x1bOD", {PC_KEY_LEFT}},
    {"home csi H", "\x1b[H", {PC_KEY_HOME}},
    {"end csi F", "\x1b[F", {PC_KEY_END}},
    {"home ss3", "\x1bOH", {PC_KEY_HOME}},
    {"end ss3", "\x1bOF", {PC_KEY_END}},
    {"home 1~", "\x1b[1~", {PC_KEY_HOME}},
    {"end 4~", "\x1b[4~", {PC_KEY_END}},
    {"home rxvt 7~", "\x1b[7~", {PC_KEY_HOME}},
    {"end rxvt 8~", "\x1b[8~", {PC_KEY_END}},
    {"ins", "\x1b[2~", {PC_KEY_INS}},
    {"del", "\x1b[3~", {PC_KEY_DEL}},
    {"pgup", "\x1b[5~", {PC_KEY_PGUP}},
    {"pgdn", "\x1b[6~", {PC_KEY_PGDN}},
    // Function keys: xterm, VT220 and the Linux console.
    {"f1 ss3", "\x1bOP", {PC_KEY_F1}},
    {"f2 ss3", "\x1bOQ", {PC_KEY_F1 + 1}},
    {"f3 ss3", "\x1bOR", {PC_KEY_F1 + 2}},
    {"f4 ss3", "\x1bOS", {PC_KEY_F1 + 3}},
    {"f1 11~", "\x1b[11~", {PC_KEY_F1}},
    {"f4 14~", "\x1b[14~", {PC_KEY_F1 + 3}},
    {"f5", "\x1b[15~", {PC_KEY_F1 + 4}},
    {"f6", "\x1b[17~", {PC_KEY_F1 + 5}},
    {"f7", "\x1b[18~", {PC_KEY_F1 + 6}},
    {"f8", "\x1b[19~", {PC_KEY_F1 + 7}},
    {"f9", "\x1b[20~", {PC_KEY_F1 + 8}},
    {"f10", "\x1b[21~", {PC_KEY_F10}},
    {"f11", "\x1b[23~", {256 + 133}},
    {"f12", "\x1b[24~", {256 + 134}},
    {"linux f1", "\x1b[[A", {PC_KEY_F1}},
    {"linux f2", "\x1b[[B", {PC_KEY_F1 + 1}},
    {"linux f5", "\x1b[[E", {PC_KEY_F1 + 4}},
    // Ctrl-End and friends.
    {"ctrl-end xterm", "\x1b[1;5F", {PC_KEY_CTRL_END}},
    {"ctrl-end rxvt", "\x1b[8^", {PC_KEY_CTRL_END}},
    {"ctrl-end vt220 form", "\x1b[4;5~", {PC_KEY_CTRL_END}},
    {"ctrl-home", "\x1b[1;5H", {256 + 119}},
    {"ctrl-left", "\x1b[1;5D", {256 + 115}},
    {"ctrl-right", "\x1b[1;5C", {256 + 116}},
    {"ctrl-pgup", "\x1b[5;5~", {256 + 132}},
    {"ctrl-pgdn", "\x1b[6;5~", {256 + 118}},
    {"shift-up is up", "\x1b[1;2A", {PC_KEY_UP}},
    {"alt-up", "\x1b[1;3A", {256 + 152}},
    {"shift-f1", "\x1b[1;2P", {256 + 84}},
    {"ctrl-f10", "\x1b[21;5~", {256 + 103}},
    {"alt-f4", "\x1b[1;3S", {256 + 107}},
    {"alt-f1 old xterm", "\x1bO3P", {256 + 104}},
    {"shift-ins rxvt", "\x1b[2$", {PC_KEY_INS}},
    // Alt with a letter, every row of the keyboard.
    {"alt-a",
     "\x1b"
     "a",
     {PC_KEY_ALT_A}},
    {"alt-A",
     "\x1b"
     "A",
     {PC_KEY_ALT_A}},
    {"alt-x", "\x1bx", {PC_KEY_ALT_X}},
    {"alt-q", "\x1bq", {PC_KEY_ALT_Q}},
    {"alt-p", "\x1bp", {256 + 25}},
    {"alt-l", "\x1bl", {256 + 38}},
    {"alt-z", "\x1bz", {256 + 44}},
    {"alt-m", "\x1bm", {256 + 50}},
    {"alt-o is not ss3 alone", "\x1bO", {256 + 24}},
    {"alt-1",
     "\x1b"
     "1",
     {256 + 120}},
    {"alt-0",
     "\x1b"
     "0",
     {256 + 129}},
    {"alt-backspace", "\x1b\x7f", {256 + 14}},
    {"esc esc", "\x1b\x1b", {PC_KEY_ESC, PC_KEY_ESC}},
    {"esc then arrow", "\x1b\x1b[A", {PC_KEY_ESC, PC_KEY_UP}},
    // Keypad in application mode.
    {"keypad enter", "\x1bOM", {PC_KEY_RETURN}},
    {"keypad 5", "\x1bOu", {'5'}},
    {"keypad star", "\x1bOj", {'*'}},
    // Code page 437 from UTF-8.
    {"e acute", "\xc3\xa9", {0x82}},
    {"box corner", "\xe2\x94\x8c", {0xDA}},
    {"middle dot", "\xc2\xb7", {0xFA}},
    {"no cp437 char has no pc code",
     "\xe2\x82\xac"
     "a",
     {'a'}},
    {"emoji has no pc code",
     "\xf0\x9f\x98\x80"
     "b",
     {'b'}},
    {"stray continuation dropped",
     "\x80"
     "c",
     {'c'}},
    {"cut utf-8 then ascii",
     "\xc3"
     "d",
     {'d'}},
    {"overlong dropped",
     "\xe0\x80\xaf"
     "e",
     {'e'}},
    // Unknown or broken sequences go whole, and what follows survives.
    {"unknown csi", "\x1b[99~x", {'x'}},
    {"unknown final", "\x1b[1;5Yx", {'x'}},
    {"private csi", "\x1b[?1;2cx", {'x'}},
    {"focus report", "\x1b[Iy", {'y'}},
    {"bracketed paste marks", "\x1b[200~hi\x1b[201~", {'h', 'i'}},
    {"csi cut by esc", "\x1b[1;\x1b[B", {PC_KEY_DOWN}},
    {"csi cut by control", "\x1b[1\rz", {PC_KEY_RETURN, 'z'}},
    {"alt-[ is esc [ alone", "\x1b[", {256 + 26}},
    {"alt-]", "\x1b]", {256 + 27}},
    {"alt-.", "\x1b.", {256 + 52}},
    {"alt-/", "\x1b/", {256 + 53}},
    {"alt-enter", "\x1b\r", {256 + 28}},
    {"alt-tab", "\x1b\t", {256 + 165}},
    // The unambiguous key forms: the host's complete Esc, and what
    // terminals send when a program asked for such a protocol.
    {"esc as csi u", INPUT_LONE_ESC, {PC_KEY_ESC}},
    {"esc csi u then letter", std::string(INPUT_LONE_ESC) + "a", {PC_KEY_ESC, 'a'}},
    {"esc csi u twice", std::string(INPUT_LONE_ESC) + INPUT_LONE_ESC, {PC_KEY_ESC, PC_KEY_ESC}},
    {"return csi u", "\x1b[13u", {PC_KEY_RETURN}},
    {"alt-return csi u", "\x1b[13;3u", {256 + 28}},
    {"shift-tab csi u", "\x1b[9;2u", {PC_KEY_SHIFT_TAB}},
    {"ctrl-a csi u", "\x1b[97;5u", {1}},
    {"shift-a csi u", "\x1b[97;2u", {'A'}},
    {"alt-x csi u", "\x1b[120;3u", {PC_KEY_ALT_X}},
    {"ctrl-space csi u", "\x1b[32;5u", {256 + 3}},
    {"e acute csi u", "\x1b[233u", {0x82}},
    {"euro csi u has no pc code", "\x1b[8364ux", {'x'}},
    {"ctrl-i modify other keys", "\x1b[27;5;105~", {9}},
    {"esc modify other keys", "\x1b[27;1;27~", {PC_KEY_ESC}},
    {"typing", "dir\r", {'d', 'i', 'r', PC_KEY_RETURN}},
    {"keys back to back",
     "\x1b[A\x1b[B\x1bOP\x1b"
     "a",
     {PC_KEY_UP, PC_KEY_DOWN, PC_KEY_F1, PC_KEY_ALT_A}},
};

TEST(InputDecoder, KeyTable) {
    for (const KeyCase& c : KEY_CASES) {
        EXPECT_EQ(decode(c.bytes).keys, c.keys) << c.what;
        // The same keys must come out however the reads cut the input, even inside a UTF-8
        // character.
        EXPECT_EQ(decode(c.bytes, true).keys, c.keys) << c.what << " (byte by byte)";
    }
}

// Nothing the user typed is lost: the events together hold every byte, in
// order, whatever they decode to.
TEST(InputDecoder, EveryByteIsKeptInTheEvents) {
    std::vector<std::string> inputs;
    for (const KeyCase& c : KEY_CASES) inputs.push_back(c.bytes);
    // Input the key table lacks: a mouse press and release, a paste, and characters outside code
    // page 437.
    inputs.push_back("\x1b[<4;3;3M\x1b[<0;3;3m");
    inputs.push_back("\x1b[200~ab\x1b[201~");
    inputs.push_back("\xd0\x96\xe4\xb8\xad\xf0\x9f\x98\x80");
    for (const std::string& bytes : inputs) {
        // Dropped input counts too: a stray 0x80 gives no key but must still appear in the raw
        // bytes of some event.
        EXPECT_EQ(decode(bytes).raw, bytes);
        EXPECT_EQ(decode(bytes, true).raw, bytes) << "(byte by byte)";
    }
}

// modifiers is the exact set of INPUT_MOD_ bits expected, so an extra bit fails as much as a
// missing one.
struct NamedCase {
    std::string bytes;
    int named, modifiers;
};

// The named keys keep which key they were and every modifier, whatever
// dialect the terminal speaks.
TEST(InputDecoder, NamedKeysKeepTheirModifiers) {
    // The terminal's number less 1 gives the bits: 8 is 7, Shift, Alt and Ctrl together; 7 is 6,
    // Alt and Ctrl; 9 is 8, Meta alone. The rxvt forms put the modifier in the final character
    // instead, '$' for Shift and '^' for Ctrl.
    const NamedCase cases[] = {
        {"\x1b[A", NAMED_UP, 0},
        {"\x1bOA", NAMED_UP, 0},
        {"\x1b[1;2A", NAMED_UP, INPUT_MOD_SHIFT},
        {"\x1b[1;5B", NAMED_DOWN, INPUT_MOD_CTRL},
        {"\x1b[1;3C", NAMED_RIGHT, INPUT_MOD_ALT},
        {"\x1b[1;8D", NAMED_LEFT, INPUT_MOD_SHIFT | INPUT_MOD_ALT | INPUT_MOD_CTRL},
        {"\x1b[1;2H", NAMED_HOME, INPUT_MOD_SHIFT},
        {"\x1b[7~", NAMED_HOME, 0},
        {"\x1b[1;6F", NAMED_END, INPUT_MOD_SHIFT | INPUT_MOD_CTRL},
        {"\x1b[5;2~", NAMED_PGUP, INPUT_MOD_SHIFT},
        {"\x1b[6;3~", NAMED_PGDN, INPUT_MOD_ALT},
        {"\x1b[2;5~", NAMED_INS, INPUT_MOD_CTRL},
        {"\x1b[3;5~", NAMED_DEL, INPUT_MOD_CTRL},
        {"\x1b[3$", NAMED_DEL, INPUT_MOD_SHIFT},
        {"\x1b[3^", NAMED_DEL, INPUT_MOD_CTRL},
        {"\x1bOP", NAMED_F1, 0},
        {"\x1b[[A", NAMED_F1, 0},
        {"\x1b[1;2Q", NAMED_F1 + 1, INPUT_MOD_SHIFT},
        {"\x1b[15;5~", NAMED_F1 + 4, INPUT_MOD_CTRL},
        {"\x1b[23;2~", NAMED_F1 + 10, INPUT_MOD_SHIFT},
        {"\x1b[24;7~", NAMED_F12, INPUT_MOD_ALT | INPUT_MOD_CTRL},
        {"\x1b[1;9A", NAMED_UP, INPUT_MOD_META},
    };
    for (const NamedCase& c : cases) {
        Decoded d = decode(c.bytes);
        // One sequence must be exactly one event; the checks below read all[0] and need it to
        // exist. The message leaves out the leading Esc, so that printing it doesn't set off the
        // sequence on the terminal.
        ASSERT_EQ(d.all.size(), 1u) << c.bytes.substr(1);
        EXPECT_EQ(d.all[0].kind, INPUT_KEY) << c.bytes.substr(1);
        EXPECT_EQ(d.all[0].named, c.named) << c.bytes.substr(1);
        EXPECT_EQ(d.all[0].modifiers, c.modifiers) << c.bytes.substr(1);
    }
    // Keys that are not named say so.
    for (const char* bytes : {"a", "\x1b" "a", "\r", "\x1b[Z", "\x1b[13;3u"})
        EXPECT_EQ(decode(bytes).all.at(0).named, NAMED_NONE) << bytes;
}

TEST(InputDecoder, PasteMarksAndWhatTheyHoldApart) {
    Decoded d = decode("\x1b[200~\x1b[A\xe2\x82\xac\x1b[201~");
    // Start mark, arrow, euro sign, end mark. What is pasted is decoded like typed input, and the
    // marks around it let the reader tell the two apart.
    ASSERT_EQ(d.all.size(), 4u);
    EXPECT_EQ(d.all[0].kind, INPUT_PASTE);
    // For a paste event, key tells the ends apart: 1 opens and 0 closes.
    EXPECT_EQ(d.all[0].key, 1);
    EXPECT_EQ(d.all[1].named, NAMED_UP);
    EXPECT_EQ(d.all[2].kind, INPUT_KEY);  // a key without a PC code
    // The euro sign is not in code page 437. It stays a key event with code 0, so its bytes remain
    // available in raw.
    EXPECT_EQ(d.all[2].key, 0);
    EXPECT_EQ(d.all[3].kind, INPUT_PASTE);
    EXPECT_EQ(d.all[3].key, 0);
    // Sequences the PC has no use for are kept as they came.
    Decoded other = decode("\x1b[I\x1b[?1;2c");
    // Each unknown sequence is one event of its own; neither breaks into keys nor merges with its
    // neighbour.
    ASSERT_EQ(other.all.size(), 2u);
    EXPECT_EQ(other.all[0].kind, INPUT_OTHER);
    EXPECT_EQ(other.all[1].kind, INPUT_OTHER);
}

TEST(InputDecoder, AltLetterScanCodesFollowTheKeyboardRows) {
    const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // The scan codes of Q, A and Z. Letters follow one by one along a row: M is the seventh of the
    // last, so 44 + 6 = 50 and its Alt code is 306.
    const int first[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i) {
            EXPECT_EQ(alt_letter_key(rows[r][i]), 256 + first[r] + i) << rows[r][i];
            // The case of the letter makes no difference to the code.
            EXPECT_EQ(alt_letter_key(rows[r][i] - 'A' + 'a'), 256 + first[r] + i);
            std::string bytes = std::string("\x1b") + static_cast<char>(rows[r][i] - 'A' + 'a');
            EXPECT_EQ(decode(bytes).keys, std::vector<int>{256 + first[r] + i}) << rows[r][i];
        }
    // Zero means that the character is not a letter, even where Alt with it has a code: Alt-1 is
    // 256 + 120 in the key table.
    EXPECT_EQ(alt_letter_key('1'), 0);
    EXPECT_EQ(alt_letter_key('['), 0);
}

TEST(InputDecoder, EscWaitsForTheRestOfASequence) {
    InputDecoder d;
    input_decoder_init(&d);
    InputEvent ev[8];
    const uint8_t esc = 0x1b;
    // An Esc may be the key or the start of a sequence, so no event comes out yet. The clock
    // starts at the time given with the byte, 1000.
    EXPECT_EQ(input_decode(&d, &esc, 1, 1000, ev, 8), 0);
    // The answer is the time still to wait, which a caller can use as the limit for its next wait
    // on input.
    EXPECT_EQ(input_decode_timeout(&d, 1000), ESC_TIMEOUT_MS);
    // Written as a difference and not as a half, so that it also holds for an odd timeout.
    EXPECT_EQ(input_decode_timeout(&d, 1000 + ESC_TIMEOUT_MS / 2),
              ESC_TIMEOUT_MS - ESC_TIMEOUT_MS / 2);
    // One millisecond short of the limit, the Esc is still held back; at exactly the limit, below,
    // it is given out.
    EXPECT_EQ(input_decode_idle(&d, 1000 + ESC_TIMEOUT_MS - 1, ev, 8), 0);
    ASSERT_EQ(input_decode_idle(&d, 1000 + ESC_TIMEOUT_MS, ev, 8), 1);
    EXPECT_EQ(ev[0].key, PC_KEY_ESC);
    // With nothing pending there is no deadline. For poll(), -1 likewise means to wait without
    // limit.
    EXPECT_EQ(input_decode_timeout(&d, 2000), -1);
}

TEST(InputDecoder, LetterAfterTheTimeoutIsNotAlt) {
    InputDecoder d;
    input_decoder_init(&d);
    InputEvent ev[8];
    const uint8_t esc = 0x1b, a = 'a';
    // Returns 0 events: the Esc is held, and the next byte's own time decides what it becomes.
    EXPECT_EQ(input_decode(&d, &esc, 1, 0, ev, 8), 0);
    // No idle call in between: the late letter still ends the lone Esc.
    ASSERT_EQ(input_decode(&d, &a, 1, ESC_TIMEOUT_MS + 5, ev, 8), 2);
    // The Esc comes first, so the order of typing is kept although both events leave in one call.
    EXPECT_EQ(ev[0].key, PC_KEY_ESC);
    EXPECT_EQ(ev[1].key, 'a');
    // Within the timeout it is Alt-A.
    EXPECT_EQ(input_decode(&d, &esc, 1, 500, ev, 8), 0);
    // The last millisecond that still counts as one sequence, so Esc and letter merge into a
    // single event.
    ASSERT_EQ(input_decode(&d, &a, 1, 500 + ESC_TIMEOUT_MS - 1, ev, 8), 1);
    EXPECT_EQ(ev[0].key, PC_KEY_ALT_A);
}

TEST(InputDecoder, SequenceSplitAcrossReadsWithinTheTimeout) {
    InputDecoder d;
    input_decoder_init(&d);
    InputEvent ev[8];
    const uint8_t first[] = {0x1b, '['}, second[] = {'1', ';', '5', 'F'};
    EXPECT_EQ(input_decode(&d, first, 2, 0, ev, 8), 0);
    // Asking early must not give up the two bytes held: the idle call has to leave them in place
    // for the rest.
    EXPECT_EQ(input_decode_idle(&d, ESC_TIMEOUT_MS - 2, ev, 8), 0);
    // The pieces join to Esc [ 1 ; 5 F and give one event, though the second read starts with
    // characters that are plain keys on their own.
    ASSERT_EQ(input_decode(&d, second, 4, ESC_TIMEOUT_MS - 1, ev, 8), 1);
    EXPECT_EQ(ev[0].key, PC_KEY_CTRL_END);
}

TEST(InputDecoder, FullEventBufferKeepsTheRestPending) {
    InputDecoder d;
    input_decoder_init(&d);
    InputEvent ev[8];
    const uint8_t text[] = {'a', 'b', 'c', 'd'};
    // Room for two events only. The decoder stops after 'b' and keeps 'c' and 'd' instead of
    // losing them.
    ASSERT_EQ(input_decode(&d, text, 4, 0, ev, 2), 2);
    EXPECT_EQ(ev[0].key, 'a');
    EXPECT_EQ(ev[1].key, 'b');
    // Bytes left for want of room count as pending as well, so the answer is a wait and not -1.
    EXPECT_EQ(input_decode_timeout(&d, 0), ESC_TIMEOUT_MS);
    // Finished keys need no timeout: one millisecond later the idle call hands over both.
    ASSERT_EQ(input_decode_idle(&d, 1, ev, 8), 2);
    EXPECT_EQ(ev[0].key, 'c');
    EXPECT_EQ(ev[1].key, 'd');
}

TEST(InputDecoder, LongGarbageNeverOverflowsOrHangs) {
    std::string junk = "\x1b[";
    // 200 digits are more than a real sequence has, so the decoder has to give up on it before the
    // final letter comes.
    junk += std::string(200, '1');
    junk += "q";
    // A run longer than any sequence is cut off; the decoder goes on reading.
    std::vector<int> keys = decode(junk).keys;
    ASSERT_FALSE(keys.empty());
    // Only the last key is checked, since part of the cut run may come out as digit keys of its
    // own.
    EXPECT_EQ(keys.back(), 'q');
    // A sequence right after the junk shows that the decoder is back in its normal state and not
    // still skipping.
    keys = decode(junk + "\x1b[A").keys;
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), PC_KEY_UP);
}

// button is the one the report is about: 0 left, 1 middle, 2 right, 3 none (plain motion), 4 wheel
// up, 5 wheel down. buttons is the set held afterwards, with other values: left 1, right 2, middle
// 4. Row and column count from 0.
struct MouseCase {
    const char* what;
    std::string bytes;
    int button, row, col, buttons;
    bool pressed;
    int modifiers = 0;
};

// SGR reports give the column before the row, both from 1: "2;80;25" is the right button at row
// 24, column 79. The first number adds 4 for Shift, 8 for Alt, 16 for Ctrl, 32 for motion and 64
// for the wheel, so 84 is wheel up with Ctrl and Shift. The X10 form sends three characters, each
// raised by 32: '!' is 33, so position 1, which becomes 0.
const MouseCase MOUSE_CASES[] = {
    {"sgr left press", "\x1b[<0;1;1M", 0, 0, 0, 1, true},
    {"sgr right press", "\x1b[<2;80;25M", 2, 24, 79, 2, true},
    {"sgr middle press", "\x1b[<1;10;5M", 1, 4, 9, 4, true},
    {"sgr left release", "\x1b[<0;3;4m", 0, 3, 2, 0, false},
    {"sgr motion", "\x1b[<35;12;7M", 3, 6, 11, 0, false},
    {"sgr wheel up", "\x1b[<64;2;2M", 4, 1, 1, 0, true},
    {"sgr wheel down", "\x1b[<65;2;2M", 5, 1, 1, 0, true},
    {"sgr ctrl-left press", "\x1b[<16;5;5M", 0, 4, 4, 1, true, INPUT_MOD_CTRL},
    {"sgr shift-right press", "\x1b[<6;5;5M", 2, 4, 4, 2, true, INPUT_MOD_SHIFT},
    {"sgr alt-left release", "\x1b[<8;5;5m", 0, 4, 4, 0, false, INPUT_MOD_ALT},
    {"sgr ctrl-shift wheel", "\x1b[<84;1;1M", 4, 0, 0, 0, true, INPUT_MOD_CTRL | INPUT_MOD_SHIFT},
    {"x10 left press", std::string("\x1b[M") + char(32) + char(33 + 9) + char(33 + 4), 0, 4, 9, 1,
     true},
    {"x10 shift-left press", std::string("\x1b[M") + char(36) + "!!", 0, 0, 0, 1, true,
     INPUT_MOD_SHIFT},
};

TEST(InputDecoder, MouseReports) {
    for (const MouseCase& c : MOUSE_CASES) {
        Decoded d = decode(c.bytes);
        ASSERT_EQ(d.mice.size(), 1u) << c.what;
        // The characters after an X10 mark are printable; a decoder that didn't take them as part
        // of the report would return them as typed keys.
        EXPECT_TRUE(d.keys.empty()) << c.what;
        const InputEvent& e = d.mice[0];
        EXPECT_EQ(e.kind, INPUT_MOUSE) << c.what;
        EXPECT_EQ(e.button, c.button) << c.what;
        EXPECT_EQ(e.row, c.row) << c.what;
        EXPECT_EQ(e.col, c.col) << c.what;
        EXPECT_EQ(e.buttons, c.buttons) << c.what;
        EXPECT_EQ(e.pressed, c.pressed) << c.what;
        EXPECT_EQ(e.modifiers, c.modifiers) << c.what;
    }
}

TEST(InputDecoder, ButtonsHeldAcrossReports) {
    // One decoder sees all five reports: left down gives 1, right down 1 + 2 = 3, the drag keeps
    // 3, left up leaves 2 and right up 0.
    Decoded d = decode("\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<32;2;1M\x1b[<0;2;1m\x1b[<2;2;1m");
    ASSERT_EQ(d.mice.size(), 5u);
    EXPECT_EQ(d.mice[0].buttons, 1);
    EXPECT_EQ(d.mice[1].buttons, 3);
    EXPECT_EQ(d.mice[2].buttons, 3);  // dragging with both held
    // The drag report names the left button, but nothing was pressed or released, so the event
    // says 3, no button.
    EXPECT_EQ(d.mice[2].button, 3);
    EXPECT_EQ(d.mice[3].buttons, 2);
    EXPECT_EQ(d.mice[4].buttons, 0);
    // An X10 release names no button: everything goes up.
    Decoded x = decode(std::string("\x1b[M") + char(32) + "!!" + "\x1b[M" + char(35) + "!!");
    ASSERT_EQ(x.mice.size(), 2u);
    EXPECT_EQ(x.mice[0].buttons, 1);
    EXPECT_EQ(x.mice[1].buttons, 0);
    EXPECT_FALSE(x.mice[1].pressed);
}

TEST(InputDecoder, MalformedMouseReportsAreDropped) {
    // Two numbers, four numbers and a wrong final letter: a report needs exactly three numbers and
    // M or m.
    EXPECT_TRUE(decode("\x1b[<0;1M").mice.empty());
    EXPECT_TRUE(decode("\x1b[<0;1;1;1M").mice.empty());
    EXPECT_TRUE(decode("\x1b[<0;1;1X").mice.empty());
    // Coordinates of 0 or huge ones do not leave the screen's origin negative.
    Decoded d = decode("\x1b[<0;0;0M");
    ASSERT_EQ(d.mice.size(), 1u);
    // Counting from 1 would turn 0 into -1; the decoder holds it at 0, so the position can serve
    // as an index.
    EXPECT_EQ(d.mice[0].row, 0);
    EXPECT_EQ(d.mice[0].col, 0);
}

}  // namespace
