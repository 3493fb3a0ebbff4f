// A tiny full-screen program for the harness's own tests: in raw mode it
// prints every read(2) it gets as hex bytes on a line of its own ("in: 1b
// 44"), and the new size on SIGWINCH ("size 90x40"). "q" alone ends it with
// status 3. Arguments: "app" switches the cursor keys to application mode,
// "query" asks the terminal for the cursor position and device attributes
// and prints the answers as they come in.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

static int winch_pipe[2];

static void on_winch(int)
{
    char c = 'w';
    ssize_t n = write(winch_pipe[1], &c, 1);
    (void)n;
}

static void say(const char *s)
{
    ssize_t n = write(1, s, strlen(s));
    (void)n;
}

int main(int argc, char **argv)
{
    termios saved, raw;
    tcgetattr(0, &saved);
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    if (pipe(winch_pipe) != 0) return 1;
    signal(SIGWINCH, on_winch);

    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "app") == 0) say("\x1b[?1h");
        if (strcmp(argv[i], "query") == 0) say("\x1b[6n\x1b[c");
    }
    say("ready\r\n");

    int status = 0;
    for (;;) {
        pollfd p[2] = {{0, POLLIN, 0}, {winch_pipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents & POLLIN) {
            char c;
            ssize_t n = read(winch_pipe[0], &c, 1);
            (void)n;
            winsize ws;
            ioctl(0, TIOCGWINSZ, &ws);
            char line[64];
            snprintf(line, sizeof line, "size %dx%d\r\n", ws.ws_col, ws.ws_row);
            say(line);
        }
        if (p[0].revents & (POLLIN | POLLHUP)) {
            unsigned char buf[256];
            ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) break;
            if (n == 1 && buf[0] == 'q') {
                status = 3;
                break;
            }
            char line[1024] = "in:";
            for (ssize_t i = 0; i < n && i < 200; i++) snprintf(line + strlen(line), 5, " %02x", buf[i]);
            strcat(line, "\r\n");
            say(line);
        }
    }
    tcsetattr(0, TCSANOW, &saved);
    return status;
}
