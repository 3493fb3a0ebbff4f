// A rewrite of the phone book killed at any moment leaves the whole old or
// the whole new file, never a mixture, a part or nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "test_seed.h"

namespace {

std::string phone_book(long gen)
{
    std::string r;
    for (int i = 0; i < 100; i++) {
        char name[41];
        std::snprintf(name, sizeof name, "Entry %03d gen %08ld", i, gen);
        std::string n = name;
        n.resize(40, ' ');
        r += n + "555" + "123-4567" + "n\x0A\x0D";
    }
    return r;
}

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(KilledRewrite, LeavesTheWholeOldOrTheWholeNewPhoneBook)
{
    char tmpl[] = "/tmp/ringbox-kill-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, file = dir + "/ringbox.dat";
    struct Gone {
        std::string dir;
        ~Gone() { std::filesystem::remove_all(dir); }
    } gone{dir};
    std::ofstream(file, std::ios::binary) << phone_book(0);

    // Where each run is killed comes from the seed.
    unsigned seed = test_seed(std::random_device{}());
    SCOPED_TRACE(seed_note(seed));
    std::mt19937 rng(seed);
    long last_gen = 0;
    int killed_mid_write = 0;
    const int runs = 250;
    for (int run = 0; run < runs; run++) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(ready[1], 1);
            close(ready[0]);
            execl(REWRITER, REWRITER, dir.c_str(), (char *)nullptr);
            _exit(127);
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1) << "the rewriter did not start, run " << run;
        close(ready[0]);
        usleep(rng() % 15000);
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the rewriter stopped by itself, status " << status;

        if (std::filesystem::exists(dir + "/ringbox.tmp")) killed_mid_write++;
        const std::string now = read_all(file);
        long gen = -1;
        ASSERT_EQ(std::sscanf(now.c_str(), "Entry 000 gen %ld", &gen), 1) << "run " << run;
        ASSERT_EQ(now, phone_book(gen)) << "run " << run << ": not one whole phone book";
        ASSERT_GE(gen, last_gen);
        last_gen = gen;
    }
    EXPECT_GT(last_gen, runs);  // every run rewrote at least once
    std::printf("%d runs, %ld rewrites, %d killed with a new file half written\n", runs, last_gen,
                killed_mid_write);
}

} // namespace
