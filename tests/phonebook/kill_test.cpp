// A rewrite of the phone book killed at any moment leaves the whole old or
// the whole new file, never a mixture, a part or nothing; its mode stays,
// and so does the link that leads to it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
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
#include "test_util.h"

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

// Kills rewrites of dir's phone book, whose file is `book` (ringbox.dat or
// where its link leads), at random moments, and checks the file after each.
void kill_rewrites(const std::string &dir, const std::string &book)
{
    namespace fs = std::filesystem;
    const bool linked = fs::is_symlink(dir + "/ringbox.dat");
    const std::string book_dir = fs::path(book).parent_path().string();
    // A save cut short leaves its new file, under a name of its own.
    auto temps = [&] {
        int n = 0;
        for (const auto &e : fs::directory_iterator(book_dir))
            if (e.path().extension() == ".tmp") n++;
        return n;
    };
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

        int left = temps();
        if (left > killed_mid_write) killed_mid_write = left;
        const std::string now = slurp(book);
        long gen = -1;
        ASSERT_EQ(std::sscanf(now.c_str(), "Entry 000 gen %ld", &gen), 1) << "run " << run;
        ASSERT_EQ(now, phone_book(gen)) << "run " << run << ": not one whole phone book";
        ASSERT_GE(gen, last_gen);
        last_gen = gen;
        struct stat st;
        ASSERT_EQ(stat(book.c_str(), &st), 0);
        ASSERT_EQ(st.st_mode & 07777, 0600u) << "run " << run;
        ASSERT_EQ(fs::is_symlink(dir + "/ringbox.dat"), linked) << "run " << run;
    }
    EXPECT_GT(last_gen, runs);  // every run rewrote at least once
    std::printf("%d runs, %ld rewrites, %d killed with a new file half written\n", runs, last_gen, killed_mid_write);
}

// A directory of its own, gone with the test however it ends.
struct Dir {
    std::string path;
    Dir()
    {
        char tmpl[] = "/tmp/ringbox-kill-XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~Dir()
    {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

TEST(KilledRewrite, LeavesTheWholeOldOrTheWholeNewPhoneBook)
{
    Dir d;
    ASSERT_FALSE(d.path.empty());
    const std::string file = d.path + "/ringbox.dat";
    std::ofstream(file, std::ios::binary) << phone_book(0);
    chmod(file.c_str(), 0600);
    kill_rewrites(d.path, file);
}

TEST(KilledRewrite, ThroughALinkLeavesTheWholeOldOrTheWholeNewPhoneBookBehindIt)
{
    Dir d;
    ASSERT_FALSE(d.path.empty());
    const std::string book = d.path + "/data/book.dat";
    std::filesystem::create_directory(d.path + "/data");
    std::ofstream(book, std::ios::binary) << phone_book(0);
    chmod(book.c_str(), 0600);
    std::filesystem::create_symlink("data/book.dat", d.path + "/ringbox.dat");
    kill_rewrites(d.path, book);
}

}  // namespace
