// Text shown, not obeyed (shown.h).
#include "shown.h"

namespace {

// Text is rebuilt for display up to its first NUL: shown passes printable ASCII through, asks
// utf8_at whether a longer character starts at a high byte, and has put_control spell out controls
// and stray bytes.
void put_control(std::string &out, unsigned c)
{
    if (c >= 0x80) out += "M-";
    c &= 0x7F;
    if (c < 0x20 || c == 0x7F) out += '^', out += c == 0x7F ? '?' : (char)(c + 0x40);
    else out += (char)c;
}

// Bytes of the UTF-8 character at s (2-4), 0 when none starts there: the
// shortest form only, no surrogates, nothing above U+10FFFF.
int utf8_at(const unsigned char *s)
{
    unsigned c = s[0];
    int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (!n) return 0;
    // Only the second byte has special limits: E0 9F would be an overlong form, ED A0 a surrogate.
    unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80, hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (s[1] < lo || s[1] > hi) return 0;
    // The closing NUL fails these tests, so a cut-off character is never read past the end.
    for (int i = 2; i < n; i++)
        if ((s[i] & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::string shown(const std::string &text)
{
    std::string out;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text.c_str());
    while (*s) {
        if (*s < 0x20 || *s == 0x7F) {
            put_control(out, *s++);
            continue;
        }
        if (*s < 0x80) {
            out += (char)*s++;
            continue;
        }
        int n = utf8_at(s);
        if (n == 2 && s[0] == 0xC2 && s[1] < 0xA0) {  // a C1 control
            // C2 85 becomes M-^E, and both bytes are consumed.
            put_control(out, s[1]);
        } else if (n) {
            out.append(reinterpret_cast<const char *>(s), (size_t)n);
        } else {
            put_control(out, *s);
            // Only one byte is skipped, so a valid character right after it is still recognised.
            n = 1;
        }
        s += n;
    }
    return out;
}

void put_shown(FILE *to, const char *s) { std::fputs(shown(s).c_str(), to); }
