// The registration as a resident copy serves it: its socket in a directory
// only its user may enter, kept there while the copy lives, and the
// requests answered as their bytes come, never waiting for a peer.
//
// The directory is $XDG_RUNTIME_DIR/ringbox where the runtime directory is
// the user's own and closed to others (as the login manager makes it),
// else /tmp/ringbox-UID; made 0700 when missing and checked each time it
// is used: a directory, not a link, the user's, nobody else's to enter.
// Where /tmp/ringbox-UID is not so (another user made it first), a
// directory of a random name is made for the copy instead. Another user
// cannot connect at all, so cannot fill the queue or cost the copy
// anything; what /proc/net/unix shows them is a path.
// A cleaner that removes the socket or its directory, or a file put in the
// socket's place, is seen as it happens (inotify) and the socket is put
// back at the same path kPutBackMs later; the directory is held with a
// BSD lock, which systemd-tmpfiles' ageing takes as in use. The socket
// goes with the copy's orderly end, the directory with the last copy's;
// the sockets of copies killed are removed by the next copy that
// registers here.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "clock.h"
#include "shown.h"
#include "tsr.h"
#include "tsr_reg.h"
#include "tsr_reg_wire.h"

tsr_regstate tsr_reg = {false};

namespace {

const int kRequestMs = 500;  // a client sends its line within this
const size_t kConns = 16;    // connections served at once; the oldest goes first
const int kBacklog = 64;
// A socket gone is put back this long after, when its directory's parent
// is still there: whoever removes the whole tree (a test's end) gets to
// finish first.
const int kPutBackMs = 50;

std::string dir_path, sock_path;
int listen_fd = -1;
int poll_fd = -1;   // epoll of the socket, the watch and the connections: what the loop waits on
int watch_fd = -1;  // inotify of the directory
int back_fd = -1;   // timerfd: when to put the socket back
int dir_fd = -1;    // the directory, held
dev_t sock_dev;
ino_t sock_ino;    // the socket file this copy bound
pid_t owner = -1;  // the process that made the registration
char my_id[8];
unsigned my_scan, my_number;
bool waiting;
std::vector<std::string> children;

// ---- the directory

// A directory (not a link) of this user that nobody else may enter.
bool private_dir(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & 077);
}

bool make_dir(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return private_dir(path);
}

// Where this copy's socket goes; empty when nowhere is safe.
std::string choose_dir(void)
{
    const char *run = std::getenv("XDG_RUNTIME_DIR");
    // Room for the socket's name after it (socket_name: at most 28 bytes).
    const size_t room = sizeof(sockaddr_un::sun_path) - 32;
    if (run && run[0] == '/' && !std::strchr(run, ':') && private_dir(run)) {
        std::string d = std::string(run) + "/ringbox";
        if (d.size() <= room && make_dir(d)) return d;
    }
    std::string d = "/tmp/ringbox-" + std::to_string((unsigned)geteuid());
    if (make_dir(d)) return d;
    d += "-XXXXXX";
    std::vector<char> tmpl(d.begin(), d.end());
    tmpl.push_back(0);
    return mkdtemp(tmpl.data()) ? std::string(tmpl.data()) : "";
}

// The name of this copy's socket: the process (for the sweep and for
// clients waiting on a socket put back) and 64 random bits, so that a path
// an old session still names is never a later copy's with the same pid.
std::string socket_name(void)
{
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, 0) != (ssize_t)sizeof r) {
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        r = ((uint64_t)t.tv_sec << 32) ^ (uint64_t)t.tv_nsec;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "/%d-%016llx", (int)getpid(), (unsigned long long)r);
    return buf;
}

// The sockets of copies that were killed: their process is gone.
void sweep(void)
{
    DIR *d = opendir(dir_path.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        char *end;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '-' || (kill((pid_t)pid, 0) == 0 || errno != ESRCH)) continue;
        struct stat st;
        std::string p = dir_path + "/" + e->d_name;
        if (lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(p.c_str());
    }
    closedir(d);
}

// The directory watched and held.
void hold_dir(void)
{
    if (dir_fd >= 0) close(dir_fd);
    dir_fd = open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // systemd-tmpfiles' ageing skips a directory it cannot lock (its own
    // lock is shared, tmpfiles.d(5)): the first copy holds it alone.
    if (dir_fd >= 0 && flock(dir_fd, LOCK_EX | LOCK_NB) != 0) flock(dir_fd, LOCK_SH | LOCK_NB);
    if (watch_fd < 0) return;
    inotify_add_watch(watch_fd, dir_path.c_str(),
                      IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF |
                          IN_DONT_FOLLOW | IN_ONLYDIR);
}

// ---- the socket

bool watch_in_loop(int fd)
{
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    return epoll_ctl(poll_fd, EPOLL_CTL_ADD, fd, &ev) == 0;
}

// A message naming the socket (its path as the user reads it: the
// runtime directory's name comes from the environment).
void say_path(const char *what, const char *why)
{
    std::fprintf(stderr, "tsr: %s", what);
    put_shown(stderr, sock_path.c_str());
    std::fprintf(stderr, "%s%s\n", *why ? ": " : "", why);
}

// A new listening socket at sock_path, in place of whatever was there;
// what went wrong said when `say` (not while the session draws).
bool bind_socket(bool say)
{
    sockaddr_un a;
    socklen_t len;
    if (!reg_addr(sock_path, &a, &len)) {
        if (say) say_path("no name for the registration: ", "");
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (say) std::perror("tsr: socket");
        return false;
    }
    unlink(sock_path.c_str());
    struct stat st;
    if (bind(fd, (sockaddr *)&a, len) != 0 || listen(fd, kBacklog) != 0 || lstat(sock_path.c_str(), &st) != 0 ||
        !watch_in_loop(fd)) {
        if (say) say_path("cannot register as ", std::strerror(errno));
        close(fd);
        return false;
    }
    sock_dev = st.st_dev;
    sock_ino = st.st_ino;
    if (listen_fd >= 0) close(listen_fd);  // leaves the loop's set with it
    listen_fd = fd;
    return true;
}

bool socket_there(void)
{
    struct stat st;
    return private_dir(dir_path) && lstat(sock_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_dev == sock_dev && st.st_ino == sock_ino;
}

// Something changed in the directory: if the socket is not where it
// was, it is put back a little later.
void socket_seen(void)
{
    char buf[4096];
    while (read(watch_fd, buf, sizeof buf) > 0) {}
    if (socket_there()) return;
    itimerspec at = {};
    at.it_value.tv_nsec = kPutBackMs * 1000000L;
    timerfd_settime(back_fd, 0, &at, nullptr);
}

void put_back(void)
{
    uint64_t ticks;
    (void)!read(back_fd, &ticks, sizeof ticks);
    if (socket_there() || !make_dir(dir_path)) return;
    hold_dir();
    bind_socket(false);
}

// The directory, the socket and the loop's set: the registration open.
bool open_registration(void)
{
    dir_path = choose_dir();
    if (dir_path.empty()) {
        std::fprintf(stderr, "tsr: no private directory for the registration\n");
        return false;
    }
    sock_path = dir_path + socket_name();
    owner = getpid();
    poll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (poll_fd < 0) {
        std::perror("tsr: epoll");
        reg_drop();
        return false;
    }
    // Without a watch the copy still serves; a socket removed stays so.
    watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    back_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (watch_fd < 0 || back_fd < 0 || !watch_in_loop(watch_fd) || !watch_in_loop(back_fd)) {
        for (int *fd : {&watch_fd, &back_fd}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }
    sweep();
    hold_dir();
    if (!bind_socket(true)) {
        reg_drop();
        return false;
    }
    return true;
}

// ---- the requests

void leave(void)
{
    reg_drop();
    waiting = false;
    tsr_reg.popup_enabled = false;
}

void forget_ended_children(void)
{
    std::vector<std::string> still;
    for (const std::string &c : children)
        if (reg_alive(c)) still.push_back(c);
    children.swap(still);
}

std::string answer(const char *req)
{
    unsigned n;
    if (std::strcmp(req, "INFO") == 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "TSR %s %x %u %u", reg_hex(my_id).c_str(), my_scan, my_number,
                      waiting ? 1u : 0u);
        return buf;
    }
    if (std::sscanf(req, "RELEASE %u", &n) == 1) {
        if (n != my_number) return "NO";
        forget_ended_children();
        if (!children.empty()) {
            // Another copy sits inside ours: it cannot leave before that one.
            waiting = true;
            tsr_reg.popup_enabled = false;
            return "OK";
        }
        return "LEAVE";
    }
    if (std::sscanf(req, "RESTART %u", &n) == 1) {
        if (n != my_number) return "NO";
        waiting = false;
        tsr_reg.popup_enabled = true;
        return "OK";
    }
    if (std::strncmp(req, "CHILD ", 6) == 0 && req[6] == '/' && std::strlen(req + 6) < sizeof(sockaddr_un::sun_path)) {
        if (children.size() >= 64) forget_ended_children();
        if (children.size() < 64) children.push_back(req + 6);
        return "OK";
    }
    return "NO";
}

// A request coming in: served as its bytes arrive, never waited for.
struct conn {
    int fd;
    long long since;
    std::string line;
};
std::vector<conn> conns;

void drop_conn(size_t i)
{
    close(conns[i].fd);
    conns.erase(conns.begin() + (long)i);
}

void drop_conns(void)
{
    for (conn &c : conns) close(c.fd);
    conns.clear();
}

void take_new(void)
{
    for (;;) {
        int c = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) return;
        if (!reg_same_user(c)) {
            close(c);
            continue;
        }
        if (conns.size() >= kConns) drop_conn(0);
        if (!watch_in_loop(c)) {
            close(c);
            continue;
        }
        conns.push_back(conn{c, clock_ms(), ""});
    }
}

// Reads what conns[i] sent; answers once its line is whole. False when
// the registration has gone with the answer (an accepted release).
bool serve(size_t i)
{
    char buf[REG_LINE_MAX];
    ssize_t got = read(conns[i].fd, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got <= 0) {
        drop_conn(i);
        return true;
    }
    std::string &line = conns[i].line;
    line.append(buf, (size_t)got);
    size_t nl = line.find('\n');
    if (nl == std::string::npos) {
        if (line.size() >= sizeof buf) drop_conn(i);
        return true;
    }
    conn c = conns[i];
    conns.erase(conns.begin() + (long)i);
    std::string reply = answer(c.line.substr(0, nl).c_str());
    bool stays = true;
    if (reply == "LEAVE") {
        // Gone before the answer: whoever asked finds no copy after it.
        leave();
        tsr_hook(1);
        reply = "OK";
        stays = false;
    }
    reply += "\n";
    // A few bytes into an empty socket: they go at once or not at all.
    (void)!write(c.fd, reply.data(), reply.size());
    close(c.fd);
    return stays;
}

// ---- registering

bool may_register(void)
{
    if (!reg_have_id) {
        std::fprintf(stderr, "tsr: no identifier was looked for before installing\n");
        return false;
    }
    if (listen_fd >= 0) {
        std::fprintf(stderr, "tsr: this program is already registered\n");
        return false;
    }
    return true;
}

// One more than the largest number in the chain.
unsigned next_number(const std::vector<reg_copy> &chain)
{
    unsigned number = 1;
    for (const reg_copy &c : chain)
        if (c.number >= number) number = c.number + 1;
    return number;
}

// The copies this one sits inside told of it, and the session's
// programs of the chain, this copy first.
void join_chain(const std::vector<reg_copy> &chain)
{
    std::string env = sock_path;
    for (const reg_copy &c : chain) {
        char line[32];
        reg_ask(c.path, "CHILD " + sock_path, line, sizeof line);
        env += ":" + c.path;
    }
    setenv(TSR_REG_ENV, env.c_str(), 1);
}

}  // namespace

int reg_create(uint8_t scan)
{
    if (!may_register()) return -1;
    std::vector<reg_copy> chain = reg_chain();
    unsigned number = next_number(chain);
    if (number > 0xFF) {
        std::fprintf(stderr, "tsr: too many resident programs inside each other\n");
        return -1;
    }
    if (!open_registration()) return -1;
    std::memcpy(my_id, reg_want_id, 8);
    my_scan = scan;
    my_number = number;
    waiting = false;
    children.clear();
    join_chain(chain);
    tsr_reg.popup_enabled = true;
    return 0;
}

int reg_fd(void) { return poll_fd; }

void reg_service(void)
{
    if (poll_fd < 0) return;
    epoll_event ev[16];
    int n = epoll_wait(poll_fd, ev, 16, 0);
    for (int k = 0; k < n; k++) {
        int fd = ev[k].data.fd;
        if (fd == watch_fd) {
            socket_seen();
            continue;
        }
        if (fd == back_fd) {
            put_back();
            continue;
        }
        if (fd == listen_fd) {
            take_new();
            continue;
        }
        for (size_t i = 0; i < conns.size(); i++) {
            if (conns[i].fd != fd) continue;
            if (!serve(i)) return;
            break;
        }
    }
    // Connections that keep their line to themselves give way.
    long long old = clock_ms() - kRequestMs;
    for (size_t i = conns.size(); i-- > 0;)
        if (conns[i].since < old) drop_conn(i);
}

void reg_drop(void)
{
    if (getpid() != owner) return;
    drop_conns();
    if (socket_there()) unlink(sock_path.c_str());
    for (int *fd : {&listen_fd, &watch_fd, &back_fd, &poll_fd, &dir_fd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    rmdir(dir_path.c_str());  // the last copy's directory goes with it
    owner = -1;
}
