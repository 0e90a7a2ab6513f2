// The logon's result on its channel: what the loader takes as a logon and
// what it refuses.
#include "formats/logon_result.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The tests check two layers: the decoder, fed byte arrays whose action and length are set case by
// case, and the channel, on which whole records and extra bytes are sent before a single take.
// Both build their input here. The rights are filled with spaces before the given letters are laid
// over them, so "AB" is followed by blanks, not zeros, and the text must be no longer than the
// rights field.
LogonResult result_of(int action, const char* rights) {
    LogonResult r{action, {}};
    std::memset(r.rights, ' ', sizeof r.rights);
    std::memcpy(r.rights, rights, std::strlen(rights));
    return r;
}

TEST(LogonResult, OnlyAWholeRecordWithALogonsActionIsTaken) {
    // One byte more than a record, so that the "too long" case passes a length that still lies
    // inside the array.
    uint8_t bytes[LOGON_RESULT_SIZE + 1] = {};
    encode_logon_result(result_of(ACTION_MENU, "AB"), bytes);
    EXPECT_EQ(bytes[0], ACTION_MENU);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 1), 3), "AB ");
    struct Case {
        const char* name;
        int action, length;
        bool taken;
    } cases[] = {
        {"menu", ACTION_MENU, LOGON_RESULT_SIZE, true},
        {"end of the shell", ACTION_EXIT, LOGON_RESULT_SIZE, true},
        {"a command to run", 5, LOGON_RESULT_SIZE, false},
        {"no action", 0, LOGON_RESULT_SIZE, false},
        {"cut short", ACTION_MENU, LOGON_RESULT_SIZE - 1, false},
        {"too long", ACTION_MENU, LOGON_RESULT_SIZE + 1, false},
        {"empty", ACTION_MENU, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just the action byte changes from case to case; the rights encoded above stay in place,
        // which is why a taken record must still give "AB ".
        bytes[0] = static_cast<uint8_t>(c.action);
        // -1 is none of the actions in the table, so a decoder that reported success without
        // filling in the action would be noticed.
        LogonResult got{-1, {}};
        EXPECT_EQ(decode_logon_result(bytes, c.length, &got), c.taken);
        if (c.taken) {
            EXPECT_EQ(got.action, c.action);
            EXPECT_EQ(std::string(got.rights, 3), "AB ");
        }
    }
}

TEST(LogonResult, TheChannelCarriesOneMessageAndNothingElse) {
    struct Case {
        const char* name;
        int messages;       // whole records sent
        std::string extra;  // then one more message of these bytes
        bool taken;
    } cases[] = {
        {"one record", 1, "", true},
        {"nothing sent", 0, "", false},
        {"two records", 2, "", false},
        {"a record and a stray byte", 1, "*", false},
        {"a longer message", 0, std::string(LOGON_RESULT_SIZE + 5, '\1'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(logon_channel_open(ends), 0);
        for (int i = 0; i < c.messages; ++i)
            ASSERT_EQ(logon_channel_send(ends[1], result_of(ACTION_EXIT, "Q7")), 0);
        if (!c.extra.empty()) {
            ASSERT_EQ(send(ends[1], c.extra.data(), c.extra.size(), 0),
                      static_cast<ssize_t>(c.extra.size()));
        }
        // Everything is sent and the sending end closed before the take, so the result depends on
        // what lies in the channel and not on timing.
        close(ends[1]);
        LogonResult got{};
        EXPECT_EQ(logon_channel_take(ends[0], &got), c.taken);
        if (c.taken) {
            EXPECT_EQ(got.action, ACTION_EXIT);
            EXPECT_EQ(std::string(got.rights, 2), "Q7");
        }
        close(ends[0]);
    }
}

}  // namespace
