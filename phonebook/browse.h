// The phone list browser: a full-screen list over a ring of phone_base
// entries with a highlight bar that scrolls around the ring without end.
//
// One core, browse(), runs both lists: the editor's showlist and the
// resident dialer's pick list. Both draw the same three boxes, take the same
// keys (Up/Left, Down/Right, Enter, Esc) and scroll the same way; what
// differs is plugged in through a browse_ops record:
//
//   showlist (editor)                 pick list (resident)
//   ownscreen 1                       ownscreen 0 (the pop-up saves the screen)
//   sizebox setbox (checks counts)    sizebox browse_box (no check)
//   enter: data-entry menu, resize,   enter: "Are you sure?", dial,
//     rewrite, redraw: BROWSE_HELP      BROWSE_END (or BROWSE_ON on no)
//
// The ring is read through ops->list and ops->count every time it is
// needed, so an enter hook may change it (insert, delete) as long as it
// keeps the view state below in line (ins_phone and del_rec do).
//
// An empty ring (count 0) shows a list box without rows and no bar; the
// arrow keys then move nothing, and enter hooks are still called.
//
// Coordinates are 0-based rows and columns, as for the screen helpers.
#ifndef RINGBOX_BROWSE_H
#define RINGBOX_BROWSE_H

#include <cstdint>

#include "phone.h"

// What the enter hook tells the core.
enum {
    BROWSE_ON = 0,    // go on browsing: help text back if needed, bar again
    BROWSE_HELP = 1,  // go on; the help box was redrawn, write its text again
    BROWSE_END = 2    // the list ends; the end steps of Esc follow
};

struct browse_ops {
    int16_t left;              // left frame column of the boxes (topcol): 10
    int16_t top;               // top frame row of the list box (topline): 4
    struct phone_base **list;  // the ring's first entry (may change in enter)
    int16_t *count;            // its number of entries (may change in enter)
    int ownscreen;             // 1: save the whole screen first, put it back at the end
    int (*sizebox)(void);      // size the list box from *count, draw the help box
                               // frame and the list box: setbox or browse_box
    int (*enter)(void);        // Enter on thisphone: BROWSE_ON, BROWSE_HELP or BROWSE_END
};

// Runs the list until Esc or an enter hook's BROWSE_END. At the end the
// screen (with ownscreen), then the attribute, text mode and cursor
// position kept at the start are restored and the cursor is shown. 0.
int browse(const struct browse_ops *ops);

// Building blocks for sizebox and enter hooks; they act on the list that
// browse() is running.
int browse_box(void);               // size from the count, draw help frame and list box; 0
void browse_size(int16_t count);    // homeline, homecol, line, botline from a count
void browse_helpframe(void);        // help box rows 0-3 framed in 0x1E, text gone
void browse_helptext(int invalid);  // the normal (0) or invalid-key (1) text
void browse_rows(void);             // every list row from firstdisp; sets lastdisp
void browse_bar(int on);            // highlight (1) or unhighlight (0) the bar row
void browse_console(void);          // attribute, text mode, cursor as at the start
void browse_settle(void);           // after a change of the ring: the bar on a list
                                    // row, and that row showing thisphone

// The browser's state (integers 16-bit).
extern int16_t topcol, botcol, topline, botline, homeline, homecol;
extern int16_t line, thisline;
extern struct phone_base *thisphone;  // highlighted entry
extern struct phone_base *firstdisp;  // entry on row homeline
extern struct phone_base *lastdisp;   // entry on the last list row
extern int16_t upflag, downflag, topflag, botflag, oldcount;
extern char savescreen[4048];

#endif
