// Shared pieces of the dialer tests: a program directory of its own, the
// dialogs the user saw and the keys typed into them, and a simulated modem.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace dialtest {

// A byte the modem received and when, in milliseconds.
struct Received {
    double ms;
    unsigned char c;
};

// modemsim on its own pty, linked as COMn in a directory; stopped, the
// link names no device.
struct Modem {
    pid_t pid = -1;
    std::string link, record;
    bool start(const std::string &link_path, const std::string &record_file);
    // What arrived, once at least `want` bytes have come (or 3 s passed,
    // or no modem runs) and then nothing more for a moment.
    std::vector<Received> bytes(size_t want);
    static std::string text(const std::vector<Received> &r);
    void stop();
};

struct Dialer : ::testing::Test {
    std::string dir;
    Modem modem;
    // First line of every dialog shown, in order, with its column.
    std::vector<std::string> shown;
    std::vector<int> shown_col;
    // Keys typed into the dialogs in turn; after the last one, a blank.
    std::string answers;
    size_t answered = 0;

    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string &name) const { return dir + "/" + name; }
    void write_file(const std::string &name, const std::string &bytes) const;
    std::string read_file(const std::string &name) const;
    bool exists(const std::string &name) const;
    // COMn of the program directory names `device`. Every port starts
    // linked to nothing, so no case ever opens the machine's own ports.
    void link_port(const std::string &port, const std::string &device) const;
    // ringbox.par as the editor writes it.
    static std::string par(const std::string &first, const std::vector<std::string> &lines);
    static std::string default_par();
    // The modem on COM1 of the program directory.
    void start_modem();
    // The port's line settings as the modem's side sees them.
    bool port_termios(struct termios *t) const;
};

} // namespace dialtest
