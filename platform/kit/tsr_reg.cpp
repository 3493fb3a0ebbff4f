// Registration of resident copies: a Unix socket per copy, named to the
// session through TSR_REG_ENV.
//
// The sockets are abstract (Linux's namespace of socket names that are no
// files): nothing in the file system can remove one or take its place, as
// a /tmp cleaner or a file put at a socket's path did, and a copy leaves
// nothing behind however it ends. Their names hold the user, the process
// and 64 random bits, so nobody can take one first; only the same user is
// answered, and a program speaks only to a copy of its own user (the
// peer's credentials, both ways).
//
// TSR_REG_ENV holds the sockets of every copy the session sits inside,
// innermost first, separated by ':', each "@" and its name. A program looks
// through them in order; one that does not answer has ended and is
// skipped. Each request is one line on its own connection, answered by one
// line:
//   INFO              -> "TSR <id as 16 hex digits> <scan> <number> <waiting 0|1>"
//   RELEASE <number>  -> "OK" or "NO"
//   RESTART <number>  -> "OK" or "NO"
//   CHILD <socket>    -> "OK": a copy was installed inside this one
#include "tsr_reg.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "tsr.h"

tsr_regstate tsr_reg = {false};

namespace {

const int kAnswerMs = 500;   // a live copy answers within this, all copies asked at once
const int kRequestMs = 500;  // a client sends its line within this
const size_t kConns = 16;    // connections served at once; the oldest goes first

struct copyinfo {
    std::string path;
    char id[8];
    unsigned scan, number;
    bool waiting;
};

char want_id[8];
bool have_id;

int listen_fd = -1;
int poll_fd = -1;  // epoll of the socket and its connections: what the loop waits on
pid_t owner = -1;  // the process that made the registration
char my_id[8];
unsigned my_scan, my_number;
bool waiting;
std::vector<std::string> children;

std::vector<std::string> split_chain(const char *v)
{
    std::vector<std::string> out;
    if (!v) return out;
    std::string s(v);
    size_t at = 0;
    while (at <= s.size()) {
        size_t end = s.find(':', at);
        if (end == std::string::npos) end = s.size();
        if (end > at) out.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool same_user(int fd)
{
    struct ucred cr;
    socklen_t len = sizeof cr;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &len) != 0) return false;
    return cr.uid == geteuid();
}

// An abstract socket's address from "@name"; its length in *len. False
// for anything else.
bool fill_addr(const std::string &path, sockaddr_un *a, socklen_t *len)
{
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    if (path.size() < 2 || path[0] != '@' || path.size() > sizeof a->sun_path) return false;
    std::memcpy(a->sun_path + 1, path.data() + 1, path.size() - 1);
    *len = (socklen_t)(offsetof(sockaddr_un, sun_path) + path.size());
    return true;
}

// A connected socket to the copy at path, checked to be ours; -1 when no
// copy listens there.
int dial(const std::string &path)
{
    sockaddr_un a;
    socklen_t len;
    if (!fill_addr(path, &a, &len)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, (sockaddr *)&a, len) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, kAnswerMs) != 1 || !(p.revents & POLLOUT) || !same_user(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, const std::string &s)
{
    size_t at = 0;
    while (at < s.size()) {
        ssize_t w = write(fd, s.data() + at, s.size() - at);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, kAnswerMs) != 1) return false;
            continue;
        }
        if (w <= 0) return false;
        at += (size_t)w;
    }
    return true;
}

long long now_ms(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Copies that did not answer once: ended, or hung; not asked again.
std::set<std::string> mute;

// Asks every copy at once and waits for all of them together, at most
// kAnswerMs: a copy that hangs costs a start that long, however many.
// replies[i] is the line of paths[i], or empty.
void ask_all(const std::vector<std::string> &paths, const std::string &req, std::vector<std::string> &replies)
{
    struct asked {
        int fd;
        std::string line;
        bool done;
    };
    std::vector<asked> a(paths.size(), asked{-1, "", true});
    replies.assign(paths.size(), "");
    for (size_t i = 0; i < paths.size(); i++) {
        if (mute.count(paths[i])) continue;
        a[i].fd = dial(paths[i]);
        a[i].done = a[i].fd < 0 || !write_all(a[i].fd, req + "\n");
    }
    long long end = now_ms() + kAnswerMs;
    for (;;) {
        std::vector<pollfd> p;
        std::vector<size_t> of;
        for (size_t i = 0; i < a.size(); i++)
            if (!a[i].done) p.push_back(pollfd{a[i].fd, POLLIN, 0}), of.push_back(i);
        long long left = end - now_ms();
        if (p.empty() || left <= 0) break;
        if (poll(p.data(), p.size(), (int)left) < 0 && errno != EINTR) break;
        for (size_t k = 0; k < p.size(); k++) {
            if (!p[k].revents) continue;
            asked &x = a[of[k]];
            char buf[128];
            ssize_t got = read(x.fd, buf, sizeof buf);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                x.done = true;
                continue;
            }
            x.line.append(buf, (size_t)got);
            size_t nl = x.line.find('\n');
            if (nl != std::string::npos) {
                replies[of[k]] = x.line.substr(0, nl);
                x.done = true;
            } else if (x.line.size() > 160) {
                x.done = true;
            }
        }
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].fd >= 0) close(a[i].fd);
        if (replies[i].empty()) mute.insert(paths[i]);
    }
}

bool ask(const std::string &path, const std::string &req, char *reply, size_t n)
{
    std::vector<std::string> replies;
    ask_all({path}, req, replies);
    if (replies[0].empty() || replies[0].size() >= n) return false;
    std::memcpy(reply, replies[0].c_str(), replies[0].size() + 1);
    return true;
}

std::string hex_id(const char id[8])
{
    char buf[17];
    for (int i = 0; i < 8; i++) std::snprintf(buf + 2 * i, 3, "%02x", (unsigned char)id[i]);
    return std::string(buf, 16);
}

bool parse_info(const std::string &path, const char *line, copyinfo *c)
{
    char hex[17];
    unsigned w;
    if (std::sscanf(line, "TSR %16s %x %u %u", hex, &c->scan, &c->number, &w) != 4 || std::strlen(hex) != 16)
        return false;
    for (int i = 0; i < 8; i++) {
        unsigned b;
        if (std::sscanf(hex + 2 * i, "%2x", &b) != 1) return false;
        c->id[i] = (char)b;
    }
    c->path = path;
    c->waiting = w != 0;
    return true;
}

// The copies this program sits inside that are still there, innermost first.
std::vector<copyinfo> live_chain(void)
{
    std::vector<copyinfo> out;
    std::vector<std::string> paths = split_chain(std::getenv(TSR_REG_ENV)), replies;
    ask_all(paths, "INFO", replies);
    for (size_t i = 0; i < paths.size(); i++) {
        copyinfo c;
        if (parse_info(paths[i], replies[i].c_str(), &c)) out.push_back(c);
    }
    return out;
}

int ask_copy(uint8_t number, const char *verb)
{
    for (const copyinfo &c : live_chain()) {
        if (c.number != number) continue;
        char line[32];
        if (!ask(c.path, std::string(verb) + " " + std::to_string(number), line, sizeof line)) return -1;
        return std::strcmp(line, "OK") == 0 ? 0 : -1;
    }
    return -1;
}

// The name of this copy's socket: the user, the process and 64 random
// bits.
std::string socket_name(void)
{
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, 0) != (ssize_t)sizeof r) {
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        r = ((uint64_t)t.tv_sec << 32) ^ (uint64_t)t.tv_nsec ^ ((uint64_t)getpid() << 16);
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, "@ringbox-%u-%d-%016llx", (unsigned)geteuid(), (int)getpid(), (unsigned long long)r);
    return buf;
}

bool alive(const std::string &path)
{
    int fd = dial(path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void leave(void)
{
    reg_drop();
    waiting = false;
    tsr_reg.popup_enabled = false;
}

std::string answer(const char *req)
{
    unsigned n;
    char path[sizeof(sockaddr_un::sun_path)];
    if (std::strcmp(req, "INFO") == 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "TSR %s %x %u %u", hex_id(my_id).c_str(), my_scan, my_number, waiting ? 1u : 0u);
        return buf;
    }
    if (std::sscanf(req, "RELEASE %u", &n) == 1) {
        if (n != my_number) return "NO";
        std::vector<std::string> still;
        for (const std::string &c : children)
            if (alive(c)) still.push_back(c);
        children.swap(still);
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
    if (std::strncmp(req, "CHILD ", 6) == 0 && req[6] && std::strlen(req + 6) < sizeof path) {
        std::strcpy(path, req + 6);
        if (children.size() >= 64) {
            std::vector<std::string> still;
            for (const std::string &c : children)
                if (alive(c)) still.push_back(c);
            children.swap(still);
        }
        if (children.size() < 64) children.push_back(path);
        return "OK";
    }
    return "NO";
}

}  // namespace

int reg_find(const char *id, uint16_t *tsrnum)
{
    std::memset(want_id, 0, sizeof want_id);
    for (size_t i = 0; i < sizeof want_id && id[i]; i++) want_id[i] = id[i];
    have_id = true;
    for (const copyinfo &c : live_chain()) {
        if (std::memcmp(c.id, want_id, 8) != 0) continue;
        if (tsrnum) *tsrnum = (uint16_t)((c.waiting ? 0xFF00 : 0) | (c.number & 0xFF));
        return -1;
    }
    return 0;
}

int reg_check_hotkey(uint8_t scan)
{
    for (const copyinfo &c : live_chain())
        if (c.scan == scan) return -1;
    return 0;
}

int reg_release(uint16_t tsrnum) { return ask_copy((uint8_t)(tsrnum & 0xFF), "RELEASE"); }

int tsr_restart(uint8_t number) { return ask_copy(number, "RESTART"); }

int reg_create(uint8_t scan)
{
    if (!have_id) {
        std::fprintf(stderr, "tsr: no identifier was looked for before installing\n");
        return -1;
    }
    if (listen_fd >= 0) {
        std::fprintf(stderr, "tsr: this program is already registered\n");
        return -1;
    }
    std::vector<copyinfo> chain = live_chain();
    unsigned number = 1;
    for (const copyinfo &c : chain)
        if (c.number >= number) number = c.number + 1;
    if (number > 0xFF) {
        std::fprintf(stderr, "tsr: too many resident programs inside each other\n");
        return -1;
    }
    std::string path = socket_name();
    sockaddr_un a;
    socklen_t len;
    if (!fill_addr(path, &a, &len)) {
        std::fprintf(stderr, "tsr: no name for the registration: %s\n", path.c_str());
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        std::perror("tsr: socket");
        return -1;
    }
    if (bind(fd, (sockaddr *)&a, len) != 0 || listen(fd, 16) != 0) {
        std::fprintf(stderr, "tsr: cannot register as %s: %s\n", path.c_str(), std::strerror(errno));
        close(fd);
        return -1;
    }
    poll_fd = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (poll_fd < 0 || epoll_ctl(poll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) {
        std::perror("tsr: epoll");
        if (poll_fd >= 0) close(poll_fd);
        poll_fd = -1;
        close(fd);
        return -1;
    }
    listen_fd = fd;
    owner = getpid();
    std::memcpy(my_id, want_id, 8);
    my_scan = scan;
    my_number = number;
    waiting = false;
    children.clear();

    std::string env = path;
    for (const copyinfo &c : chain) {
        char line[32];
        ask(c.path, "CHILD " + path, line, sizeof line);
        env += ":" + c.path;
    }
    setenv(TSR_REG_ENV, env.c_str(), 1);
    tsr_reg.popup_enabled = true;
    return 0;
}

int reg_fd(void) { return poll_fd; }

namespace {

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

void take_new(void)
{
    for (;;) {
        int c = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) return;
        if (!same_user(c)) {
            close(c);
            continue;
        }
        if (conns.size() >= kConns) drop_conn(0);
        epoll_event ev = {};
        ev.events = EPOLLIN;
        ev.data.fd = c;
        if (epoll_ctl(poll_fd, EPOLL_CTL_ADD, c, &ev) != 0) {
            close(c);
            continue;
        }
        conns.push_back(conn{c, now_ms(), ""});
    }
}

// Reads what conns[i] sent; answers once its line is whole. False when
// the registration has gone with the answer (an accepted release).
bool serve(size_t i)
{
    char buf[160];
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

}  // namespace

void reg_service(void)
{
    if (poll_fd < 0) return;
    epoll_event ev[16];
    int n = epoll_wait(poll_fd, ev, 16, 0);
    for (int k = 0; k < n; k++) {
        int fd = ev[k].data.fd;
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
    long long old = now_ms() - kRequestMs;
    for (size_t i = conns.size(); i-- > 0;)
        if (conns[i].since < old) drop_conn(i);
}

void reg_drop(void)
{
    if (listen_fd < 0 || getpid() != owner) return;
    for (conn &c : conns) close(c.fd);
    conns.clear();
    close(poll_fd);
    poll_fd = -1;
    close(listen_fd);  // the name goes with it
    listen_fd = -1;
}
