// The terminal's kind as the environment tells it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tsr_kind.h"

namespace {

// Sets four variables for each row and reads the kind afresh. They stay as the last row left them
// when the test ends.
TEST(TermKind, FromTheEnvironment)
{
    // tmux and screen are told by TMUX and STY, not by TERM: "screen.xterm" with neither set is
    // not screen. Empty counts as unset, so the last row gives the same kind as the second.
    struct {
        const char *term, *tmux, *sty, *xterm;  // null: unset
        bool is_tmux, is_screen, is_xterm, dcs_quiet, alt_kept;
    } cases[] = {
        // clang-format off
        {"xterm-256color", nullptr, nullptr, "XTerm(379)", false, false, true,  true,  true},
        {"xterm-256color", nullptr, nullptr, nullptr,      false, false, false, true,  true},
        {"linux",          nullptr, nullptr, nullptr,      false, false, false, false, true},
        {"",               nullptr, nullptr, nullptr,      false, false, false, false, true},
        {nullptr,          nullptr, nullptr, nullptr,      false, false, false, false, true},
        {"xterm-256color", nullptr, "1.pts", "XTerm(379)", false, true,  true,  false, false},
        {"screen.xterm",   nullptr, nullptr, nullptr,      false, false, false, false, true},
        {"screen-256color", "/tmp/t,1,0", nullptr, nullptr, true, false, false, true,  true},
        {"xterm-256color", "",      "",      nullptr,      false, false, false, true,  true},
        // clang-format on
    };
    for (auto &c : cases) {
        // Null removes the variable, while "" sets it to an empty value; the rows need both.
        auto put = [](const char *name, const char *v) { v ? setenv(name, v, 1) : unsetenv(name); };
        put("TERM", c.term);
        put("TMUX", c.tmux);
        put("STY", c.sty);
        put("XTERM_VERSION", c.xterm);
        term_kind k = term_kind_of_env();
        // Null pointers are replaced before they are joined on, since appending a null char
        // pointer to a std::string is undefined.
        SCOPED_TRACE(std::string("TERM=") + (c.term ? c.term : "(unset)") + " TMUX=" + (c.tmux ? c.tmux : "-") +
                     " STY=" + (c.sty ? c.sty : "-"));
        EXPECT_EQ(k.tmux, c.is_tmux);
        EXPECT_EQ(k.screen, c.is_screen);
        EXPECT_EQ(k.xterm, c.is_xterm);
        EXPECT_EQ(k.dcs_quiet, c.dcs_quiet);
        EXPECT_EQ(k.alt_screen_kept, c.alt_kept);
    }
}

}  // namespace
