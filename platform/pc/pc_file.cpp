// The file services a whole-file save needs beyond open, write and close:
// the name a link stands for, a new file that is surely new, cutting a
// file to its length, and committing a directory.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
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

} // namespace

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

FILE *dos_createnew(const char *path, const char *like)
{
    struct stat old;
    bool has_like = like && stat(like, &old) == 0 && S_ISREG(old.st_mode);
    // Private until it has the old file's mode: nobody reads it meanwhile.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, has_like ? 0600 : 0666);
    if (fd < 0) return nullptr;
    bool ok = true;
    if (has_like) {
        // The owner only where the system lets us; the group as far as
        // we belong to it. Then the mode, which a change of owner clears
        // of its set-id bits.
        bool owned = fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, (uid_t)-1, old.st_gid) == 0;
        (void)owned;  // a file of another owner becomes ours
        ok = fchmod(fd, old.st_mode & 07777) == 0;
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
