// The editor's settings file ringbox.par: the defaults, the bytes written,
// a round trip, files of the wrong shape, and the failures that end the
// editor (seen in a child process: the dialog's line reaches stderr).
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dial_fixture.h"
#include "file_user.h"
#include "settings.h"

using dialtest::Dialer;

namespace {

void clear_record() { std::memset(&paramrcd, 0, sizeof paramrcd); }

void fill_record(const char *port, const char *par, const char *bits, const char *stop, const char *baud,
                 std::vector<std::string> s)
{
    std::strcpy(paramrcd.port, port);
    std::strcpy(paramrcd.parity, par);
    std::strcpy(paramrcd.bits, bits);
    std::strcpy(paramrcd.stop, stop);
    std::strcpy(paramrcd.baud, baud);
    char *f[5] = {paramrcd.string1, paramrcd.string2, paramrcd.prefix, paramrcd.prefixl, paramrcd.suffix};
    for (int i = 0; i < 5; i++) std::strcpy(f[i], s[i].c_str());
}

std::vector<std::string> texts()
{
    return {paramrcd.string1, paramrcd.string2, paramrcd.prefix, paramrcd.prefixl, paramrcd.suffix};
}

// New settings files a save left in directory d.
int temps(const std::string &d)
{
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator(d))
        if (e.path().extension() == ".pnw") n++;
    return n;
}

std::string first_line()
{
    return std::string(paramrcd.port) + paramrcd.parity + paramrcd.bits + paramrcd.stop + paramrcd.baud;
}

}  // namespace

TEST_F(Dialer, NoSettingsFileGivesDefaultsAndTheirFiftyFourBytes)
{
    clear_record();
    EXPECT_EQ(getparams(), 0);
    EXPECT_EQ(first_line(), "COM1N812400");
    EXPECT_EQ(texts(), (std::vector<std::string>{"ATZ\\rAT&F", "ATS7=10", "ATDT", "ATDT0", ",,,,01"}));
    ASSERT_TRUE(exists("ringbox.par"));
    EXPECT_EQ(read_file("ringbox.par"), "");  // created empty until written
    EXPECT_EQ(writeparams(), 0);
    EXPECT_EQ(read_file("ringbox.par"), default_par());
    EXPECT_EQ(read_file("ringbox.par").size(), 54u);
    EXPECT_EQ(temps(dir), 0);
}

TEST_F(Dialer, SettingsRoundTrip)
{
    const std::string w20(20, 'w');
    struct {
        std::vector<std::string> s;
    } cases[] = {
        {{"ATZ\\rAT&F", "", "ATDP9,", "", ",,,,01"}},  // empty texts are bare CR LF
        {{w20, w20, w20, w20, w20}},                   // the largest file, 123 bytes
        {{"\\n\\r\\", "A T", "*70", "1", "#"}},
    };
    write_file("ringbox.par", "");
    for (auto &c : cases) {
        SCOPED_TRACE(c.s[0]);
        fill_record("COM3", "E", "7", "2", "1200", c.s);
        ASSERT_EQ(writeparams(), 0);
        EXPECT_EQ(read_file("ringbox.par"), par("COM3E721200", c.s));
        clear_record();
        EXPECT_EQ(getparams(), 0);
        EXPECT_EQ(first_line(), "COM3E721200");
        EXPECT_EQ(texts(), c.s);
    }
}

TEST_F(Dialer, SettingsFileOfTheWrongShape)
{
    const std::string l30(30, 'L');
    struct {
        std::string file;
        std::string first;
        std::vector<std::string> s;
    } cases[] = {
        {"", "", {"", "", "", "", ""}},  // empty: nothing set, the zeroed record stays
        {"COM2O712400\r\n", "COM2O712400", {"", "", "", "", ""}},
        {"COM2O71", "COM2O71", {"", "", "", "", ""}},  // baud not all there: kept
        {"COM2O712400\r\n" + l30 + "\r\nb", "COM2O712400", {l30.substr(0, 20), "b", "", "", ""}},
        {"COM2O712400\r\nA\rB\r\n\r\n", "COM2O712400", {"A\rB", "", "", "", ""}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.file);
        clear_record();
        write_file("ringbox.par", c.file);
        EXPECT_EQ(getparams(), 0);
        EXPECT_EQ(first_line(), c.first);
        EXPECT_EQ(texts(), c.s);
    }
}

TEST_F(Dialer, ShortFirstFieldsWrittenAtTheirWidth)
{
    write_file("ringbox.par", "");
    fill_record("CO", "", "8", "1", "24", {"", "", "", "", ""});
    ASSERT_EQ(writeparams(), 0);
    // A damaged first line keeps its layout: blanks for what a field lacks.
    EXPECT_EQ(read_file("ringbox.par"), par("CO   8124  ", {"", "", "", "", ""}));
}

using DialerDeath = Dialer;

TEST_F(DialerDeath, WritingAfterTheFileWasRemovedEndsWithoutCreatingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fill_record("COM1", "N", "8", "1", "2400", {"", "", "", "", ""});
    EXPECT_EXIT(writeparams(), ::testing::ExitedWithCode(255), "dialog: Error Opening File, Is the disk full\\?");
    EXPECT_FALSE(exists("ringbox.par"));
    EXPECT_EQ(temps(dir), 0);
}

TEST_F(DialerDeath, FullDiskKeepsTheOldFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write_file("ringbox.par", default_par());
    const std::string w20(20, 'w');
    fill_record("COM2", "E", "7", "2", "1200", {w20, w20, w20, w20, w20});
    // 123 bytes to write; the limit leaves room for the message on stderr.
    EXPECT_EXIT((filetest::disk_full_at(60), writeparams()), ::testing::ExitedWithCode(255),
                "dialog: Error writing parameter file");
    EXPECT_EQ(read_file("ringbox.par"), default_par());
    EXPECT_EQ(temps(dir), 0);
}

TEST_F(Dialer, SavedSettingsKeepTheModeAndTheLinkAndNoPlantedFileIsFollowed)
{
    namespace fs = std::filesystem;
    fs::create_directory(path("data"));
    const std::string target = path("data/modem.par"), victim = path("victim");
    std::ofstream(target, std::ios::binary) << default_par();
    chmod(target.c_str(), 0600);
    fs::create_symlink("data/modem.par", path("ringbox.par"));
    // A link planted under the new file's name, beside the file and beside
    // the link's target.
    std::ofstream(victim) << "victim";
    fs::create_symlink(victim, path("ringbox.pnw"));
    fs::create_symlink(victim, path("data/ringbox.pnw"));

    fill_record("COM2", "E", "7", "2", "1200", {"x", "y", "z", "v", "w"});
    ASSERT_EQ(writeparams(), 0);
    EXPECT_EQ(read_file("data/modem.par"), par("COM2E721200", {"x", "y", "z", "v", "w"}));
    EXPECT_TRUE(fs::is_symlink(path("ringbox.par")));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file("victim"), "victim");
    // Names of other files, not the save's own: left alone.
    EXPECT_TRUE(fs::is_symlink(path("data/ringbox.pnw")));
    EXPECT_TRUE(fs::is_symlink(path("ringbox.pnw")));
    EXPECT_EQ(std::distance(fs::directory_iterator(path("data")), fs::directory_iterator()), 2);
}

TEST_F(DialerDeath, SettingsFileThatCanBeNeitherReadNorMadeEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A link into a directory that does not exist: neither read nor created.
    ASSERT_EQ(symlink((dir + "/gone/ringbox.par").c_str(), path("ringbox.par").c_str()), 0);
    EXPECT_EXIT(getparams(), ::testing::ExitedWithCode(255), "dialog: Error Opening File, is the disk full\\?");
}

TEST_F(Dialer, WithNoRoomForANewFileBesideItTheSettingsAreWrittenInPlace)
{
    // A directory the user may not write, a settings file the user may:
    // the same file gets the new settings, longer or shorter. (A child of
    // this very process: a death test's would have a directory of its own.)
    const std::string w20(20, 'w');
    for (const std::vector<std::string> &s :
         {std::vector<std::string>{w20, w20, w20, w20, w20}, std::vector<std::string>{"", "", "", "", ""}}) {
        SCOPED_TRACE(s[0].size());
        chmod(dir.c_str(), 0755);
        write_file("ringbox.par", default_par());
        ASSERT_EQ(chown(path("ringbox.par").c_str(), filetest::user(), filetest::user_group()), 0);
        struct stat before;
        ASSERT_EQ(stat(path("ringbox.par").c_str(), &before), 0);
        chmod(dir.c_str(), 0555);
        fill_record("COM2", "E", "7", "2", "1200", s);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            filetest::become_user();
            _exit(writeparams() == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        chmod(dir.c_str(), 0755);
        EXPECT_EQ(read_file("ringbox.par"), par("COM2E721200", s));
        struct stat after;
        ASSERT_EQ(stat(path("ringbox.par").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(temps(dir), 0);
    }
}

TEST_F(DialerDeath, ASettingsFileThatIsAFifoIsOneThatCannotBeOpened)
{
    // Nothing waits for the FIFO's other end; it is never replaced.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(mkfifo(path("ringbox.par").c_str(), 0600), 0);
    EXPECT_EXIT((filetest::no_wait(), getparams()), ::testing::ExitedWithCode(255),
                "^dialog: Error Opening File, is the disk full\\?\n$");
    fill_record("COM1", "N", "8", "1", "2400", {"", "", "", "", ""});
    EXPECT_EXIT((filetest::no_wait(), writeparams()), ::testing::ExitedWithCode(255),
                "^dialog: Error Opening File, Is the disk full\\?\n$");
    EXPECT_EXIT((filetest::no_wait(), std::exit(param_create() == -1 ? 0 : 1)), ::testing::ExitedWithCode(0), "^$");
    EXPECT_TRUE(std::filesystem::is_fifo(path("ringbox.par")));
    EXPECT_EQ(temps(dir), 0);
}

TEST_F(Dialer, AShortFirstLineKeepsTheBytesItHas)
{
    // What was read goes back as it was, the rest of its field blank; a
    // field of which nothing was read keeps its value.
    struct {
        std::string file, port, baud, written;
    } cases[] = {
        {"COM", "COM", "2400", "COM N812400"},
        {"COM2O7124", "COM2", "24", "COM2O7124  "},
        {"C", "C", "2400", "C   N812400"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.file);
        paramrcd = param_defaults;
        write_file("ringbox.par", c.file);
        EXPECT_EQ(getparams(), 0);
        EXPECT_STREQ(paramrcd.port, c.port.c_str());
        EXPECT_STREQ(paramrcd.baud, c.baud.c_str());
        ASSERT_EQ(writeparams(), 0);
        EXPECT_EQ(read_file("ringbox.par").substr(0, 11), c.written);
    }
}

// A new installation's first settings file, made without ending anything.
TEST_F(Dialer, ParamCreateWritesTheDefaultsOnlyWhenMissing)
{
    EXPECT_EQ(param_create(), 0);
    EXPECT_EQ(read_file("ringbox.par"), default_par());
    EXPECT_EQ(temps(dir), 0);

    write_file("ringbox.par", par("COM2E721200", {"a", "b", "c", "d", "e"}));
    EXPECT_EQ(param_create(), 1);
    EXPECT_EQ(read_file("ringbox.par"), par("COM2E721200", {"a", "b", "c", "d", "e"}));

    // A disk full before the new file is whole leaves no settings file.
    ASSERT_EQ(unlink(path("ringbox.par").c_str()), 0);
    EXPECT_EXIT((filetest::disk_full_at(20), std::exit(param_create() == -1 ? 0 : 1)), ::testing::ExitedWithCode(0),
                "");
    EXPECT_FALSE(exists("ringbox.par"));
    EXPECT_EQ(temps(dir), 0);
}
