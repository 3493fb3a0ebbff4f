#include "dial_fixture.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "dial.h"
#include "headless.h"
#include "modemrun.h"
#include "pc_com.h"
#include "popup.h"
#include "screen.h"
#include "volpath.h"

// The pop-up's two pieces the dialer relies on, as the pop-up defines them.
int16_t localcall;
void show_error(const char *msg) { dialog(msg, "hit any key to exit", 10, 3); }

namespace dialtest {

namespace {

Dialer *current;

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
    d->shown.push_back(line);
    d->shown_col.push_back(col);
    // A death test's child tells its parent through stderr.
    std::fprintf(stderr, "dialog: %s\n", line.c_str());
    char k = d->answered < d->answers.size() ? d->answers[d->answered] : ' ';
    d->answered++;
    char s[2] = {k, 0};
    headless_type(s);
}

long now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000;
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

} // namespace

bool Modem::start(const std::string &link, const std::string &record_file, const std::vector<std::string> &extra)
{
    record = record_file;
    std::vector<std::string> args = {MODEMSIM, "--link", link, "--record", record_file};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string said;
    pid = modemrun::start(args, &said);
    return said.rfind("tty ", 0) == 0;
}

std::vector<Received> Modem::bytes(size_t want)
{
    long deadline = now_ms() + 3000;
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
    long deadline = now_ms() + 3000;
    std::vector<std::string> r;
    for (;;) {
        r.clear();
        parse(record, nullptr, &r);
        if (r.size() >= want || now_ms() >= deadline) return r;
        usleep(5000);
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
    waitpid(pid, nullptr, 0);
    pid = -1;
}

void Dialer::SetUp()
{
    headless_reset();
    char tmpl[] = "/tmp/ringbox-dial-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::snprintf(volpath, sizeof volpath, "%s/", dir.c_str());
    pc_com_set_dir(dir.c_str());
    current = this;
    headless_set_hook(answer, nullptr);
    dialog_shadow = 1;
    localcall = 1;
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
    std::filesystem::remove_all(dir);
}

void Dialer::write_file(const std::string &name, const std::string &bytes) const
{
    std::ofstream(path(name), std::ios::binary) << bytes;
}

std::string Dialer::read_file(const std::string &name) const
{
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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

std::string Dialer::default_par()
{
    return par("COM1N812400", {"ATZ\\rAT&F", "ATS7=10", "ATDT", "ATDT0", ",,,,01"});
}

void Dialer::start_modem()
{
    ASSERT_TRUE(modem.start(path("COM1"), path("modem.rec")));
}

bool Dialer::port_termios(struct termios *t) const
{
    int fd = open(path("COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = tcgetattr(fd, t) == 0;
    close(fd);
    return ok;
}

} // namespace dialtest
