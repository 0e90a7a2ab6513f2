// With the fake console nothing is started: dos_exec and dos_exec_host
// record the call, tail and all, and give back the result the test chose.
#include <cstring>

#include "platform/fakes/fake.h"
#include "platform/tests/dos_fixture.h"

namespace {

class DosFakeExecTest : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        fake_console_install();
    }
};

TEST_F(DosFakeExecTest, RecordsTheCallsAndGivesTheChosenResult) {
    EXPECT_EQ(fake_exec_count(), 0);
    const uint8_t tail[] = {6, ' ', '/', 'C', ' ', 0, 'X', 13, 0x55};
    ASSERT_EQ(dos_exec("C:\\COMMAND.COM", tail), DOS_OK);
    EXPECT_EQ(dos_exit_code(), 0);
    fake_exec_result(DOS_INSUFFICIENT_MEMORY, 0);
    EXPECT_EQ(dos_exec("C:\\MENU\\TAVOMENM.EXE", tail), DOS_INSUFFICIENT_MEMORY);
    fake_exec_result(DOS_OK, 3);
    char* argv[] = {const_cast<char*>("ls"), const_cast<char*>("-l"), nullptr};
    EXPECT_EQ(dos_exec_host("ls", argv, "/"), DOS_OK);
    EXPECT_EQ(dos_exit_code(), 3);

    ASSERT_EQ(fake_exec_count(), 3);
    EXPECT_STREQ(fake_exec_entry(0)->path, "C:\\COMMAND.COM");
    // Count, text and the CR; nothing after it.
    EXPECT_EQ(memcmp(fake_exec_entry(0)->tail, tail, 8), 0);
    EXPECT_EQ(fake_exec_entry(0)->tail[8], 0);
    EXPECT_STREQ(fake_exec_entry(1)->path, "C:\\MENU\\TAVOMENM.EXE");
    EXPECT_STREQ(fake_exec_entry(2)->path, "ls");
    const uint8_t host_tail[] = {3, ' ', '-', 'l', 13};
    EXPECT_EQ(memcmp(fake_exec_entry(2)->tail, host_tail, sizeof host_tail), 0);
    EXPECT_EQ(fake_exec_entry(3), nullptr);
    EXPECT_EQ(fake_exec_entry(-1), nullptr);

    fake_exec_clear();
    EXPECT_EQ(fake_exec_count(), 0);
    EXPECT_EQ(dos_exec("C:\\X.EXE", tail), DOS_OK);
}

}  // namespace
