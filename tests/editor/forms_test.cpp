// The editor's forms on the headless screen: a form that cannot be made for
// lack of memory, at every allocation it makes, says so and changes
// nothing (entry, settings file, screen, windows); and the validators of
// the settings form, value by value.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor.h"
#include "entry.h"
#include "settings.h"
#include "test_util.h"
#include "volpath.h"
#include "window/window_fixture.h"

namespace {

// The first line of the dialog at row 10, column 3 each time the program
// waits for a key; every wait is answered with Esc (no to a dialog, the end
// of a form).
std::vector<std::string> shown, shown2;

// A line of the dialog, up to its right frame.
std::string dialog_line(int row)
{
    std::string line = headless_row(row, 4, 76);
    line.erase(line.find('\xBA'));
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

void answer(void *)
{
    shown.push_back(dialog_line(11));
    shown2.push_back(dialog_line(12));
    headless_key(0x011B);
}

struct Forms : WindowTest {
    std::string dir;
    void SetUp() override
    {
        WindowTest::SetUp();
        entry_start();
        fill_background(7);
        shown.clear(), shown2.clear();
        headless_set_hook(answer, nullptr);
        dir = make_dir("/tmp/forms");
        ASSERT_FALSE(dir.empty());
        set_volpath((dir + "/telbook").c_str());
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        if (!remove_dir(dir)) ADD_FAILURE() << "left " << dir;
    }
};

const char kNoMemory[] = "Not enough memory for the form";

phone_base entry_of(const char *name, const char *ac, const char *num, char ld)
{
    phone_base pb{};
    std::snprintf(pb.name, sizeof pb.name, "%-40s", name);
    std::snprintf(pb.a_c, sizeof pb.a_c, "%-3s", ac);
    std::snprintf(pb.ph_num, sizeof pb.ph_num, "%-8s", num);
    pb.long_dist = ld;
    return pb;
}

bool same(const phone_base &a, const phone_base &b)
{
    return std::string(a.name) == b.name && std::string(a.a_c) == b.a_c && std::string(a.ph_num) == b.ph_num &&
        a.long_dist == b.long_dist;
}

}  // namespace

// Each allocation of the form fails in turn, until there is enough.
TEST_F(Forms, PhoneFormsWithoutMemoryChangeNothing)
{
    for (void (*form)(phone_base *) : {dialent, dialedit}) {
        int failures = 0;
        for (int left = 0; left < 50; left++) {
            SCOPED_TRACE(left);
            const phone_base was = entry_of("Alice", "555", "123-4567", 'y');
            phone_base pb = was;
            const std::vector<uint16_t> before = screen();
            shown.clear(), shown2.clear();
            allocs_left = left;
            form(&pb);
            allocs_left = -1;
            if (shown.empty() || shown[0] != kNoMemory) {
                // Enough memory: the form ran and Esc ended it.
                EXPECT_GE(failures, 3) << "the window, its buffer and the fields";
                break;
            }
            failures++;
            EXPECT_EQ(shown.size(), 1u);
            EXPECT_TRUE(same(pb, was)) << pb.name;
            EXPECT_EQ(window_count(), 0);
            EXPECT_EQ(screen(), before);
        }
    }
}

TEST_F(Forms, SettingsFormWithoutMemoryKeepsTheFile)
{
    const std::string mine = "COM4O722400\r\nAT&F\r\n\r\nATDP \r\nATDP1\r\n#\r\n";
    int failures = 0;
    for (int left = 0; left < 50; left++) {
        SCOPED_TRACE(left);
        {
            std::ofstream f(dir + "/ringbox.par", std::ios::binary);
            f << mine;
        }
        const std::vector<uint16_t> before = screen();
        shown.clear(), shown2.clear();
        allocs_left = left;
        parament();
        allocs_left = -1;
        EXPECT_EQ(slurp(dir + "/ringbox.par"), mine);
        EXPECT_EQ(window_count(), 0);
        if (shown.empty() || shown[0] != kNoMemory) {
            EXPECT_GE(failures, 3);
            break;
        }
        failures++;
        EXPECT_EQ(screen(), before);
    }
    // A missing file gets the defaults, as when the form is closed at once.
    unlink((dir + "/ringbox.par").c_str());
    allocs_left = 0;
    parament();
    allocs_left = -1;
    EXPECT_EQ(slurp(dir + "/ringbox.par"), "COM1N812400\r\nATZ\\rAT&F\r\nATS7=10\r\nATDT\r\nATDT0\r\n,,,,01\r\n");
}

// The keys typed at the form's waits in turn; Esc after the last.
std::vector<std::string> typed;
size_t typed_at;

void type_keys(void *)
{
    if (typed_at < typed.size()) headless_type(typed[typed_at++].c_str());
    else headless_key(0x011B);
}

TEST_F(Forms, EditingAnEntryKeepsTheBytesOfTheFieldsLeftAlone)
{
    // A damaged record's 0 bytes and odd flags, which the form cannot
    // show: Esc at once keeps every byte; a field typed into is stored.
    using namespace std::string_literals;
    const std::string name = "Sm\0th"s + std::string(35, 'x');
    struct {
        const char *what;
        std::string a_c, ph_num;
        char ld;
        const char *keys;  // typed into the name first
        std::string name_after;
    } cases[] = {
        // clang-format off
        {"0 bytes, Esc at once", "2\0"s "1", "555\0"s "1234", 'y', "", name},
        {"no flag at all", "\0\0\0"s, std::string(8, '\0'), '\0', "", name},
        {"the resident's own long-distance mark", "617", "555-1234", '*', "", name},
        {"the name typed over", "2\0"s "1", "555\0"s "1234", 'Y', "Bob", "Bob" + std::string(37, ' ')},
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        phone_base pb{};
        std::memcpy(pb.name, name.data(), 40);
        std::memcpy(pb.a_c, c.a_c.data(), 3);
        std::memcpy(pb.ph_num, c.ph_num.data(), 8);
        pb.long_dist = c.ld;
        const phone_base was = pb;
        typed.clear();
        typed_at = 0;
        if (c.keys[0]) typed.push_back(c.keys);
        headless_set_hook(type_keys, nullptr);
        dialedit(&pb);
        headless_set_hook(answer, nullptr);
        EXPECT_EQ(std::string(pb.name, 40), c.name_after);
        EXPECT_EQ(std::memcmp(pb.a_c, was.a_c, sizeof pb.a_c), 0);
        EXPECT_EQ(std::memcmp(pb.ph_num, was.ph_num, sizeof pb.ph_num), 0);
        EXPECT_EQ(pb.long_dist, c.ld);
        EXPECT_EQ(window_count(), 0);
    }
}

TEST_F(Forms, AShortSettingsFileKeepsItsBytesThroughTheForm)
{
    // Esc at once writes back what was read, not blanks.
    for (std::string file : {"COM", "COM3E"}) {
        SCOPED_TRACE(file);
        std::memset(&paramrcd, 0, sizeof paramrcd);
        std::ofstream(dir + "/ringbox.par", std::ios::binary) << file;
        parament();
        const std::string now = slurp(dir + "/ringbox.par");
        EXPECT_EQ(now.substr(0, file.size()), file);
        EXPECT_EQ(now.size(), 13u + 5 * 2);
    }
}

TEST_F(Forms, Validators)
{
    struct {
        int16_t (*check)(char *, int16_t);
        std::vector<const char *> good, bad;
        const char *msg;
    } cases[] = {
        {validate_port,
         {"COM1", "COM2", "COM3", "COM4"},
         {"COM5", "com1", "COM ", "    ", "XOM1"},
         "Enter COM1, COM2, COM3 or COM4"},
        {validate_parity, {"N", "E", "O"}, {"n", "e", "X", " "}, "Enter E(Even), O(Odd), or N(No) parity"},
        {validate_bits, {"7", "8"}, {"9", "6", " "}, "Enter 7 or 8 data bits"},
        {validate_stop, {"1", "2"}, {"0", "3", " "}, "Enter 1 or 2 stop bits"},
        {validate_baud,
         {"0110", "0150", "0300", "0600", "1200", "2400", "4800", "9600"},
         {"300 ", " 300", "19200", "0000", "    "},
         "Enter 300, 1200, or 2400 baud"},
    };
    for (const auto &c : cases) {
        for (const char *v : c.good) {
            std::string buf = v;
            shown.clear(), shown2.clear();
            EXPECT_EQ(c.check(&buf[0], 13), 0) << v;
            EXPECT_TRUE(shown.empty()) << v;
        }
        for (const char *v : c.bad) {
            std::string buf = v;
            shown.clear(), shown2.clear();
            EXPECT_EQ(c.check(&buf[0], 13), -1) << v;
            ASSERT_EQ(shown.size(), 1u) << v;
            EXPECT_EQ(shown[0], c.msg) << v;
            EXPECT_EQ(shown2[0], "Hit any key to continue") << v;
        }
    }
}
