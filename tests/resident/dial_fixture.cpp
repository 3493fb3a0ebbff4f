#include "dial_fixture.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "dial.h"
#include "headless.h"
#include "modemrun.h"
#include "pc_com.h"
#include "screen.h"
#include "test_util.h"
#include "volpath.h"

namespace dialtest {

// The dialer's host, as the pop-up is: names of the tests' own, so that
// the dialer links without the pop-up.
int16_t localcall;
void show_error(const char *msg) { dialog(msg, "hit any key to exit", 10, 3); }
int ask_suffix(void) { return dialog("Do you want to attach your long", "distance suffix to the number?(Y/N)", 10, 4); }

namespace {

Dialer *current;

// Where a port without a modem points: nothing, so that opening it fails
// at once. Without a link the port would be the machine's own /dev/ttyS*,
// often its console, shared by every test and program running.
const char NO_MODEM[] = "no-modem-here";

// The directory of the case running and the process that made it. A death
// test's child (its own run of the program) makes one too and ends
// without TearDown: it goes when that process exits.
std::string made_dir;
pid_t made_by;

void remove_made_dir()
{
    if (getpid() == made_by) remove_dir(made_dir);
    made_dir.clear();
}

bool child_gone(pid_t pid, long wait_ms)
{
    for (double end = now_ms() + wait_ms;;) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        if (now_ms() >= end) return false;
        poll(nullptr, 0, 10);
    }
}

// A dialog is up: note its first line, answer it.
void answer(void *)
{
    Dialer *d = current;
    int col = headless_char(10, 3) == 0xC9 ? 3 : headless_char(10, 4) == 0xC9 ? 4 : -1;
    std::string line;
    if (col >= 0) {
        int right = col + 1;
        while (right < 80 && headless_char(11, right) != 0xBA) right++;
        line = headless_row(11, col + 1, right - col - 1);
        while (!line.empty() && line.back() == ' ') line.pop_back();
    }
    if (!d->held.empty() && line == d->held) {
        if (!d->holding) {
            d->holding = true;
            d->held_since = now_ms();
            d->shown.push_back(line);
            d->shown_col.push_back(col);
        }
        if (!(d->hold_until && d->hold_until()) && now_ms() - d->held_since < 5000) {
            poll(nullptr, 0, 2);  // the dialer polls on; its poll does not wait here
            return;
        }
        d->holding = false;
    } else {
        d->holding = false;
        d->shown.push_back(line);
        d->shown_col.push_back(col);
    }
    // A death test's child tells its parent through stderr.
    std::fprintf(stderr, "dialog: %s\n", line.c_str());
    char k = d->answered < d->answers.size() ? d->answers[d->answered] : ' ';
    d->answered++;
    char s[2] = {k, 0};
    headless_type(s);
}

// The record: "MILLISECONDS HEX CHAR" for each byte into *bytes, and what
// the modem noted of its own ("MILLISECONDS run ...") into *notes.
void parse(const std::string &file, std::vector<Received> *bytes, std::vector<std::string> *notes)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        double ms;
        std::string hex;
        if (!(l >> ms >> hex)) continue;
        if (hex.size() == 2 && std::isxdigit((unsigned char)hex[0]) && std::isxdigit((unsigned char)hex[1])) {
            if (bytes) bytes->push_back({ms, (unsigned char)std::stoi(hex, nullptr, 16)});
        } else if (notes) {
            notes->push_back(line.substr(line.find(' ') + 1));
        }
    }
}

std::vector<Received> parse(const std::string &file)
{
    std::vector<Received> r;
    parse(file, &r, nullptr);
    return r;
}

}  // namespace

bool Modem::start(const std::string &link_path, const std::string &record_file, const std::vector<std::string> &extra)
{
    link = link_path;
    record = record_file;
    std::vector<std::string> args = {MODEMSIM, "--link", link, "--record", record_file};
    args.insert(args.end(), extra.begin(), extra.end());
    // Ready once it has said where its tty is (its link is made by then).
    std::string said;
    pid = modemrun::start(args, &said);
    if (said.rfind("tty ", 0) == 0) return true;
    stop();
    return false;
}

std::vector<Received> Modem::bytes(size_t want)
{
    if (pid <= 0) return parse(record);  // no modem: nothing more comes
    double deadline = now_ms() + 3000;
    std::vector<Received> r = parse(record);
    while (r.size() < want && now_ms() < deadline) {
        usleep(5000);
        r = parse(record);
    }
    usleep(50000);  // anything sent after the last byte expected shows up too
    return parse(record);
}

std::vector<std::string> Modem::notes(size_t want)
{
    double deadline = now_ms() + 3000;
    std::vector<std::string> r;
    for (;;) {
        r.clear();
        parse(record, nullptr, &r);
        if (r.size() >= want || now_ms() >= deadline) return r;
        poll(nullptr, 0, 5);
    }
}

std::string Modem::text(const std::vector<Received> &r)
{
    std::string s;
    for (const Received &b : r) s += (char)b.c;
    return s;
}

void Modem::stop()
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!child_gone(pid, 5000)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
    // Unplugged: the port names nothing again, not the pty it had, which
    // the next program to open a terminal may get.
    unlink(link.c_str());
    EXPECT_EQ(symlink(NO_MODEM, link.c_str()), 0) << link;
}

void Dialer::SetUp()
{
    headless_reset();
    dir = make_dir("/tmp/ringbox-dial-");
    ASSERT_FALSE(dir.empty());
    static bool cleanup_at_exit = std::atexit(remove_made_dir) == 0;
    (void)cleanup_at_exit;
    made_dir = dir;
    made_by = getpid();
    std::snprintf(volpath, sizeof volpath, "%s/", dir.c_str());
    pc_com_set_dir(dir.c_str());
    for (const char *port : {"COM1", "COM2", "COM3", "COM4"}) link_port(port, NO_MODEM);
    current = this;
    headless_set_hook(answer, nullptr);
    dialog_shadow = 1;
    localcall = 1;
    static const struct dial_host host = {show_error, &localcall, ask_suffix, nullptr, 0};
    dial_set_host(&host);
    // Settings read once from a whole file, so that no field is left
    // marked cut by an earlier test; then back to the program's start.
    write_file("ringbox.par", par("COM1N812400", {"", "", "", "", ""}));
    read_settings();
    std::remove(path("ringbox.par").c_str());
    mainport = mainbaud = mainpar = mainbits = mainstop = 0;
    modemstring1[0] = modemstring2[0] = prefix[0] = prefixl[0] = suffix[0] = '\0';
}

void Dialer::TearDown()
{
    pc_com_close_all();
    modem.stop();
    pc_com_set_dir(nullptr);
    headless_set_hook(nullptr, nullptr);
    dialog_shadow = 0;
    current = nullptr;
    remove_made_dir();
}

void Dialer::link_port(const std::string &port, const std::string &device) const
{
    unlink(path(port).c_str());
    ASSERT_EQ(symlink(device.c_str(), path(port).c_str()), 0) << port;
}

void Dialer::write_file(const std::string &name, const std::string &bytes) const { spit(path(name), bytes); }

std::string Dialer::read_file(const std::string &name) const { return slurp(path(name)); }

bool Dialer::exists(const std::string &name) const
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path(name), ec));
}

std::string Dialer::par(const std::string &first, const std::vector<std::string> &lines)
{
    std::string s = first + "\r\n";
    for (const std::string &l : lines) s += l + "\r\n";
    return s;
}

std::string Dialer::default_par() { return par("COM1N812400", {"ATZ\\rAT&F", "ATS7=10", "ATDT", "ATDT0", ",,,,01"}); }

void Dialer::start_modem() { ASSERT_TRUE(modem.start(path("COM1"), path("modem.rec"))); }

int Dialer::line(const std::string &com) const
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return -1;
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        close(master);
        return -1;
    }
    link_port(com, ptsname(master));
    return master;
}

bool Dialer::port_termios(struct termios *t) const
{
    int fd = open(path("COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = tcgetattr(fd, t) == 0;
    close(fd);
    return ok;
}

}  // namespace dialtest
