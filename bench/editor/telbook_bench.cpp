// telbook_bench: what telbook writes to the terminal per keystroke, beside
// the cells that really changed on the screen and their minimal encoding,
// while scrolling the phone list and while typing in a form.
//
// The minimal encoding of a keystroke's changes: for each run of changed
// cells on a row, a cursor move (unless the cursor already stands there),
// a colour change at the run's start and wherever the style differs from
// the cell before, and each glyph's UTF-8 bytes; then a cursor move when
// the cursor ends elsewhere. The goal is at most 2 x that.
//
//   telbook_bench [KEYS]    (default 200 keystrokes per run)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "termharness.h"

using termharness::Cell;
using termharness::Screen;
using termharness::Terminal;

namespace {

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// The shortest of the usual moves: Backspace, CR LF, "\e[nC", "\e[nD",
// "\e[R;CH".
size_t move_bytes(int from_row, int from_col, int row, int col)
{
    size_t cup = 4 + digits(row + 1) + digits(col + 1);
    if (row == from_row) {
        if (col == from_col - 1) return 1;
        int n = col > from_col ? col - from_col : from_col - col;
        size_t rel = 3 + (n > 1 ? digits(n) : 0);
        return rel < cup ? rel : cup;
    }
    if (row == from_row + 1 && col == 0) return 2;
    return cup;
}

size_t colour_param(const termharness::Color &c, bool bg)
{
    if (c.kind == termharness::Color::Default) return 2;       // 39 / 49
    if (c.kind == termharness::Color::Rgb) return 2 + 3 + 12;  // 38;2;r;g;b
    if (c.index < 8) return 2;                                 // 3x / 4x
    if (c.index < 16) return bg ? 3 : 2;                       // 10x / 9x
    return 5 + digits(c.index);                                // 38;5;n
}

// "\e[" params "m": both colours and the attributes that are on.
size_t style_bytes(const Cell &c)
{
    size_t params = colour_param(c.fg, false) + 1 + colour_param(c.bg, true);
    int flags = c.bold + c.blink + c.reverse + c.underline;
    return 3 + params + (size_t)flags * 2;
}

struct Change {
    size_t cells = 0, minimal = 0;
};

Change changes(const Screen &a, const Screen &b)
{
    Change ch;
    int cur_row = a.cursor.row, cur_col = a.cursor.col;
    for (int r = 0; r < b.rows; r++) {
        const Cell *prev = nullptr;
        for (int c = 0; c < b.cols; c++) {
            const Cell &x = b.cell(r, c);
            if (x == a.cell(r, c)) {
                prev = nullptr;
                continue;
            }
            ch.cells++;
            if (r != cur_row || c != cur_col) ch.minimal += move_bytes(cur_row, cur_col, r, c);
            if (!prev || !x.same_style(*prev)) ch.minimal += style_bytes(x);
            ch.minimal += x.ch.size();
            prev = &x;
            cur_row = r;
            cur_col = c + 1;
        }
    }
    if (b.cursor.row != cur_row || b.cursor.col != cur_col)
        ch.minimal += move_bytes(cur_row, cur_col, b.cursor.row, b.cursor.col);
    return ch;
}

struct Tally {
    const char *what;
    int keys = 0;
    size_t bytes = 0, cells = 0, minimal = 0, worst_bytes = 0;
    double worst_ratio = 0;
    void add(size_t b, const Change &c)
    {
        keys++;
        bytes += b;
        cells += c.cells;
        minimal += c.minimal;
        double r = c.minimal ? double(b) / double(c.minimal) : 0;
        if (r > worst_ratio) worst_ratio = r;
        if (b > worst_bytes) worst_bytes = b;
    }
    void print() const
    {
        if (!keys) return;
        double ratio = minimal ? double(bytes) / double(minimal) : 0.0;
        std::printf(
            "%-26s %4d keys %7.1f bytes/key %6.1f cells/key %7.1f minimal bytes/key  ratio %.2f %s (worst key %.2f, %zu bytes)\n",
            what, keys, double(bytes) / keys, double(cells) / keys, double(minimal) / keys, ratio,
            ratio <= 2.0 ? "within 2x" : "above 2x", worst_ratio, worst_bytes);
    }
};

// One keystroke: the bytes it made telbook write, and what changed.
void press(Terminal &t, const std::string &key, bool named, Tally *tally)
{
    Screen before = t.screen();
    size_t start = t.output().size();
    if (named) t.key(key);
    else t.type(key);
    t.wait_until([&] { return t.screen() != before; }, 2000);
    t.settle(40);
    Change c = changes(before, t.screen());
    size_t b = t.output().size() - start;
    tally->add(b, c);
}

std::string record(int i)
{
    std::string name = "Entry number " + std::to_string(i) + " of the bench";
    name.resize(40, ' ');
    return name + "555" + "123-" + std::to_string(1000 + i) + (i % 3 ? 'n' : 'y') + "\n\r";
}

}  // namespace

int main(int argc, char **argv)
{
    int keys = argc > 1 ? std::atoi(argv[1]) : 200;
    if (keys <= 0) keys = 200;
    char tmpl[] = "/tmp/tbbenchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string dir = tmpl, prog = dir + "/telbook";
    if (std::system(("cp '" TELBOOK_PATH "' '" + prog + "'").c_str()) != 0) return 1;
    {
        std::ofstream f(dir + "/ringbox.dat", std::ios::binary);
        for (int i = 0; i < 60; i++) f << record(i);
    }

    Tally bar{"phone list: bar moves"}, scroll{"phone list: list scrolls"}, typing{"form: typing a name"};
    {
        Terminal t(80, 25);
        t.setenv("HOME", dir);
        t.chdir(dir);
        if (!t.start({prog}) || !t.wait_for("Exit this Program")) {
            std::fprintf(stderr, "telbook did not start\n%s", t.dump().c_str());
            return 1;
        }
        t.settle();
        t.type("p");
        t.wait_for("escape to end.");
        t.settle();
        // Down through the list and round it again; a scroll moves the 14
        // rows of the list, a bar move changes two.
        int bar_row = 0;  // of the list's 14
        for (int i = 0; i < keys; i++) {
            bool down = i % 40 < 30;
            bool scrolls = down ? bar_row == 13 : bar_row == 0;
            if (!scrolls) bar_row += down ? 1 : -1;
            press(t, down ? "Down" : "Up", true, scrolls ? &scroll : &bar);
        }

        t.key("Enter");
        t.wait_for("Phone Book Data Entry Menu");
        t.settle();
        t.type("i");
        t.wait_for("Phone Book Entry");
        t.settle();
        // Letters into the 40 positions of the name; Backspace keeps it there.
        for (int i = 0; i < keys; i++) {
            bool letter = i % 40 < 20;
            press(t, letter ? std::string(1, char('a' + i % 26)) : "Backspace", !letter, &typing);
        }
    }
    std::printf("telbook_bench: %d keystrokes per run, 80 x 25, TERM=xterm-256color\n", keys);
    bar.print();
    scroll.print();
    typing.print();
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
