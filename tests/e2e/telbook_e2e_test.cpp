// telbook in a real terminal: the first phone book typed in, entries
// inserted, edited and deleted, the insert limit, the settings form with its
// checks, the ways out of the main menu with the caller's terminal given
// back, and the files found beside the program wherever it is started.
//
// Each test copies the program into a directory of its own (it finds its
// files beside itself) and runs it from another directory. A case is a
// table of steps: keys in, the text to wait for, and the file bytes then.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_files.h"
#include "termharness.h"

using termharness::Screen;
using termharness::Terminal;

namespace {

#ifdef TELBOOK_PATH
const char *const telbook_prog = TELBOOK_PATH;
#else
const char *const telbook_prog = nullptr;
#endif

// One record of ringbox.dat.
std::string rec(std::string name, std::string ac, std::string num, char ld)
{
    name.resize(40, ' ');
    ac.resize(3, ' ');
    num.resize(8, ' ');
    return name + ac + num + ld + "\n\r";
}

// ringbox.par as the editor writes it.
std::string par(const std::string &first, const std::vector<std::string> &lines)
{
    std::string s = first + "\r\n";
    for (const std::string &l : lines) s += l + "\r\n";
    return s;
}
const std::vector<std::string> kStrings = {"ATZ\\rAT&F", "ATS7=10", "ATDT", "ATDT0", ",,,,01"};
const std::string kDefaults = par("COM1N812400", kStrings);

// In: typed text, "<Key>" a named key. See: text to wait
// for on the screen ("" waits for the screen to settle). Dat: ringbox.dat
// then, when given.
struct Step {
    const char *in;
    const char *see;
    const char *why;
    std::string dat = "-";  // "-": not checked
};

class Telbook : public ::testing::Test {
  protected:
    std::string dir, prog, elsewhere;

    void SetUp() override
    {
        if (!telbook_prog) GTEST_SKIP() << "telbook is not built yet";
        dir = make_dir("/tmp/tbe2e");
        ASSERT_FALSE(dir.empty());
        prog = dir + "/telbook";
        std::string cmd = "cp '" + std::string(telbook_prog) + "' '" + prog + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        elsewhere = dir + "/elsewhere";
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    }

    void TearDown() override
    {
        if (!remove_dir(dir)) ADD_FAILURE() << "left " << dir;
    }

    std::string dat() const { return slurp(dir + "/ringbox.dat"); }
    std::string parfile() const { return slurp(dir + "/ringbox.par"); }

    // Started by its full path from another directory, at the main menu.
    void start(Terminal &t)
    {
        t.setenv("HOME", dir);
        t.chdir(elsewhere);
        ASSERT_TRUE(t.start({prog})) << t.error();
        ASSERT_TRUE(t.wait_for("Exit this Program")) << t.dump();
        ASSERT_TRUE(t.wait_for("Initial letters are hot keys.")) << t.dump();
        ASSERT_TRUE(t.settle()) << t.dump();
    }

    // Text with named keys in angle brackets ("Bob<Tab>"), each part its
    // own write.
    static void send(Terminal &t, const std::string &in)
    {
        size_t at = 0;
        while (at < in.size()) {
            size_t open = in.find('<', at), close = open == std::string::npos ? open : in.find('>', open);
            if (close == std::string::npos) {
                t.type(in.substr(at));
                return;
            }
            if (open > at) t.type(in.substr(at, open - at));
            t.key(in.substr(open + 1, close - open - 1));
            at = close + 1;
        }
    }

    void run(Terminal &t, const std::vector<Step> &steps)
    {
        for (const Step &s : steps) {
            send(t, s.in);
            if (*s.see) {
                ASSERT_TRUE(t.wait_for(s.see)) << s.why << ": " << s.in << " should show " << s.see << "\n" << t.dump();
            }
            ASSERT_TRUE(t.settle()) << s.why << "\n" << t.dump();
            if (s.dat != "-") {
                EXPECT_TRUE(t.wait_until([&] { return dat() == s.dat; })) << s.why << ": ringbox.dat is\n"
                                                                          << dat() << "\n"
                                                                          << t.dump();
            }
        }
    }

    // Leaves the program through the main menu; its status.
    std::string quit(Terminal &t)
    {
        t.key("Esc");
        t.settle();
        t.key("Esc");
        return t.wait_exit().str();
    }
};

const std::string kAlice = rec("Alice", "555", "123-4567", 'y');
const std::string kBob = rec("Bob", "666", "765-4321", 'n');
const std::string kCarol = rec("Carol", " 12", "555-0000", 'n');

}  // namespace

// A missing ringbox.dat: the first entry's form at once, then insert after
// the current entry, edit with Esc at once, delete with its question, and
// the last entry replaced through a new form.
TEST_F(Telbook, FirstPhoneBookAndItsEntries)
{
    Terminal t(80, 25);
    ASSERT_NO_FATAL_FAILURE(start(t));
    const std::string blank = rec("", "", "", 'n');
    run(t,
        {
            {"p", "File does not exist... Creating, Now going into auto insert mode", "missing file"},
            {"x", "Enter the requested Information in the fields, <ESC> when done", "first entry's form"},
            {"Alice", "Alice", "name"},
            {"<Enter>", "", "to the area code"},
            {"555123-4567y", "123-4567", "full fields move on by themselves"},
            {"<Esc>", "escape to end.", "form ends, the list shows", kAlice},
            // Insert after the current entry; a letter in the area code is refused.
            {"<Enter>", "Phone Book Data Entry Menu", "data-entry menu"},
            {"i", "Phone Book Entry", "insert opens a blank form"},
            {"Bob<Tab>", "", "name"},
            {"x", "Numbers only", "a letter in the area code"},
            {"666765-4321n<Esc>", "escape to end.", "second entry", kAlice + kBob},
            // The bar is on Bob; Up to Alice, edit and leave at once.
            {"<Up>", "", "bar to Alice"},
            {"<Enter>", "Phone Book Data Entry Menu", "menu"},
            {
                "e",
                "Phone Book Entry",
                "edit form",
            },
            {"<Esc>", "escape to end.", "Esc at once leaves Alice as she was", kAlice + kBob},
            // Delete: n keeps, y deletes the current entry.
            {"<Enter>", "Phone Book Data Entry Menu", "menu"},
            {"d", "Delete current record?", "delete asks"},
            {"n", "escape to end.", "n keeps", kAlice + kBob},
            {"<Enter>", "Phone Book Data Entry Menu", "menu"},
            {"D", "Confirm, (Y/N)", "D asks too"},
            {"y", "escape to end.", "y deletes Alice", kBob},
            // The last entry: asked twice, then a new form in its place.
            {"<Enter>", "Phone Book Data Entry Menu", "menu"},
            {"d", "Delete current record?", "delete asks"},
            {"y", "you are deleting the last record", "the last one is asked again"},
            {"y", "Now going into auto insert mode", "and replaced"},
            {" ", "Phone Book Entry", "the replacement's form"},
            {"Carol<Enter>012555-0000<Esc>", "escape to end.", "leading zeros of the area code become blanks", kCarol},
            // A new entry left at once: blanks, local.
            {"<Enter>", "Phone Book Data Entry Menu", "menu"},
            {"i", "Phone Book Entry", "insert"},
            {"<Esc>", "escape to end.", "left at once", kCarol + blank},
        });
    EXPECT_EQ(quit(t), "exit 0") << t.dump();
}

// The first phone book as the README tells a new user to type it, key for
// key, over the empty ringbox.dat that ./setup run leaves, in 80 x 24.
TEST_F(Telbook, TheReadmesFirstPhoneBook)
{
    spit(dir + "/ringbox.dat", "");
    Terminal t(80, 24);
    ASSERT_NO_FATAL_FAILURE(start(t));
    run(t,
        {
            {"p", "escape to end.", "P shows the list, empty at first"},
            {"<Enter>", "Insert New Record", "Enter opens the data-entry menu"},
            {"i", "Phone Book Entry", "I opens the form"},
            {"Archer<Enter>", "Archer", "the name, then Enter"},
            {"212", "212", "the area code moves on by itself"},
            {"555-0199", "555-0199", "so does the number"},
            {"y", "", "y for long distance"},
            {"<Esc>", "escape to end.", "Esc stores the entry", rec("Archer", "212", "555-0199", 'y')},
        });
    EXPECT_EQ(quit(t), "exit 0") << t.dump();
}

// An existing empty file: an empty list without a message; there is
// nothing to edit or delete, and an insert makes the first entry.
TEST_F(Telbook, EmptyPhoneBook)
{
    spit(dir + "/ringbox.dat", "");
    Terminal t(80, 25);
    ASSERT_NO_FATAL_FAILURE(start(t));
    run(t, {{"p", "escape to end.", "the empty list"}});
    EXPECT_FALSE(t.screen().contains("File does not exist")) << t.dump();
    run(t,
        {{"<Enter>", "Phone Book Data Entry Menu", "menu"},
         {"e", "No phone records to Edit", "nothing to edit"},
         {" ", "escape to end.", "back to the list", ""},
         {"<Enter>", "Phone Book Data Entry Menu", "menu"},
         {"d", "Delete current record?", "delete asks"},
         {"y", "No phone records to Delete", "nothing to delete"},
         {" ", "escape to end.", "back to the list", ""},
         {"<Enter>", "Phone Book Data Entry Menu", "menu"},
         {"i", "Phone Book Entry", "insert"},
         {"Alice<Enter>555123-4567y<Esc>", "escape to end.", "the first entry", kAlice}});
    EXPECT_EQ(quit(t), "exit 0") << t.dump();
}

// What the edit form shows in the long-distance field, what each answer
// there stores, and an insert between two entries.
TEST_F(Telbook, LongDistanceFieldShownAndTaken)
{
    spit(dir + "/ringbox.dat", kAlice + kBob);
    Terminal t(80, 25);
    ASSERT_NO_FATAL_FAILURE(start(t));
    run(t,
        {{"p", "escape to end.", "list"},
         {"<Enter>", "Phone Book Data Entry Menu", "menu"},
         {"e", "Phone Book Entry", "edit Alice"}});
    // The field sits at window column 27, row 5; the window's frame is on
    // screen row 5, column 0.
    EXPECT_EQ(t.text(11, 28, 1), "*") << t.dump();
    run(t,
        {{"<Esc>", "escape to end.", "Esc at once", kAlice + kBob},
         {"<Down>", "", "bar to Bob"},
         {"<Enter>", "Phone Book Data Entry Menu", "menu"},
         {"e", "Phone Book Entry", "edit Bob"}});
    EXPECT_EQ(t.text(11, 28, 1), " ") << t.dump();
    run(t, {{"<Esc>", "escape to end.", "Esc at once", kAlice + kBob}});

    struct {
        const char *answer;
        char stored;
    } answers[] = {{"Y", 'y'}, {"y", 'y'}, {"*", 'y'}, {"n", 'n'}, {"N", 'n'}, {" ", 'n'}, {"x", 'n'}};
    for (const auto &a : answers) {
        std::string bob = rec("Bob", "666", "765-4321", a.stored);
        // Up from the name field goes round to the long-distance field.
        run(t,
            {{"<Enter>", "Phone Book Data Entry Menu", "menu"},
             {"e", "Phone Book Entry", "edit Bob"},
             {"<Up>", "", "to the last field"},
             {a.answer, "", "answer"},
             {"<Esc>", "escape to end.", a.answer, kAlice + bob}});
    }
    // A new entry goes after the current one, between the two.
    run(t,
        {{"<Up>", "", "bar to Alice"},
         {"<Enter>", "Phone Book Data Entry Menu", "menu"},
         {"i", "Phone Book Entry", "insert"},
         {"Carol<Enter>012555-0000<Esc>", "escape to end.", "after Alice", kAlice + kCarol + kBob}});
    EXPECT_EQ(quit(t), "exit 0") << t.dump();
}

// At 100 entries an insert shows the limit and opens no form.
TEST_F(Telbook, InsertAtOneHundredShowsTheLimit)
{
    std::string hundred;
    for (int i = 0; i < 100; i++) hundred += rec("Entry " + std::to_string(i), "555", "000-0000", 'n');
    spit(dir + "/ringbox.dat", hundred);
    Terminal t(80, 25);
    ASSERT_NO_FATAL_FAILURE(start(t));
    run(t,
        {{"p", "escape to end.", "list"},
         {"<Enter>", "Phone Book Data Entry Menu", "menu"},
         {"i", "You may not use more than 100 Phone Book Records", "limit"}});
    EXPECT_TRUE(t.screen().contains("Please delete records before attempting to add.  Hit any key to continue"))
        << t.dump();
    run(t, {{" ", "escape to end.", "back to the list", hundred}});
    EXPECT_FALSE(t.screen().contains("Phone Book Entry")) << "no form opens\n" << t.dump();
    EXPECT_EQ(quit(t), "exit 0") << t.dump();
}

// The settings form on an 80 x 24 terminal (its lower frame on the 25th
// row is not shown): upper case, zero fill, the checks and where the
// cursor goes, Esc writing what stands.
TEST_F(Telbook, SettingsFormOnEightyByTwentyFour)
{
    // No speed yet: the field starts blank.
    spit(dir + "/ringbox.par", par("COM1N81    ", kStrings));
    Terminal t(80, 24);
    ASSERT_NO_FATAL_FAILURE(start(t));
    // Field rows on the screen: the window stands on rows 4 to 24, its
    // fields at interior column 42 (screen column 48).
    enum { PORT = 7, PARITY = 9, BITS = 11, STOP = 13, BAUD = 15, SUFFIX = 23, COL = 48 };
    auto at = [&](int row, int col) {
        return t.wait_until([&] { return t.cursor().row == row && t.cursor().col == col; });
    };
    run(t, {{"c", "Parameters Entry", "settings form"}});
    EXPECT_TRUE(t.screen().contains("Modem Command strings (enter '\\r' for carriage return)")) << t.dump();
    EXPECT_EQ(t.text(PORT, COL, 4), "COM1") << t.dump();
    ASSERT_TRUE(at(PORT, COL)) << t.dump();

    run(t, {{"com2", "COM2", "upper case, and on at once"}});
    EXPECT_TRUE(at(PARITY, COL)) << t.dump();
    run(t, {{"e", "", "parity"}});
    EXPECT_EQ(t.text(PARITY, COL, 1), "E") << t.dump();
    EXPECT_TRUE(at(BITS, COL)) << t.dump();
    run(t, {{"9", "Enter 7 or 8 data bits", "9 data bits refused"}, {" ", "", "message gone"}});
    EXPECT_TRUE(at(BITS, COL)) << "the cursor stays\n" << t.dump();
    run(t, {{"7", "", "bits"}, {"2", "", "stop"}});
    EXPECT_TRUE(at(BAUD, COL)) << t.dump();
    run(t, {{"300<Enter>", "0300", "zero filled"}});
    EXPECT_EQ(t.text(BAUD, COL, 4), "0300") << t.dump();
    // Through the five strings; Enter in the suffix goes round to the port.
    run(t, {{"<Enter>", "", ""}, {"<Enter>", "", ""}, {"<Enter>", "", ""}, {"<Enter>", "", ""}});
    EXPECT_TRUE(at(SUFFIX, COL)) << t.dump();
    run(t, {{"<Enter>", "", "suffix to port"}});
    EXPECT_TRUE(at(PORT, COL)) << t.dump();
    run(t, {{"COM5", "Enter COM1, COM2, COM3 or COM4", "COM5 refused"}, {" ", "", "message gone"}});
    EXPECT_TRUE(at(PORT, COL)) << "the cursor stays in the port\n" << t.dump();
    run(t, {{"COM3", "", "COM3 taken"}, {"<Up>", "", "parity to port"}});
    EXPECT_TRUE(at(PORT, COL)) << t.dump();
    run(t, {{"<Up>", "", "a valid port, Up to the suffix"}});
    EXPECT_TRUE(at(SUFFIX, COL)) << t.dump();
    // Esc writes the form as it stands, unchecked value included.
    run(t, {{"<Down>", "", "to the port"}, {"X", "XOM3", "unchecked"}, {"<Esc>", "", "Esc"}});
    EXPECT_TRUE(t.wait_until([&] { return parfile() == par("XOM3E720300", kStrings); })) << parfile() << "\n"
                                                                                         << t.dump();
    EXPECT_TRUE(t.wait_until([&] { return !t.screen().contains("Parameters Entry"); })) << t.dump();
    EXPECT_EQ(quit(t), "exit 0") << t.dump();
}

// Opening and closing the form without changes: the defaults when the file
// was missing, else the same bytes.
TEST_F(Telbook, SettingsUnchangedAreWrittenAsTheyWere)
{
    const std::string mine = par("COM4O722400", {"AT&F", "", "ATDP ", "ATDP1", "#"});
    struct {
        const char *why;
        bool present;
        std::string before, after;
    } cases[] = {{"missing", false, "", kDefaults}, {"existing", true, mine, mine}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        unlink((dir + "/ringbox.par").c_str());
        if (c.present) spit(dir + "/ringbox.par", c.before);
        Terminal t(80, 25);
        ASSERT_NO_FATAL_FAILURE(start(t));
        run(t, {{"c", "Parameters Entry", "settings form"}, {"<Esc>", "", "closed at once"}});
        EXPECT_TRUE(t.wait_until([&] { return parfile() == c.after; })) << parfile();
        EXPECT_EQ(quit(t), "exit 0") << t.dump();
    }
}

// Deleting the last character of a prefix keeps its length: the blank
// left at its end reaches the file.
TEST_F(Telbook, DeletingInAPrefixLeavesABlankThatIsWritten)
{
    Terminal t(80, 25);
    ASSERT_NO_FATAL_FAILURE(start(t));
    run(t,
        {{"c", "Parameters Entry", "settings"},
         {"<Down><Down><Down><Down><Down><Down><Down>", "", "to the local prefix"},
         {"<Right><Right><Right><Del>", "", "its last character deleted"},
         {"<Esc>", "", "written"}});
    const std::string want = par("COM1N812400", {"ATZ\\rAT&F", "ATS7=10", "ATD ", "ATDT0", ",,,,01"});
    EXPECT_TRUE(t.wait_until([&] { return parfile() == want; })) << parfile() << "\n" << t.dump();
    EXPECT_EQ(quit(t), "exit 0") << t.dump();
}

// Esc, E and "Exit this Program" end with status 0 and the caller's
// terminal as it was: cells, colours and cursor.
TEST_F(Telbook, MainMenuWaysOutGiveTheTerminalBack)
{
    struct {
        const char *why;
        std::vector<const char *> keys;
    } ways[] = {
        {"Esc", {"Esc"}},
        {"E", {"E"}},
        {"e", {"e"}},
        {"Enter on Exit this Program", {"Right", "Right", "Enter"}},
        {"Left from the first item", {"Left", "Enter"}},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.why);
        Terminal t(80, 25);
        t.setenv("HOME", dir);
        t.chdir(elsewhere);
        // The caller's screen: colours, text, the cursor mid-row. No echo, so
        // the Enter that lets telbook start changes nothing.
        std::string script =
            "stty -echo; printf '\\033[2J\\033[3;5H\\033[1;33;44mcaller\\033[0m text\\033[7;12H'; read go; '" + prog +
            "'; echo $? >'" + dir + "/status'; read done";
        ASSERT_TRUE(t.start({"/bin/sh", "-c", script})) << t.error();
        ASSERT_TRUE(t.wait_for("caller text")) << t.dump();
        ASSERT_TRUE(t.settle());
        const Screen before = t.screen();
        t.send("\r");
        ASSERT_TRUE(t.wait_for("Exit this Program")) << t.dump();
        ASSERT_TRUE(t.settle());
        for (const char *k : w.keys) {
            t.key(k);
            t.settle();
        }
        EXPECT_TRUE(t.wait_until([&] { return exists(dir + "/status"); })) << t.dump();
        EXPECT_EQ(slurp(dir + "/status"), "0\n");
        EXPECT_TRUE(t.wait_until([&] { return t.screen() == before; })) << diff(before, t.screen()) << t.dump();
        EXPECT_FALSE(t.altscreen());
        unlink((dir + "/status").c_str());
    }
}

// Started by its full path from another directory, it reads and writes the
// files beside itself and leaves the current directory's alone.
TEST_F(Telbook, FilesBesideTheProgramWhateverTheCurrentDirectory)
{
    spit(dir + "/ringbox.dat", kAlice);
    spit(elsewhere + "/ringbox.dat", kBob);
    Terminal t(80, 25);
    ASSERT_NO_FATAL_FAILURE(start(t));
    run(t, {{"p", "Alice", "the program's own phone book"}});
    EXPECT_FALSE(t.screen().contains("Bob")) << t.dump();
    run(t,
        {{"<Enter>", "Phone Book Data Entry Menu", "menu"},
         {"i", "Phone Book Entry", "insert"},
         {"Carol<Enter>012555-0000<Esc>", "escape to end.", "Carol", kAlice + kCarol},
         {"<Esc>", "Exit this Program", "back to the main menu"},
         {"c", "Parameters Entry", "settings"},
         {"<Esc>", "", "closed"}});
    EXPECT_TRUE(t.wait_until([&] { return parfile() == kDefaults; })) << parfile();
    EXPECT_EQ(slurp(elsewhere + "/ringbox.dat"), kBob);
    EXPECT_FALSE(exists(elsewhere + "/ringbox.par"));
    EXPECT_EQ(quit(t), "exit 0") << t.dump();
}

// An unrecoverable error ends through fatal with status 255 and the
// terminal put back.
TEST_F(Telbook, FatalErrorLeavesTheTerminalUsable)
{
    // A phone book that can be neither read nor created.
    ASSERT_EQ(symlink((dir + "/gone/ringbox.dat").c_str(), (dir + "/ringbox.dat").c_str()), 0);
    Terminal t(80, 25);
    ASSERT_NO_FATAL_FAILURE(start(t));
    run(t, {{"p", "Error Opening File, is the disk full?", "fatal"}});
    EXPECT_TRUE(t.screen().contains("hit any key to exit")) << t.dump();
    t.type(" ");
    EXPECT_EQ(t.wait_exit().str(), "exit 255") << t.dump();
    EXPECT_FALSE(t.altscreen());
    EXPECT_TRUE(t.cursor().visible);
}

// A FIFO as the phone book or the settings is a file that cannot be
// opened: nothing waits for its other end, and it is left as it was.
TEST_F(Telbook, AFifoForEitherFileIsOneThatCannotBeOpened)
{
    for (const char *file : {"ringbox.dat", "ringbox.par"}) {
        SCOPED_TRACE(file);
        const std::string path = dir + "/" + file;
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        Terminal t(80, 25);
        ASSERT_NO_FATAL_FAILURE(start(t));
        run(t, {{file[8] == 'd' ? "p" : "c", "Error Opening File, is the disk full?", "fatal"}});
        t.type(" ");
        EXPECT_EQ(t.wait_exit().str(), "exit 255") << t.dump();
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}

// --help and --version say so and touch neither the terminal nor a file;
// anything else is refused.
TEST_F(Telbook, HelpVersionAndOtherArguments)
{
    struct {
        const char *arg;
        const char *shows;
        int code;
    } cases[] = {{"--help", "usage: telbook", 0}, {"--version", "telbook ", 0}, {"-x", "usage: telbook", 1}};
    for (const auto &c : cases) {
        Terminal t(80, 25);
        t.chdir(elsewhere);
        ASSERT_TRUE(t.start({prog, c.arg})) << t.error();
        termharness::Exit e = t.wait_exit();
        EXPECT_TRUE(e.exited() && e.code == c.code) << c.arg << ": " << e.str();
        EXPECT_TRUE(t.screen().contains(c.shows)) << c.arg << "\n" << t.dump();
        EXPECT_FALSE(t.altscreen());
    }
    EXPECT_FALSE(exists(dir + "/ringbox.dat"));
}

// A terminal lower than 24 rows is refused before anything is drawn.
TEST_F(Telbook, TooSmallATerminalIsRefused)
{
    Terminal t(80, 23);
    t.chdir(elsewhere);
    ASSERT_TRUE(t.start({prog})) << t.error();
    termharness::Exit e = t.wait_exit();
    EXPECT_TRUE(e.exited() && e.code == 1) << e.str();
    EXPECT_TRUE(t.screen().contains("80 x 24")) << t.dump();
    EXPECT_FALSE(t.altscreen());
}
