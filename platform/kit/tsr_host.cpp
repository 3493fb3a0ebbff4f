// The host chosen once, at the first of the kit's calls that needs one;
// tsr.h's calls are the chosen host's.
#include "tsr_host.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tsr.h"
#include "tsr_reg.h"
#include "tsr_session.h"
#include "tsr_tmux.h"

namespace {

// The session host: the registration answers for the copies this program
// sits inside; the copy pops up from its own poll loop.
int session_release(uint16_t tsrnum, const term_kind &) { return reg_release(tsrnum); }

int session_can(uint8_t, uint8_t) { return session_can_install() ? 0 : -1; }

// The tmux host: the copies of a session this program sits inside (one
// started with --session), then our binding in the tmux server.
int tmux_find_any(const char *id, uint16_t *tsrnum)
{
    int r = reg_find(id, tsrnum);
    return r ? r : tmux_find(tsrnum);
}

int tmux_check_any(uint8_t scan) { return reg_check_hotkey(scan) ? -1 : tmux_check_hotkey(scan); }

int tmux_can_or_session(uint8_t scan, uint8_t shift)
{
    int r = tmux_can_bind(scan, shift);
    return r == 1 ? session_can(scan, shift) : r;
}

int tmux_install_or_session(uint8_t scan, uint8_t shift, uint16_t flags, const term_kind &kind)
{
    // A hotkey without a tmux name is kept by a session of its own.
    int r = tmux_install(scan, shift, kind);
    return r == 1 ? session_install(scan, shift, flags, kind) : -1;
}

int tmux_release_any(uint16_t tsrnum, const term_kind &kind)
{
    return tsr_host_tmux(tsrnum) ? tmux_release(kind) : reg_release(tsrnum);
}

const term_kind &kind(void)
{
    static const term_kind k = term_kind_of_env();
    return k;
}

// After tsr_args has taken the kit's own arguments ("--session").
const kit_host &host(void)
{
    static const kit_host *h = tmux_host(kind()) ? &host_tmux : &host_session;
    return *h;
}

}  // namespace

// clang-format off
const kit_host host_session = {reg_find, session_can, reg_check_hotkey, session_install, session_release, nullptr};
const kit_host host_tmux = {tmux_find_any,           tmux_can_or_session, tmux_check_any, tmux_install_or_session,
                            tmux_release_any,        tmux_popup};
// clang-format on

int tsr_args(int *argc, char **argv)
{
    if (*argc > 1 && std::strcmp(argv[1], "--session") == 0) {
        tmux_ask_session();
        for (int i = 1; i < *argc; i++) argv[i] = argv[i + 1];
        --*argc;
    }
    // The binding's call comes from tmux, whatever host was asked for.
    if (tmux_popup_call(*argc, argv)) {
        bool at = *argc == 5;
        return host_tmux.popup(argv[2], at ? std::atoi(argv[3]) : 0, at ? std::atoi(argv[4]) : 0, kind());
    }
    return -1;
}

const char *tsr_host_key(void)
{
    static std::string key;
    if (&host() != &host_tmux) return nullptr;
    key = tmux_key_option();
    return key.empty() ? nullptr : key.c_str();
}

int tsr_can_install(uint8_t scan, uint8_t shift, uint16_t) { return host().can_install(scan, shift); }

int tsr_find(const char *id, uint16_t *tsrnum) { return host().find(id, tsrnum); }

int tsr_check_hotkey(uint8_t scan) { return host().check_hotkey(scan); }

int tsr_install(uint8_t scan, uint8_t shift, uint16_t flags, unsigned)
{
    return host().install(scan, shift, flags, kind());
}

int tsr_release(uint16_t tsrnum) { return host().release(tsrnum, kind()); }

int tsr_set_stack(void *, void *) { return 0; }
