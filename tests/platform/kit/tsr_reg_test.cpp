// The registration of resident copies, spoken to as programs inside their
// sessions speak to them. Each copy is a forked process that registers and
// serves requests the way the resident session does.
#include <gtest/gtest.h>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include "heap.h"
#include "tsr.h"
#include "tsr_reg.h"
#include "test_tmp.h"

namespace {

int hook_pipe = -1;  // in a served copy: where tsr_hook reports

}  // namespace

// The copy's removal hook: tells the test it was called, and with what.
void tsr_hook(uint16_t value)
{
    char c = value ? 'R' : 'I';
    if (hook_pipe >= 0 && write(hook_pipe, &c, 1) != 1) _exit(3);
}

// No copy here installs, so none pops up.
void popup_main(void) {}

namespace {

struct Copy {
    pid_t pid = -1;
    std::string env;  // its session's TSR_REG_ENV
    std::string sock;
    int hooks = -1;  // read end: one byte per tsr_hook call
};

// Forks a copy with identifier id and hotkey scan, installed from a session
// whose TSR_REG_ENV is outer (none when empty).
Copy start_copy(const char *id, uint8_t scan, const std::string &outer)
{
    int ready[2], hooks[2];
    if (pipe(ready) != 0 || pipe(hooks) != 0) std::abort();
    Copy c;
    c.pid = fork();
    if (c.pid == 0) {
        close(ready[0]);
        close(hooks[0]);
        hook_pipe = hooks[1];
        if (outer.empty()) unsetenv(TSR_REG_ENV);
        else setenv(TSR_REG_ENV, outer.c_str(), 1);
        uint16_t n;
        tsr_find(id, &n);
        if (reg_create(scan) != 0) _exit(2);
        std::string env = std::getenv(TSR_REG_ENV);
        if (write(ready[1], env.data(), env.size()) != (ssize_t)env.size()) _exit(3);
        close(ready[1]);
        for (;;) {
            if (reg_fd() < 0) pause();  // released: keeps relaying, registers nothing
            pollfd p = {reg_fd(), POLLIN, 0};
            if (poll(&p, 1, -1) == 1) reg_service();
        }
    }
    close(ready[1]);
    close(hooks[1]);
    char buf[4096];
    ssize_t n = read(ready[0], buf, sizeof buf);
    close(ready[0]);
    if (n > 0) c.env.assign(buf, (size_t)n);
    c.sock = c.env.substr(0, c.env.find(':'));
    c.hooks = hooks[0];
    return c;
}

void stop_copy(Copy &c)
{
    if (c.pid > 0) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
        c.pid = -1;
    }
    if (c.hooks >= 0) close(c.hooks);
    c.hooks = -1;
}

// The hook calls a copy has made so far.
std::string hooks_of(const Copy &c)
{
    std::string s;
    char buf[16];
    pollfd p = {c.hooks, POLLIN, 0};
    while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
        ssize_t n = read(c.hooks, buf, sizeof buf);
        if (n <= 0) break;
        s.append(buf, (size_t)n);
    }
    return s;
}

// A socket at name (a path, or "@" and an abstract name): connected to
// it, or listening there when `listen_too`.
int unix_socket(const std::string &name, bool listen_too)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    if (name.size() < 2 || name.size() >= sizeof a.sun_path) return -1;
    std::memcpy(a.sun_path, name.data(), name.size());
    if (name[0] == '@') a.sun_path[0] = 0;
    socklen_t len = (socklen_t)(offsetof(sockaddr_un, sun_path) + name.size());
    int r = listen_too ? bind(fd, (sockaddr *)&a, len) : connect(fd, (sockaddr *)&a, len);
    if (r != 0 || (listen_too && listen(fd, 8) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Something listens at the copy's socket.
bool listening(const std::string &name)
{
    int fd = unix_socket(name, false);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// 0 when a directory holds no file.
int files_in(const std::string &dir)
{
    std::string cmd = "test $(ls -A '" + dir + "' | wc -l) -eq 0";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}

class TsrReg : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string tmpl = test_tmp("rbregXXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        unsetenv(TSR_REG_ENV);
    }
    void TearDown() override
    {
        for (Copy &c : copies) stop_copy(c);
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    Copy &copy(const char *id, uint8_t scan, const std::string &outer = "")
    {
        copies.push_back(start_copy(id, scan, outer));
        EXPECT_FALSE(copies.back().env.empty()) << "the copy did not register";
        return copies.back();
    }
    // A program run inside the session of c.
    void inside(const Copy &c) { setenv(TSR_REG_ENV, c.env.c_str(), 1); }

    std::string dir;
    std::deque<Copy> copies;  // references stay valid as copies are added
};

TEST_F(TsrReg, FindReleaseAndComeBack)
{
    Copy &a = copy("ZIDAVIZE", 0x20);
    EXPECT_EQ(a.sock.rfind(dir + "/ringbox/" + std::to_string(a.pid) + "-", 0), 0u) << a.sock;
    struct stat st;
    ASSERT_EQ(lstat((dir + "/ringbox").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700)
        << "a directory only the user may enter, mode " << std::oct << st.st_mode;

    uint16_t n = 0xBEEF;
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), 0) << "outside the session there is no copy";
    inside(a);
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), -1);
    EXPECT_EQ(n, 0x0001);
    EXPECT_EQ(tsr_find("OTHERTSR", &n), 0);
    EXPECT_EQ(tsr_release(0x0002), -1) << "no copy with that number";
    EXPECT_EQ(hooks_of(a), "");

    EXPECT_EQ(tsr_release(n), 0);
    EXPECT_EQ(hooks_of(a), "R");
    EXPECT_FALSE(listening(a.sock)) << "a released copy drops its registration";
    EXPECT_EQ(files_in(dir), 0) << "and leaves nothing behind";
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), 0);
    EXPECT_EQ(tsr_release(0x0001), -1);

    // The released copy still hosts its session: a new one installs inside it.
    Copy &b = copy("ZIDAVIZE", 0x20, a.env);
    EXPECT_EQ(b.env, b.sock) << "the released copy is no longer in the chain";
    inside(b);
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), -1);
    EXPECT_EQ(n, 0x0001) << "numbered as the only live copy";
}

TEST_F(TsrReg, CopyWithAnotherInsideWaitsUntilRestarted)
{
    Copy &a = copy("ZIDAVIZE", 0x20);
    Copy &b = copy("OTHERTSR", 0x21, a.env);
    inside(b);
    uint16_t n = 0, m = 0;
    ASSERT_EQ(tsr_find("ZIDAVIZE", &n), -1) << "found through the chain";
    ASSERT_EQ(tsr_find("OTHERTSR", &m), -1);
    EXPECT_EQ(n, 0x0001);
    EXPECT_EQ(m, 0x0002);

    EXPECT_EQ(tsr_release(n), 0) << "accepted";
    EXPECT_EQ(hooks_of(a), "") << "but it cannot leave";
    EXPECT_TRUE(listening(a.sock));
    ASSERT_EQ(tsr_find("ZIDAVIZE", &n), -1);
    EXPECT_EQ(n, 0xFF01);
    EXPECT_EQ(tsr_release(n), 0) << "asked again, still waiting";
    ASSERT_EQ(tsr_find("ZIDAVIZE", &n), -1);
    EXPECT_EQ(n, 0xFF01);

    EXPECT_EQ(tsr_restart(0x03), -1);
    EXPECT_EQ(tsr_restart(n & 0xFF), 0);
    ASSERT_EQ(tsr_find("ZIDAVIZE", &n), -1);
    EXPECT_EQ(n, 0x0001);

    // Once the inner copy has left, the outer one can.
    EXPECT_EQ(tsr_release(m), 0);
    EXPECT_EQ(hooks_of(b), "R");
    EXPECT_EQ(tsr_release(n), 0);
    EXPECT_EQ(hooks_of(a), "R");
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), 0);
}

TEST_F(TsrReg, EndedCopyCountsAsNone)
{
    Copy &a = copy("ZIDAVIZE", 0x20);
    Copy &b = copy("OTHERTSR", 0x21, a.env);
    stop_copy(b);  // killed hard: nothing is left behind
    EXPECT_FALSE(listening(b.sock));
    inside(b);
    uint16_t n = 0;
    EXPECT_EQ(tsr_find("OTHERTSR", &n), 0);
    EXPECT_EQ(tsr_check_hotkey(0x21), 0);
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), -1) << "the outer copy still answers";
    EXPECT_EQ(tsr_release(n), 0);
    EXPECT_EQ(hooks_of(a), "R") << "an ended copy inside does not hold it";

    stop_copy(a);
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), 0);
    EXPECT_EQ(tsr_release(0x0001), -1);
    EXPECT_EQ(tsr_restart(0x01), -1);
}

TEST_F(TsrReg, HotkeyInUseAnywhereInTheChain)
{
    Copy &a = copy("OTHERTSR", 0x20);
    Copy &b = copy("THIRDONE", 0x30, a.env);
    inside(b);
    struct {
        uint8_t scan;
        int want;
    } cases[] = {{0x20, -1}, {0x30, -1}, {0x21, 0}, {0x00, 0}};
    for (auto &c : cases) EXPECT_EQ(tsr_check_hotkey(c.scan), c.want) << std::hex << int(c.scan);
    unsetenv(TSR_REG_ENV);
    EXPECT_EQ(tsr_check_hotkey(0x20), 0) << "outside the session";
}

TEST_F(TsrReg, AnotherUserGetsNoAnswer)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Through the registration's own calls, as another user's ringbox
    // would ask.
    Copy &a = copy("ZIDAVIZE", 0x20);
    inside(a);
    pid_t p = fork();
    if (p == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        uint16_t n;
        _exit(tsr_find("ZIDAVIZE", &n) == 0 && tsr_release(0x0001) != 0 ? 0 : 1);
    }
    int st = 0;
    waitpid(p, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
    uint16_t n = 0;
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), -1) << "still resident for its own user";
    EXPECT_EQ(hooks_of(a), "");
}

// Until cond holds, for at most two seconds.
bool soon(const std::function<bool()> &cond)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        usleep(2000);
    }
    return true;
}

TEST_F(TsrReg, CleanerCannotHideTheCopy)
{
    Copy &a = copy("ZIDAVIZE", 0x20);
    inside(a);
    std::string run = dir + "/ringbox";
    const struct {
        const char *name;
        std::string shell;
    } cleaners[] = {
        {"the socket removed", "rm -f '" + a.sock + "'"},
        {"the directory removed", "rm -rf '" + run + "'"},
        // (The copy may be back before the file: either way it is found.)
        {"a file in the socket's place", "rm -f '" + a.sock + "'; (echo x > '" + a.sock + "') 2>/dev/null; true"},
        {"a file moved over the socket", "echo x > '" + run + "/x' && mv -f '" + run + "/x' '" + a.sock + "'"},
        {"the directory moved away", "mv '" + run + "' '" + dir + "/old' && rm -rf '" + dir + "/old'"},
    };
    for (const auto &c : cleaners) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(c.shell.c_str()), 0) << c.shell;
        EXPECT_TRUE(soon([&] { return listening(a.sock); })) << "put back at the same path";
        uint16_t n = 0;
        EXPECT_EQ(tsr_find("ZIDAVIZE", &n), -1);
        struct stat st;
        ASSERT_EQ(lstat(run.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_EQ(tsr_release(0x0001), 0);
    EXPECT_EQ(files_in(dir), 0) << "nothing left behind";
}

TEST_F(TsrReg, KilledCopysSocketGoesWithTheNextCopy)
{
    Copy &a = copy("ZIDAVIZE", 0x20);
    std::string killed = a.sock;
    stop_copy(a);
    struct stat st;
    ASSERT_EQ(lstat(killed.c_str(), &st), 0) << "killed hard, it could not remove its socket";
    Copy &b = copy("ZIDAVIZE", 0x20);
    EXPECT_NE(lstat(killed.c_str(), &st), 0) << "the next copy removed it";
    inside(b);
    EXPECT_EQ(tsr_release(0x0001), 0);
    EXPECT_EQ(files_in(dir), 0);
}

// The CPU time a process has had, in clock ticks.
long cpu_ticks(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream rest(s.substr(s.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; i++) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// Another user on the machine connects to the copy's socket as fast as
// four processes can, each keeping a hundred connections open: it cannot connect at all,
// the copy's own user still finds it every time, and the copy spends
// next to nothing on the stranger.
TEST_F(TsrReg, AnotherUserCannotReachTheCopy)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const uid_t stranger = 4242;
    Copy &a = copy("ZIDAVIZE", 0x20);
    inside(a);
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    pid_t flood = fork();
    if (flood == 0) {
        setpgid(0, 0);
        close(told[0]);
        if (setresgid(stranger, stranger, stranger) != 0 || setresuid(stranger, stranger, stranger) != 0) _exit(2);
        int fd = unix_socket(a.sock, false);
        char c = fd >= 0 ? 'C' : errno == EACCES ? 'A' : 'E';
        if (write(told[1], &c, 1) != 1) _exit(3);
        for (int i = 0; i < 3; i++)
            if (fork() == 0) break;  // four at it, in one process group
        std::deque<int> open;
        for (;;) {
            int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_un addr = {};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, a.sock.data(), a.sock.size());
            if (a.sock[0] == '@') addr.sun_path[0] = 0;
            socklen_t len = (socklen_t)(offsetof(sockaddr_un, sun_path) + a.sock.size());
            if (connect(s, (sockaddr *)&addr, len) == 0 || errno == EINPROGRESS) open.push_back(s);
            else close(s);
            if (open.size() > 100) close(open.front()), open.pop_front();
        }
    }
    close(told[1]);
    char said = 0;
    ASSERT_EQ(read(told[0], &said, 1), 1);
    close(told[0]);
    EXPECT_EQ(said, 'A') << "the stranger is refused at the directory (C: connected, E: another error)";

    long before = cpu_ticks(a.pid);
    auto start = std::chrono::steady_clock::now();
    int found = 0;
    for (int i = 0; i < 20; i++) {
        uint16_t n = 0;
        if (tsr_find("ZIDAVIZE", &n) == -1 && n == 0x0001) found++;
        usleep(50000);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = double(cpu_ticks(a.pid) - before) / double(sysconf(_SC_CLK_TCK));
    kill(-flood, SIGKILL);
    waitpid(flood, nullptr, 0);
    RecordProperty("found_of_20", found);
    RecordProperty("copy_cpu_ms", std::to_string((long)(cpu * 1000)) + " in " + std::to_string((long)(wall * 1000)));
    EXPECT_EQ(found, 20) << "runs that found the copy while the stranger flooded";
    // Not a speed target: a copy that accepted the stranger's connections
    // spent most of a core on them.
    EXPECT_LT(cpu, wall * 0.25) << cpu << " s of CPU in " << wall << " s";
    uint16_t n = 0;
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), -1);
    EXPECT_EQ(hooks_of(a), "");
}

TEST_F(TsrReg, PeersThatSayNothingHoldNobodyUp)
{
    Copy &a = copy("ZIDAVIZE", 0x20);
    std::vector<int> idle;
    for (int i = 0; i < 10; i++) idle.push_back(unix_socket(a.sock, false));
    for (int fd : idle) ASSERT_GE(fd, 0);
    inside(a);
    uint16_t n = 0;
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), -1) << "the copy answers past ten silent connections";
    EXPECT_EQ(n, 0x0001);
    EXPECT_EQ(tsr_check_hotkey(0x20), -1);
    EXPECT_EQ(tsr_release(n), 0);
    EXPECT_EQ(hooks_of(a), "R");
    for (int fd : idle) close(fd);
}

TEST_F(TsrReg, CopiesThatNeverAnswerAreGivenUpAtOnce)
{
    Copy &a = copy("ZIDAVIZE", 0x20);
    std::string chain;
    std::vector<int> mute;
    for (int i = 0; i < 5; i++) {
        std::string p = dir + "/mute-" + std::to_string(i);
        mute.push_back(unix_socket(p, true));  // connections wait in its queue, unanswered
        ASSERT_GE(mute.back(), 0);
        chain += p + ":";
    }
    setenv(TSR_REG_ENV, (chain + a.env).c_str(), 1);
    // Not a speed target: a start that waited on each mute copy in turn
    // took seconds for each. Each is asked again every time.
    auto start = std::chrono::steady_clock::now();
    uint16_t n = 0;
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), -1);
    EXPECT_EQ(n, 0x0001);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(tsr_check_hotkey(0x20), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(tsr_find("OTHERTSR", &n), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    for (int fd : mute) close(fd);
}

}  // namespace

char big_static[200000];  // zero-filled data the program keeps

TEST(TsrSize, WhatTheProgramHas)
{
    char *volatile keep = big_static;
    keep[sizeof big_static - 1] = 1;
    EXPECT_GE(tsr_static_size(), sizeof big_static);
    EXPECT_LT(tsr_static_size(), 64ul << 20);
    EXPECT_EQ(tsr_heap_size(), (unsigned long)HEAP_SIZE);
    EXPECT_GE(tsr_stack_size(), 4096ul);
    struct rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &rl), 0);
    if (rl.rlim_cur != RLIM_INFINITY) {
        EXPECT_LE(tsr_stack_size(), (unsigned long)rl.rlim_cur);
    }
}
