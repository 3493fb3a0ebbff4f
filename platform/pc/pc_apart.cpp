// Work done in a copy of the program: a fork whose result comes back
// through memory shared with it, so that what the work loads and keeps
// (a library's tables) never stays in the caller.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos.h"

namespace {

long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Until the copy has let go of its end of the pipe (it has ended) or the
// time is up: 1 ended, 0 not.
int ended(int fd, unsigned ms)
{
    long deadline = now_ms() + ms;
    for (;;) {
        long left = deadline - now_ms();
        if (left < 0) return 0;
        struct pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, 1, (int)left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        char c;
        ssize_t got = read(fd, &c, 1);
        if (got == 0) return 1;
        if (got < 0 && errno != EINTR && errno != EAGAIN) return 0;
    }
}

}  // namespace

int dos_apart(int (*fn)(void *arg, void *out, int size), void *arg, void *out, int size, unsigned ms)
{
    if (size < 0) return -1;
    size_t bytes = sizeof(int) + (size_t)size;
    void *shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return -1;
    int *result = static_cast<int *>(shared);
    char *data = static_cast<char *>(shared) + sizeof(int);
    *result = -1;
    int done[2];
    if (pipe2(done, O_CLOEXEC) != 0) {
        munmap(shared, bytes);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(done[0]);
        int r = fn(arg, data, size);
        __atomic_store_n(result, r, __ATOMIC_RELEASE);
        _exit(0);
    }
    close(done[1]);
    int r = -1;
    if (pid > 0) {
        int finished = ended(done[0], ms);
        if (!finished) kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (finished && WIFEXITED(status) && WEXITSTATUS(status) == 0) r = __atomic_load_n(result, __ATOMIC_ACQUIRE);
        if (r >= 0) std::memcpy(out, data, (size_t)size);
    }
    close(done[0]);
    munmap(shared, bytes);
    return r < 0 ? -1 : r;
}
