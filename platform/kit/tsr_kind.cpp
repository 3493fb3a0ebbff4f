// The terminal's kind from the environment the user's shell gave the kit.
#include "tsr_kind.h"

#include <cstdlib>
#include <cstring>

namespace {

bool set(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v;
}

}  // namespace

term_kind term_kind_of_env(void)
{
    term_kind k;
    k.tmux = set("TMUX");
    k.screen = set("STY");
    k.xterm = std::getenv("XTERM_VERSION") != nullptr;
    const char *term = std::getenv("TERM");
    k.dcs_quiet = term && *term && std::strncmp(term, "linux", 5) != 0 && !k.screen &&
        !(std::strncmp(term, "screen", 6) == 0 && !k.tmux);
    k.alt_screen_kept = !k.screen;
    return k;
}
