// One phone book entry and its place in the circular ring.
#ifndef RINGBOX_PHONE_H
#define RINGBOX_PHONE_H

struct phone_base {
    char name[41];   // 40 characters, blank-padded
    char a_c[4];     // area code, 3 characters
    char ph_num[9];  // number, 8 characters
    char long_dist;  // 'y' for long distance, else 'n'
    struct phone_base *prev;
    struct phone_base *next;
};

enum { PHONE_RECORD = 54 };  // bytes of one record in ringbox.dat
enum { PHONE_FIELDS = 52 };  // of them, the name, area code, number and flag

// Fills an entry from the first 52 bytes of a record (name 40, area code
// 3, number 8, flag 1); each text is cut at its width. Both programs read
// the file with their own loops, but a record means the same to both.
inline void phone_take(struct phone_base *p, const char *rec)
{
    for (int i = 0; i < 40; i++) p->name[i] = rec[i];
    p->name[40] = '\0';
    for (int i = 0; i < 3; i++) p->a_c[i] = rec[40 + i];
    p->a_c[3] = '\0';
    for (int i = 0; i < 8; i++) p->ph_num[i] = rec[43 + i];
    p->ph_num[8] = '\0';
    p->long_dist = rec[51];
}

#endif
