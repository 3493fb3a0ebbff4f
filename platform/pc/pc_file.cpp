// The file services a whole-file save needs beyond open, write and close:
// the name a link stands for, a new file that is surely new under a
// unique name, locking a file, cutting it to its length, renaming and
// removing, and committing a directory. Every name is looked up through
// a secure path (pc_path.h).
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
#include "pc.h"
#include "pc_path.h"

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
        // A link is followed only from a directory no one else may change.
        int dir = path_dir(dir_of(name), nullptr);
        if (dir < 0) return -1;
        close(dir);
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

// The new file name, made in dir as fd, gets the mode of the file like
// and, where the system lets us, its owner: a stream for writing, or NULL
// with the file removed.
FILE *made_like(int fd, int dir, const std::string &name, const struct stat *like)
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
        unlinkat(dir, name.c_str(), 0);
        errno = saved;
    }
    return f;
}

// The regular file like's status, or null.
const struct stat *status_of(const char *like, struct stat *st)
{
    if (!like) return nullptr;
    std::string name;
    int dir = path_file(like, &name);
    if (dir < 0) return nullptr;
    bool ok = fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st->st_mode);
    close(dir);
    return ok ? st : nullptr;
}

// The directory path's last name lies in, through a secure path, and that
// name in *name, whatever it is (a link too).
int dir_of_name(const char *path, std::string *name)
{
    std::string p = path;
    size_t slash = p.rfind('/');
    *name = slash == std::string::npos ? p : p.substr(slash + 1);
    return path_dir(slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash), nullptr);
}

}  // namespace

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
    std::string name;
    int dir = dir_of_name(path, &name);
    if (dir < 0) return nullptr;
    size_t at = name.size() - std::strlen(x);  // where the X's are in name
    static uint64_t count;
    FILE *f = nullptr;
    errno = EEXIST;
    for (int tries = 0; !f && tries < 100; tries++) {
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
        for (int i = 0; i < 6; i++) x[i] = name[at + i] = chars[r[i] % (sizeof chars - 1)];
        // Private until it has the old file's mode: nobody reads it meanwhile.
        int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, old ? 0600 : 0666);
        if (fd >= 0) f = made_like(fd, dir, name, old);
        else if (errno != EEXIST) break;
    }
    int saved = errno;
    close(dir);
    errno = saved;
    return f;
}

int pc_lock_wait(int fd, int how)
{
    // A lock is held for the few writes of one save: five seconds is a
    // holder that does not come back, and this one gives up.
    for (int waits = 0;; waits++) {
        if (flock(fd, how | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return -1;
        if (waits == 500) {
            errno = EAGAIN;
            return -1;
        }
        poll(nullptr, 0, 10);
    }
}

int dos_lock(FILE *f) { return pc_lock_wait(fileno(f), LOCK_EX); }

int dos_chsize(FILE *f, long size)
{
    if (fflush(f) != 0) return -1;
    return ftruncate(fileno(f), (off_t)size) == 0 ? 0 : -1;
}

int dos_rename(const char *from, const char *to)
{
    std::string a, b;
    int da = dir_of_name(from, &a);
    if (da < 0) return -1;
    int db = dir_of_name(to, &b);
    int r = db < 0 ? -1 : renameat(da, a.c_str(), db, b.c_str());
    int saved = errno;
    close(da);
    if (db >= 0) close(db);
    errno = saved;
    return r == 0 ? 0 : -1;
}

int dos_remove(const char *path)
{
    std::string name;
    int dir = dir_of_name(path, &name);
    if (dir < 0) return -1;
    int r = unlinkat(dir, name.c_str(), 0);
    int saved = errno;
    close(dir);
    errno = saved;
    return r == 0 ? 0 : -1;
}

int dos_commitdir(const char *path)
{
    std::string name;
    int fd = dir_of_name(path, &name);
    if (fd < 0) return -1;
    // Some file systems cannot sync a directory; their renames are as
    // safe as they get.
    int r = fsync(fd) == 0 || errno == EINVAL ? 0 : -1;
    close(fd);
    return r;
}
