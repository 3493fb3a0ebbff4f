// Serial ports through INT 14h: function 00h sets a port up from the
// initialisation byte, 01h sends one byte, 02h receives one, 03h tells
// whether one waits. A port is opened on first use and kept open until
// pc_com_close lets it go, with HUPCL off, so that nothing the program
// does hangs up a call it has dialed. Bit 7 of AH, the time-out bit, is
// set when the port cannot be opened or set up, or a byte does not leave
// (or come) within a second. A tty that is no serial line (a console, a
// UART the kernel does not find) is a port that does not exist. While
// open the port is locked for this program alone (flock on the tty, as
// Linux serial programs lock theirs): a second call finds it in use.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "clock.h"
#include "pc.h"
#include "pc_com.h"

namespace {

enum { PORTS = 4, TIMEOUT_MS = 1000 };
enum : uint8_t { ST_TIMEOUT = 0x80, ST_READY = 0x60, ST_DATA = 0x01, MODEM_READY = 0x30 };

int port_fd[PORTS] = {-1, -1, -1, -1};
bool port_busy[PORTS];  // its last open found another program's lock
struct termios port_line[PORTS];
bool port_line_set[PORTS];
std::string com_dir;
bool com_dir_set = false;

std::string program_dir() { return pc_progdir(); }

std::string device_of(int port)
{
    std::string dir = com_dir_set ? com_dir : program_dir();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::string link = dir + "COM" + std::to_string(port + 1);
    struct stat st;
    if (!dir.empty() && lstat(link.c_str(), &st) == 0) return link;  // a dangling link still names the port
    return "/dev/ttyS" + std::to_string(port);
}

void close_port(int port)
{
    if (port_fd[port] >= 0) close(port_fd[port]);
    port_fd[port] = -1;
}

// The kernel's name of a character device ("ttyS0"), empty when sysfs
// does not say.
std::string kernel_name(dev_t dev)
{
    char sys[64], target[PATH_MAX];
    std::snprintf(sys, sizeof sys, "/sys/dev/char/%u:%u", major(dev), minor(dev));
    ssize_t n = readlink(sys, target, sizeof target - 1);
    if (n <= 0) return "";
    target[n] = '\0';
    const char *slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

// The virtual consoles, /dev/tty and /dev/console, and whatever tty the
// kernel writes its console to (a serial console, often ttyS0 on a
// virtual machine).
bool is_console(dev_t dev)
{
    unsigned maj = major(dev), min = minor(dev);
    if (maj == 4 && min < 64) return true;
    if (maj == 5 && (min == 0 || min == 1)) return true;
    std::string name = kernel_name(dev);
    FILE *f = name.empty() ? nullptr : std::fopen("/sys/class/tty/console/active", "re");
    if (!f) return false;
    char word[64];
    bool found = false;
    while (!found && std::fscanf(f, "%63s", word) == 1) found = name == word;
    std::fclose(f);
    return found;
}

// A pseudo-terminal's slave side: the simulated modem and the bridges.
bool is_pty(dev_t dev) { return major(dev) >= 136 && major(dev) <= 143; }

// A serial line a modem may be on: a pty, or a tty that is no console and,
// when it is a UART, one the kernel has found. Asked before the line is
// touched.
bool serial_line(int fd)
{
    struct stat st;
    struct termios t;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || tcgetattr(fd, &t) != 0) return false;
    if (is_pty(st.st_rdev)) return true;
    if (is_console(st.st_rdev)) return false;
    struct serial_struct ss;
    return ioctl(fd, TIOCGSERIAL, &ss) != 0 || ss.type != PORT_UNKNOWN;
}

// Opens the port if it is not open: never waiting for carrier, never
// hanging up on close, never becoming the controlling terminal, and
// passing bytes as they are.
int open_port(int port)
{
    if (port_fd[port] >= 0) return port_fd[port];
    port_busy[port] = false;
    std::string dev = device_of(port);
    int fd = open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct termios t;
    if (!serial_line(fd) || tcgetattr(fd, &t) != 0) {
        close(fd);
        return -1;
    }
    // The lock comes before the line is touched: another call's settings
    // stay as they are. The kernel drops it with the descriptor, however
    // the program ends, so it never outlives a call. (A UUCP lock file
    // would need a directory everyone may write and a guess whether its
    // pid still lives; TIOCEXCL does not stop root and stays on a tty
    // that another program keeps open.)
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        port_busy[port] = errno == EWOULDBLOCK;
        close(fd);
        return -1;
    }
    // Raw from the start, whatever set-up function 00h gives it later or
    // refuses: a line that echoes would send a modem its own answers.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    t.c_cflag &= ~HUPCL;
    t.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        close(fd);
        return -1;
    }
    port_fd[port] = fd;
    return fd;
}

speed_t speed_of(uint8_t init)
{
    static const speed_t speeds[8] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
    return speeds[init >> 5];
}

// Function 00h: speed in bits 7-5, parity in 4-3 (x0 none, 01 odd, 11
// even), stop bits in bit 2, data bits in 1-0 (5 to 8).
uint8_t com_init(int port, uint8_t init)
{
    int fd = open_port(port);
    if (fd < 0) return ST_TIMEOUT;
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return ST_TIMEOUT;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | HUPCL | CRTSCTS);
    static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[init & 0x03] | CLOCAL | CREAD;
    if (init & 0x04) t.c_cflag |= CSTOPB;
    if (init & 0x08) t.c_cflag |= PARENB;
    if ((init & 0x18) == 0x08) t.c_cflag |= PARODD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed_of(init));
    cfsetospeed(&t, speed_of(init));
    if (tcsetattr(fd, TCSANOW, &t) != 0) return ST_TIMEOUT;
    port_line[port] = t;
    port_line_set[port] = true;
    return ST_READY;
}

// Function 01h: the byte is handed to the driver and has left it, or a
// second has passed.
uint8_t com_send(int port, uint8_t c)
{
    int fd = open_port(port);
    if (fd < 0) return ST_TIMEOUT;
    long long deadline = clock_ms() + TIMEOUT_MS;
    for (;;) {
        ssize_t n = write(fd, &c, 1);
        if (n == 1) break;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // The device is gone (a modem unplugged, a pty closed): the
            // next call opens it afresh.
            close_port(port);
            return ST_TIMEOUT;
        }
        long long left = deadline - clock_ms();
        if (left <= 0) return ST_TIMEOUT;
        struct pollfd p = {fd, POLLOUT, 0};
        poll(&p, 1, (int)left);
    }
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return ST_READY;
        if (clock_ms() >= deadline) return ST_TIMEOUT;
        struct timespec ts = {0, 1000000L};
        nanosleep(&ts, nullptr);
    }
}

// Function 02h: the next byte received, waiting at most a second for it.
uint8_t com_receive(int port, uint8_t *c)
{
    int fd = open_port(port);
    if (fd < 0) return ST_TIMEOUT;
    long long deadline = clock_ms() + TIMEOUT_MS;
    for (;;) {
        ssize_t n = read(fd, c, 1);
        if (n == 1) return 0;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            close_port(port);  // gone: opened afresh next time
            return ST_TIMEOUT;
        }
        long long left = deadline - clock_ms();
        if (left <= 0) return ST_TIMEOUT;
        struct pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, (int)left);
    }
}

// Function 03h: the line's status, bit 0 set while a byte waits.
uint8_t com_status(int port)
{
    int fd = open_port(port);
    if (fd < 0) return ST_TIMEOUT;
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) return ST_TIMEOUT;
    return waiting > 0 ? ST_READY | ST_DATA : ST_READY;
}

}  // namespace

void pc_com_set_dir(const char *dir)
{
    com_dir_set = dir != nullptr;
    com_dir = dir ? dir : "";
}

int pc_com_line(int port, struct termios *t)
{
    if (port < 0 || port >= PORTS || !port_line_set[port]) return -1;
    *t = port_line[port];
    return 0;
}

int pc_com_claim(int port)
{
    if (port < 0 || port >= PORTS) return -1;
    if (open_port(port) >= 0) return 0;
    return port_busy[port] ? -2 : -1;
}

void pc_com_close(int port)
{
    if (port >= 0 && port < PORTS) close_port(port);
}

void pc_com_close_all(void)
{
    for (int p = 0; p < PORTS; p++) {
        close_port(p);
        port_line_set[p] = false;
    }
}

void pc_int14(union REGS *in, union REGS *out)
{
    int port = in->x.dx;
    uint8_t fn = in->h.ah, al = in->h.al;
    *out = *in;
    if (port < 0 || port >= PORTS) {
        out->h.ah = ST_TIMEOUT;
        return;
    }
    switch (fn) {
    case 0x00:
        out->h.ah = com_init(port, al);
        out->h.al = MODEM_READY;
        break;
    case 0x01:
        out->h.ah = com_send(port, al);
        out->h.al = al;
        break;
    case 0x02: {
        uint8_t c = 0;
        out->h.ah = com_receive(port, &c);
        out->h.al = c;
        break;
    }
    case 0x03:
        out->h.ah = com_status(port);
        out->h.al = MODEM_READY;
        break;
    default: out->h.ah = ST_TIMEOUT; break;
    }
}
