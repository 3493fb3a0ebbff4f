// The DOS runtime: argument 0, fnsplit, text-mode files, exit status and
// the end through dos_exit.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dos.h"
#include "file_user.h"
#include "pc.h"
#include "test_util.h"

extern char **environ;

namespace {

TEST(Dos, FnsplitParts)
{
    const struct {
        const char *path, *dir, *name, *ext;
        int flags;
    } cases[] = {
        {"/usr/local/bin/telbook", "/usr/local/bin/", "telbook", "", FS_DIRECTORY | FS_FILENAME},
        {"/home/u/ringbox.dat", "/home/u/", "ringbox", ".dat", FS_DIRECTORY | FS_FILENAME | FS_EXTENSION},
        {"a.b.c", "", "a.b", ".c", FS_FILENAME | FS_EXTENSION},
        {"/home/u/.profile", "/home/u/", ".profile", "", FS_DIRECTORY | FS_FILENAME},
        {"/etc/", "/etc/", "", "", FS_DIRECTORY},
        {"x.", "", "x", ".", FS_FILENAME | FS_EXTENSION},
        {"", "", "", "", 0},
    };
    for (const auto &c : cases) {
        char drive[MAXDRIVE] = "?", dir[MAXDIR], name[MAXFILE], ext[MAXEXT];
        EXPECT_EQ(fnsplit(c.path, drive, dir, name, ext), c.flags) << c.path;
        EXPECT_STREQ(drive, "") << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    char name[MAXFILE];
    EXPECT_EQ(fnsplit("/tmp/only.name", nullptr, nullptr, name, nullptr) & FS_FILENAME, FS_FILENAME);
    EXPECT_STREQ(name, "only");
}

TEST(Dos, TextModeWritesCrLfAndReadsItBack)
{
    std::string path = ::testing::TempDir() + "dos_text_test.txt";
    FILE *f = dos_fopen(path.c_str(), "wt");
    ASSERT_TRUE(f);
    std::fprintf(f, "one\ntwo %d\n", 2);
    std::fputs("\r\n", f);  // a CR of its own stays
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(slurp(path), "one\r\ntwo 2\r\n\r\r\n");

    f = dos_fopen(path.c_str(), "a");  // no "b": text
    std::fputs("end\n", f);
    std::fclose(f);
    EXPECT_EQ(slurp(path), "one\r\ntwo 2\r\n\r\r\nend\r\n");

    f = dos_fopen(path.c_str(), "r");
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "one\ntwo 2\n\r\nend\n");

    f = dos_fopen(path.c_str(), "wb");
    std::fputs("bin\n", f);
    std::fclose(f);
    EXPECT_EQ(slurp(path), "bin\n");
    f = dos_fopen(path.c_str(), "rb");
    n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "bin\n");
    std::remove(path.c_str());
}

TEST(Dos, OnlyRegularFilesOpenAndOpeningNeverWaits)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/ringbox-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    fs::create_directory(dir + "/dir");
    fs::create_symlink("fifo", dir + "/to-fifo");
    fs::create_symlink("/dev/null", dir + "/to-null");
    std::ofstream(dir + "/file") << "data";
    fs::create_symlink("file", dir + "/to-file");
    const struct {
        const char *name;
        int err;  // 0: opens
    } cases[] = {
        {"fifo", EINVAL}, {"to-fifo", EINVAL}, {"to-null", EINVAL}, {"dir", EISDIR}, {"file", 0}, {"to-file", 0},
    };
    for (const auto &c : cases) {
        for (const char *mode : {"rb", "rb+", "ab", "at", "r"}) {
            SCOPED_TRACE(std::string(c.name) + " " + mode);
            filetest::no_wait guard;
            errno = 0;
            FILE *f = dos_fopen((dir + "/" + c.name).c_str(), mode);
            EXPECT_FALSE(guard.waited());
            if (c.err) {
                EXPECT_EQ(f, nullptr);
                EXPECT_EQ(errno, c.err);
            } else {
                EXPECT_NE(f, nullptr);
            }
            if (f) std::fclose(f);
        }
    }
    // What was refused is as it was.
    EXPECT_TRUE(fs::is_fifo(dir + "/fifo"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(slurp(dir + "/file"), "data");
    FILE *f = dos_fopen((dir + "/to-file").c_str(), "wb");  // cut, through the link
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(slurp(dir + "/file"), "");
    fs::remove_all(dir);
}

TEST(Dos, ArgumentZeroIsTheProgramsFullPathAndExitMinusOneIs255)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char word[] = "some-word-typed";
    char *argv[] = {word, nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, SHOWPATH, &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);

    char real[4096];
    ASSERT_TRUE(realpath(SHOWPATH, real));
    std::string path = real, dir = path.substr(0, path.rfind('/') + 1);
    EXPECT_EQ(got, path + "||" + dir + "|showpath||" + std::to_string(FS_DIRECTORY | FS_FILENAME) + "\n");
}

// dos_exit ends through the end a room set, given the status; an end that
// returns is followed by exit with that status, and so is no end at all.
TEST(Dos, ExitRunsTheEndSetThenExits)
{
    EXPECT_EXIT(dos_exit(7), ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            pc_exit_set([](int status) { std::fprintf(stderr, "end %d\n", status); });
            dos_exit(-1);
        },
        ::testing::ExitedWithCode(255), "end -1");
    EXPECT_EXIT(
        {
            pc_exit_set([](int status) { std::fprintf(stderr, "end %d\n", status); });
            pc_exit_set(nullptr);
            dos_exit(3);
        },
        ::testing::ExitedWithCode(3), "^$");
}

}  // namespace
