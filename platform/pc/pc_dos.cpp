// The DOS runtime: the program's own path as argument 0, fnsplit, text and
// binary files, commit, pauses, the program's end, and the date and time
// text.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "dos.h"
#include "pc.h"

namespace {

char program_path[PATH_MAX];

// Runs before main, as the DOS start-up code does: argument 0 becomes the
// full path of the program file, whatever word started it.
void set_program_path(int argc, char **argv, char **)
{
    if (argc < 1 || !argv) return;
    ssize_t n = readlink("/proc/self/exe", program_path, sizeof program_path - 1);
    if (n <= 0) return;
    program_path[n] = '\0';
    argv[0] = program_path;
}

__attribute__((section(".init_array"), used)) void (*set_program_path_at_start)(int, char **, char **) =
    set_program_path;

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

} // namespace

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
    FILE *f = fopen(path, plain);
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
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

namespace {
void (*program_end)(int status);
} // namespace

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
    snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", days[t.tm_wday], months[t.tm_mon],
             t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100, (t.tm_year + 1900) % 10000);
    return text;
}
