// A helper program run for a result, as DOS's EXEC (function 4Bh) runs a
// child with its standard handles redirected: what it loads and keeps
// goes with it when it ends.
#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "clock.h"
#include "dos.h"

namespace {

// A name without a slash is the program of that name beside this one.
std::string program_path(const char *name)
{
    if (std::strchr(name, '/')) return name;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string dir(self, (size_t)n);
    return dir.substr(0, dir.rfind('/') + 1) + name;
}

// Feeds the input and gathers the output until the program lets go of its
// output or the time is up: the bytes gathered, or -1.
int converse(int to, int from, const void *in, int inlen, void *out, int outsize, unsigned ms)
{
    long long deadline = clock_ms() + ms;
    int sent = 0, got = 0;
    if (inlen == 0) {
        close(to);
        to = -1;
    }
    for (;;) {
        long long left = deadline - clock_ms();
        if (left < 0) break;
        struct pollfd p[2] = {{from, POLLIN, 0}, {to, POLLOUT, 0}};
        int n = poll(p, to >= 0 ? 2 : 1, (int)left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (to >= 0 && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(to, static_cast<const char *>(in) + sent, (size_t)(inlen - sent));
            if (w > 0) sent += (int)w;
            if (w < 0 && errno != EINTR && errno != EAGAIN) sent = inlen;
            if (sent == inlen) {
                close(to);
                to = -1;
            }
        }
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char scrap[4096];
            char *into = got < outsize ? static_cast<char *>(out) + got : scrap;
            size_t room = got < outsize ? (size_t)(outsize - got) : sizeof scrap;
            ssize_t r = read(from, into, room);
            if (r == 0) {
                if (to >= 0) close(to);
                return got;
            }
            if (r < 0 && errno != EINTR && errno != EAGAIN) break;
            if (r > 0 && got < outsize) got += (int)r;
        }
    }
    if (to >= 0) close(to);
    return -1;
}

}  // namespace

int dos_exec(const char *name, const char *const argv[], const void *in, int inlen, void *out, int outsize, unsigned ms)
{
    std::string path = program_path(name);
    int to[2], from[2];
    if (path.empty() || pipe2(to, O_CLOEXEC) != 0) return -1;
    if (pipe2(from, O_CLOEXEC) != 0) {
        close(to[0]);
        close(to[1]);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(to[0], 0);
        dup2(from[1], 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        close_range(3, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(path.c_str(), const_cast<char *const *>(argv));
        _exit(127);
    }
    close(to[0]);
    close(from[1]);
    int got = -1;
    if (pid > 0) {
        // A program that ends before it has read its input is no reason
        // for this one to end: the write fails instead.
        sigset_t pipe, was;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &was);
        fcntl(to[1], F_SETFL, O_NONBLOCK);
        got = converse(to[1], from[0], in, inlen, out, outsize, ms);
        struct timespec none = {0, 0};
        while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {}
        pthread_sigmask(SIG_SETMASK, &was, nullptr);
        if (got < 0) kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) got = -1;
    } else {
        close(to[1]);
    }
    close(from[0]);
    return got;
}
