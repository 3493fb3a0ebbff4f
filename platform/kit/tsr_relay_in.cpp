// Keys from the real terminal to the session: the hotkey taken out, every
// other byte passed on unchanged. The keys are read by the same decoder
// the pop-up's keyboard uses.
#include <cstring>

#include "keydecode.h"
#include "tsr_kit.h"

namespace {

enum { ESC = 0x1B };

struct one_key {
    int count;
    uint16_t key;
    uint8_t shift;
};

void take(uint16_t key, uint8_t shift, void *arg)
{
    one_key *k = static_cast<one_key *>(arg);
    k->count++;
    k->key = key;
    k->shift = shift;
}

// "ESC [ 2 0 0 ~" starts a paste, "ESC [ 2 0 1 ~" ends it.
const char paste_mark[] = "\x1b[20";

// Follows the paste marks through one read, byte by byte from `from` to
// `to`, carrying a mark cut by the read over to the next one.
void follow_paste(key_relay *r, const uint8_t *b, size_t from, size_t to)
{
    for (size_t i = from; i < to; i++) {
        uint8_t c = b[i];
        uint8_t &seen = r->paste_seen;
        if (seen < 4) {
            seen = c == (uint8_t)paste_mark[seen] ? (uint8_t)(seen + 1) : c == ESC ? 1 : 0;
        } else if (seen == 4) {
            seen = c == '0' ? 5 : c == '1' ? 6 : c == ESC ? 1 : 0;
        } else {
            if (c == '~') r->in_paste = seen == 5;
            seen = c == ESC ? 1 : 0;
        }
    }
}

} // namespace

size_t hotkey_at(const hk_match *h, const uint8_t *buf, size_t n)
{
    // ESC and the key in one read is Alt with it; a lone ESC, or one whose
    // key the read cut, is not the hotkey.
    if (n < 2 || buf[0] != ESC || buf[1] == ESC) return 0;
    one_key k = {0, 0, 0};
    size_t len = keydec_one(buf, n, take, &k);
    if (len == 0 || k.count != 1) return 0;
    return (k.key >> 8) == h->scan && (k.shift & 0x0F) == h->shift ? len : 0;
}

bool relay_keys(key_relay *r, const uint8_t *buf, size_t n, std::string &pass, std::string &after)
{
    size_t i = 0;
    while (i < n) {
        const uint8_t *esc = (const uint8_t *)std::memchr(buf + i, ESC, n - i);
        size_t at = esc ? (size_t)(esc - buf) : n;
        follow_paste(r, buf, i, at);
        pass.append((const char *)buf + i, at - i);
        i = at;
        if (i >= n) break;
        if (r->enabled && !r->in_paste && (i == 0 || buf[i - 1] != ESC)) {
            size_t len = hotkey_at(&r->hk, buf + i, n - i);
            if (len) {
                r->paste_seen = 0;
                after.append((const char *)buf + i + len, n - i - len);
                return true;
            }
        }
        follow_paste(r, buf, i, i + 1);
        pass += (char)ESC;
        i++;
    }
    return false;
}
