// The resident reader of ringbox.par: the first line into serial codes,
// the five lines into the modem strings and prefixes, the messages for
// what it does not accept, and files of the wrong shape.
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "dial.h"
#include "dial_fixture.h"
#include "file_user.h"
#include "volpath.h"

using dialtest::Dialer;

namespace {

struct Codes {
    int port, par, bits, stop, baud;
    bool operator==(const Codes &o) const
    {
        return port == o.port && par == o.par && bits == o.bits && stop == o.stop && baud == o.baud;
    }
};
std::ostream &operator<<(std::ostream &o, const Codes &c)
{
    return o << std::hex << c.port << "/" << c.par << "/" << c.bits << "/" << c.stop << "/" << c.baud;
}
Codes codes() { return {mainport, mainpar, mainbits, mainstop, mainbaud}; }

const char PORTMSG[] = "RINGBOX only supports coms 1, 2, 3, or 4";
const char PARMSG[] = "RINGBOX only supports Even, Odd, or No parity";
const char BITSMSG[] = "RINGBOX only supports 7 or 8 data bits";
const char STOPMSG[] = "RINGBOX only supports 1 or 2 stop bits";
const char BAUDMSG[] = "RINGBOX does not support your baud rate";

}  // namespace

TEST_F(Dialer, FirstLineBecomesSerialCodes)
{
    // Codes before each read, so that a field not accepted shows it kept.
    const Codes before = {2, 0x08, 0x02, 0x04, 0xE0};
    struct {
        std::string line;
        Codes after;
        std::vector<std::string> messages;
    } cases[] = {
        {"COM1N812400\r\n", {0, 0x00, 0x03, 0x00, 0xA0}, {}},
        {"COM4E721200\r\n", {3, 0x18, 0x02, 0x04, 0x80}, {}},
        {"COM2O810110\r\n", {1, 0x08, 0x03, 0x00, 0x00}, {}},
        {"COM3N710150\r\n", {2, 0x00, 0x02, 0x00, 0x20}, {}},
        {"COM1N810300\r\n", {0, 0x00, 0x03, 0x00, 0x40}, {}},
        {"COM1N810600\r\n", {0, 0x00, 0x03, 0x00, 0x60}, {}},
        {"COM1N814800\r\n", {0, 0x00, 0x03, 0x00, 0xC0}, {}},
        {"COM1X812400\r\n", {0, 0x08, 0x03, 0x00, 0xA0}, {PARMSG}},
        {"com1n932400\r\n", {2, 0x08, 0x02, 0x04, 0xA0}, {PORTMSG, PARMSG, BITSMSG, STOPMSG}},
        {"COM5e9319200\r\n", before, {PORTMSG, PARMSG, BITSMSG, STOPMSG, BAUDMSG}},
        {"COM1N8124", {0, 0x00, 0x03, 0x00, 0xE0}, {BAUDMSG}},  // short first line, end of file
        {"COM2", {1, 0x08, 0x02, 0x04, 0xE0}, {PARMSG, BITSMSG, STOPMSG, BAUDMSG}},
        {"", before, {}},  // an empty file changes nothing
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        shown.clear();
        mainport = before.port, mainpar = before.par, mainbits = before.bits;
        mainstop = before.stop, mainbaud = before.baud;
        write_file("ringbox.par", c.line);
        read_settings();
        EXPECT_EQ(codes(), c.after);
        EXPECT_EQ(shown, c.messages);
    }
    // Each message waited for a key above "hit any key to exit".
    write_file("ringbox.par", "COM9N812400\r\n");
    read_settings();
    EXPECT_EQ(shown_col.back(), 3);
}

TEST_F(Dialer, LinesBecomeStringsWithEscapesTurned)
{
    const std::string long20 = "ATDT0123456789012345", long41(41, 'p');
    struct {
        std::vector<std::string> lines;
        std::string tail;  // bytes after the lines
        std::vector<std::string> expect;
    } cases[] = {
        {{"ATZ\\rAT&F", "ATS7=10", "ATDT", "ATDT0", ",,,,01"}, "", {"ATZ\rAT&F", "ATS7=10", "ATDT", "ATDT0", ",,,,01"}},
        {{"\\n\\q\\", "\\\\r", "a\\rb\\nc", "", ""}, "", {"\n\\q\\", "\\\r", "a\rb\nc", "", ""}},
        // A lone CR or LF is text; longer lines are cut at the field.
        {{"A\rB\nC", long20 + "XYZ", long41 + "XYZ", "q", "s"}, "", {"A\rB\nC", long20, long41, "q", "s"}},
        // Escapes shrink a line, so 22 characters may fit 20 bytes and more.
        {{"\\r\\r" + std::string(18, 'x'), "", "", "", ""}, "", {"\r\r" + std::string(18, 'x'), "", "", "", ""}},
        // Fewer lines: the rest keep what they held; a last line without CR LF counts.
        {{"one", "two"}, "thr", {"one", "two", "thr", "old", "old"}},
        {{"one"}, "\r", {"one", "\r", "old", "old", "old"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.expect[0]);
        for (char *f : {modemstring1, modemstring2, prefix, prefixl, suffix}) std::strcpy(f, "old");
        write_file("ringbox.par", par("COM1N812400", c.lines) + c.tail);
        read_settings();
        EXPECT_EQ(modemstring1, c.expect[0]);
        EXPECT_EQ(modemstring2, c.expect[1]);
        EXPECT_EQ(prefix, c.expect[2]);
        EXPECT_EQ(prefixl, c.expect[3]);
        EXPECT_EQ(suffix, c.expect[4]);
        EXPECT_TRUE(shown.empty());
    }
}

TEST_F(Dialer, BlockIsAtMost110BytesAfterTheFirstLine)
{
    // Five lines of 21 bytes and CR LF make 115 bytes; the reader stops
    // after 110, 18 bytes into the last line.
    std::string l(21, 'z');
    write_file("ringbox.par", par("COM1N812400", {l, l, l, l, l}));
    read_settings();
    EXPECT_EQ(modemstring1, std::string(20, 'z'));
    EXPECT_EQ(prefix, l);
    EXPECT_EQ(suffix, std::string(18, 'z'));
}

TEST_F(Dialer, MissingSettingsFileKeepsEverything)
{
    // A FIFO or a directory under the name is no file either: nothing
    // waits for a FIFO's other end.
    for (const char *kind : {"missing", "FIFO", "directory"}) {
        SCOPED_TRACE(kind);
        answer_next("");
        std::filesystem::remove(path("ringbox.par"));
        if (kind[0] == 'F') {
            ASSERT_EQ(mkfifo(path("ringbox.par").c_str(), 0600), 0);
        }
        if (kind[0] == 'd') std::filesystem::create_directory(path("ringbox.par"));
        mainport = 3, mainbaud = 0x80, mainbits = 2;
        std::strcpy(prefix, "ATDP");
        filetest::no_wait guard;
        read_settings();
        EXPECT_FALSE(guard.waited());
        // The message ends in a line feed, shown as that code's glyph; the
        // next says which file (cut at its front past 74 characters, as the
        // test's directory may be), and who writes it.
        std::string which = path("ringbox.par") + ": telbook writes it";
        if (which.size() > 74) which = "..." + which.substr(which.size() - 71);
        EXPECT_EQ(shown, (std::vector<std::string>{"Error Opening File\n", which}));
        EXPECT_EQ(shown_col, (std::vector<int>{3, 3}));
        EXPECT_EQ(codes(), (Codes{3, 0, 2, 0, 0x80}));
        EXPECT_STREQ(prefix, "ATDP");
    }
}

TEST_F(Dialer, MissingSettingsFileInADeepDirectoryNamedByItsEnd)
{
    // The name fits the dialog (74 characters at column 3) cut at its front.
    std::string deep = dir;
    while (deep.size() < 120) {
        deep += "/directory";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    std::snprintf(volpath, sizeof volpath, "%s/", deep.c_str());
    read_settings();
    ASSERT_EQ(shown.size(), 2u);
    const std::string tail = "/ringbox.par: telbook writes it";
    EXPECT_EQ(shown[1].size(), 74u) << shown[1];
    EXPECT_EQ(shown[1].substr(0, 3), "...");
    EXPECT_EQ(shown[1].substr(shown[1].size() - tail.size()), tail);
    std::string full = deep + "/ringbox.par";
    EXPECT_EQ(full.substr(full.size() - (74 - 3 - 19)), shown[1].substr(3, 74 - 3 - 19));
}
