// The file services a whole-file save needs beyond open, write and close:
// the name a link stands for, a new file that is surely new (under a
// given name or a unique one), locking a file, cutting it to its length,
// and committing a directory.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos.h"

namespace {

enum { MAXLINKS = 40 };  // as the kernel follows at most

std::string dir_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int dos_truename(const char *path, char *out)
{
    std::string name = path;
    for (int links = 0;; links++) {
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (links == MAXLINKS) {
            errno = ELOOP;
            return -1;
        }
        char to[PATH_MAX];
        ssize_t n = readlink(name.c_str(), to, sizeof to - 1);
        if (n < 0) return -1;
        to[n] = '\0';
        // A relative link is read from the directory the link lies in.
        name = to[0] == '/' ? std::string(to) : dir_of(name) + "/" + to;
    }
    if (name.size() >= MAXPATH) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 0;
}

namespace {

// The new file fd, made at path, gets the mode of the file like and, where
// the system lets us, its owner: a stream for writing, or NULL with the
// file removed.
FILE *made_like(int fd, const char *path, const struct stat *like)
{
    bool ok = true;
    if (like) {
        // The owner only where the system lets us; the group as far as
        // we belong to it. Then the mode, which a change of owner clears
        // of its set-id bits.
        bool owned = fchown(fd, like->st_uid, like->st_gid) == 0 || fchown(fd, (uid_t)-1, like->st_gid) == 0;
        (void)owned;  // a file of another owner becomes ours
        ok = fchmod(fd, like->st_mode & 07777) == 0;
    }
    FILE *f = ok ? fdopen(fd, "wb") : nullptr;
    if (!f) {
        int saved = errno;
        close(fd);
        unlink(path);
        errno = saved;
    }
    return f;
}

// The regular file like's status, or null.
const struct stat *status_of(const char *like, struct stat *st)
{
    return like && stat(like, st) == 0 && S_ISREG(st->st_mode) ? st : nullptr;
}

// Private until it has the old file's mode: nobody reads it meanwhile.
int open_new(const char *path, const struct stat *like)
{
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, like ? 0600 : 0666);
}

}  // namespace

FILE *dos_createnew(const char *path, const char *like)
{
    struct stat st;
    const struct stat *old = status_of(like, &st);
    int fd = open_new(path, old);
    return fd < 0 ? nullptr : made_like(fd, path, old);
}

FILE *dos_createtemp(char *path, const char *like)
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    char *x = nullptr;
    for (char *p = std::strstr(path, "XXXXXX"); p; p = std::strstr(p + 1, "XXXXXX")) x = p;
    if (!x) {
        errno = EINVAL;
        return nullptr;
    }
    struct stat st;
    const struct stat *old = status_of(like, &st);
    static uint64_t count;
    for (int tries = 0; tries < 100; tries++) {
        unsigned char r[6];
        if (getrandom(r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) {
            // Without the kernel's numbers: the time, the process and a count.
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            uint64_t v = (uint64_t)now.tv_nsec * 2654435761u ^ (uint64_t)getpid() << 32 ^ ++count * 0x9E3779B97F4A7C15u;
            for (unsigned char &b : r) {
                b = (unsigned char)v;
                v >>= 8;
            }
        }
        for (int i = 0; i < 6; i++) x[i] = chars[r[i] % (sizeof chars - 1)];
        int fd = open_new(path, old);
        if (fd >= 0) return made_like(fd, path, old);
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;  // EEXIST
}

int dos_lock(FILE *f)
{
    // A lock is held for the few writes of one save: five seconds is a
    // holder that does not come back, and this save gives up.
    for (int waits = 0;; waits++) {
        if (flock(fileno(f), LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return -1;
        if (waits == 500) {
            errno = EAGAIN;
            return -1;
        }
        poll(nullptr, 0, 10);
    }
}

int dos_chsize(FILE *f, long size)
{
    if (fflush(f) != 0) return -1;
    return ftruncate(fileno(f), (off_t)size) == 0 ? 0 : -1;
}

int dos_commitdir(const char *path)
{
    int fd = open(dir_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Some file systems cannot sync a directory; their renames are as
    // safe as they get.
    int r = fsync(fd) == 0 || errno == EINVAL ? 0 : -1;
    close(fd);
    return r;
}
