// For tests of saving files, in a child process: a user whom file
// permissions bind (nobody, when the tests run as root), and a disk that
// is full after so many bytes.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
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

} // namespace filetest
