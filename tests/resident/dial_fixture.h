// Shared pieces of the dialer tests: a program directory of its own, the
// dialogs the user saw and the keys typed into them, and a simulated modem.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace dialtest {

// What the dialer's host holds in the tests: the call's locality, the
// message routine and the suffix question (the pop-up's dialogs).
extern int16_t localcall;
void show_error(const char *msg);
int ask_suffix(void);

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
    // Extra arguments (`--dial COMMAND ...`) after the link and record.
    bool start(const std::string &link_path, const std::string &record_file,
               const std::vector<std::string> &extra = {});
    // What arrived, once at least `want` bytes have come (or 3 s passed,
    // or no modem runs) and then nothing more for a moment.
    std::vector<Received> bytes(size_t want);
    static std::string text(const std::vector<Received> &r);
    // What the modem noted of its own ("run ...", "exit 0"), once at least
    // `want` notes have come (or 3 s passed).
    std::vector<std::string> notes(size_t want);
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
    // The dialog whose first line is `held` is left up, its key not yet
    // typed, until `hold_until` says so (at most 5 s): what the modem
    // answers meanwhile may take it down first.
    std::string held;
    std::function<bool()> hold_until;
    bool holding = false;
    double held_since = 0;

    // A new round: nothing shown yet, keys typed into the dialogs in turn.
    void answer_next(const std::string &keys)
    {
        shown.clear();
        shown_col.clear();
        answers = keys;
        answered = 0;
    }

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
    // A line with nobody on it as the tty named by com ("COM2"): the
    // master side of a fresh pty, -1 when none could be had.
    int line(const std::string &com) const;
    // The port's line settings as the modem's side sees them.
    bool port_termios(struct termios *t) const;
};

}  // namespace dialtest
