// Files of the end-to-end tests' program directories, read and written
// whole as bytes; what the simulated modem recorded.
#pragma once

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "test_util.h"

inline bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The bytes the simulated modem received, from its record: a line per
// byte, "MILLISECONDS HEX CHAR", between its notes ("MILLISECONDS run ...").
inline std::string modem_bytes(const std::string &record)
{
    std::istringstream in(slurp(record));
    std::string line, out;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string ms, hex;
        if (l >> ms >> hex && hex.size() == 2 && isxdigit((unsigned char)hex[0]) && isxdigit((unsigned char)hex[1]))
            out += char(std::stoi(hex, nullptr, 16));
    }
    return out;
}
