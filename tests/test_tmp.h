// Where the tests keep their files: under $TMPDIR, which ctest sets to a
// directory of each test program's own in the build tree (removed after
// the run, also what a test killed by its timeout left), else /tmp.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

// TMPDIR/name (a template for mkdtemp, with its XXXXXX), TMPDIR made when
// it is missing.
inline std::string test_tmp(const std::string &name)
{
    const char *t = std::getenv("TMPDIR");
    std::string dir = t && *t == '/' ? t : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    for (size_t at = 1; at <= dir.size(); at++)
        if (at == dir.size() || dir[at] == '/') {
            std::string part = dir.substr(0, at);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) break;
        }
    return dir + "/" + name;
}
