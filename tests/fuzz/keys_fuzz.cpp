// The terminal key decoder and the kit's key relay on any bytes, in any
// split into reads: every byte of a read either reaches the session's
// program or becomes a keystroke (the hotkey, and what follows it for the
// pop-up), nothing is read past a read's buffer, and nothing stays held
// once the decoder's time-out has passed. Each event is bytes of its own,
// in order: a paste mark is its mark's bytes, an answer the bytes of one,
// the cursor's place and a setting only while they are due; held bytes
// said to be no answer never become one. The relay is inside a paste
// exactly when the marks' bytes say so, and takes no hotkey there. The
// answers taken out of the keys leave every other byte, in order, once
// the time is up.
//
// Input: one byte n (0-15), n bytes of read lengths (each 1-256, used in
// turn), then the terminal's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keydecode.h"
#include "pc.h"
#include "tsr_relay_in.h"

namespace {

void check(bool ok, const char *what)
{
    if (ok) return;
    std::fprintf(stderr, "keys_fuzz: %s\n", what);
    std::abort();
}

// Sequences of a terminal's own, as the terminal front end gives them from
// terminfo: some are prefixes of others and of the built-in forms.
const keydec_key table[] = {
    // clang-format off
    {"\x1bOA", 0x4800, 0}, {"\x1b[11~", 0x3B00, 0}, {"\x1b[[A", 0x3B00, 0},
    {"\x1b[1;2P", 0x5400, KF_LSHIFT}, {"\x1b", 0x011B, 0}, {"\x1b" "O", 0x1800, KF_ALT},
    {"\x1b[1;2R", 0x5600, KF_LSHIFT},
    // clang-format on
};

// What a decoder gave, checked against the bytes of the whole stream.
struct seen {
    const uint8_t *stream;  // every byte fed, from the first
    const key_decoder *d;
    size_t keys;
    uint64_t end;        // where the last event ended
    uint64_t no_answer;  // no answer begins before this
};

bool bytes_are(const seen *s, const key_event *e, const char *text)
{
    size_t n = std::strlen(text);
    return e->len == n && std::memcmp(s->stream + e->at, text, n) == 0;
}

int look(const key_event *e, void *arg)
{
    seen *s = static_cast<seen *>(arg);
    check(e->len > 0 && e->at >= s->end && e->at + e->len <= s->d->fed, "an event not of its own bytes, in order");
    s->end = e->at + e->len;
    const uint8_t *b = s->stream + e->at;
    switch (e->kind) {
    case KE_KEY: s->keys++; break;
    case KE_PASTE_START: check(bytes_are(s, e, "\x1b[200~"), "a paste start of other bytes"); break;
    case KE_PASTE_END: check(bytes_are(s, e, "\x1b[201~"), "a paste end of other bytes"); break;
    case KE_CURSOR:
        check(s->d->cursor_due, "the cursor's place while none is due");
        check(e->len >= 6 && b[0] == 0x1B && b[1] == '[' && b[e->len - 1] == 'R', "the cursor's place of other bytes");
        check(e->at >= s->no_answer, "an answer of bytes said to be none");
        break;
    case KE_MODE:
        check(e->len >= 8 && std::memcmp(b, "\x1b[?", 3) == 0 && b[e->len - 2] == '$' && b[e->len - 1] == 'y',
              "a mode's state of other bytes");
        check(e->at >= s->no_answer, "an answer of bytes said to be none");
        break;
    case KE_SETTING:
        check(s->d->setting_due, "a setting while none is due");
        check(e->len >= 7 && std::memcmp(b, "\x1bP", 2) == 0 && std::memcmp(b + e->len - 2, "\x1b\\", 2) == 0,
              "a setting of other bytes");
        check(e->at >= s->no_answer, "an answer of bytes said to be none");
        break;
    default: check(false, "an event of no kind");
    }
    return 0;
}

// The paste marks as bytes, whatever stands around them.
struct paste_bytes {
    bool in_paste;
    uint8_t seen;  // of "ESC [ 2 0 0|1 ~"
};

void follow(paste_bytes *p, const uint8_t *b, size_t n)
{
    static const char mark[] = "\x1b[20";
    for (size_t i = 0; i < n; i++) {
        uint8_t c = b[i];
        if (p->seen < 4) p->seen = c == (uint8_t)mark[p->seen] ? (uint8_t)(p->seen + 1) : c == 0x1B ? 1 : 0;
        else if (p->seen == 4) p->seen = c == '0' ? 5 : c == '1' ? 6 : c == 0x1B ? 1 : 0;
        else {
            if (c == '~') p->in_paste = p->seen == 5;
            p->seen = c == 0x1B ? 1 : 0;
        }
    }
}

int ignore(const key_event *, void *) { return 0; }

// Every answer taken out, its bytes marked.
struct taken {
    std::vector<bool> *answer;
};

int take_all(const key_event *e, void *arg)
{
    if (e->kind != KE_CURSOR && e->kind != KE_MODE && e->kind != KE_SETTING) return ANSWER_KEYS;
    std::vector<bool> &answer = *static_cast<taken *>(arg)->answer;
    for (size_t i = 0; i < e->len; i++) answer[e->at + i] = true;
    return ANSWER_TAKEN;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    size_t nlen = data[0] % 16;
    if (size < 1 + nlen) return 0;
    const uint8_t *lens = data + 1;
    const uint8_t *bytes = data + 1 + nlen;
    size_t total = size - 1 - nlen;

    key_relay relay = {};
    relay.hk = hk_match{0x20, 0x0A};
    relay.enabled = true;
    paste_bytes marks = {false, 0};
    key_decoder plain, with_table, answering;
    keydec_init(&plain);
    keydec_init(&with_table);
    keydec_set_table(&with_table, table, (int)(sizeof table / sizeof *table));
    keydec_init(&answering);
    answering.cursor_due = true;
    answering.setting_due = true;
    seen keys = {bytes, &plain, 0, 0, 0}, table_keys = {bytes, &with_table, 0, 0, 0};
    seen answers = {bytes, &answering, 0, 0, 0};
    key_decoder popup;
    bool popped = false;
    std::vector<bool> answer(total, false);
    taken took = {&answer};
    answer_split split;
    keydec_init(&split.keys);
    split.keys.cursor_due = true;
    split.keys.setting_due = true;
    split.take = take_all;
    split.arg = &took;
    std::string split_keys;

    for (size_t at = 0, i = 0; at < total; i++) {
        size_t n = nlen ? 1 + lens[i % nlen] : total - at;
        if (n > total - at) n = total - at;
        // Each read in a buffer of its own size, so that a look past it is caught.
        std::vector<uint8_t> read(bytes + at, bytes + at + n);
        at += n;

        check(keydec_feed(&plain, read.data(), n, look, &keys) == n, "a read not all read");
        keydec_feed(&with_table, read.data(), n, look, &table_keys);
        keydec_feed(&answering, read.data(), n, look, &answers);
        answers_split(&split, read.data(), n, i % 4 != 3, &split_keys, &split_keys);
        check(keydec_pending(&plain) <= KEYDEC_MAXSEQ && keydec_pending(&with_table) <= KEYDEC_MAXSEQ,
              "more held than the longest key");
        // Held bytes said to be no answer are passed on as keys at once.
        if (keydec_pending(&answering) && !keydec_may_answer(&answering)) answers.no_answer = answering.fed;
        key_event one;
        size_t len = keydec_one(read.data(), n, &one);
        check(len <= n, "one event longer than the read");
        check(len == one.len && (one.kind == KE_NONE || len > 0), "keydec_one's event is not its bytes");

        std::string pass, after;
        if (popped) {
            // The pop-up has the keyboard: every byte goes to its decoder.
            keydec_feed(&popup, read.data(), n, ignore, nullptr);
            continue;
        }
        bool hot = relay_keys(&relay, read.data(), n, pass, after);
        if (!hot) {
            check(pass == std::string((const char *)read.data(), n),
                  "a byte lost or changed on its way to the program");
            follow(&marks, read.data(), n);
            check(relay.in_paste == marks.in_paste, "the relay's paste is not the marks'");
            continue;
        }
        // pass, the hotkey, after: the read in three parts.
        check(pass.size() + after.size() < n, "no bytes left for the hotkey");
        size_t hk = n - pass.size() - after.size();
        check(std::memcmp(read.data(), pass.data(), pass.size()) == 0, "the program's part is not the read's start");
        check(std::memcmp(read.data() + pass.size() + hk, after.data(), after.size()) == 0,
              "the pop-up's part is not the read's end");
        check(hotkey_at(&relay.hk, read.data() + pass.size(), hk) == hk, "what was taken out is not the hotkey");
        follow(&marks, (const uint8_t *)pass.data(), pass.size());
        check(!marks.in_paste, "the hotkey taken inside a paste");
        keydec_init(&popup);
        keydec_feed(&popup, (const uint8_t *)after.data(), after.size(), ignore, nullptr);
        popped = true;
    }
    answers_split(&split, nullptr, 0, false, &split_keys, &split_keys);
    std::string rest;
    for (size_t i = 0; i < total; i++)
        if (!answer[i]) rest += (char)bytes[i];
    check(split_keys == rest, "the keys beside the answers are not the other bytes");
    keydec_timeout(&plain, look, &keys);
    keydec_timeout(&with_table, look, &table_keys);
    keydec_timeout(&answering, look, &answers);
    check(keydec_pending(&plain) == 0 && keydec_pending(&with_table) == 0, "bytes held after the time-out");
    check(keys.keys <= total && table_keys.keys <= total, "more keystrokes than bytes");
    return 0;
}
