// Saving the phone book with bad luck: two saves at once, a name that
// leads to something that is not a file, and a directory the user may not
// write, on a full disk or killed at any write.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_user.h"
#include "filesave.h"
#include "fixture.h"
#include "test_util.h"
#include "volpath.h"

namespace pbtest {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Saves = PhoneBook;

// Every dialog answered with a blank, its text told on stderr.
void report_dialogs()
{
    std::vector<std::function<void()>> s(4, [] {
        std::fprintf(stderr, "[%s]\n", dialog_text().c_str());
        type(" ");
    });
    script(s);
}

std::string named(const char *prefix, int n)
{
    Names names;
    for (int i = 1; i <= n; i++) names.push_back(prefix + std::to_string(i));
    return records(names);
}

// --- Two saves at once ----------------------------------------------------

// In a saving child: the pipes to its parent, which lets it go on from
// each step of the save in turn.
int seam_said = -1, seam_go = -1;

void stop_at(int)
{
    char c = 's';
    if (write(seam_said, &c, 1) != 1 || read(seam_go, &c, 1) != 1) _exit(96);
}

// A save in a child process, held at each of its steps.
struct Saver {
    pid_t pid = -1;
    int said = -1, go = -1;  // the parent's ends
    bool ended = false, killed = false;
    int status = 0;

    // The ring as it is now, saved by a child (as the user whom
    // permissions bind, with as_user); false if it did not start.
    bool start(bool as_user = false)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            seam_said = up[1];
            seam_go = down[0];
            filesave_seam = stop_at;
            report_dialogs();
            if (as_user) filetest::become_user();
            _exit(writefile() == 0 ? 0 : 1);
        }
        close(up[1]);
        close(down[0]);
        said = up[0];
        go = down[1];
        return at_step();
    }
    // Waits until it holds at its next step; false when it ended instead.
    bool at_step()
    {
        char c;
        if (read(said, &c, 1) == 1) return true;
        ended = waitpid(pid, &status, 0) == pid;
        return false;
    }
    void step()
    {
        if (go_on()) at_step();
    }
    // Lets it go on from its step without waiting for the next.
    bool go_on() { return write(go, "g", 1) == 1; }
    // It holds at a step it has not been waited for at.
    bool stopped() const
    {
        struct pollfd p = {said, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }
    void kill_it()
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        killed = true;
    }
    ~Saver()
    {
        if (pid > 0 && !ended && !killed) kill_it();
        if (said >= 0) close(said);
        if (go >= 0) close(go);
    }
};

TEST_F(Saves, TwoSavesAtOnceEndWithTheWholeFileOfTheLaterOne)
{
    // Each save holds at its four steps: its new file made, written,
    // flushed, renamed. The schedule lets A or B go on from its step
    // (a small letter kills it there); after every step the phone book is
    // one whole file, and at the end it is the one renamed last. Both
    // saves start at once, so their new files are there side by side.
    const std::string old = numbered(3), a = named("A ", 80), b = named("B ", 40);
    struct Case {
        const char *schedule;
        char last;  // whose file is left: 'A', 'B', or '-' the old one
        int left;   // new files left behind by a save killed before its rename
    } cases[] = {
        {"AAAABBBB", 'B', 0}, {"BBBBAAAA", 'A', 0}, {"ABABABAB", 'B', 0}, {"BABABABA", 'A', 0},
        {"AABBBBAA", 'A', 0}, {"AAABBBAB", 'B', 0}, {"aBBBB", 'B', 1},    {"ABBBBa", 'B', 1},
        {"AABBBBa", 'B', 1},  {"AAABBBBa", 'B', 0}, {"BBBAAAaB", 'A', 0}, {"ab", '-', 2},
    };
    chmod(dir.c_str(), 0755);
    const std::string mine = dir + "/ringbox.tmp";  // the user's own file of that name
    for (const Case &c : cases) {
        SCOPED_TRACE(c.schedule);
        for (const std::string &n : names())
            if (n != "ringbox.tmp") fs::remove(dir + "/" + n);
        std::ofstream(mine) << "my notes";
        Saver s[2];
        load(a);
        ASSERT_TRUE(s[0].start());
        freering();
        load(b);
        ASSERT_TRUE(s[1].start());
        freering();
        write_file(old);

        for (const char *at = c.schedule; *at; at++) {
            Saver &v = s[std::tolower(*at) - 'a'];
            ASSERT_FALSE(v.ended || v.killed) << "step " << at - c.schedule;
            if (std::islower(*at)) v.kill_it();
            else v.step();
            const std::string now = read_file();
            EXPECT_TRUE(now == old || now == a || now == b)
                << "step " << at - c.schedule << ": " << now.size() << " bytes";
        }
        for (Saver &v : s) {
            if (v.killed) continue;
            ASSERT_TRUE(v.ended) << "a save still held at the end of the schedule";
            EXPECT_TRUE(WIFEXITED(v.status) && WEXITSTATUS(v.status) == 0) << "status " << v.status;
        }
        EXPECT_EQ(read_file(), c.last == 'A' ? a : c.last == 'B' ? b : old);
        EXPECT_EQ(slurp(mine), "my notes");
        Names left = names();
        EXPECT_EQ(left.size(), 2u + c.left);
        for (const std::string &n : left)
            EXPECT_TRUE(n == "ringbox.dat" || n == "ringbox.tmp" || n.rfind(".tmp") == n.size() - 4) << n;
    }
}

TEST_F(Saves, TwoSavesInPlaceAtOnceTakeTurnsAndTheLaterIsLeftWhole)
{
    // A directory the user may not write: both saves write over the file
    // itself. B comes while A is at its first write, and waits until A
    // has ended, or has been killed there.
    const std::string old = numbered(400), a = named("A ", 420), b = named("B ", 380);
    chmod(dir.c_str(), 0755);
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "A killed at its first write" : "A to its end");
        chmod(dir.c_str(), 0755);
        Saver s[2];
        write_file(old);
        ASSERT_EQ(chown(path().c_str(), filetest::user(), filetest::user_group()), 0);
        chmod(dir.c_str(), 0555);
        load(a);
        ASSERT_TRUE(s[0].start(true));
        freering();
        load(b);
        ASSERT_TRUE(s[1].start(true));
        freering();
        write_file(old);  // the same file, still the user's

        s[0].step();  // written aside
        s[0].step();  // at its first write in place
        ASSERT_FALSE(s[0].ended);
        s[1].step();
        ASSERT_TRUE(s[1].go_on());  // B to its first write in place: A is there
        if (killed) {
            s[0].kill_it();
        } else {
            while (!s[0].ended) {
                EXPECT_FALSE(s[1].stopped()) << "B wrote while A was writing";
                s[0].step();
            }
            EXPECT_TRUE(WIFEXITED(s[0].status) && WEXITSTATUS(s[0].status) == 0) << s[0].status;
            EXPECT_EQ(read_file(), a);
        }
        ASSERT_TRUE(s[1].at_step());
        while (!s[1].ended) s[1].step();
        EXPECT_TRUE(WIFEXITED(s[1].status) && WEXITSTATUS(s[1].status) == 0) << s[1].status;
        EXPECT_EQ(read_file(), b);
        EXPECT_EQ(names(), Names{"ringbox.dat"});
    }
    chmod(dir.c_str(), 0700);
}

// A reader of the phone book in a process of its own (the pop-up reads it
// at every pop-up): the names it loaded, one a line, on its pipe.
struct Reader {
    pid_t pid = -1;
    int from = -1;
    bool start()
    {
        int p[2];
        if (pipe(p) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            close(p[0]);
            report_dialogs();
            loadfile();
            std::string got;
            for (const std::string &n : ring_names()) got += n + "\n";
            _exit(write(p[1], got.data(), got.size()) == (ssize_t)got.size() ? 0 : 1);
        }
        close(p[1]);
        from = p[0];
        return true;
    }
    // It has read within ms.
    bool done_within(int ms)
    {
        struct pollfd p = {from, POLLIN, 0};
        return poll(&p, 1, ms) == 1;
    }
    Names names()
    {
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = read(from, buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
        waitpid(pid, nullptr, 0);
        pid = -1;
        Names out;
        std::istringstream in(got);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    ~Reader()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (from >= 0) close(from);
    }
};

TEST_F(Saves, AReaderWaitsForASaveInPlaceAndReadsTheWholeNewFile)
{
    // A save in place held after its first write: the file is part new,
    // part old. A reader that comes then waits until the save has ended,
    // and loads the new phone book whole.
    const std::string old = numbered(400), a = named("A ", 420);
    Names want;
    for (int i = 1; i <= 420; i++) want.push_back("A " + std::to_string(i));
    chmod(dir.c_str(), 0755);
    write_file(old);
    ASSERT_EQ(chown(path().c_str(), filetest::user(), filetest::user_group()), 0);
    chmod(dir.c_str(), 0555);
    Saver s;
    load(a);
    ASSERT_TRUE(s.start(true));
    freering();
    s.step();  // written aside
    s.step();  // at its first write in place
    s.step();  // at its second: the first is in the file
    ASSERT_FALSE(s.ended);
    ASSERT_NE(read_file(), old);
    Reader r;
    ASSERT_TRUE(r.start());
    EXPECT_FALSE(r.done_within(300)) << "read half a save: " << r.names().size() << " entries";
    while (!s.ended) s.step();
    EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0) << s.status;
    if (r.pid > 0) {
        EXPECT_EQ(r.names(), want);
    }
    chmod(dir.c_str(), 0700);

    // A save that never ends (its lock held here): the reader gives up by
    // itself, having loaded nothing.
    int held = open(path().c_str(), O_RDWR);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Reader stuck;
    ASSERT_TRUE(stuck.start());
    EXPECT_TRUE(stuck.done_within(60000));
    EXPECT_EQ(stuck.names(), Names{});
    close(held);
}

// --- Names that lead to something that is not a file -----------------------

struct Node {
    const char *what;
    mode_t type;
};
const Node nodes[] = {
    {"a character device", S_IFCHR},
    {"a FIFO", S_IFIFO},
    {"a directory", S_IFDIR},
};

// Makes one of nodes at path; false when the system does not let us.
bool make_node(const std::string &path, mode_t type)
{
    if (type == S_IFDIR) return mkdir(path.c_str(), 0700) == 0;
    if (type == S_IFIFO) return mkfifo(path.c_str(), 0600) == 0;
    return geteuid() == 0 && mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;  // as /dev/null
}

TEST_F(Saves, ANameForSomethingThatIsNotAFileIsNeverSavedOver)
{
    for (const Node &n : nodes) {
        for (bool linked : {true, false}) {
            SCOPED_TRACE(std::string(n.what) + (linked ? " a link leads to" : " under the name itself"));
            load(numbered(2));
            fs::remove(path());
            const std::string node = linked ? dir + "/node" : path();
            if (!make_node(node, n.type)) {
                std::printf("skipped: %s cannot be made here (root only)\n", n.what);
                freering();
                continue;
            }
            if (linked) fs::create_symlink("node", path());
            struct stat before;
            ASSERT_EQ(stat(node.c_str(), &before), 0);
            const char *err = n.type == S_IFDIR ? "Is a directory" : "Invalid argument";
            EXPECT_EXIT((filetest::no_wait(), report_dialogs(), writefile()), ::testing::ExitedWithCode(255),
                        std::string("^\\[Error in file open: ") + err +
                            "\\]\n\\[Error Opening File for writing, Possibly the disk is full\\]\n$");
            struct stat after;
            ASSERT_EQ(stat(node.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, n.type);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(names(), linked ? (Names{"node", "ringbox.dat"}) : Names{"ringbox.dat"});
            freering();
            fs::remove_all(node);
            fs::remove(path());
        }
    }
}

// --- In place: the directory is not the user's to write ---------------------

// A tmpfs of so many pages mounted at path for as long as it lives.
struct SmallDisk {
    std::string path;
    bool mounted = false;
    SmallDisk(const std::string &p, int pages) : path(p)
    {
        fs::create_directory(path);
        std::string opts = "size=" + std::to_string(pages * 4) + "k,mode=0755";
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
        fs::remove(path);
    }
};

TEST_F(Saves, OnAFullDiskTheOldFileStaysWholeBesideItOrInPlace)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk takes root";
    chmod(dir.c_str(), 0755);
    // 75 entries fill a page but for 46 bytes; one more needs a second.
    const std::string old = numbered(75);
    struct Case {
        const char *what;
        bool dir_writable;
        int pages;
        bool fits;
    } cases[] = {
        {"a new file beside it, no room for it", true, 1, false},
        {"a new file beside it, room", true, 3, true},
        {"in place, no room to grow", false, 1, false},
        {"in place, room to grow", false, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallDisk disk(dir + "/disk", c.pages);
        if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
        const std::string file = disk.path + "/ringbox.dat";
        std::ofstream(file, std::ios::binary) << old;
        ASSERT_EQ(slurp(file), old);
        ASSERT_EQ(chown(file.c_str(), filetest::user(), filetest::user_group()), 0);
        chmod(disk.path.c_str(), c.dir_writable ? 0700 : 0555);
        std::snprintf(volpath, sizeof volpath, "%s/", disk.path.c_str());
        ASSERT_EQ(loadfile(), 0);
        ASSERT_EQ(ins_phone(), 0);
        // Writable, the directory is the user's own: one others may write
        // is no place for the user's files.
        if (c.dir_writable) {
            ASSERT_EQ(chown(disk.path.c_str(), filetest::user(), filetest::user_group()), 0);
        }
        const std::string neu = numbered(1) + record("", "", "") + old.substr(54);
        if (c.fits) {
            EXPECT_EXIT((filetest::become_user(), report_dialogs(), std::exit(writefile())),
                        ::testing::ExitedWithCode(0), "^$");
        } else {
            EXPECT_EXIT((filetest::become_user(), report_dialogs(), writefile()), ::testing::ExitedWithCode(255),
                        "^\\[error writing file\\]\n$");
        }
        EXPECT_EQ(slurp(file), c.fits ? neu : old);
        EXPECT_EQ(std::distance(fs::directory_iterator(disk.path), fs::directory_iterator()), 1);
        freering();
    }
}

// Each record of file is the old or the new file's record at its place,
// whole, and the file no longer or shorter than either.
::testing::AssertionResult whole_records(const std::string &file, const std::string &old, const std::string &neu)
{
    const size_t r = PHONE_RECORD;
    if (file.size() % r != 0) return ::testing::AssertionFailure() << file.size() << " bytes: a record cut";
    if (file.size() < std::min(old.size(), neu.size()) || file.size() > std::max(old.size(), neu.size()))
        return ::testing::AssertionFailure() << file.size() << " bytes";
    for (size_t at = 0; at < file.size(); at += r) {
        std::string rec = file.substr(at, r);
        if ((at < old.size() && rec == old.substr(at, r)) || (at < neu.size() && rec == neu.substr(at, r))) continue;
        return ::testing::AssertionFailure() << "record " << at / r << " is neither: " << rec;
    }
    return ::testing::AssertionSuccess();
}

int writes_left;  // in the saving child: writes in place until it is killed

void kill_at_write(int step)
{
    if (step == SAVE_PLACING && --writes_left == 0) raise(SIGKILL);
}

TEST_F(Saves, InPlaceAKillAtAnyWriteLeavesWholeRecordsAndTheEndTheNewFile)
{
    // 400 entries take several writes; the new file is longer or shorter,
    // and no byte of its records is where the old file has it.
    const std::string old = numbered(400);
    for (int n : {430, 370}) {
        SCOPED_TRACE(n);
        std::string neu;
        for (int i = 0; i < n; i++) neu += record("New " + std::to_string(i), "617", "987-6543", 'y');
        int k = 1;
        for (;; k++) {
            SCOPED_TRACE(k);
            chmod(dir.c_str(), 0755);
            load(neu);
            write_file(old);
            ASSERT_EQ(chown(path().c_str(), filetest::user(), filetest::user_group()), 0);
            chmod(dir.c_str(), 0555);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                filetest::become_user();
                writes_left = k;
                filesave_seam = kill_at_write;
                report_dialogs();
                _exit(writefile() == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            freering();
            const std::string now = read_file();
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_EQ(now, neu);
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            if (k == 1) {
                EXPECT_EQ(now, old) << "killed before its first write";
            }
            EXPECT_TRUE(whole_records(now, old, neu));
            ASSERT_LT(k, 100) << "no end of writes";
        }
        EXPECT_GE(k, 3) << "the save took " << k - 1 << " writes";
        EXPECT_EQ(names(), Names{"ringbox.dat"});
    }
    chmod(dir.c_str(), 0700);
}

// --- Files that are not files, read by telbook --------------------------------

TEST_F(Saves, ATelbookFileThatIsAFifoCannotBeOpenedAndNothingWaits)
{
    ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
    EXPECT_EXIT((filetest::no_wait(), report_dialogs(), loadfile()), ::testing::ExitedWithCode(255),
                "^\\[Error Opening File, is the disk full\\?\\]\n$");
    EXPECT_TRUE(fs::is_fifo(path()));
}

}  // namespace
}  // namespace pbtest
