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
#include <vector>

#include "heap.h"
#include "tsr.h"
#include "tsr_reg.h"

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

// A socket at name ("@" and an abstract name): connected to it, or
// listening there when `listen_too`.
int unix_socket(const std::string &name, bool listen_too)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    if (name.size() < 2 || name[0] != '@' || name.size() > sizeof a.sun_path) return -1;
    std::memcpy(a.sun_path + 1, name.data() + 1, name.size() - 1);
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
        char tmpl[] = "/tmp/rbregXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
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
    EXPECT_EQ(a.sock.rfind("@ringbox-" + std::to_string(geteuid()) + "-" + std::to_string(a.pid) + "-", 0), 0u)
        << a.sock;
    EXPECT_EQ(files_in(dir), 0) << "no file: nothing in the file system can take the registration away";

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
    // Anyone may connect to an abstract socket: only the peer check stands
    // between.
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
        std::string p = "@rbregmute-" + std::to_string(getpid()) + "-" + std::to_string(i);
        mute.push_back(unix_socket(p, true));  // connections wait in its queue, unanswered
        ASSERT_GE(mute.back(), 0);
        chain += p + ":";
    }
    setenv(TSR_REG_ENV, (chain + a.env).c_str(), 1);
    auto start = std::chrono::steady_clock::now();
    uint16_t n = 0;
    EXPECT_EQ(tsr_find("ZIDAVIZE", &n), -1);
    EXPECT_EQ(n, 0x0001);
    EXPECT_EQ(tsr_check_hotkey(0x20), -1);
    EXPECT_EQ(tsr_find("OTHERTSR", &n), 0);
    // Not a speed target: a start that waited on each mute copy in turn
    // took seconds for each.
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
