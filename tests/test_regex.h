// <regex> for the tests. g++ 12 at -O2 sees an uninitialised std::function
// inside <regex>'s own automaton (a known false positive of the compiler),
// so that warning is silenced for the header alone.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
