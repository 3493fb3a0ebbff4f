// The kit's own arguments, taken before the program reads its own: the
// binding's pop-up call answered with a status, never an exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tsr.h"

namespace {

// Builds an argument vector like the one main gets: writable strings, a closing null pointer and a
// count that leaves the null out. argv points into text, so text must not change or be copied
// elsewhere while argv is in use.
struct Args {
    std::vector<std::string> text;
    std::vector<char *> argv;
    int argc;
    explicit Args(std::vector<std::string> a) : text(std::move(a))
    {
        for (std::string &s : text) argv.push_back(&s[0]);
        argv.push_back(nullptr);
        argc = (int)text.size();
    }
};

TEST(KitArgs, SessionTakenOutTheRestLeft)
{
    Args a({"ringbox", "--session", "quit"});
    // -1 means that the program should carry on with what is left. Here argc goes from 3 to 2 and
    // the null moves down to index 2.
    EXPECT_EQ(tsr_args(&a.argc, a.argv.data()), -1);
    ASSERT_EQ(a.argc, 2);
    EXPECT_STREQ(a.argv[1], "quit");
    EXPECT_EQ(a.argv[2], nullptr);

    Args plain({"ringbox", "dial", "555"});
    EXPECT_EQ(tsr_args(&plain.argc, plain.argv.data()), -1);
    EXPECT_EQ(plain.argc, 3);
}

TEST(KitArgs, PopUpCallGivesAStatusBack)
{
    Args a({"ringbox", "--tmux-popup", "not-a-pane"});
    testing::internal::CaptureStderr();
    int status = tsr_args(&a.argc, a.argv.data());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << "returned, for main to exit with";
    EXPECT_NE(said.find("not-a-pane is no tmux pane"), std::string::npos) << said;
}

}  // namespace
