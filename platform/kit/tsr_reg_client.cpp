// The registration as a program inside sessions asks it: the copies it
// sits inside found through TSR_REG_ENV, asked all at once.
//
// A socket that is not there, or that nothing listens on, is a copy that
// has ended, unless the process its name holds is still there: that copy
// may be putting its socket back (a cleaner removed it), and is given
// kBackMs for it, once in a program (a released copy's process stays
// and its socket does not come back). A copy whose queue is full is tried
// again until the answer's time is over. Every copy is asked again at
// every request, whatever it did before.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "tsr.h"
#include "tsr_reg.h"
#include "tsr_reg_wire.h"

char reg_want_id[8];
bool reg_have_id;

namespace {

const int kRetryMs = 5;   // between tries at a copy that cannot take the connection yet
const int kBackMs = 250;  // for a copy to put its socket back (it waits 50 ms first)

// Sockets found missing for kBackMs while their process was there.
std::set<std::string> missing;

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

// The process a socket's name holds is there: its copy may be putting the
// socket back.
bool owner_alive(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    long pid = std::strtol(path.c_str() + slash + 1, nullptr, 10);
    return pid > 0 && (kill((pid_t)pid, 0) == 0 || errno == EPERM);
}

// One try at connecting: 1 connected (or on its way), 0 worth another try
// (the queue is full), 2 worth another while the copy may be putting its
// socket back, -1 no copy.
int try_connect(const std::string &path, int *out)
{
    sockaddr_un a;
    socklen_t len;
    if (!reg_addr(path, &a, &len)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, (sockaddr *)&a, len) == 0 || errno == EINPROGRESS) {
        *out = fd;
        return 1;
    }
    int e = errno;
    close(fd);
    if (e == EAGAIN || e == EINTR) return 0;
    if ((e == ENOENT || e == ECONNREFUSED) && !missing.count(path) && owner_alive(path)) return 2;
    return -1;
}

// A connected socket to the copy at path, checked to be ours, by the
// deadline; -1 when there is none.
int dial(const std::string &path, long long deadline)
{
    int fd = -1;
    long long back = clock_ms() + kBackMs;
    for (;;) {
        int r = try_connect(path, &fd);
        if (r < 0) return -1;
        if (r == 1) break;
        if (r == 2 && clock_ms() >= back) {
            missing.insert(path);
            return -1;
        }
        long long left = deadline - clock_ms();
        if (left <= 0) return -1;
        timespec pause = {0, (left < kRetryMs ? left : kRetryMs) * 1000000L};
        nanosleep(&pause, nullptr);
    }
    missing.erase(path);
    long long left = deadline - clock_ms();
    pollfd p = {fd, POLLOUT, 0};
    if (left <= 0 || poll(&p, 1, (int)left) != 1 || !(p.revents & POLLOUT) || !reg_same_user(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, const std::string &s, long long deadline)
{
    size_t at = 0;
    while (at < s.size()) {
        ssize_t w = write(fd, s.data() + at, s.size() - at);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            long long left = deadline - clock_ms();
            pollfd p = {fd, POLLOUT, 0};
            if (left <= 0 || poll(&p, 1, (int)left) != 1) return false;
            continue;
        }
        if (w <= 0) return false;
        at += (size_t)w;
    }
    return true;
}

struct asked {
    int fd;
    std::string line;
    bool done;
};

// What came from x; its line is whole (or will never be) when done.
void take_reply(asked &x, std::string &reply)
{
    char buf[128];
    ssize_t got = read(x.fd, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
        x.done = true;
        return;
    }
    x.line.append(buf, (size_t)got);
    size_t nl = x.line.find('\n');
    if (nl != std::string::npos) {
        reply = x.line.substr(0, nl);
        x.done = true;
    } else if (x.line.size() > REG_LINE_MAX) {
        x.done = true;
    }
}

// Asks every copy at once and waits for all of them together, at most
// REG_ANSWER_MS: a copy that hangs costs a start that long, however many.
// replies[i] is the line of paths[i], or empty.
void ask_all(const std::vector<std::string> &paths, const std::string &req, std::vector<std::string> &replies)
{
    long long end = clock_ms() + REG_ANSWER_MS;
    std::vector<asked> a(paths.size(), asked{-1, "", true});
    replies.assign(paths.size(), "");
    // Connections first, each as soon as it can be made, then the requests.
    for (size_t i = 0; i < paths.size(); i++) {
        a[i].fd = dial(paths[i], end);
        a[i].done = a[i].fd < 0 || !write_all(a[i].fd, req + "\n", end);
    }
    for (;;) {
        std::vector<pollfd> p;
        std::vector<size_t> of;
        for (size_t i = 0; i < a.size(); i++)
            if (!a[i].done) p.push_back(pollfd{a[i].fd, POLLIN, 0}), of.push_back(i);
        long long left = end - clock_ms();
        if (p.empty() || left <= 0) break;
        if (poll(p.data(), p.size(), (int)left) < 0 && errno != EINTR) break;
        for (size_t k = 0; k < p.size(); k++)
            if (p[k].revents) take_reply(a[of[k]], replies[of[k]]);
    }
    for (asked &x : a)
        if (x.fd >= 0) close(x.fd);
}

bool parse_info(const std::string &path, const char *line, reg_copy *c)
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

int ask_copy(uint8_t number, const char *verb)
{
    for (const reg_copy &c : reg_chain()) {
        if (c.number != number) continue;
        char line[32];
        if (!reg_ask(c.path, std::string(verb) + " " + std::to_string(number), line, sizeof line)) return -1;
        return std::strcmp(line, "OK") == 0 ? 0 : -1;
    }
    return -1;
}

}  // namespace

bool reg_addr(const std::string &path, sockaddr_un *a, socklen_t *len)
{
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    if (path.empty() || path[0] != '/' || path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
    *len = (socklen_t)sizeof *a;
    return true;
}

bool reg_same_user(int fd)
{
    struct ucred cr;
    socklen_t len = sizeof cr;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &len) != 0) return false;
    return cr.uid == geteuid();
}

std::string reg_hex(const char id[8])
{
    char buf[17];
    for (int i = 0; i < 8; i++) std::snprintf(buf + 2 * i, 3, "%02x", (unsigned char)id[i]);
    return std::string(buf, 16);
}

std::vector<reg_copy> reg_chain(void)
{
    std::vector<reg_copy> out;
    std::vector<std::string> paths = split_chain(std::getenv(TSR_REG_ENV)), replies;
    ask_all(paths, "INFO", replies);
    for (size_t i = 0; i < paths.size(); i++) {
        reg_copy c;
        if (parse_info(paths[i], replies[i].c_str(), &c)) out.push_back(c);
    }
    return out;
}

bool reg_ask(const std::string &path, const std::string &req, char *reply, size_t n)
{
    std::vector<std::string> replies;
    ask_all({path}, req, replies);
    if (replies[0].empty() || replies[0].size() >= n) return false;
    std::memcpy(reply, replies[0].c_str(), replies[0].size() + 1);
    return true;
}

bool reg_alive(const std::string &path)
{
    int fd = dial(path, clock_ms() + REG_ANSWER_MS);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int reg_find(const char *id, uint16_t *tsrnum)
{
    std::memset(reg_want_id, 0, sizeof reg_want_id);
    for (size_t i = 0; i < sizeof reg_want_id && id[i]; i++) reg_want_id[i] = id[i];
    reg_have_id = true;
    for (const reg_copy &c : reg_chain()) {
        if (std::memcmp(c.id, reg_want_id, 8) != 0) continue;
        if (tsrnum) *tsrnum = (uint16_t)((c.waiting ? 0xFF00 : 0) | (c.number & 0xFF));
        return -1;
    }
    return 0;
}

int reg_check_hotkey(uint8_t scan)
{
    for (const reg_copy &c : reg_chain())
        if (c.scan == scan) return -1;
    return 0;
}

int reg_release(uint16_t tsrnum) { return ask_copy((uint8_t)(tsrnum & 0xFF), "RELEASE"); }

int tsr_restart(uint8_t number) { return ask_copy(number, "RESTART"); }
