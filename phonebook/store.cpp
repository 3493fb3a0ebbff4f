// Inserting and deleting entries of the ring, keeping the browser's view
// of it in line.
#include "screen.h"
#include "telbook.h"

static void no_memory(void) { dialog("Not enough memory for phonelist", "hit any key to continue", 10, 3); }

int ins_phone(void)
{
    if (phonecount >= MAXPHONES) {
        dialog("You may not use more than 100 Phone Book Records",
               "Please delete records before attempting to add.  Hit any key to continue", 10, 3);
        return -1;
    }
    if (phonecount == 0) {
        // An empty ring keeps one blank entry (the file's first, or the
        // last one deleted); it becomes the new entry, so nothing leaks.
        struct phone_base *p = phonelist;
        if (!p) {
            p = phone_new();
            if (!p) {
                no_memory();
                return -1;
            }
        } else {
            phone_blank(p);
        }
        phonelist = thisphone = firstdisp = lastdisp = p;
        botflag = topflag = 1;
        upflag = downflag = 0;
    } else {
        struct phone_base *p = phone_new();
        if (!p) {
            no_memory();
            return -1;
        }
        p->prev = thisphone;
        p->next = thisphone->next;
        thisphone->next->prev = p;
        thisphone->next = p;
        thisphone = p;
        if (botflag == 1) {
            firstdisp = firstdisp->next;
        } else {
            thisline++;
            topflag = 0;
        }
    }
    phonecount++;
    return 0;
}

int del_rec(void)
{
    if (phonecount <= 0) {
        dialog("No phone records to Delete", "Hit any key to continue", 10, 3);
        return 0;
    }
    if (phonecount == 1) {
        if (!dialog("you are deleting the last record", "Are you sure (Y/N)", 10, 3)) return 0;
        dialog("Now going into auto insert mode", "hit any key to continue", 10, 3);
        phonecount = 0;  // the entry stays as the ring's blank placeholder
        telbook_callins();
        return 0;
    }
    struct phone_base *gone = thisphone, *next = gone->next;
    gone->prev->next = next;
    next->prev = gone->prev;
    thisphone = next;
    if (gone == phonelist) phonelist = next;
    if (gone == firstdisp) firstdisp = next;
    if (gone == lastdisp) lastdisp = next;
    phone_free(gone);
    phonecount--;
    return 0;
}
