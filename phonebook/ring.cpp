// The ring of phone book entries and where its entries come from.
#include <cstdlib>
#include <cstring>

#include "telbook.h"

struct phone_base *phonelist;
int16_t phonecount;
int phonecut;

void *(*phone_alloc)(size_t size) = std::malloc;
void (*phone_free)(void *p) = std::free;

void phone_blank(struct phone_base *p)
{
    std::memset(p->name, ' ', 40);
    p->name[40] = '\0';
    std::memset(p->a_c, ' ', 3);
    p->a_c[3] = '\0';
    std::memset(p->ph_num, ' ', 8);
    p->ph_num[8] = '\0';
    p->long_dist = 'n';
    p->prev = p->next = p;
}

struct phone_base *phone_new(void)
{
    struct phone_base *p = (struct phone_base *)phone_alloc(sizeof *p);
    if (p) phone_blank(p);
    return p;
}

void freering(void)
{
    // With no entries the ring still holds its blank placeholder.
    int16_t n = phonecount > 0 ? phonecount : 1;
    struct phone_base *p = phonelist;
    for (; p && n > 0; n--) {
        struct phone_base *next = p->next;
        phone_free(p);
        p = next;
    }
    phonelist = nullptr;
    thisphone = firstdisp = lastdisp = nullptr;
    phonecount = 0;
}
