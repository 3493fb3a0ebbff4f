// The terminal key decoder and the kit's key relay on any bytes, in any
// split into reads: every byte of a read either reaches the session's
// program or becomes a keystroke (the hotkey, and what follows it for the
// pop-up), nothing is read past a read's buffer, and nothing stays held
// once the decoder's time-out has passed.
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
#include "tsr_kit.h"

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
    {"\x1bOA", 0x4800, 0}, {"\x1b[11~", 0x3B00, 0}, {"\x1b[[A", 0x3B00, 0},
    {"\x1b[1;2P", 0x5400, KF_LSHIFT}, {"\x1b", 0x011B, 0}, {"\x1bO", 0x1800, KF_ALT},
};

struct counted {
    size_t keys;
};

void count(uint16_t, uint8_t, void *arg) { static_cast<counted *>(arg)->keys++; }

} // namespace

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
    key_decoder plain, with_table;
    keydec_init(&plain);
    keydec_init(&with_table);
    keydec_set_table(&with_table, table, (int)(sizeof table / sizeof *table));
    counted keys = {0}, table_keys = {0};
    key_decoder popup;
    bool popped = false;

    for (size_t at = 0, i = 0; at < total; i++) {
        size_t n = nlen ? 1 + lens[i % nlen] : total - at;
        if (n > total - at) n = total - at;
        // Each read in a buffer of its own size, so that a look past it is caught.
        std::vector<uint8_t> read(bytes + at, bytes + at + n);
        at += n;

        keydec_feed(&plain, read.data(), n, count, &keys);
        keydec_feed(&with_table, read.data(), n, count, &table_keys);
        check(keydec_pending(&plain) <= KEYDEC_MAXSEQ && keydec_pending(&with_table) <= KEYDEC_MAXSEQ,
              "more held than the longest key");
        counted one = {0};
        check(keydec_one(read.data(), n, count, &one) <= n, "one key longer than the read");
        check(one.keys <= 1, "more than one key from keydec_one");

        std::string pass, after;
        if (popped) {
            // The pop-up has the keyboard: every byte goes to its decoder.
            counted k = {0};
            keydec_feed(&popup, read.data(), n, count, &k);
            continue;
        }
        bool hot = relay_keys(&relay, read.data(), n, pass, after);
        if (!hot) {
            check(pass == std::string((const char *)read.data(), n), "a byte lost or changed on its way to the program");
            continue;
        }
        // pass, the hotkey, after: the read in three parts.
        check(pass.size() + after.size() < n, "no bytes left for the hotkey");
        size_t hk = n - pass.size() - after.size();
        check(std::memcmp(read.data(), pass.data(), pass.size()) == 0, "the program's part is not the read's start");
        check(std::memcmp(read.data() + pass.size() + hk, after.data(), after.size()) == 0,
              "the pop-up's part is not the read's end");
        check(hotkey_at(&relay.hk, read.data() + pass.size(), hk) == hk, "what was taken out is not the hotkey");
        keydec_init(&popup);
        counted k = {0};
        keydec_feed(&popup, (const uint8_t *)after.data(), after.size(), count, &k);
        popped = true;
    }
    keydec_timeout(&plain, count, &keys);
    keydec_timeout(&with_table, count, &table_keys);
    check(keydec_pending(&plain) == 0 && keydec_pending(&with_table) == 0, "bytes held after the time-out");
    check(keys.keys <= total && table_keys.keys <= total, "more keystrokes than bytes");
    return 0;
}
