// Programs' output drawn from the terminal's grammar, fed through the
// session's store in writes split anywhere, the screen resized now and
// then: after each write the store is whole (cursor and cells inside, rows
// used once, wide characters whole), and until the first resize its cells
// are those of libvterm's own screen given the same bytes (the combining
// characters the store joins itself aside). A second store,
// behind as the session's parser falls behind a flood, passes the lines it
// may pass and ends with the first one's screen.
// Output made only of what libvterm parses soundly reaches it byte for
// byte. The input is the generator's source of choices.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../platform/kit/store_check.h"
#include "term_grammar.h"
#include "../platform/kit/vterm_ref.h"
#include "tsr_store.h"

namespace {

unsigned long long sequences;  // pieces of output generated, over the run
unsigned long long passes;     // lines passed by the store behind, over the run
std::string output;            // of this input so far, shown on a failure

void show(const char *what, const std::string &bytes)
{
    std::fprintf(stderr, "%s", what);
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') std::fputc(c, stderr);
        else std::fprintf(stderr, "\\x%02x", c);
    }
    std::fputc('\n', stderr);
}

void check(bool ok, const std::string &what)
{
    if (ok) return;
    std::fprintf(stderr, "store_fuzz: %s\n", what.c_str());
    show("output: ", output);
    std::abort();
}

// STORE_FUZZ_SHOW=1 shows each write and resize as it is made, for a
// crash that happens inside libvterm.
const bool showing = std::getenv("STORE_FUZZ_SHOW") != nullptr;
// STORE_FUZZ_RAW=1 gives libvterm the output unfiltered: what the filter
// keeps from it.
const bool raw = std::getenv("STORE_FUZZ_RAW") != nullptr;

// What the store's libvterm is given goes to the reference too.
struct tee {
    tsr_store *s;
    VtermRef *ref;  // none after a resize, or a repeat libvterm's screen cannot take
    std::string seen;
};

void to_both(const char *b, size_t n, void *arg)
{
    tee *t = static_cast<tee *>(arg);
    // libvterm's state repeats a wide glyph into the last column, where
    // its screen writes past the row (the store's cells take it).
    if (n >= 3 && b[0] == 0x1b && b[1] == '[' && b[n - 1] == 'b' && t->s->filter.rep_width > 1 &&
        std::all_of(b + 2, b + n - 1, [](char c) { return c >= '0' && c <= ';'; }))
        t->ref = nullptr;
    // A reset: libvterm's screen stays on the alternate screen and in
    // reverse video, the store (as xterm) does not.
    if ((n == 2 && b[0] == 0x1b && b[1] == 'c') || (n >= 4 && b[0] == 0x1b && b[n - 2] == '!' && b[n - 1] == 'p'))
        t->ref = nullptr;
    vterm_input_write(t->s->vt, b, n);
    if (t->ref) vterm_input_write(t->ref->vt, b, n);
    t->seen.append(b, n);
}

// The combining characters the store takes itself (joined to a glyph or
// dropped) count as handed on.
void (*store_joins)(const uint8_t *, size_t, uint32_t, void *);
tee *joins_tee;

void joins_seen(const uint8_t *ch, size_t n, uint32_t cp, void *arg)
{
    store_joins(ch, n, cp, arg);
    joins_tee->seen.append(reinterpret_cast<const char *>(ch), n);
}

// DECSCNM as libvterm's screen has it: it shows it in every cell, and
// keeps it across a reset (the store, as xterm, does not).
bool ref_reverse;

int ref_prop(VTermProp prop, VTermValue *val, void *)
{
    if (prop == VTERM_PROP_REVERSE) ref_reverse = val->boolean;
    return 1;
}

const VTermScreenCallbacks ref_callbacks = {nullptr, nullptr, nullptr, ref_prop, nullptr, nullptr, nullptr, nullptr};

bool wide_row(const tsr_cell *line, VtermRef &o, int row)
{
    for (int col = 0; col < ST_COLS; col++) {
        VTermScreenCell v;
        vterm_screen_get_cell(o.screen, VTermPos{row, col}, &v);
        if (line[col].width != 1 || v.width != 1 || v.chars[0] == (uint32_t)-1) return true;
    }
    return false;
}

// The store against the reference; rows that hold a wide character are
// left out, as the store gives a character cut in half the way xterm does.
std::string compare(tsr_store &s, VtermRef &o)
{
    vterm_screen_flush_damage(o.screen);
    for (int row = 0; row < ST_ROWS; row++) {
        const tsr_cell *line = store_row(&s, row);
        // Double-width lines the store keeps as plain ones.
        const VTermLineInfo *li = vterm_state_get_lineinfo(vterm_obtain_state(o.vt), row);
        bool had_wide = s.wide[s.alt][s.rowmap[s.alt][row]];
        if (had_wide || wide_row(line, o, row) || li->doublewidth || li->doubleheight) continue;
        for (int col = 0; col < ST_COLS; col++) {
            VTermScreenCell v;
            vterm_screen_get_cell(o.screen, VTermPos{row, col}, &v);
            const tsr_cell &c = line[col];
            auto at = [&] { return "row " + std::to_string(row) + " col " + std::to_string(col) + ": "; };
            // Combining characters the store joins itself (its filter's
            // joins): libvterm's screen never sees them.
            if (c.ch[0] != v.chars[0])
                return at() + "char " + std::to_string(c.ch[0]) + " != " + std::to_string(v.chars[0]);
            tsr_color bg = vterm_ref_color(v.bg, false);
            if (std::memcmp(&bg, &c.bg, sizeof bg)) return at() + "background";
            if (c.ch[0] == 0) continue;
            tsr_color fg = vterm_ref_color(v.fg, true);
            if (std::memcmp(&fg, &c.fg, sizeof fg)) return at() + "foreground";
            int a = c.attr ^ (ref_reverse ? AT_REVERSE : 0);
            if (!!(a & AT_BOLD) != v.attrs.bold || !!(a & AT_ITALIC) != v.attrs.italic ||
                !!(a & AT_BLINK) != v.attrs.blink || !!(a & AT_REVERSE) != v.attrs.reverse ||
                !!(a & AT_STRIKE) != v.attrs.strike || ((a & AT_UNDER) >> AT_UNDER_SHIFT) != v.attrs.underline)
                return at() + "attributes";
        }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(o.vt), &pos);
    if (pos.row != s.cur_row || pos.col != s.cur_col)
        return "cursor " + std::to_string(s.cur_row) + "," + std::to_string(s.cur_col) +
            " != " + std::to_string(pos.row) + "," + std::to_string(pos.col);
    return "";
}

// Plain lines enough to be passed: text, SGR, UTF-8, a glyph on each.
std::string flood(grammar_source &r)
{
    static const char *const words[] = {"word ", "\x1b[1;31m", "\x1b[0m", "\xe4\xb8\xad", "caf\xc3\xa9 ", "\t", "x\b"};
    std::string o;
    for (unsigned i = 0, n = 26 + r.below(60); i < n; i++) {
        o += (char)('a' + r.below(26));
        for (unsigned w = 0, k = r.below(6); w < k; w++) o += words[r.below(7)];
        o += "\r\n";
    }
    return o;
}

// The behind store takes what waited as the parser does: what may be
// passed is passed, the rest parsed up to a line's end.
void catch_up(tsr_store *s, std::string &waiting)
{
    size_t at = 0;
    while (at < waiting.size()) {
        std::string pens;
        size_t cut = store_skippable(s, waiting.data() + at, waiting.size() - at, &pens);
        if (cut) {
            passes++;
            store_write(s, pens.data(), pens.size());
            at += cut;
            continue;
        }
        size_t end = waiting.find("\r\n", at);
        end = end == std::string::npos ? waiting.size() : end + 2;
        store_write(s, waiting.data() + at, end - at);
        at = end;
    }
    waiting.clear();
}

void same_screen(const tsr_store &a, const tsr_store &b)
{
    check(a.rows == b.rows && a.cols == b.cols, "the store behind has another size");
    for (int row = 0; row < a.rows; row++)
        for (int col = 0; col < a.cols; col++)
            check(cell_equal(store_row(&a, row)[col], store_row(&b, row)[col]),
                  "the store behind differs at row " + std::to_string(row) + ", column " + std::to_string(col));
    check(a.cur_row == b.cur_row && a.cur_col == b.cur_col, "the store behind has its cursor elsewhere");
    check(cell_equal(a.pen, b.pen), "the store behind has another pen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        ready = true;
        std::atexit([] { std::fprintf(stderr, "store_fuzz: %llu sequences, %llu passes\n", sequences, passes); });
    }
    grammar_source r = {data, size, nullptr};
    static tsr_store s, behind;
    store_init(&s);
    store_init(&behind);
    std::string waiting;  // what the store behind has not taken yet
    VtermRef ref;
    ref_reverse = false;
    vterm_screen_set_callbacks(ref.screen, &ref_callbacks, nullptr);
    tee t = {&s, &ref, ""};
    s.filter.out = to_both;
    s.filter.out_arg = &t;
    store_joins = s.filter.joins;
    joins_tee = &t;
    s.filter.joins = joins_seen;

    std::string &all = output;
    all.clear();
    bool all_safe = true, resized = false;
    while (r.n > 0) {
        std::string w;
        unsigned pieces = 1 + r.below(8);
        for (unsigned i = 0; i < pieces; i++) {
            w += r.chance(12) ? flood(r) : grammar_piece(r, &all_safe);
            sequences++;
        }
        all += w;
        waiting += w;
        if (waiting.size() >= 4096) catch_up(&behind, waiting);
        // Written as reads split it: anywhere, sequences included.
        for (size_t at = 0; at < w.size();) {
            size_t len = r.chance(2) ? w.size() - at : 1 + r.below((unsigned)(w.size() - at));
            if (showing) show("write: ", w.substr(at, len));
            if (raw) to_both(w.data() + at, len, &t);
            else store_write(&s, w.data() + at, len);
            at += len;
            std::string broken = store_check(s);
            check(broken.empty(), "store broken: " + broken);
            if (t.ref) {
                std::string d = compare(s, ref);
                check(d == "", "differs from libvterm's screen: " + d);
            }
        }
        if (r.chance(16)) {
            // The terminal resized: any size, smaller than a scroll region
            // or a saved cursor too.
            int rows = 1 + (int)r.below(50), cols = 1 + (int)r.below(130);
            if (showing) std::fprintf(stderr, "resize: %d x %d\n", cols, rows);
            catch_up(&behind, waiting);  // as the session syncs before a resize
            if (!raw) same_screen(s, behind);
            store_resize(&s, rows, cols);
            store_resize(&behind, rows, cols);
            resized = true;  // libvterm's screen breaks on its own resize: compared no more
            t.ref = nullptr;
            std::string broken = store_check(s);
            check(broken.empty(), "store broken by a resize: " + broken);
        }
    }
    if (all_safe && !resized) check(t.seen == all, "output libvterm parses soundly was not handed on byte for byte");
    catch_up(&behind, waiting);
    if (!raw) same_screen(s, behind);
    store_free(&s);
    store_free(&behind);
    return 0;
}
