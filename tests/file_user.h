// For tests of saving files, in a child process: a user whom file
// permissions bind (nobody, when the tests run as root), and a disk that
// is full after so many bytes.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace filetest {

// The user the child becomes.
inline uid_t user() { return geteuid() == 0 ? 65534 : geteuid(); }
inline gid_t user_group() { return geteuid() == 0 ? 65534 : getegid(); }

inline void become_user()
{
    if (geteuid() != 0) return;
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
}

// No file grows past bytes: a write beyond fails as on a full disk.
inline void disk_full_at(rlim_t bytes)
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = {bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(98);
}

// While it lives, an open (or read) that waits for ever, as one of a FIFO
// with nobody at its other end does, is cut short after seconds with
// EINTR, again and again: a test that should not wait fails instead of
// hanging. waited() tells whether it had to.
struct no_wait {
    static inline volatile sig_atomic_t cut = 0;
    struct sigaction was = {};
    no_wait()
    {
        cut = 0;
        struct sigaction sa = {};
        sa.sa_handler = [](int) { cut = 1; };
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no restart: the call waiting returns
        sigaction(SIGALRM, &sa, &was);
        struct itimerval t = {{1, 0}, {3, 0}};
        setitimer(ITIMER_REAL, &t, nullptr);
    }
    ~no_wait()
    {
        struct itimerval t = {};
        setitimer(ITIMER_REAL, &t, nullptr);
        sigaction(SIGALRM, &was, nullptr);
    }
    bool waited() const { return cut != 0; }
};

}  // namespace filetest
