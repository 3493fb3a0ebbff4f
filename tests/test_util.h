// What many tests, and the benchmarks, need alike: a file's bytes read and
// written whole, the monotonic clock, a directory of a test's own, and a
// program's output captured without a shell (tmux on a server of the
// test's own among them).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A file's bytes; empty when it cannot be read.
inline std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void spit(const std::string &path, const std::string &data)
{
    std::ofstream f(path, std::ios::binary);
    f << data;
}

// Milliseconds of the monotonic clock, with their fraction (the benchmarks
// time single keystrokes); now_s the same in seconds.
inline double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}
inline double now_s() { return now_ms() / 1e3; }

// A new directory (mkdtemp) named by `prefix` and six random characters,
// e.g. "/tmp/ringbox-pb-"; empty when none could be made. Removed by
// remove_dir, with everything in it: false when something stayed.
inline std::string make_dir(const std::string &prefix)
{
    std::string tmpl = prefix + "XXXXXX";
    return mkdtemp(&tmpl[0]) ? tmpl : std::string();
}
inline bool remove_dir(const std::string &dir)
{
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    return !ec;
}

// What the program argv[0] (looked up on PATH, run without a shell)
// writes to its standard output, and to its standard error with `err`,
// until it ends.
inline std::string run_output(std::vector<std::string> argv, bool err = true)
{
    int p[2];
    if (argv.empty() || pipe(p) < 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        if (err) {
            dup2(p[1], 2);
        } else {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
        }
        close(p[0]);
        close(p[1]);
        std::vector<char *> a;
        for (std::string &s : argv) a.push_back(&s[0]);
        a.push_back(nullptr);
        execvp(a[0], a.data());
        _exit(127);
    }
    close(p[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while (pid > 0 && (n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    close(p[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return out;
}

// tmux with its server on the socket `sock`: what it answers to `args`.
inline std::string tmux_at(const std::string &sock, std::vector<std::string> args, bool err = true)
{
    args.insert(args.begin(), {"tmux", "-S", sock});
    return run_output(args, err);
}
