// <regex> for the tests. g++ 12 at -O2 sees an uninitialised std::function
// inside <regex>'s own automaton (a known false positive of the compiler),
// so that warning is silenced for the header alone; clang has no such
// warning and needs no silencing.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
