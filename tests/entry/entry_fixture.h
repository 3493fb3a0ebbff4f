// Shared set-up of the form and menu tests: the window tests' fresh PC,
// the templates plugged into it as telbook's main does, insert mode off,
// and keys typed from a script, stage by stage, each time the program
// waits for a key.
#ifndef RINGBOX_TESTS_ENTRY_FIXTURE_H
#define RINGBOX_TESTS_ENTRY_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "entry.h"
#include "window/window_fixture.h"

// Text typed as ordinary keys, with {Name} for the other keys:
// "ab{Left}{Del}{Esc}".
inline void type_keys(const std::string &s)
{
    static const struct {
        const char *name;
        uint16_t bios;
    } keys[] = {
        {"Left", 0x4B00}, {"Right", 0x4D00}, {"Up", 0x4800},  {"Down", 0x5000},  {"Del", 0x5300},
        {"Ins", 0x5200},  {"Home", 0x4700},  {"End", 0x4F00}, {"PgUp", 0x4900},  {"PgDn", 0x5100},
        {"F1", 0x3B00},   {"F2", 0x3C00},    {"F10", 0x4400}, {"Esc", 0x011B},   {"Enter", 0x1C0D},
        {"Tab", 0x0F09},  {"BS", 0x0E08},    {"LF", 0x1C0A},  {"Alt-X", 0x2D00},
    };
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '{') {
            headless_type(std::string(1, s[i]).c_str());
            continue;
        }
        size_t end = s.find('}', i);
        std::string name = s.substr(i + 1, end - i - 1);
        bool found = false;
        for (const auto &k : keys)
            if (name == k.name) {
                headless_key(k.bios);
                found = true;
            }
        if (!found) ADD_FAILURE() << "no key " << name;
        i = end;
    }
}

// Stages of keys: each time the program waits with an empty keyboard, the
// next stage's check runs (it sees the screen as the program left it),
// then its keys are typed. Waiting after the last stage fails the test.
struct Script {
    struct Stage {
        std::string keys;
        std::function<void()> check;
    };
    std::vector<Stage> stages;
    size_t next = 0;

    static void hook(void *arg)
    {
        Script *s = static_cast<Script *>(arg);
        if (s->next >= s->stages.size()) {
            ADD_FAILURE() << "waits for a key after the last stage";
            headless_key(0x011B);
            return;
        }
        Stage &st = s->stages[s->next++];
        if (st.check) st.check();
        type_keys(st.keys);
    }
    void start() { headless_set_hook(hook, this); }
    bool done() const { return next == stages.size(); }
};

struct EntryTest : WindowTest {
    void SetUp() override
    {
        WindowTest::SetUp();
        entry_start();
        insert_mode = 0;
    }
};

// A window's interior as characters, row y of it, columns x .. x+n-1.
inline std::string wtext(WINDOW *w, int16_t x, int16_t y, int n)
{
    return headless_row(w->_wy + 1 + y, w->_wx + 1 + x, n);
}
inline uint8_t wattr(WINDOW *w, int16_t x, int16_t y) { return headless_attr(w->_wy + 1 + y, w->_wx + 1 + x); }

// The form windows of the editor: yellow on blue, black on grey for the
// field being edited.
inline WINDOW *form_window(int16_t x, int16_t y, int16_t h, int16_t w)
{
    WINDOW *wnd = establish_window(x, y, h, w);
    set_colors(wnd, WC_ALL, 1, 6, 8);
    set_colors(wnd, WC_ACCENT, 7, 0, 0);
    set_border(wnd, 1);
    display_window(wnd);
    return wnd;
}

#endif
