// The resident phone list: ringbox.dat read into a ring from the resident
// heap for one pop-up, and the browser with Enter dialing an entry.
#include <cstdio>

#include "browse.h"
#include "conio.h"
#include "dial.h"
#include "dos.h"
#include "heap.h"
#include "popup.h"
#include "screen.h"
#include "volpath.h"

namespace {

// The call log's buffer is taken while the ring is still out; this much
// stays free however large the phone book, so every call can be logged.
enum { LOG_BUFFER = 512 };

struct phone_base *list;
int16_t count;

int dial_entry(void)
{
    if (count <= 0) return BROWSE_ON;  // nothing to dial
    if (!dialog("Are you sure?", "Answer Y or N", 10, 3)) return BROWSE_ON;
    browse_console();
    _setcursortype(_NORMALCURSOR);
    const struct phone_base *p = thisphone;
    if (p->long_dist == 'y' || p->long_dist == '*') {
        char number[sizeof p->a_c + sizeof p->ph_num];
        std::snprintf(number, sizeof number, "%s%s", p->a_c[0] == ' ' ? "" : p->a_c, p->ph_num);
        localcall = 0;
        dial_number(number, prefixl);
    } else {
        localcall = 1;
        dial_number(p->ph_num, prefix);
    }
    return BROWSE_END;
}

}  // namespace

struct phone_base *read_phonebook(int16_t *countp)
{
    *countp = 0;
    char name[VOLFILE];
    volfile(name, "ringbox.dat");
    // A regular file only: a FIFO's open would wait for ever.
    FILE *f = dos_fopen(name, "rb");
    if (!f) {
        show_error("Error Opening File\n");
        return nullptr;
    }
    // Taken first and given back last, the reserve leaves its room free at
    // the start of the arena for the log buffer.
    void *reserve = heap_alloc(LOG_BUFFER);
    struct phone_base *first = nullptr, *last = nullptr;
    int16_t n = 0;
    for (;;) {
        char rec[PHONE_RECORD];
        size_t got = std::fread(rec, 1, sizeof rec, f);
        if (got == 0) break;
        // A damaged last piece is no entry: its number may be cut, and a
        // cut number rings someone else.
        if (got < PHONE_FIELDS) break;
        struct phone_base *p = static_cast<struct phone_base *>(heap_alloc(sizeof *p));
        if (!p) {
            dialog("Not enough memory for phonelist", "hit any key to continue", 10, 3);
            break;
        }
        phone_take(p, rec);
        p->prev = last;
        p->next = nullptr;
        if (last) last->next = p;
        else first = p;
        last = p;
        n++;
    }
    std::fclose(f);
    heap_free(reserve);
    if (first) {
        last->next = first;
        first->prev = last;
    }
    *countp = n;
    return first;
}

void free_phonebook(struct phone_base *first, int16_t n)
{
    struct phone_base *p = first;
    for (int16_t i = 0; i < n && p; i++) {
        struct phone_base *next = p->next;
        heap_free(p);
        p = next;
    }
}

int pick_and_dial(int left, int top, struct phone_base *first, int16_t n)
{
    list = first;
    count = n;
    const struct browse_ops ops = {(int16_t)left, (int16_t)top, &list, &count, 0, browse_box, dial_entry};
    return browse(&ops);
}
