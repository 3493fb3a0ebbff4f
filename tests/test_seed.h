// Seeds of the random tests. Each prints the seed it uses and puts it in
// its failure messages; RINGBOX_TEST_SEED=N runs it again with seed N.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// The seed RINGBOX_TEST_SEED names, when it is set to a number.
inline bool seed_from_env(unsigned *seed)
{
    const char *s = std::getenv("RINGBOX_TEST_SEED");
    if (!s || !*s) return false;
    char *end = nullptr;
    unsigned long v = std::strtoul(s, &end, 0);
    if (*end) return false;
    *seed = (unsigned)v;
    return true;
}

// What replays a run with `seed`, for failure messages.
inline std::string seed_note(unsigned seed) { return "RINGBOX_TEST_SEED=" + std::to_string(seed); }

// The seed for this run: RINGBOX_TEST_SEED when set, else `otherwise`
// (a test that wants a fresh one each run passes std::random_device{}()).
inline unsigned test_seed(unsigned otherwise)
{
    unsigned seed = otherwise;
    seed_from_env(&seed);
    std::printf("seed %u (%s replays this run)\n", seed, seed_note(seed).c_str());
    std::fflush(stdout);
    return seed;
}
