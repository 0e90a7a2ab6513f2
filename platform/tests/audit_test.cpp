// The audit trail: what each event says, that it says nothing secret and
// cannot be made to say more, the settings that switch it off or point it
// elsewhere, and the datagram a system log's socket receives.
#include "platform/dos/audit.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/tests/dos_fixture.h"

namespace {

// Makes audit calls and compares the messages they produce in pieces: the priority in angle
// brackets, the body after the tag, and the host's fields at the end. The base fixture starts the
// machine first, then capture goes on, and teardown undoes the two in reverse order. The user
// named by a logon is state that later events carry until a logoff or session end, so the order of
// calls within a test decides what is expected. A derived fixture turns capture off again and
// reads real datagrams from a socket of its own.
class Audit : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        audit_capture(true);
    }
    void TearDown() override {
        audit_capture(false);
        DosTest::TearDown();
    }
    // Starts the machine again on settings that say `ini`.
    void settings(const std::string& ini) {
        make_file("MACHINE.INI", ini);
        // A failed ASSERT inside a helper returns from the helper only, so the calling test would
        // still run on after a failed start.
        ASSERT_EQ(machine_start_for_test(folder_.c_str()), DOS_OK);
    }
    static std::string last() {
        int n = audit_captured_count();
        // The count goes on past sixteen but the index stops at 15: 3 messages are read at index
        // 2, 20 messages at index 15. This takes the capture to hold the latest sixteen, oldest
        // first.
        const char* text = n > 0 ? audit_captured(n > 16 ? 15 : n - 1) : nullptr;
        // Nothing captured gives an empty text, so a comparison fails in the normal way; building
        // a string from a null pointer would be undefined.
        return text ? text : "";
    }
    // The text after "tavomenu[pid]: ".
    static std::string body(const std::string& message) {
        size_t at = message.find("]: ");
        return at == std::string::npos ? "" : message.substr(at + 3);
    }
    static int priority(const std::string& message) {
        // atoi stops at the closing bracket, so "<85>Jan" gives 85. Without the opening bracket
        // the result is -1, which no facility and priority can equal.
        return message.size() > 1 && message[0] == '<' ? std::atoi(message.c_str() + 1) : -1;
    }
    static std::string host_fields() {
        // A uid without an entry in the user database gives null, and the expected account is then
        // a question mark.
        passwd* me = getpwuid(getuid());
        return std::string(" account=\"") + (me ? me->pw_name : "?") +
               "\" uid=" + std::to_string(getuid()) + " session=-";
    }
};

// The cases run in order on one logon state. The first logs alice on, so the command and the
// refusal name her though their calls pass no user; the refusal of bob at the logon does not
// replace her; the idle logoff clears her, and the last two cases expect a bare dash.
TEST_F(Audit, EachEventSaysWhoWhatAndWhereItGoes) {
    struct Case {
        const char* name;
        std::function<int()> emit;
        // Both parts are or-ed into one number, as syslog does: LOG_AUTHPRIV is 80 and LOG_NOTICE
        // is 5, so a logon begins with "<85>".
        int facility_and_priority;
        std::string body;
    } cases[] = {
        {"logon", [] { return audit_logon("alice", "AB*"); }, LOG_AUTHPRIV | LOG_NOTICE,
         "logon user=\"alice\" rights=\"AB*\""},
        {"wrong password, known name", [] { return audit_logon_failed("alice"); },
         LOG_AUTHPRIV | LOG_WARNING, "logon-failed user=\"alice\""},
        {"wrong name", [] { return audit_logon_failed(nullptr); }, LOG_AUTHPRIV | LOG_WARNING,
         "logon-failed user=-"},
        {"refused at the logon", [] { return audit_logon_refused("bob", "A", "no-right-to-end"); },
         LOG_AUTHPRIV | LOG_NOTICE, "refused user=\"bob\" rights=\"A\" reason=\"no-right-to-end\""},
        {"command",
         [] { return audit_command("AB*", "run-wait", "Directory", "C:\\COMMAND.COM /C DIR"); },
         LOG_AUTH | LOG_INFO,
         "command user=\"alice\" rights=\"AB*\" action=\"run-wait\" item=\"Directory\" "
         "command=\"C:\\\\COMMAND.COM /C DIR\""},
        {"refused in a menu", [] { return audit_refused("AB*", "locked-prompt", "DIR > X"); },
         LOG_AUTH | LOG_NOTICE,
         "refused user=\"alice\" rights=\"AB*\" reason=\"locked-prompt\" what=\"DIR > X\""},
        {"idle logoff", [] { return audit_logoff(true, "AB*"); }, LOG_AUTHPRIV | LOG_NOTICE,
         "idle-logoff user=\"alice\" rights=\"AB*\""},
        // The logoff ended the user's logon: what follows is nobody's.
        {"command after the logoff",
         [] { return audit_command("", "shell", "DOS", "C:\\COMMAND.COM"); }, LOG_AUTH | LOG_INFO,
         "command user=- rights=\"\" action=\"shell\" item=\"DOS\" command=\"C:\\\\COMMAND.COM\""},
        {"logoff", [] { return audit_logoff(false, ""); }, LOG_AUTHPRIV | LOG_NOTICE,
         "logoff user=- rights=\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int before = audit_captured_count();
        EXPECT_EQ(c.emit(), AUDIT_SENT);
        // Without this stop, a missing message would let last() return the one of the case before,
        // and the checks below would compare the wrong text.
        ASSERT_EQ(audit_captured_count(), before + 1);
        std::string message = last();
        EXPECT_EQ(priority(message), c.facility_and_priority) << message;
        EXPECT_EQ(body(message), c.body + host_fields());
        // "<pri>Mmm dd hh:mm:ss tavomenu[pid]: ", as the system log reads it.
        std::string head = message.substr(0, message.find(']') + 1);
        std::string tag = " tavomenu[" + std::to_string(getpid()) + "]";
        // The subtraction in the next check is unsigned: a head shorter than the tag would wrap to
        // a huge offset and substr would throw.
        ASSERT_GE(head.size(), tag.size());
        EXPECT_EQ(head.substr(head.size() - tag.size()), tag) << message;
        // The 2 is for the angle brackets and the 15 for "Mmm dd hh:mm:ss"; the blank after the
        // time is already part of the tag.
        EXPECT_EQ(head.size(), std::to_string(c.facility_and_priority).size() + 2 + 15 + tag.size())
            << message;
    }
}

TEST_F(Audit, TheSessionsEndClosesALogonNoLogoffClosed) {
    EXPECT_EQ(audit_session_end(""), AUDIT_NO_USER) << "nobody logged on";
    EXPECT_EQ(audit_captured_count(), 0);
    audit_logon("alice", "AB");
    EXPECT_EQ(audit_session_end("AB"), AUDIT_SENT);
    EXPECT_EQ(priority(last()), LOG_AUTHPRIV | LOG_NOTICE);
    EXPECT_EQ(body(last()), "session-end user=\"alice\" rights=\"AB\"" + host_fields());
    EXPECT_EQ(audit_session_end("AB"), AUDIT_NO_USER) << "told once";
    audit_logon("bob", "");
    audit_logoff(false, "");
    EXPECT_EQ(audit_session_end(""), AUDIT_NO_USER) << "the logoff closed it";
    // The four are the logon, the session end, the second logon and its logoff. The calls that
    // answered AUDIT_NO_USER added nothing.
    EXPECT_EQ(audit_captured_count(), 4);
}

// A quote or backslash gets a backslash before it, and a byte outside printable ASCII becomes a
// four-character escape. So the value that tries to add user="root" stays inside its own quotes,
// and a newline cannot start a second message.
TEST_F(Audit, ValuesCannotForgeFieldsOrLines) {
    struct Case {
        const char* value;
        const char* quoted;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\" user=\"root", "\"a\\\" user=\\\"root\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nbreak\r", "\"line\\x0Abreak\\x0D\""},
        {"\x1b[2J", "\"\\x1B[2J\""},
        {"\x80\xff", "\"\\x80\\xFF\""},
        {"del\x7f", "\"del\\x7F\""},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_TRUE(audit_quote(c.value, out, sizeof out)) << c.value;
        EXPECT_STREQ(out, c.quoted);
    }
    // Too long: cut at a whole escape, still quoted.
    char small[8];
    // The opening quote, abc, the closing quote and the terminator take 6 of the 8 bytes. The
    // escape for the newline needs 4, so the text ends before it, and the letters behind it are
    // not pulled forward into the gap.
    EXPECT_FALSE(audit_quote("abc\ndef", small, sizeof small));
    EXPECT_STREQ(small, "\"abc\"");
    // The longest fields, all of them escaped, still leave the host's fields
    // at the end of the message.
    std::string huge(5000, '\n');
    std::string item(50, '\x02'), rights(30, '\x01');
    // Each byte grows to four characters, so the name alone takes 80 and the rights 120. The name
    // stays logged on, and the command event below has to carry it as well.
    audit_logon(std::string(20, '\x7f').c_str(), rights.c_str());
    audit_command(rights.c_str(), "run-logoff", item.c_str(), huge.c_str());
    std::string message = last();
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_NE(message.find(host_fields()), std::string::npos) << message;
    // Finding the fields somewhere is not enough: they must be the very end, so any cutting has to
    // happen in the values before them.
    EXPECT_EQ(message.substr(message.size() - host_fields().size()), host_fields());
}

TEST_F(Audit, OnlyOffSwitchesItOff) {
    struct Case {
        const char* ini;
        int status;
    } cases[] = {
        {"audit=off\n", AUDIT_OFF}, {"AUDIT = OFF\n", AUDIT_OFF},  {"audit=on\n", AUDIT_SENT},
        {"audit=of\n", AUDIT_SENT},  // misspelt: stays on
        {"audit=no\n", AUDIT_SENT}, {"# audit=off\n", AUDIT_SENT}, {"", AUDIT_SENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        settings(c.ini);
        // Capture is started afresh for each case, which is why the count below is 1 or 0 and does
        // not add up over the table.
        audit_capture(true);
        EXPECT_EQ(audit_logon("alice", "A"), c.status);
        EXPECT_EQ(audit_captured_count(), c.status == AUDIT_SENT ? 1 : 0);
    }
}

// A socket of the test's own in the system log's place.
class AuditSocket : public Audit {
  protected:
    void SetUp() override {
        Audit::SetUp();
        // The base fixture has just switched capture on; these tests need the messages to go to a
        // socket instead.
        audit_capture(false);
        path_ = (folder_ / "log").string();
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp failed an ASSERT, so fd_ may still be -1 here.
        if (fd_ >= 0) close(fd_);
        Audit::TearDown();
    }
    std::string receive() {
        char buffer[2048];
        // One recv takes one datagram, so two messages can never come back joined. MSG_DONTWAIT
        // makes an empty queue return -1 at once, which becomes an empty string instead of a hang.
        ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }
    std::string path_;
    int fd_ = -1;
};

TEST_F(AuditSocket, TheSystemLogsSocketGetsOneDatagramAMessage) {
    settings("audit.socket=" + path_ + "\n");
    EXPECT_EQ(audit_logon("alice", "AB"), AUDIT_SENT);
    EXPECT_EQ(audit_logon_failed(nullptr), AUDIT_SENT);
    std::string first = receive();
    std::string second = receive();
    EXPECT_EQ(receive(), "");
    EXPECT_EQ(priority(first), LOG_AUTHPRIV | LOG_NOTICE);
    EXPECT_EQ(body(first), "logon user=\"alice\" rights=\"AB\"" + host_fields());
    EXPECT_EQ(body(second), "logon-failed user=-" + host_fields());
}

// Each path fails in its own way: nothing at that name, not absolute, longer than a socket address
// can hold, and a directory. In each case the caller gets AUDIT_NOT_SENT.
TEST_F(AuditSocket, NoSystemLogLosesTheMessageAndHangsNothing) {
    struct Case {
        std::string ini;
    } cases[] = {
        {"audit.socket=" + (folder_ / "none").string() + "\n"},
        {"audit.socket=relative/log\n"},                      // not taken: no socket at all
        {"audit.socket=/" + std::string(200, 'x') + "\n"},    // would be cut short
        {"audit.socket=" + (folder_ / "C").string() + "\n"},  // no socket there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        settings(c.ini);
        EXPECT_EQ(audit_logon("alice", "AB"), AUDIT_NOT_SENT);
    }
    // The test's socket was bound all this time, so its empty queue shows that none of the bad
    // settings fell back to it.
    EXPECT_EQ(receive(), "");
    // A system log that takes nothing in (its queue full) costs a short wait, then
    // the message is given up.
    settings("audit.socket=" + path_ + "\n");
    int sent = 0, lost = 0;
    // Nobody reads the socket, so messages of over 900 bytes soon fill its queue. The conditional
    // picks which counter to raise; the loop ends at the first loss, and 2000 only bounds it.
    for (int i = 0; i < 2000 && lost == 0; ++i)
        (audit_command("", "run", "x", std::string(900, 'y').c_str()) == AUDIT_SENT ? sent
                                                                                    : lost)++;
    EXPECT_GT(sent, 0);
    // Exactly one loss means the full queue ended the loop, not the bound of 2000.
    EXPECT_EQ(lost, 1);
}

TEST_F(Audit, FileStampsTellVersionsApart) {
    make_file("C/MENU/TAVOCNFG.DAT", std::string(32, 'N'));
    DosFileStamp first, again, replaced;
    ASSERT_EQ(dos_file_stamp("C:\\MENU\\TAVOCNFG.DAT", &first), DOS_OK);
    // The same file named in lower case must give an equal stamp, as DOS names ignore case.
    ASSERT_EQ(dos_file_stamp("c:\\menu\\tavocnfg.dat", &again), DOS_OK);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.size, 32);
    // Same size, same second, even the same bytes: a replaced file is another.
    make_file("C/MENU/NEW.DAT", std::string(32, 'N'));
    // The new file is written beside the old one and then renamed over it. Both exist at once, so
    // they are two distinct files to the host even with equal size, time and bytes.
    std::filesystem::rename(host("C/MENU/NEW.DAT"), host("C/MENU/TAVOCNFG.DAT"));
    ASSERT_EQ(dos_file_stamp("C:\\MENU\\TAVOCNFG.DAT", &replaced), DOS_OK);
    EXPECT_FALSE(replaced == first);
    DosFileStamp none;
    EXPECT_EQ(dos_file_stamp("C:\\MENU\\MISSING.DAT", &none), DOS_FILE_NOT_FOUND);
    // A directory is answered like a missing file, while an unknown drive has its own error.
    EXPECT_EQ(dos_file_stamp("C:\\MENU", &none), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_file_stamp("Q:\\X", &none), DOS_INVALID_DRIVE);
}

}  // namespace
