// The DOS runtime: the start-up code's work (the program's own path as
// argument 0, and with it the directory it keeps its files in), fnsplit, text and binary files,
// commit, pauses, the program's end, and the date and time text.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos.h"
#include "pc.h"
#include "pc_path.h"
#include "shown.h"

namespace {

char program_path[PATH_MAX];     // argument 0 as the system sees it
char progdir[PATH_MAX];          // its directory, trailing slash included
char progdir_why[3 * PATH_MAX];  // for the help texts
bool progdir_data = false;       // the user's data directory, not the program's own

// The user's data directory: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share. Empty when there is no home.
std::string data_home()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char *home = std::getenv("HOME");  // the programs are static: no passwd look-up
    return home && home[0] == '/' ? std::string(home) + "/.local/share" : "";
}

// The data directory made (0700, its missing parents too) when make is
// set, then checked as a secure path, its descriptor in *fd: the user's
// own, a real directory, that no one else may write, reached through
// directories no one else may change. Another user's directory, or a
// link, would let someone else read the phone book or plant a COM1 link.
// "" when it will do (*fd -1 when it is still to be made), else why not.
std::string own_dir(const std::string &dir, bool make, int *fd)
{
    *fd = -1;
    if (make) {
        for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
            mkdir(dir.substr(0, at).c_str(), 0700);
        mkdir(dir.c_str(), 0700);
    }
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT && !make) return "";  // made at the first start
        return std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) return "a symbolic link, not a directory of your own";
    if (!S_ISDIR(st.st_mode)) return "not a directory";
    if (st.st_uid != geteuid()) return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
    std::string why;
    *fd = path_dir(dir, &why);
    if (*fd >= 0) return "";
    // The directory's own fault in the words it always had, an ancestor's
    // with its name.
    if (why.compare(0, dir.size() + 4, dir + " is ") == 0) return why.substr(dir.size() + 4);
    return why;
}

// Where the program keeps its files: beside itself when that directory is
// a secure path the user may write (a build tree, a per-user install),
// else in the user's own data directory. Programs under /usr never keep
// files there, not even root's: /usr holds programs only, and one phone
// book for all would be root's. A directory others may change is never
// used: anyone there could link ringbox.dat to a file of the user's.
// The directory is held open; its files are opened through it.
// 0, or -1 when the data directory cannot be used (the message in *wrong).
int choose_progdir(const char *exe, bool only_help, std::string *wrong)
{
    std::string path = exe;
    std::string dir = path.substr(0, path.rfind('/') + 1);
    std::string name = path.substr(path.rfind('/') + 1);
    bool system = dir.compare(0, 5, "/usr/") == 0;
    std::string because = system ? "programs under /usr keep no files there" : "you cannot write there";
    if (!system) {
        std::string unsafe;
        int fd = path_dir(dir, &unsafe);
        if (fd >= 0 && faccessat(fd, ".", W_OK, AT_EACCESS) == 0) {
            path_hold(dir, fd);
            std::snprintf(progdir, sizeof progdir, "%s", dir.c_str());
            std::snprintf(progdir_why, sizeof progdir_why,
                          "  %s\n  (the program's own directory, which you can write)\n", shown(dir).c_str());
            std::snprintf(program_path, sizeof program_path, "%s", exe);
            return 0;
        }
        if (fd >= 0) close(fd);
        else if (errno == EPERM) because = "other users could change it: " + unsafe;
    }
    std::string home = data_home();
    std::string data = home.empty() ? "" : home + "/ringbox";
    int fd = -1;
    *wrong = data.empty() ? "no home directory (HOME) to keep them in" : own_dir(data, !only_help, &fd);
    // The paths as text (shown.h): a directory's name may hold anything.
    because = shown(because);
    std::string why = "  " + shown(data) +
        "/\n  (your own data directory, $XDG_DATA_HOME/ringbox, else ~/.local/share/ringbox:\n"
        "  the program lies in " +
        shown(dir) + " and " + because + ")\n";
    if (!wrong->empty()) why += "  but it cannot be used: " + shown(*wrong) + "\n";
    std::snprintf(progdir_why, sizeof progdir_why, "%s", why.c_str());
    if (!wrong->empty()) {
        *wrong = shown(name) + ": cannot keep its files in " + (data.empty() ? "a data directory" : shown(data)) +
            ": " + shown(*wrong) + "\n  (the program lies in " + shown(dir) + " and " + because +
            "; set XDG_DATA_HOME to a directory of your own)\n";
        return only_help ? 0 : -1;
    }
    if (fd >= 0) path_hold(data, fd);
    progdir_data = true;
    std::snprintf(progdir, sizeof progdir, "%s/", data.c_str());
    std::snprintf(program_path, sizeof program_path, "%s/%s", data.c_str(), name.c_str());
    return 0;
}

}  // namespace

int dos_start(int argc, char **argv)
{
    if (argc < 1 || !argv) return 0;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return 0;
    exe[n] = '\0';
    bool only_help = argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0);
    std::string wrong;
    if (choose_progdir(exe, only_help, &wrong) != 0) {
        std::fputs(wrong.c_str(), stderr);
        return -1;
    }
    argv[0] = program_path;
    return 0;
}

namespace {

// Text mode: every "\n" written becomes CR LF on the file.
ssize_t text_write(void *cookie, const char *buf, size_t size)
{
    FILE *f = static_cast<FILE *>(cookie);
    for (size_t i = 0; i < size; i++) {
        if (buf[i] == '\n' && fputc('\r', f) == EOF) return i ? (ssize_t)i : -1;
        if (fputc(buf[i], f) == EOF) return i ? (ssize_t)i : -1;
    }
    return (ssize_t)size;
}

// Reading in text mode drops the CR of each CR LF pair.
ssize_t text_read(void *cookie, char *buf, size_t size)
{
    FILE *f = static_cast<FILE *>(cookie);
    size_t n = 0;
    while (n < size) {
        int c = fgetc(f);
        if (c == EOF) break;
        if (c == '\r') {
            int next = fgetc(f);
            if (next == '\n') c = '\n';
            else if (next != EOF) ungetc(next, f);
        }
        buf[n++] = (char)c;
    }
    return (ssize_t)n;
}

int text_close(void *cookie) { return fclose(static_cast<FILE *>(cookie)); }

// A data file is a regular file, or nothing: a FIFO, a device or a
// directory under its name is not opened (a FIFO's open waits for its
// other end for ever), and what is opened never waits. The name is
// looked up through a secure path, its links followed only from checked
// directories; the file itself is opened from its directory's
// descriptor, never through a link put there since. Read only, it is
// shared with other readers but not with a writer in place.
FILE *open_regular(const char *path, const char *mode)
{
    std::string name;
    int dir = path_file(path, &name);
    if (dir < 0) return nullptr;
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        close(dir);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    bool both = std::strchr(mode, '+') != nullptr;
    int flags = both ? O_RDWR : O_WRONLY;
    if (mode[0] == 'r') flags = both ? O_RDWR : O_RDONLY;
    else if (mode[0] == 'w') flags |= O_CREAT;
    else if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    // Whatever took its place since is found out before it is cut.
    int fd = openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    int err = errno;
    close(dir);
    if (fd < 0) {
        errno = err == ELOOP ? EINVAL : err;  // a link swapped in: not a file to open
        return nullptr;
    }
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ok = false;
    }
    if (ok) ok = fcntl(fd, F_SETFL, flags & O_APPEND) == 0;
    if (ok && flags == O_RDONLY) ok = pc_lock_wait(fd, LOCK_SH) == 0;
    if (ok && mode[0] == 'w') ok = ftruncate(fd, 0) == 0;
    FILE *f = ok ? fdopen(fd, mode) : nullptr;
    if (!f) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return f;
}

}  // namespace

const char *dos_progdir_why(void) { return progdir_why; }

int dos_progdir_data(void) { return progdir_data; }

const char *pc_progdir(void)
{
    if (!progdir[0]) {  // a program started without the start-up code's call
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return "";
        exe[n] = '\0';
        std::string wrong;
        choose_progdir(exe, true, &wrong);
    }
    return progdir;
}

int fnsplit(const char *path, char *drive, char *dir, char *name, char *ext)
{
    int flags = 0;
    const char *slash = std::strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    const char *dot = std::strrchr(base, '.');
    if (dot == base) dot = nullptr;  // ".profile" is a name, not an extension
    const char *name_end = dot ? dot : base + std::strlen(base);
    if (drive) drive[0] = '\0';  // no drives on this system
    if (dir) {
        size_t n = (size_t)(base - path);
        if (n >= MAXDIR) n = MAXDIR - 1;
        std::memcpy(dir, path, n);
        dir[n] = '\0';
    }
    if (name) {
        size_t n = (size_t)(name_end - base);
        if (n >= MAXFILE) n = MAXFILE - 1;
        std::memcpy(name, base, n);
        name[n] = '\0';
    }
    if (ext) {
        size_t n = dot ? std::strlen(dot) : 0;
        if (n >= MAXEXT) n = MAXEXT - 1;
        std::memcpy(ext, dot ? dot : "", n);
        ext[n] = '\0';
    }
    if (base != path) flags |= FS_DIRECTORY;
    if (name_end != base) flags |= FS_FILENAME;
    if (dot) flags |= FS_EXTENSION;
    return flags;
}

FILE *dos_fopen(const char *path, const char *mode)
{
    char plain[8];
    size_t n = 0;
    bool binary = false;
    for (const char *m = mode; *m && n < sizeof plain - 2; m++) {
        if (*m == 'b') binary = true;
        else if (*m != 't') plain[n++] = *m;
    }
    if (binary) plain[n++] = 'b';
    plain[n] = '\0';
    FILE *f = open_regular(path, plain);
    if (!f || binary) return f;
    cookie_io_functions_t io = {text_read, text_write, nullptr, text_close};
    FILE *text = fopencookie(f, plain, io);
    if (!text) {
        int saved = errno;
        fclose(f);
        errno = saved;
    }
    return text;
}

int dos_commit(FILE *f)
{
    if (fflush(f) != 0) return -1;
    return fsync(fileno(f)) == 0 ? 0 : -1;
}

void delay(unsigned ms)
{
    pc_present();
    struct timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

namespace {
void (*program_end)(int status);
}  // namespace

void pc_exit_set(void (*end)(int status)) { program_end = end; }

void dos_exit(int status)
{
    if (program_end) program_end(status);
    std::exit(status);
}

const char *dos_timetext(void)
{
    static char text[64];  // room for any int the compiler can imagine
    static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", days[t.tm_wday], months[t.tm_mon], t.tm_mday % 100,
             t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100, (t.tm_year + 1900) % 10000);
    return text;
}
