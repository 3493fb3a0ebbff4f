// One phone book entry and its place in the circular ring.
#ifndef RINGBOX_PHONE_H
#define RINGBOX_PHONE_H

struct phone_base {
    char name[41];    // 40 characters, blank-padded
    char a_c[4];      // area code, 3 characters
    char ph_num[9];   // number, 8 characters
    char long_dist;   // 'y' for long distance, else 'n'
    struct phone_base *prev;
    struct phone_base *next;
};

enum { PHONE_RECORD = 54 };  // bytes of one record in ringbox.dat

#endif
