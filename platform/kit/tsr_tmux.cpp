// The tmux host: the resident copy is a binding of its hotkey in the tmux
// server's root table. It runs a borderless tmux pop-up exactly over the
// active pane, which starts this program again to pop up over that pane
// (tsr_tmux_popup.cpp). tmux is always run directly, never through a shell.
#include "tsr_tmux.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tsr.h"
#include "tsr_altkey.h"

namespace {

bool session_asked;  // "--session"
bool found_in_tmux;  // the copy tsr_find found is our binding

// The option that makes a start the binding's pop-up.
const char popup_arg[] = "--tmux-popup";

// The tmux name of the hotkey: Alt, a Shift and a letter (M-D). Empty for
// any other: the session hosts those.
std::string key_name(uint8_t scan, uint8_t shift)
{
    static const char row1[] = "QWERTYUIOP", row2[] = "ASDFGHJKL", row3[] = "ZXCVBNM";
    char c = 0;
    if (scan >= 0x10 && scan < 0x10 + 10) c = row1[scan - 0x10];
    if (scan >= 0x1E && scan < 0x1E + 9) c = row2[scan - 0x1E];
    if (scan >= 0x2C && scan < 0x2C + 7) c = row3[scan - 0x2C];
    shift &= 0x0F;
    if (!c || !(shift & 0x08) || !(shift & 0x03) || (shift & 0x04)) return "";
    return std::string("M-") + c;
}

// This program's own file, links resolved: what the binding starts.
std::string own_path(void)
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    return std::string(buf, (size_t)n);
}

// The command bound to `key` in the root table, as tmux lists it; empty
// when the key is not bound there.
std::string bound_command(const std::string &key)
{
    std::string out;
    if (tmux_run({"list-keys", "-T", "root", key}, &out) != 0) return "";
    // "bind-key [-r] -T root KEY   COMMAND"
    size_t at = out.find(" " + key + " ");
    if (out.rfind("bind-key ", 0) != 0 || at == std::string::npos) return "";
    at += key.size() + 2;
    while (at < out.size() && out[at] == ' ') at++;
    size_t end = out.find('\n', at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Whether a binding, as tmux lists it, is a ringbox's: what it runs is a
// ringbox's placing call, whatever the program's path (another build's,
// the package's), as this or an earlier version wrote it.
bool ours(const std::string &command)
{
    return command.rfind("run-shell ", 0) == 0 &&
        command.find("' " + std::string(popup_arg) + " '") != std::string::npos;
}

// The key our copy is bound to: the one whose command is ours.
std::string our_key(void)
{
    std::string out;
    if (tmux_run({"list-keys", "-T", "root"}, &out) != 0) return "";
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        at = end + 1;
        const std::string head = "bind-key -T root ";
        if (line.rfind(head, 0) != 0) continue;
        size_t k = head.size(), sp = line.find(' ', k);
        if (sp == std::string::npos) continue;
        size_t c = sp;
        while (c < line.size() && line[c] == ' ') c++;
        if (ours(line.substr(c))) return line.substr(k, sp - k);
    }
    return "";
}

}  // namespace

int tmux_run(const std::vector<std::string> &args, std::string *out)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) < 0) return -1;
    std::vector<char *> argv;
    static char tmux_name[] = "tmux";
    argv.push_back(tmux_name);
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return -1;
    }
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, STDIN_FILENO);
        dup2(p[1], STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp("tmux", argv.data());
        _exit(127);
    }
    close(p[1]);
    if (out) out->clear();
    char buf[4096];
    for (;;) {
        ssize_t n = read(p[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (out) out->append(buf, (size_t)n);
    }
    close(p[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool tmux_quotable(const std::string &path)
{
    // The path goes in single quotes, in a command that run-shell expands
    // as a format and runs with the shell, and that tmux lists in double
    // quotes: nothing that any of these would read as its own.
    if (path.empty() || path[0] != '/') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c > 0x7E || std::strchr("'\"\\$#`", c)) return false;
    return true;
}

std::string tmux_binding(const std::string &path)
{
    if (!tmux_quotable(path)) return "";
    // The pop-up lies over the pane when the client shows all of it and it
    // holds the PC's screen; else over the client's whole area (tmux opens
    // no pop-up larger than the client), the pane's cells where the pane
    // is: the program is told where (dx, dy).
    const std::string lines = "#{?#{==:#{status},off},0,#{?#{==:#{status},on},1,#{status}}}";
    const std::string wtop = "#{?#{==:#{status-position},top}," + lines + ",0}";
    const std::string fits = "#{&&:#{e|>=:#{pane_width},80},#{&&:#{e|>=:#{pane_height},24},#{?window_bigger,0,1}}}";
    const std::string dx = "#{?" + fits + ",0,#{e|-:#{pane_left},#{?window_bigger,#{window_offset_x},0}}}";
    const std::string dy =
        "#{?" + fits + ",0,#{e|-:#{e|+:" + wtop + ",#{pane_top}},#{?window_bigger,#{window_offset_y},0}}}";
    // run-shell expands the formats once; the place's (-x, -y) are
    // display-popup's to expand (## for #), whose popup_ variables put it on
    // the pane even when the status line is on top. -y is the pop-up's
    // bottom edge.
    auto popups = [](std::string f) {
        for (size_t at = f.find('#'); at != std::string::npos; at = f.find('#', at + 2)) f.insert(at, 1, '#');
        return "'" + f + "'";
    };
    const std::string x = "#{?" + fits + ",#{popup_pane_left},0}";
    const std::string y = "#{?" + fits + ",#{e|+:#{popup_pane_top},#{pane_height}},#{client_height}}";
    const std::string w = "#{?" + fits + ",#{pane_width},#{client_width}}";
    const std::string h = "#{?" + fits + ",#{pane_height},#{client_height}}";
    return "display-popup -B -x " + popups(x) + " -y " + popups(y) + " -w '" + w + "' -h '" + h + "'" +
        " -t '#{pane_id}' -E '" + path + "' " + popup_arg + " '#{pane_id}' '" + dx + "' '" + dy + "'";
}

bool tmux_host(const term_kind &kind)
{
    if (!kind.tmux || session_asked) return false;
    // A server that has gone (TMUX left behind) hosts nothing: the
    // session, then.
    static int answers = -1;
    if (answers < 0) answers = tmux_run({"display-message", "-p", "ok"}, nullptr) == 0;
    return answers == 1;
}

int tmux_find(uint16_t *tsrnum)
{
    if (our_key().empty()) return 0;
    found_in_tmux = true;
    if (tsrnum) *tsrnum = TMUX_NUMBER;
    return -1;
}

int tmux_check_hotkey(uint8_t scan)
{
    // The kit's hotkeys in tmux are Alt and Shift with a letter.
    std::string key = key_name(scan, 0x0A);
    if (key.empty()) return 0;
    std::string c = bound_command(key);
    return !c.empty() && !ours(c) ? -1 : 0;
}

int tmux_release(const term_kind &kind)
{
    std::string key = our_key();
    if (key.empty()) return -1;
    if (tmux_run({"unbind-key", "-T", "root", key}, nullptr) != 0) return -1;
    // xterm's own Alt setting back, as the binding set it.
    alt_write(alt_put_back(alt_way(kind)));
    return 0;
}

int tmux_can_bind(uint8_t scan, uint8_t shift)
{
    if (key_name(scan, shift).empty()) return 1;
    std::string path = own_path();
    if (tmux_binding(path).empty()) {
        std::fprintf(stderr,
                     "ringbox: cannot bind its hotkey in tmux: tmux cannot be given the path %s safely "
                     "(quotes, '\\', '$', '`' or '#' in it); \"ringbox --session\" hosts it itself\n",
                     path.c_str());
        return -1;
    }
    return 0;
}

int tmux_install(uint8_t scan, uint8_t shift, const term_kind &kind)
{
    int can = tmux_can_bind(scan, shift);
    if (can != 0) return can;
    std::string key = key_name(scan, shift), binding = tmux_binding(own_path());
    if (tmux_run({"bind-key", "-T", "root", key, "run-shell", "-C", binding}, nullptr) != 0 ||
        !ours(bound_command(key))) {
        std::fprintf(stderr, "ringbox: tmux did not take the binding of %s\n", key.c_str());
        return -1;
    }
    // The binding sees the hotkey as tmux reads it from its terminal.
    int way = alt_way(kind);
    alt_write(alt_set(way));
    alt_advise(way);
    std::fflush(stdout);
    std::exit(0);
}

void tmux_ask_session(void) { session_asked = true; }

bool tmux_popup_call(int argc, char **argv) { return (argc == 3 || argc == 5) && std::strcmp(argv[1], popup_arg) == 0; }

std::string tmux_key_option(void)
{
    // As tmux plugins take their settings: a user option, set globally.
    std::string key;
    if (tmux_run({"show-options", "-gqv", "@ringbox-key"}, &key) != 0) return "";
    while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
    return key;
}

int tsr_host_tmux(uint16_t tsrnum) { return found_in_tmux && (tsrnum & 0xFF) == TMUX_NUMBER; }
