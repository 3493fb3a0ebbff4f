// Secure paths: each directory on the way opened from the one before,
// never by its whole name, and checked before the next step.
#include "pc_path.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum { MAXLINKS = 40 };  // as the kernel follows at most

std::string held_dir;  // without its trailing slash
int held_fd = -1;
struct stat held_st;  // what held_fd was: a number closed behind our back is not it

std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", (unsigned)(mode & 07777));
    return text;
}

bool others_write(const struct stat &st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// What is wrong with the directory st for the user: "" when nothing. last
// is the directory the files are in, where sticky is no excuse: anyone
// could make a name there before us.
std::string unsafe(const struct stat &st, bool last)
{
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
    if (others_write(st) && (last || !(st.st_mode & S_ISVTX)))
        return "writable by other users (mode " + octal(st.st_mode) + ")";
    return "";
}

// The names of path, from the last to the first (the next one at the
// back), "." and empty ones left out.
void push_names(std::vector<std::string> &todo, const std::string &path)
{
    std::vector<std::string> names;
    for (size_t at = 0; at <= path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string name = path.substr(at, slash - at);
        if (!name.empty() && name != ".") names.push_back(name);
        at = slash + 1;
    }
    for (size_t i = names.size(); i-- > 0;) todo.push_back(names[i]);
}

int open_dir(int at, const char *name) { return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

std::string joined(const std::string &dir, const std::string &name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Without its trailing slashes ("/" stays "/").
std::string plain(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

int fail(std::string *why, const std::string &what, int err)
{
    if (why) *why = what;
    errno = err;
    return -1;
}

}  // namespace

int path_dir(const std::string &dir_in, std::string *why)
{
    std::string dir = dir_in;
    if (dir.empty() || dir[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return fail(why, std::strerror(errno), errno);
        dir = std::string(cwd) + "/" + dir;
    }
    if (held_fd >= 0 && plain(dir) == held_dir) {
        struct stat st;
        if (fstat(held_fd, &st) != 0 || st.st_dev != held_st.st_dev || st.st_ino != held_st.st_ino)
            return fail(why, held_dir + ": no longer open", EBADF);
        int fd = fcntl(held_fd, F_DUPFD_CLOEXEC, 0);
        return fd >= 0 ? fd : fail(why, std::strerror(errno), errno);
    }
    std::vector<std::string> todo;
    push_names(todo, dir);
    int fd = open_dir(AT_FDCWD, "/");
    std::string at = "/";  // where fd is, for the messages
    struct stat st;
    int links = 0;
    while (fd >= 0) {
        if (fstat(fd, &st) != 0) break;
        std::string wrong = unsafe(st, todo.empty());
        if (!wrong.empty()) {
            close(fd);
            return fail(why, at + " is " + wrong, EPERM);
        }
        if (todo.empty()) return fd;

        std::string name = todo.back();
        todo.pop_back();
        bool found = fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!found) st.st_mode = 0;
        if (found && S_ISLNK(st.st_mode)) {
            struct stat here;
            if (fstat(fd, &here) != 0) break;
            std::string link = joined(at, name);
            // In a directory others may write, only a link of our own or
            // root's: one of theirs could lead anywhere.
            if (others_write(here) && st.st_uid != 0 && st.st_uid != geteuid()) {
                close(fd);
                return fail(why, link + " is a link of another user (uid " + std::to_string(st.st_uid) + ")", EPERM);
            }
            char to[PATH_MAX];
            ssize_t n = readlinkat(fd, name.c_str(), to, sizeof to - 1);
            if (n < 0 || ++links > MAXLINKS) {
                int err = n < 0 ? errno : ELOOP;
                close(fd);
                return fail(why, link + ": " + std::strerror(err), err);
            }
            to[n] = '\0';
            push_names(todo, to);
            if (to[0] == '/') {
                close(fd);
                fd = open_dir(AT_FDCWD, "/");
                at = "/";
            }
            continue;
        }
        // Another user's directory is named as such even where we may not
        // enter it; what is opened is checked again at the next step.
        std::string where = joined(at, name);
        std::string bad = S_ISDIR(st.st_mode) ? unsafe(st, todo.empty()) : "";
        if (!bad.empty()) {
            close(fd);
            return fail(why, where + " is " + bad, EPERM);
        }
        int next = open_dir(fd, name.c_str());
        int err = errno;
        close(fd);
        if (next < 0) return fail(why, where + ": " + std::strerror(err), err);
        fd = next;
        at = name == ".." ? at.substr(0, at.rfind('/') ? at.rfind('/') : 1) : joined(at, name);
    }
    int err = errno;
    if (fd >= 0) close(fd);
    return fail(why, at + ": " + std::strerror(err), err);
}

void path_hold(const std::string &dir, int fd)
{
    if (held_fd >= 0 && held_fd != fd) close(held_fd);
    held_dir = plain(dir);
    held_fd = fd;
    if (fstat(fd, &held_st) != 0) held_fd = -1;
}

int path_file(const char *path, std::string *name)
{
    std::string file = path;
    for (int links = 0;; links++) {
        size_t slash = file.rfind('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
        *name = slash == std::string::npos ? file : file.substr(slash + 1);
        if (name->empty() || *name == "." || *name == "..") {
            errno = EISDIR;
            return -1;
        }
        int fd = path_dir(dir, nullptr);
        if (fd < 0) return -1;
        struct stat st;
        if (fstatat(fd, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return fd;
        // A link of the user's (the directory is no one else's), to a
        // file in a directory that must be as safe.
        char to[PATH_MAX];
        ssize_t n = readlinkat(fd, name->c_str(), to, sizeof to - 1);
        int err = errno;
        close(fd);
        if (n < 0 || links == MAXLINKS) {
            errno = n < 0 ? err : ELOOP;
            return -1;
        }
        to[n] = '\0';
        file = to[0] == '/' ? std::string(to) : joined(dir, to);
    }
}
