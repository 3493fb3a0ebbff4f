/*
 * Runs a program on a pseudo-terminal and feeds what it writes to libvterm, so that tests can look
 * at the resulting screen. read_some does the reading of the pty: it keeps the raw bytes, passes
 * them to libvterm and sends the terminal's replies back. The waiting calls, and send when the
 * input is full, go through it, so the screen moves on just while one of them runs. libvterm
 * reports cursor visibility, title, bells and the alternate screen through Hooks, while cells are
 * fetched on demand and copied into a Screen. The child stays unreaped until the destructor, which
 * keeps its pid valid for signals.
 */
#include "termharness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace termharness {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down and not below 0: the result goes to poll, where a negative
// timeout would wait without end. 0 means the deadline has passed.
int ms_left(Clock::time_point end)
{
    auto d = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return d > 0 ? int(d) : 0;
}

// The first byte holds the length mark and the top bits, each following byte six more. U+00E9
// gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
void put_utf8(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

Color from_vterm(const VTermColor &v, bool is_fg)
{
    Color c;
    // The default flags come first because libvterm's default colour also carries a concrete
    // value, which would otherwise be returned as a colour the program chose.
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&v) : VTERM_COLOR_IS_DEFAULT_BG(&v)) return c;
    if (VTERM_COLOR_IS_INDEXED(&v)) return Color::indexed(v.indexed.idx);
    c.kind = Color::Rgb;
    c.r = v.rgb.red;
    c.g = v.rgb.green;
    c.b = v.rgb.blue;
    return c;
}

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The fields of /proc/PID/stat that finding a program's relatives needs.
struct Proc {
    pid_t pid, ppid, pgrp;
    char state;
};

// Every process, from /proc.
std::vector<Proc> processes()
{
    std::vector<Proc> all;
    DIR *d = opendir("/proc");
    if (!d) return all;
    while (dirent *e = readdir(d)) {
        if (!isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        std::string path = std::string("/proc/") + e->d_name + "/stat";
        FILE *f = fopen(path.c_str(), "r");
        // The process may have ended since readdir named it; it is simply left out.
        if (!f) continue;
        char buf[512];
        // One byte stays free for the terminating zero. The fields read stand near the start of
        // the line, so a cut-off end does no harm.
        size_t n = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        buf[n] = 0;
        const char *close = strrchr(buf, ')');  // the name may hold blanks and parentheses
        Proc p = {pid_t(atoi(e->d_name)), 0, 0, '?'};
        // State, parent and process group follow the name in this order; an entry that does not
        // give all three is dropped.
        if (close && sscanf(close + 1, " %c %d %d", &p.state, &p.ppid, &p.pgrp) == 3) all.push_back(p);
    }
    closedir(d);
    return all;
}

// The process p (when it still runs), its descendants and the members of
// its process group.
std::set<pid_t> family(pid_t p, bool with_descendants)
{
    std::vector<Proc> all = processes();
    std::map<pid_t, std::vector<pid_t>> kids;
    std::set<pid_t> out;
    for (const Proc &q : all) {
        kids[q.ppid].push_back(q.pid);
        // Zombies are left out: they are dead already and a signal does nothing to them.
        if (q.pgrp == p && q.state != 'Z') out.insert(q.pid);
    }
    if (with_descendants) {
        std::vector<pid_t> todo = {p};
        while (!todo.empty()) {
            pid_t q = todo.back();
            todo.pop_back();
            for (pid_t c : kids[q])
                if (out.insert(c).second) todo.push_back(c);
        }
    }
    return out;
}

// A zombie counts as dead, since a killed process keeps its stat file until its parent reaps it.
// So does a process whose file is gone or cannot be parsed.
bool dead(pid_t p)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", int(p));
    FILE *f = fopen(path, "r");
    if (!f) return true;
    char buf[512];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char *close = strrchr(buf, ')');
    char state = '?';
    return !close || sscanf(close + 1, " %c", &state) != 1 || state == 'Z' || state == 'X';
}

// One row of the key table; `kind` decides which of the later fields count, the others are 0 or
// null.
struct KeyName {
    const char *name;
    char kind;        // 'c' cursor-style final, '~' numbered, 'f' F1..F4, 'l' literal
    int num;          // number of a '~' key
    char final;       // final byte of 'c' and 'f' keys
    const char *lit;  // bytes of a literal key
};

// Names are in lower case because key_bytes lowers its input before it compares.
const KeyName key_names[] = {
    // clang-format off
    {"up", 'c', 0, 'A', nullptr},       {"down", 'c', 0, 'B', nullptr},
    {"right", 'c', 0, 'C', nullptr},    {"left", 'c', 0, 'D', nullptr},
    {"home", 'c', 0, 'H', nullptr},     {"end", 'c', 0, 'F', nullptr},
    {"ins", '~', 2, 0, nullptr},        {"insert", '~', 2, 0, nullptr},
    {"del", '~', 3, 0, nullptr},        {"delete", '~', 3, 0, nullptr},
    {"pgup", '~', 5, 0, nullptr},       {"pageup", '~', 5, 0, nullptr},
    {"pgdn", '~', 6, 0, nullptr},       {"pagedown", '~', 6, 0, nullptr},
    {"f1", 'f', 0, 'P', nullptr},       {"f2", 'f', 0, 'Q', nullptr},
    {"f3", 'f', 0, 'R', nullptr},       {"f4", 'f', 0, 'S', nullptr},
    {"f5", '~', 15, 0, nullptr},        {"f6", '~', 17, 0, nullptr},
    {"f7", '~', 18, 0, nullptr},        {"f8", '~', 19, 0, nullptr},
    {"f9", '~', 20, 0, nullptr},        {"f10", '~', 21, 0, nullptr},
    {"f11", '~', 23, 0, nullptr},       {"f12", '~', 24, 0, nullptr},
    {"enter", 'l', 0, 0, "\r"},         {"return", 'l', 0, 0, "\r"},
    {"esc", 'l', 0, 0, "\x1b"},         {"escape", 'l', 0, 0, "\x1b"},
    {"tab", 'l', 0, 0, "\t"},           {"backspace", 'l', 0, 0, "\x7f"},
    {"space", 'l', 0, 0, " "},
    // clang-format on
};

// `prefix` must be in lower case, as just `s` is lowered. The length test comes first so that no
// index runs past the end of `s`.
bool starts_with_nocase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); i++)
        if (tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// Takes the length the first byte announces and compares it with the whole string. "é" starts with
// C3, and C3 >> 5 is 6, so 2 bytes are due and 2 are there; "up" announces 1 but has 2, so it goes
// on to the key table.
bool one_utf8_char(std::string_view s)
{
    if (s.empty()) return false;
    unsigned char c = s[0];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    return len == s.size();
}

}  // namespace

// ---- colours, cells, screens ----

bool Color::operator==(const Color &o) const
{
    // Just the fields that belong to the kind are compared, so leftover values in the others do
    // not matter. An indexed colour does not equal an RGB one, whatever the shade.
    if (kind != o.kind) return false;
    if (kind == Indexed) return index == o.index;
    if (kind == Rgb) return r == o.r && g == o.g && b == o.b;
    return true;
}

std::string Color::str() const
{
    if (kind == Default) return "default";
    if (kind == Indexed) return std::to_string(index);
    // Room for '#', six hex digits and the terminating zero.
    char buf[8];
    snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    return buf;
}

// Leaves out text and width, so that dump can give cells with different characters the same
// letter.
bool Cell::same_style(const Cell &o) const
{
    return fg == o.fg && bg == o.bg && bold == o.bold && underline == o.underline && italic == o.italic &&
        blink == o.blink && reverse == o.reverse;
}

// Both colours are named even when default, attributes just when set: "fg=2 bg=default". Tests
// compare this text, so order and spelling matter.
std::string Cell::style() const
{
    std::string s = "fg=" + fg.str() + " bg=" + bg.str();
    if (bold) s += " bold";
    if (underline) s += " underline";
    if (italic) s += " italic";
    if (blink) s += " blink";
    if (reverse) s += " reverse";
    return s;
}

// `n` counts cells and is cut at the right edge. The right half of a wide character adds nothing,
// so the string can hold fewer characters than cells.
std::string Screen::text(int r, int c, int n) const
{
    std::string s;
    for (int i = c; i < c + n && i < cols; i++) s += cell(r, i).ch;
    return s;
}

// Trailing blanks go, coloured ones too; a row of blanks becomes "".
std::string Screen::row(int r) const { return rtrim(text(r, 0, cols)); }

std::vector<std::string> Screen::lines() const
{
    std::vector<std::string> v;
    for (int r = 0; r < rows; r++) v.push_back(row(r));
    return v;
}

std::string Screen::joined() const
{
    std::string s;
    for (int r = 0; r < rows; r++) s += row(r) + (r + 1 < rows ? "\n" : "");
    return s;
}

// Looks at one row at a time, so text that wraps into the next row is not found. The topmost match
// wins, and -1 means none.
int Screen::find_row(std::string_view s) const
{
    for (int r = 0; r < rows; r++)
        if (row(r).find(s) != std::string::npos) return r;
    return -1;
}

bool Screen::contains(std::string_view s) const { return find_row(s) >= 0; }

bool Screen::operator==(const Screen &o) const
{
    return cols == o.cols && rows == o.rows && cells == o.cells && cursor == o.cursor && altscreen == o.altscreen;
}

std::string Screen::dump() const
{
    // 62 letters, given out in the order the styles first appear. Later styles are marked '?' and
    // get no line in the legend; the `- 1` below leaves out the literal's terminating zero.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<Cell> styles;  // styles[i] is letters[i]
    // A cell styled like a default one is marked '.', and trailing dots are cut, so a row without
    // styles gets no marks line.
    Cell plain;
    char head[128];
    snprintf(head, sizeof head, "screen %dx%d, cursor row %d col %d %s%s\n", cols, rows, cursor.row, cursor.col,
             cursor.visible ? "shown" : "hidden", altscreen ? ", alternate screen" : "");
    std::string out = head, last;
    for (int r = 0; r < rows; r++) {
        std::string marks;
        for (int c = 0; c < cols; c++) {
            const Cell &cl = cell(r, c);
            if (cl.same_style(plain)) {
                marks += '.';
                continue;
            }
            size_t i = 0;
            while (i < styles.size() && !styles[i].same_style(cl)) i++;
            if (i == styles.size()) styles.push_back(cl);
            marks += i < sizeof letters - 1 ? letters[i] : '?';
        }
        while (!marks.empty() && marks.back() == '.') marks.pop_back();
        snprintf(head, sizeof head, "%2d|", r);
        out += head + row(r) + "\n";
        if (!marks.empty()) out += marks == last ? "  :=\n" : "  :" + marks + "\n";  // = as above
        // Kept even when empty, so that ":=" refers to the row directly above and not to an
        // earlier one.
        last = marks;
    }
    for (size_t i = 0; i < styles.size() && i < sizeof letters - 1; i++)
        out += std::string("  ") + letters[i] + " = " + styles[i].style() + "\n";
    return out;
}

// Returns "" for equal screens. Sizes are compared first because cells can be paired by position
// just when both grids have the same shape.
std::string diff(const Screen &a, const Screen &b)
{
    if (a.cols != b.cols || a.rows != b.rows)
        return "sizes differ: " + std::to_string(a.cols) + "x" + std::to_string(a.rows) + " and " +
            std::to_string(b.cols) + "x" + std::to_string(b.rows) + "\n";
    std::string out;
    int shown = 0, count = 0;
    for (int r = 0; r < a.rows; r++)
        for (int c = 0; c < a.cols; c++) {
            const Cell &x = a.cell(r, c), &y = b.cell(r, c);
            if (x == y) continue;
            if (shown++ < 20) {
                char buf[64];
                snprintf(buf, sizeof buf, "row %d col %d: ", r, c);
                out += buf + ("'" + x.ch + "' " + x.style()) + "  ->  '" + y.ch + "' " + y.style() + "\n";
            }
            count++;
        }
    if (count > shown) out += "... " + std::to_string(count) + " cells differ\n";
    if (a.cursor != b.cursor)
        out += "cursor: " + std::to_string(a.cursor.row) + "," + std::to_string(a.cursor.col) +
            (a.cursor.visible ? " shown" : " hidden") + "  ->  " + std::to_string(b.cursor.row) + "," +
            std::to_string(b.cursor.col) + (b.cursor.visible ? " shown" : " hidden") + "\n";
    if (a.altscreen != b.altscreen) out += "alternate screen differs\n";
    return out;
}

// The words tests compare with, such as "exit 7" or "signal 15".
std::string Exit::str() const
{
    if (state == Exited) return "exit " + std::to_string(code);
    if (state == Signaled) return "signal " + std::to_string(signal);
    return "running";
}

// ---- keys ----

std::string key_bytes(std::string_view name, bool app_cursor)
{
    bool shift = false, ctrl = false, alt = false;
    // Takes off modifier prefixes in any order and case, so "Shift-Alt-d" and "Alt-Shift-D" end up
    // alike. The size tests demand that something follows the dash: "Alt--" leaves "-", and a bare
    // "Alt-" is not taken apart.
    for (;;) {
        if (name.size() > 6 && starts_with_nocase(name, "shift-")) {
            shift = true;
            name.remove_prefix(6);
        } else if (name.size() > 5 && starts_with_nocase(name, "ctrl-")) {
            ctrl = true;
            name.remove_prefix(5);
        } else if (name.size() > 4 && starts_with_nocase(name, "alt-")) {
            alt = true;
            name.remove_prefix(4);
        } else {
            break;
        }
    }
    // xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4.
    int mod = 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
    std::string esc = "\x1b";

    if (one_utf8_char(name)) {
        std::string s(name);
        if (s.size() == 1) {
            unsigned char c = s[0];
            // Shift is defined for letters alone; what it makes of a digit depends on the keyboard
            // layout, so "Shift-1" gives "".
            if (shift) {
                if (!isalpha(c)) return "";
                c = toupper(c);
            }
            // Ctrl keeps the low five bits: 'c' becomes 'C', 0x43, and then 0x03. '?' is the
            // exception with 0x7F, and characters without a control code give "".
            if (ctrl) {
                if (isalpha(c)) c = toupper(c) & 0x1F;
                else if (c == '?') c = 0x7F;
                else if (c >= '@' && c <= '_') c &= 0x1F;
                else return "";
            }
            // Built with a length because Ctrl-@ is a zero byte, which must still count as one
            // character.
            s = std::string(1, char(c));
        } else if (shift || ctrl) {
            return "";
        }
        return alt ? esc + s : s;
    }

    std::string lower;
    for (char ch : name) lower += char(tolower(static_cast<unsigned char>(ch)));
    const KeyName *k = nullptr;
    for (const KeyName &kn : key_names)
        if (lower == kn.name) k = &kn;
    // An empty result stands for an unknown name; Terminal::key turns it into an exception.
    if (!k) return "";

    switch (k->kind) {
    case 'c':
        // With a modifier the application mode no longer matters: Ctrl-Left has mod 1 + 4 = 5 and
        // is ESC [ 1 ; 5 D in both modes.
        if (mod > 1) return esc + "[1;" + std::to_string(mod) + k->final;
        return esc + (app_cursor ? "O" : "[") + k->final;
    case 'f':
        // A plain F1 is ESC O P; with Shift, mod is 2 and it changes to ESC [ 1 ; 2 P.
        if (mod > 1) return esc + "[1;" + std::to_string(mod) + k->final;
        return esc + "O" + k->final;
    case '~':
        // Alt-F5 has number 15 and mod 1 + 2 = 3, which gives ESC [ 15 ; 3 ~.
        if (mod > 1) return esc + "[" + std::to_string(k->num) + ";" + std::to_string(mod) + "~";
        return esc + "[" + std::to_string(k->num) + "~";
    default: {
        std::string s = k->lit;
        // Back-tab has a sequence of its own and returns here, so Alt or Ctrl beside Shift adds
        // nothing.
        if (s == "\t" && shift) return esc + "[Z";
        // Ctrl-Backspace sends 0x08 and Ctrl-Space a zero byte, again built with a length so that
        // it is not lost. Other modifiers but Alt leave these keys unchanged.
        if (s == "\x7f" && ctrl) s = "\x08";
        else if (s == " " && ctrl) s = std::string(1, '\0');
        return alt ? esc + s : s;
    }
    }
}

// ---- the terminal ----

struct Hooks {
    static int prop(VTermProp p, VTermValue *val, void *user)
    {
        // `user` is the Terminal given when the callbacks were set. Returning 1 tells libvterm
        // that the event was handled.
        auto *t = static_cast<Terminal *>(user);
        if (p == VTERM_PROP_CURSORVISIBLE) t->cursor_visible_ = val->boolean;
        if (p == VTERM_PROP_ALTSCREEN) t->altscreen_ = val->boolean;
        if (p == VTERM_PROP_TITLE) t->title_ = val->string ? val->string : "";
        return 1;
    }
    static int bell(void *user)
    {
        static_cast<Terminal *>(user)->bells_++;
        return 1;
    }
    // The terminal's answers to the program's queries (cursor position,
    // device attributes), and key encodings when probed.
    static void output(const char *s, size_t len, void *user)
    {
        // While app_cursor probes, capture_ points to its buffer, so the probe's key bytes do not
        // get among the answers meant for the program.
        auto *t = static_cast<Terminal *>(user);
        (t->capture_ ? *t->capture_ : t->answers_).append(s, len);
    }
};

// The entries follow the field order of VTermScreenCallbacks. Damage, scrolling and cursor moves
// stay null because cell() and cursor() ask libvterm when they are needed.
static const VTermScreenCallbacks screen_hooks = {
    nullptr, nullptr, nullptr, Hooks::prop, Hooks::bell, nullptr, nullptr, nullptr,
};

Terminal::Terminal(int cols, int rows) : cols_(cols), rows_(rows)
{
    // libvterm takes rows before columns, the reverse of this constructor.
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, Hooks::output, this);
    vs_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(vs_, &screen_hooks, this);
    // Without this libvterm ignores the program's request for the alternate screen. The reset
    // comes last, so the state it sets is reported to callbacks already in place.
    vterm_screen_enable_altscreen(vs_, 1);
    vterm_screen_reset(vs_, 1);
}

Terminal::~Terminal()
{
    if (pid_ > 0) {
        // The child is not reaped before this, so its number and its process
        // group's stay ours: nothing else can be hit.
        kill_tree();
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
}

void Terminal::setenv(const std::string &name, const std::string &value)
{
    // Keeps a name in one list at a time, so the last call wins: start applies the removals after
    // the additions and would otherwise drop this value. Both lists take effect at start.
    env_unset_.erase(std::remove(env_unset_.begin(), env_unset_.end(), name), env_unset_.end());
    env_set_.emplace_back(name, value);
}

void Terminal::unsetenv(const std::string &name)
{
    env_set_.erase(std::remove_if(env_set_.begin(), env_set_.end(), [&](const auto &kv) { return kv.first == name; }),
                   env_set_.end());
    env_unset_.push_back(name);
}

void Terminal::chdir(const std::string &dir) { cwd_ = dir; }

bool Terminal::start(const std::vector<std::string> &argv)
{
    // pid_ stays set after the program has ended, so one Terminal runs one program. A failed start
    // leaves it unset and may be followed by another.
    if (pid_ > 0) {
        error_ = "already started";
        return false;
    }
    if (argv.empty()) {
        error_ = "no program";
        return false;
    }

    std::vector<std::pair<std::string, std::string>> env;
    for (char **e = environ; *e; e++) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq == std::string::npos) continue;
        // COLUMNS and LINES describe the terminal the tests run in, and programs may believe them
        // over the size of this pty.
        std::string name = kv.substr(0, eq);
        // Nor the tmux the tests may run in: ringbox would bind its keys there.
        if (name == "COLUMNS" || name == "LINES" || name.rfind("RINGBOX_", 0) == 0 || name.rfind("TMUX", 0) == 0)
            continue;
        env.emplace_back(name, kv.substr(eq + 1));
    }
    // Replaces the value of a name already there, so that no name is in the environment twice.
    auto put = [&](const std::string &n, const std::string &v) {
        for (auto &kv : env)
            if (kv.first == n) {
                kv.second = v;
                return;
            }
        env.emplace_back(n, v);
    };
    // Set before the test's own values, which can therefore override them.
    put("TERM", "xterm-256color");
    put("LC_ALL", "C.UTF-8");
    for (const auto &kv : env_set_) put(kv.first, kv.second);
    for (const auto &n : env_unset_)
        env.erase(std::remove_if(env.begin(), env.end(), [&](const auto &kv) { return kv.first == n; }), env.end());

    // Everything the child needs is built before fork.
    std::vector<std::string> env_strings;
    for (const auto &kv : env) env_strings.push_back(kv.first + "=" + kv.second);
    // Pointers are taken after env_strings is complete: a growing vector moves its strings and
    // would leave earlier pointers dangling.
    std::vector<char *> envp, args;
    for (auto &s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // exec wants pointers to non-const characters, so the arguments are copied instead of casting
    // the caller's.
    std::vector<std::string> argv_copy = argv;
    for (auto &s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);
    const char *cwd = cwd_.empty() ? nullptr : cwd_.c_str();

    // Tells a failed exec from a good one. A successful exec closes the write end by O_CLOEXEC and
    // the parent reads end of file; a failure sends errno through it.
    int errpipe[2];
    if (pipe2(errpipe, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + strerror(errno);
        return false;
    }
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    int master = -1;
    // The child leads a new session with the pty as its controlling terminal, so its pid is also
    // its process group's number; kill and kill_tree rely on that.
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        error_ = std::string("forkpty: ") + strerror(errno);
        close(errpipe[0]);
        close(errpipe[1]);
        return false;
    }
    if (pid == 0) {
        // Blocked and ignored signals survive exec, so the settings of the test process are undone
        // for the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; s++) signal(s, SIG_DFL);
        // No descriptor of the test reaches the program.
        for (int fd = 3; fd < 1024; fd++)
            if (fd != errpipe[1]) fcntl(fd, F_SETFD, FD_CLOEXEC);
        int err = 0;
        // A failed change of directory skips exec and is reported the same way, so the program
        // does not run in the wrong place.
        if (cwd && ::chdir(cwd) != 0) err = errno;
        if (!err) {
            execvpe(args[0], args.data(), envp.data());
            err = errno;
        }
        ssize_t w = write(errpipe[1], &err, sizeof err);
        (void)w;
        // Ends without the exit handlers and buffered output that the child copied from the test.
        _exit(127);
    }
    // Has to come before the read: while the parent holds a write end itself, end of file cannot
    // arrive.
    close(errpipe[1]);
    int err = 0;
    ssize_t n;
    do n = read(errpipe[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    close(errpipe[0]);
    // A whole int means that exec or chdir failed; no bytes mean that the program is running. The
    // failed child is reaped here because pid_ is not set and the destructor would not do it.
    if (n == sizeof err) {
        error_ = argv[0] + ": " + strerror(err);
        waitpid(pid, nullptr, 0);
        close(master);
        return false;
    }
    // Non-blocking, so that send gets EAGAIN from a full input and can read meanwhile, where
    // otherwise both sides could wait for each other.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    pid_ = pid;
    master_ = master;
    return true;
}

// 1 means call again, 0 that the timeout passed in silence, -1 that no more output will come. -1
// is returned at once, without using the timeout, so callers that loop have to sleep themselves.
int Terminal::read_some(int timeout_ms)
{
    if (master_ < 0 || eof_) return -1;
    pollfd p = {master_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r == 0) return 0;
    // An interrupted poll counts as activity, which sends the caller back to check its own
    // deadline.
    if (r < 0) return errno == EINTR ? 1 : -1;
    char buf[65536];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
        // The raw copy is kept first, then libvterm parses the bytes; its replies pile up in
        // answers_ during that call and are sent right after it.
        output_.append(buf, size_t(n));
        vterm_input_write(vt_, buf, size_t(n));
        flush_answers();
        return 1;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 1;
    eof_ = true;  // EIO: nothing holds the terminal open any more
    return -1;
}

// Switching to `now` sends what was held so far; leaving `held` for any other mode throws it away.
void Terminal::answers(Answers a)
{
    answering_ = a;
    flush_answers();
}

void Terminal::flush_answers()
{
    if (answering_ == Answers::held) return;
    if (answering_ == Answers::now && !answers_.empty() && master_ >= 0 && !eof_) {
        std::string a;
        // Emptied before sending, because send may call read_some and so come back here; the same
        // bytes would otherwise go out twice.
        a.swap(answers_);
        send(a);
    }
    answers_.clear();
}

void Terminal::send(std::string_view bytes)
{
    if (master_ < 0) return;
    size_t done = 0;
    auto end = Clock::now() + std::chrono::seconds(5);
    while (done < bytes.size()) {
        // The pty may take just part of the bytes; `done` marks where the next write goes on.
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && ms_left(end) > 0) {
            // The program's input is full: let it run by reading what it wrote.
            if (read_some(10) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            return;  // the program is gone
        }
    }
}

bool Terminal::app_cursor()
{
    // Finds the mode by having libvterm encode an Up key into a local buffer: ESC O A means
    // application mode.
    std::string probe;
    capture_ = &probe;
    vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
    // Must be cleared before `probe` goes out of scope, or later answers would be written to a
    // dead string.
    capture_ = nullptr;
    return probe == "\x1bOA";
}

void Terminal::key(std::string_view name)
{
    // The mode is the one known from output read so far; a program's switch counts once its bytes
    // have been read.
    std::string b = key_bytes(name, app_cursor());
    if (b.empty()) throw std::invalid_argument("unknown key name: " + std::string(name));
    send(b);
}

void Terminal::keys(std::initializer_list<std::string_view> names, int settle_ms)
{
    for (auto n : names) {
        key(n);
        // Lets the program react before the next key, so that the keys do not run together in one
        // read. A settle that fails is not reported.
        settle(settle_ms);
    }
}

bool Terminal::settle(int quiet_ms, int deadline_ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(deadline_ms);
    for (;;) {
        int left = ms_left(end);
        // Near the deadline the wait is shorter than the silence asked for. With 200 and 400 ms
        // and output last seen at 300, 100 ms of silence are left to see, which is too little, so
        // the result is false.
        int wait = std::min(quiet_ms, left);
        int r = read_some(wait);
        // Ended output counts as settled.
        if (r < 0) return true;
        if (r == 0) return wait == quiet_ms;
    }
}

bool Terminal::wait_until(const std::function<bool()> &done, int deadline_ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(deadline_ms);
    for (;;) {
        // Tested before the deadline, so a condition that already holds succeeds even with a
        // deadline of 0.
        if (done()) return true;
        int left = ms_left(end);
        if (left == 0) return false;
        // Waits at most 50 ms at a time, so that a condition which does not depend on output is
        // looked at again too.
        if (read_some(std::min(left, 50)) < 0) {
            // Nothing more will come; only the program's exit can still change.
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 5)));
        }
    }
}

bool Terminal::wait_for(std::string_view text, int deadline_ms)
{
    // The text has to stand within one row, as Screen::contains searches row by row.
    return wait_until([&] { return screen().contains(text); }, deadline_ms);
}

bool Terminal::wait_for_row(int row, std::string_view text, int deadline_ms)
{
    return wait_until([&] { return screen().row(row).find(text) != std::string::npos; }, deadline_ms);
}

void Terminal::pump(int ms)
{
    // Reads for the whole time, silent or not; once the output has ended, the rest of the time is
    // slept away.
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (int left = ms_left(end))
        if (read_some(left) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
}

Cell Terminal::cell(int row, int col) const
{
    Cell c;
    VTermScreenCell v;
    VTermPos pos = {row, col};
    // A position libvterm refuses gives a default cell.
    if (!vterm_screen_get_cell(vs_, pos, &v)) return c;
    c.ch.clear();
    // A cell may hold a base character and combining ones, up to the first 0. The value -1 is
    // libvterm's mark for the right half of a wide character.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && v.chars[i] && v.chars[i] != uint32_t(-1); i++)
        put_utf8(c.ch, v.chars[i]);
    c.width = v.width;
    // Two kinds of cell have no text: an unwritten one becomes a blank, the right half of a wide
    // character stays empty with width 0. That way a row's text shows the wide character once,
    // with no blank after it.
    if (c.ch.empty()) {
        // The right half of a wide character holds nothing of its own.
        bool half = false;
        if (col > 0) {
            VTermScreenCell left;
            VTermPos lp = {row, col - 1};
            half = vterm_screen_get_cell(vs_, lp, &left) && left.width == 2;
        }
        c.ch = half ? "" : " ";
        if (half) c.width = 0;
    }
    c.fg = from_vterm(v.fg, true);
    c.bg = from_vterm(v.bg, false);
    c.bold = v.attrs.bold;
    // Holds the kind of underline, not a flag; any kind counts.
    c.underline = v.attrs.underline != 0;
    c.italic = v.attrs.italic;
    c.blink = v.attrs.blink;
    c.reverse = v.attrs.reverse;
    return c;
}

Cursor Terminal::cursor() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    Cursor c;
    c.row = pos.row;
    c.col = pos.col;
    // Comes from Hooks::prop, because the position query does not tell whether the cursor is
    // shown.
    c.visible = cursor_visible_;
    return c;
}

Screen Terminal::screen() const
{
    // A copy that later output does not touch, so a test can keep it and pass it to diff.
    Screen s;
    s.cols = cols_;
    s.rows = rows_;
    s.cells.reserve(size_t(cols_) * rows_);
    for (int r = 0; r < rows_; r++)
        for (int c = 0; c < cols_; c++) s.cells.push_back(cell(r, c));
    s.cursor = cursor();
    s.altscreen = altscreen_;
    return s;
}

std::string Terminal::dump() const
{
    std::string st = pid_ > 0 ? status().str() : "not started";
    return "program: " + st + (bells_ ? ", " + std::to_string(bells_) + " bells" : "") + "\n" + screen().dump();
}

void Terminal::resize(int cols, int rows)
{
    cols_ = cols;
    rows_ = rows;
    // libvterm gets the new size before the program hears of it, so what the program redraws is
    // laid out on the new grid.
    vterm_set_size(vt_, rows, cols);
    if (master_ >= 0) {
        struct winsize ws = {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(master_, TIOCSWINSZ, &ws);
    }
}

Exit Terminal::status() const
{
    // The result is kept once the program has ended, and later calls do not ask the kernel again.
    if (pid_ <= 0 || exit_.state != Exit::Running) return exit_;
    // WNOWAIT leaves the child a zombie until the destructor, so its number
    // (and its process group's) cannot be reused by another process meanwhile.
    siginfo_t info = {};
    // With WNOHANG waitid also succeeds when nothing has ended; si_pid is then still 0 from the
    // initialisation, which tells the two apart.
    if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
        if (info.si_code == CLD_EXITED) {
            exit_.state = Exit::Exited;
            // si_status is the exit code after a normal end, and the signal's number in the other
            // branch.
            exit_.code = info.si_status;
        } else {
            exit_.state = Exit::Signaled;
            exit_.signal = info.si_status;
        }
    }
    return exit_;
}

Exit Terminal::wait_exit(int deadline_ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(deadline_ms);
    for (;;) {
        if (status().state != Exit::Running) {
            // The last output may still be on its way through the pty; it ends
            // with end of file, or goes quiet when a child kept the terminal.
            while (read_some(50) > 0) {}
            return exit_;
        }
        int left = ms_left(end);
        if (left == 0) return exit_;
        // Reads while it waits: a program blocked on a full pty could not get to its exit.
        if (read_some(std::min(left, 20)) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 2)));
    }
}

void Terminal::kill(int sig)
{
    // The negative number addresses the whole process group, so children that stayed in it get the
    // signal too.
    if (pid_ > 0 && status().state == Exit::Running) ::kill(-pid_, sig);
}

// Stops the program and everything it started (even in sessions of their
// own), then kills them all: stopped processes cannot fork away meanwhile.
// After the program has ended only its process group can still be found.
void Terminal::kill_tree()
{
    bool running = status().state == Exit::Running;
    std::set<pid_t> all;
    // A process forked between the snapshot and the stop turns up in the next round. It ends when
    // a round finds nothing new, after ten at the latest.
    for (int round = 0; round < 10; round++) {
        bool grew = false;
        for (pid_t p : family(pid_, running))
            if (all.insert(p).second) {
                ::kill(p, SIGSTOP);
                grew = true;
            }
        if (!grew) break;
    }
    // SIGKILL also ends stopped processes, so they need not be continued first.
    for (pid_t p : all) ::kill(p, SIGKILL);
    // Killing takes effect when the process next runs: wait for that, so a
    // test that ends finds nothing of its program left.
    auto end = Clock::now() + std::chrono::seconds(2);
    // The two seconds are shared by all of them. The program itself is passed over, since the
    // destructor waits for it with waitpid.
    for (pid_t p : all)
        while (p != pid_ && !dead(p) && ms_left(end) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace termharness
