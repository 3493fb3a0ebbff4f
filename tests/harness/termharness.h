// Terminal test harness: runs a real program in a pseudo-terminal, types
// keys as xterm sends them and reads the screen back through libvterm.
//
//   termharness::Terminal t(100, 30);
//   t.setenv("HOME", dir);
//   ASSERT_TRUE(t.start({KEYSHOW_PATH})) << t.error();
//   ASSERT_TRUE(t.wait_for("Esc twice")) << t.dump();
//   t.key("Up");
//   ASSERT_TRUE(t.wait_for("4800")) << t.dump();
//
// Rows and columns count from 0. Every wait pumps the program's output into
// the screen model, so a program is never blocked on a full pty; tests wait
// with settle() and wait_for(), never with fixed sleeps.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace termharness {

struct Color {
    enum Kind { Default, Indexed, Rgb };
    Kind kind = Default;
    int index = -1;               // palette index 0..255 when Indexed
    uint8_t r = 0, g = 0, b = 0;  // when Rgb

    static Color indexed(int i)
    {
        Color c;
        c.kind = Indexed;
        c.index = i;
        return c;
    }
    bool operator==(const Color &o) const;
    bool operator!=(const Color &o) const { return !(*this == o); }
    std::string str() const;  // "default", "7", "#ff8000"
};

struct Cell {
    std::string ch = " ";  // UTF-8 text of the cell; a blank cell is " "
    Color fg, bg;
    bool bold = false, underline = false, italic = false, blink = false, reverse = false;
    int width = 1;  // 2 for the first half of a wide character

    bool same_style(const Cell &o) const;
    bool operator==(const Cell &o) const { return ch == o.ch && width == o.width && same_style(o); }
    bool operator!=(const Cell &o) const { return !(*this == o); }
    std::string style() const;  // "fg=7 bg=default bold"
};

struct Cursor {
    int row = 0, col = 0;
    bool visible = true;
    bool operator==(const Cursor &o) const { return row == o.row && col == o.col && visible == o.visible; }
    bool operator!=(const Cursor &o) const { return !(*this == o); }
};

// A copy of the screen at one moment: what a test compares before and after.
struct Screen {
    int cols = 0, rows = 0;
    std::vector<Cell> cells;  // row by row
    Cursor cursor;
    bool altscreen = false;

    const Cell &cell(int row, int col) const { return cells[size_t(row) * cols + col]; }
    std::string row(int r) const;                     // trailing blanks dropped
    std::string text(int row, int col, int n) const;  // exactly n cells
    std::vector<std::string> lines() const;           // every row, trailing blanks dropped
    std::string joined() const;                       // lines joined by '\n'
    bool contains(std::string_view s) const;          // on any one row
    int find_row(std::string_view s) const;           // first row holding s, or -1
    // For failure messages: the cursor, each row's text and under it a letter
    // per cell naming its style ('.' plain, a line "=" when as the one above),
    // then what each letter stands for.
    std::string dump() const;
    bool operator==(const Screen &o) const;
    bool operator!=(const Screen &o) const { return !(*this == o); }
};

// Where two screens differ, as text; empty when they are equal.
std::string diff(const Screen &a, const Screen &b);

struct Exit {
    enum State { Running, Exited, Signaled };
    State state = Running;
    int code = -1;   // exit status when Exited
    int signal = 0;  // signal number when Signaled
    bool exited() const { return state == Exited; }
    std::string str() const;  // "exit 1", "signal 9", "running"
};

// The bytes xterm sends for a named key: "Up", "Down", "Left", "Right",
// "Home", "End", "PgUp", "PgDn", "Ins", "Del", "F1".."F12", "Enter", "Esc",
// "Tab", "Backspace", "Space", a single character, with prefixes "Shift-",
// "Ctrl-", "Alt-" in any order ("Alt-x", "Alt-Shift-D", "Ctrl-Left").
// app_cursor: the program has switched the cursor keys to application mode.
// Returns an empty string for a name it does not know.
std::string key_bytes(std::string_view name, bool app_cursor = false);

class Terminal {
  public:
    Terminal(int cols = 80, int rows = 25);
    ~Terminal();  // kills whatever is still running (with its descendants) and reaps it
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Before start(). The program inherits the test's environment with
    // TERM=xterm-256color and LC_ALL=C.UTF-8 set, and COLUMNS, LINES, STY,
    // WINDOW and any TMUX* and RINGBOX_* variable removed (so a test never
    // meets an outer session, tmux or screen); setenv/unsetenv change that.
    void setenv(const std::string &name, const std::string &value);
    void unsetenv(const std::string &name);
    void chdir(const std::string &dir);

    // Starts argv[0] (looked up in PATH when it has no '/'). False with
    // error() set when it cannot be run.
    bool start(const std::vector<std::string> &argv);
    const std::string &error() const { return error_; }
    pid_t pid() const { return pid_; }

    // Input. Each call is a single write to the terminal.
    void send(std::string_view bytes);
    void type(std::string_view text) { send(text); }
    void key(std::string_view name);  // throws std::invalid_argument on an unknown name
    void keys(std::initializer_list<std::string_view> names, int settle_ms = 100);  // each key, then settle

    // The terminal's answers to the program's queries: given at once (the
    // default), held back until answers(Answers::now) gives them, or never.
    enum class Answers { now, held, never };
    void answers(Answers a);

    // Output. All of them read the program's output into the screen. A wait
    // that times out is named in dump() (until the next wait), so that a
    // failure says what never came; `what` names a wait_until's condition.
    bool settle(int quiet_ms = 100, int deadline_ms = 5000);       // true once quiet for quiet_ms
    bool wait_for(std::string_view text, int deadline_ms = 5000);  // on any row
    bool wait_for_row(int row, std::string_view text, int deadline_ms = 5000);
    bool wait_until(const std::function<bool()> &done, int deadline_ms = 5000, std::string_view what = "");
    void pump(int ms);  // keep reading for ms: for a deliberate pause between keys

    // The screen now.
    Screen screen() const;
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    std::string row(int r) const { return screen().row(r); }
    std::string text(int row, int col, int n) const { return screen().text(row, col, n); }
    std::vector<std::string> lines() const { return screen().lines(); }
    Cell cell(int row, int col) const;
    Cursor cursor() const;
    bool altscreen() const { return altscreen_; }
    const std::string &title() const { return title_; }  // as OSC 0 or 2 set it
    int bells() const { return bells_; }
    std::string dump() const;  // the wait that timed out, the process state and the screen

    // Every byte the program wrote, from the start.
    const std::string &output() const { return output_; }

    void resize(int cols, int rows);  // the program gets SIGWINCH

    Exit wait_exit(int deadline_ms = 5000);  // still Running when it timed out
    Exit status() const;                     // without waiting
    void kill(int sig = 9);                  // to the program's process group

  private:
    friend struct Hooks;

    int read_some(int timeout_ms);  // 1 something read or woken, 0 timed out, -1 end of output
    bool waited(bool ok, const std::string &what, int deadline_ms);  // records a wait's outcome
    void flush_answers();
    bool app_cursor();
    void kill_tree();

    int cols_, rows_;
    VTerm *vt_ = nullptr;
    VTermScreen *vs_ = nullptr;
    std::vector<std::pair<std::string, std::string>> env_set_;
    std::vector<std::string> env_unset_;
    std::string cwd_;
    std::string error_;
    pid_t pid_ = -1;
    int master_ = -1;
    bool eof_ = false;
    mutable Exit exit_;
    std::string output_;
    std::string answers_;  // what the terminal says back to the program
    Answers answering_ = Answers::now;
    std::string *capture_ = nullptr;
    bool cursor_visible_ = true;
    bool altscreen_ = false;
    std::string title_;
    int bells_ = 0;
    std::string timed_out_;  // the last wait, when it timed out
};

}  // namespace termharness
