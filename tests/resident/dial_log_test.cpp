// The call log: the line for each call, byte for byte, and what the user
// sees when it cannot be written.
#include <cstdio>
#include "test_regex.h"
#include <sys/stat.h>
#include <unistd.h>

#include "dial.h"
#include "dial_fixture.h"
#include "dos.h"
#include "file_user.h"
#include "heap.h"

using dialtest::Dialer;

namespace {

const char LOGMSG[] = "Could not open Log File";

std::string line_for(const std::string &number, const std::string &when)
{
    std::string t = when.substr(0, when.size() - 1);  // the time text without its "\n"
    return "Made call to:  " + number + " on " + t + "\r\n";
}

}  // namespace

TEST_F(Dialer, LogLineByteForByte)
{
    std::string before = dos_timetext();
    ASSERT_EQ(log_call("(212) 555-1234 "), 0);
    std::string after = dos_timetext();
    std::string log = read_file("ringbox.log");
    EXPECT_TRUE(log == line_for("(212) 555-1234 ", before) || log == line_for("(212) 555-1234 ", after)) << log;
    EXPECT_TRUE(std::regex_match(log,
                                 std::regex("Made call to:  \\(212\\) 555-1234  on "
                                            "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                            "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                            "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\r\n")))
        << log;
    EXPECT_TRUE(shown.empty());
}

TEST_F(Dialer, EachDialedCallAddsOneLine)
{
    write_file("ringbox.par", dialtest::Dialer::default_par());
    write_file("ringbox.log", "Made call to:  old on Mon Jan 05 13:45:01 2026\r\n");
    start_modem();
    read_settings();
    dial_number("555-1234", prefix);
    dial_number("555-1234", prefix);
    std::string log = read_file("ringbox.log");
    std::regex line("Made call to:  555-1234 on [A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-9: ]{16}\r\n");
    ASSERT_EQ(log.size(), 48u + 2 * 53u) << log;
    EXPECT_EQ(log.substr(0, 48), "Made call to:  old on Mon Jan 05 13:45:01 2026\r\n");
    EXPECT_TRUE(std::regex_match(log.substr(48, 53), line)) << log;
    EXPECT_TRUE(std::regex_match(log.substr(101), line)) << log;
}

TEST_F(Dialer, LogThatCannotBeWrittenSaysSo)
{
    // Cannot be opened (a directory, a FIFO or a device in its place,
    // nothing waiting for the FIFO's other end), or the disk is full.
    struct {
        const char *what;
        void (*make)(const std::string &path);
    } cases[] = {
        {"directory", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
        {"FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a link to a device", [](const std::string &p) { ASSERT_EQ(symlink("/dev/full", p.c_str()), 0); }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        std::remove(path("ringbox.log").c_str());
        c.make(path("ringbox.log"));
        filetest::no_wait guard;
        EXPECT_EQ(log_call("555-1234"), -1);
        EXPECT_FALSE(guard.waited());
        EXPECT_EQ(shown, std::vector<std::string>{LOGMSG});
        EXPECT_EQ(shown_col, std::vector<int>(shown.size(), 3));
        shown_col.clear();
    }
}

using DialerDeath = Dialer;

TEST_F(DialerDeath, LogOnAFullDiskSaysSo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The line does not fit; the limit leaves room for the message on stderr.
    write_file("ringbox.log", std::string(20, 'x'));
    EXPECT_EXIT((filetest::disk_full_at(40), std::exit(log_call("555-1234") == -1 ? 0 : 1)),
                ::testing::ExitedWithCode(0), std::string("^dialog: ") + LOGMSG + "\n$");
}

TEST_F(Dialer, LogBufferComesFromTheResidentHeap)
{
    heap_reset(0);
    ASSERT_EQ(log_call("555-1234"), 0);
    EXPECT_EQ(heap_used(), 0u);  // given back
    // The phone list has taken all but 511 bytes.
    void *list = heap_alloc(heap_coreleft() - 511);
    ASSERT_NE(list, nullptr);
    ASSERT_LT(heap_coreleft(), 512u);
    EXPECT_EQ(log_call("555-1234"), -1);
    EXPECT_EQ(shown, std::vector<std::string>{LOGMSG});
    EXPECT_EQ(read_file("ringbox.log").size(), 53u);  // the first call only
    heap_free(list);
    EXPECT_EQ(heap_used(), 0u);
}
