// Keys from the real terminal to the session, the hotkey and the answers
// taken out.
#include "tsr_relay_in.h"

#include <vector>

namespace {

enum { ESC = 0x1B };

// ESC and the key in one read is Alt with it; a lone ESC, or one whose
// key the read cut, is not the hotkey, and neither is Esc before it.
bool is_hotkey(const hk_match *h, const key_event *e, const uint8_t *b)
{
    return e->kind == KE_KEY && e->len >= 2 && b[0] == ESC && b[1] != ESC && (e->key >> 8) == h->scan &&
        (e->shift & 0x0F) == h->shift;
}

struct relay_read {
    key_relay *r;
    const uint8_t *buf;  // the read
    uint64_t from;       // its first byte in the decoder's count
    bool hot;
    size_t hot_at;
};

int on_key(const key_event *e, void *arg)
{
    relay_read *rd = static_cast<relay_read *>(arg);
    key_relay *r = rd->r;
    if (e->kind == KE_PASTE_START) r->in_paste = true;
    if (e->kind == KE_PASTE_END) r->in_paste = false;
    // Only a key all in this read (the bytes of earlier reads are gone),
    // and not right after an Esc in it: ESC ESC D reads as Esc and
    // Alt-Shift-D, but may as well be Alt-Esc and D.
    if (!r->enabled || r->in_paste || e->at < rd->from) return 0;
    size_t at = (size_t)(e->at - rd->from);
    if ((at > 0 && rd->buf[at - 1] == ESC) || !is_hotkey(&r->hk, e, rd->buf + at)) return 0;
    rd->hot = true;
    rd->hot_at = at;
    return 1;
}

// An answer's bytes, to be taken out of the keys.
struct answer_span {
    uint64_t at;
    size_t len;
};
struct split_read {
    answer_split *s;
    uint64_t from;  // the decoder's count of the first byte not yet passed on
    std::vector<answer_span> taken;
};

// got[from, to) is no answer: the part held from earlier reads (the first
// `before` bytes) to *earlier, the rest to *keys.
void keep(const std::string &got, size_t from, size_t to, size_t before, std::string *earlier, std::string *keys)
{
    if (from < before) earlier->append(got, from, (to < before ? to : before) - from);
    if (to > before) keys->append(got, from > before ? from : before, to - (from > before ? from : before));
}

int on_event(const key_event *e, void *arg)
{
    split_read *rd = static_cast<split_read *>(arg);
    if (e->at < rd->from) return 0;  // begun in keys already passed on
    int take = rd->s->take(e, rd->s->arg);
    if (take != ANSWER_KEYS) rd->taken.push_back({e->at, e->len});
    return take == ANSWER_LAST;
}

}  // namespace

size_t hotkey_at(const hk_match *h, const uint8_t *buf, size_t n)
{
    key_event e;
    size_t len = keydec_one(buf, n, &e);
    return len && is_hotkey(h, &e, buf) ? len : 0;
}

bool relay_keys(key_relay *r, const uint8_t *buf, size_t n, std::string &pass, std::string &after)
{
    relay_read rd = {r, buf, r->keys.fed, false, 0};
    size_t used = keydec_feed(&r->keys, buf, n, on_key, &rd);
    if (!rd.hot) {
        pass.append((const char *)buf, n);
        return false;
    }
    pass.append((const char *)buf, rd.hot_at);
    after.append((const char *)buf + used, n - used);
    keydec_init(&r->keys);  // the pop-up reads what comes next
    return true;
}

void answers_split(answer_split *s, const uint8_t *buf, size_t n, bool wait, std::string *earlier, std::string *keys)
{
    std::string got;
    got.swap(s->held);
    size_t before = got.size();
    split_read rd = {s, s->keys.fed - got.size(), {}};
    if (n) got.append((const char *)buf, n);
    if (n) keydec_feed(&s->keys, buf, n, on_event, &rd);
    size_t hold = (size_t)keydec_pending(&s->keys);
    if (!wait || hold > got.size() || !keydec_may_answer(&s->keys)) hold = 0;
    size_t i = 0;
    for (const answer_span &a : rd.taken) {
        size_t at = (size_t)(a.at - rd.from);
        keep(got, i, at, before, earlier, keys);
        i = at + a.len;
    }
    keep(got, i, got.size() - hold, before, earlier, keys);
    s->held = got.substr(got.size() - hold);
}
