// The DOS runtime: argument 0, fnsplit, text-mode files, exit status and
// the end through dos_exit.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // A directory of its own: files are never kept where others may write.
    char tmpl[] = "/tmp/ringbox-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/dos_text_test.txt";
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
    std::filesystem::remove_all(tmpl);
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

// A file is opened only through directories no one but the user and root
// may change: each directory on the way the user's or root's, not
// writable by others unless sticky, the file's own not even then; links
// on the way followed, but another user's link in a sticky directory not.
TEST(Dos, FilesOpenOnlyThroughDirectoriesNoOneElseMayChange)
{
    namespace fs = std::filesystem;
    const bool root = geteuid() == 0;
    struct Case {
        const char *what;
        const char *path;  // under the test's directory, to the file "f"
        int err;           // 0: opens
        bool other;        // needs another user: root only
    } cases[] = {
        {"private directories", "mine/f", 0, false},
        {"through a link of the user's", "link/f", 0, false},
        {"in a private directory in a sticky one", "sticky/mine/f", 0, false},
        {"in a sticky directory itself", "sticky/f", EPERM, false},
        {"in a directory others may write", "open/f", EPERM, false},
        {"below a directory others may write", "open/mine/f", EPERM, false},
        {"through another user's link in a sticky directory", "sticky/theirs/f", EPERM, true},
        {"below another user's directory", "other/mine/f", EPERM, true},
    };
    char tmpl[] = "/tmp/ringbox-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string top = tmpl;
    chmod(top.c_str(), 0755);
    for (const char *d : {"mine", "sticky", "sticky/mine", "open", "open/mine", "other", "other/mine"})
        ASSERT_TRUE(fs::create_directory(top + "/" + d)) << d;
    chmod((top + "/sticky").c_str(), 01777);
    chmod((top + "/open").c_str(), 0777);
    fs::create_symlink(top + "/mine", top + "/link");
    if (root) {
        ASSERT_EQ(chown((top + "/other").c_str(), 4242, 4242), 0);
        ASSERT_EQ(lchown(top.c_str(), 0, 0), 0);
        fs::create_symlink(top + "/mine", top + "/sticky/theirs");
        ASSERT_EQ(lchown((top + "/sticky/theirs").c_str(), 4242, 4242), 0);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.other && !root) continue;
        const std::string path = top + "/" + c.path;
        std::ofstream(path) << "data";  // as the test, which may
        errno = 0;
        FILE *f = dos_fopen(path.c_str(), "rb");
        EXPECT_EQ(f != nullptr, c.err == 0) << std::strerror(errno);
        if (f) std::fclose(f);
        else EXPECT_EQ(errno, c.err);
    }
    fs::remove_all(top);
}

// The program's directory is the one checked at the start, held open: a
// directory put in its place since (its name moved away) is not where the
// program's files go.
TEST(Dos, TheProgramsDirectoryIsTheOneCheckedAtTheStart)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/ringbox-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string top = tmpl, progs = top + "/progs", moved = top + "/moved";
    ASSERT_TRUE(fs::create_directory(progs));
    chmod(progs.c_str(), 0700);
    fs::copy_file(SHOWPATH, progs + "/showpath");
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl((progs + "/showpath").c_str(), "showpath", "ringbox.dat", (char *)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);  // started: its directory chosen
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, (size_t)n).rfind(progs + "/showpath|", 0), 0u) << std::string(buf, (size_t)n);
    fs::rename(progs, moved);
    ASSERT_TRUE(fs::create_directory(progs));
    ASSERT_EQ(write(in[1], "go\n", 3), 3);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(in[1]);
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
    EXPECT_EQ(slurp(moved + "/ringbox.dat"), "written\n");
    EXPECT_FALSE(fs::exists(progs + "/ringbox.dat"));
    fs::remove_all(top);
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
