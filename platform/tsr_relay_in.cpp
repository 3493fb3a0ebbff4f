// Keys from the real terminal to the session: the hotkey taken out, mouse
// reports re-encoded the way the session's program asked for them, every
// other byte passed on unchanged.
#include <cstring>

#include "keydecode.h"
#include "tsr_kit.h"

namespace {

enum { ESC = 0x1B };

bool is_hotkey(const hk_match *h, unsigned code, int mods)
{
    uint16_t key;
    uint8_t shift;
    if (code == 0 || code > 0x7F) return false;
    if (!keydec_ascii((uint8_t)code, mods, &key, &shift)) return false;
    return (key >> 8) == h->scan && (shift & 0x0F) == h->shift;
}

// Parameters of "ESC [ p ; p ... final" with sub-parameters (after ':')
// dropped. Returns the length, 0 when it is not such a sequence, or -1
// when it may be one the read has cut.
int parse_csi(const uint8_t *b, size_t n, unsigned *par, int *npar, uint8_t *final, uint8_t lead = 0)
{
    size_t i = 2;
    if (lead) {
        if (n < 3) return -1;
        if (b[2] != lead) return 0;
        i = 3;
    }
    *npar = 0;
    unsigned cur = 0;
    bool sub = false, any = false;
    for (; i < n && i < 40; i++) {
        uint8_t c = b[i];
        if (c >= '0' && c <= '9') {
            if (!sub && cur < 100000) cur = cur * 10 + (c - '0');
            any = true;
        } else if (c == ':') {
            sub = true;
        } else if (c == ';') {
            if (*npar < 4) par[(*npar)++] = cur;
            cur = 0;
            sub = false;
        } else if (c >= 0x40 && c <= 0x7E) {
            if (any || *npar) {
                if (*npar < 4) par[(*npar)++] = cur;
            }
            *final = c;
            return (int)i + 1;
        } else {
            return 0;
        }
    }
    return i < 40 ? -1 : 0;
}

// One SGR mouse report "ESC [ < b ; x ; y M|m" to the store's encoder.
void mouse_report(tsr_store *s, const unsigned *par, uint8_t final)
{
    unsigned b = par[0];
    int col = (int)par[1] - 1, row = (int)par[2] - 1;
    if (row < 0 || row >= ST_ROWS || col < 0 || col >= ST_COLS) return;
    int mods = (b & 4 ? 1 : 0) | (b & 8 ? 2 : 0) | (b & 16 ? 4 : 0);
    bool motion = b & 32;
    int button = (int)(b & 3) + 1 + (b & 64 ? 3 : 0);
    if (motion) {
        store_mouse(s, row, col, 0, false, true, mods);
        return;
    }
    if ((b & 3) == 3 && !(b & 64)) return;  // no button: nothing to report
    store_mouse(s, row, col, button, final == 'M', false, mods);
}

} // namespace

size_t hotkey_at(const hk_match *h, const uint8_t *buf, size_t n)
{
    if (n < 2 || buf[0] != ESC) return 0;
    if (buf[1] != '[') {
        // ESC and the key in one read: Alt with it. "ESC O" starts a key
        // sequence of its own.
        if (buf[1] == 'O' || buf[1] == ESC) return 0;
        return is_hotkey(h, buf[1], KM_ALT) ? 2 : 0;
    }
    unsigned par[4];
    int npar;
    uint8_t final;
    int len = parse_csi(buf, n, par, &npar, &final);
    if (len <= 0) return 0;
    unsigned code, mod;
    if (final == 'u' && npar >= 1) {
        code = par[0];
        mod = npar >= 2 ? par[1] : 1;
    } else if (final == '~' && npar >= 3 && par[0] == 27) {
        code = par[2];
        mod = par[1];
    } else {
        return 0;
    }
    if (mod < 1) return 0;
    unsigned m = mod - 1;  // 1 Shift, 2 Alt, 4 Ctrl, 8 Super, 16 Hyper, 32 Meta, 64 Caps, 128 Num Lock
    if (m & (8 | 16 | 32)) return 0;
    return is_hotkey(h, code, (int)(m & 7)) ? (size_t)len : 0;
}

bool relay_keys(key_relay *r, tsr_store *s, const uint8_t *in, size_t inlen, std::string &pass, std::string &after)
{
    std::string joined;
    const uint8_t *buf = in;
    size_t n = inlen;
    if (!r->held.empty()) {
        joined = r->held;
        joined.append((const char *)in, inlen);
        r->held.clear();
        buf = (const uint8_t *)joined.data();
        n = joined.size();
    }
    size_t i = 0;
    while (i < n) {
        const uint8_t *esc = (const uint8_t *)std::memchr(buf + i, ESC, n - i);
        size_t at = esc ? (size_t)(esc - buf) : n;
        pass.append((const char *)buf + i, at - i);
        i = at;
        if (i >= n) break;
        if (r->enabled && !r->in_paste && (i == 0 || buf[i - 1] != ESC)) {
            size_t len = hotkey_at(&r->hk, buf + i, n - i);
            if (len) {
                after.append((const char *)buf + i + len, n - i - len);
                return true;
            }
        }
        unsigned par[4];
        int npar;
        uint8_t final;
        if (s->mouse != VTERM_PROP_MOUSE_NONE && n - i >= 2 && buf[i + 1] == '[') {
            int len = parse_csi(buf + i, n - i, par, &npar, &final, '<');
            if (len < 0) {
                r->held.assign((const char *)buf + i, n - i);
                return false;
            }
            if (len > 0 && npar == 3 && (final == 'M' || final == 'm')) {
                mouse_report(s, par, final);
                i += (size_t)len;
                continue;
            }
        }
        if (n - i >= 6 && buf[i + 1] == '[' && buf[i + 2] == '2' && buf[i + 3] == '0' && buf[i + 5] == '~') {
            if (buf[i + 4] == '0') r->in_paste = true;
            if (buf[i + 4] == '1') r->in_paste = false;
        }
        pass += (char)ESC;
        i++;
    }
    return false;
}
