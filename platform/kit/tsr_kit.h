// Inside the TSR kit: the pieces of the resident session, shared by its
// files. The program sees only tsr.h.
//
// The session is the user's own terminal: the shell runs in a pty of the
// terminal's size; the main thread reads its output, the sender thread
// writes it to the terminal byte for byte and the parser thread puts the
// same bytes into the screen store, so that the kit knows what is on the
// screen when the hotkey comes.
#ifndef RINGBOX_TSR_KIT_H
#define RINGBOX_TSR_KIT_H

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "frontend.h"
#include "tsr_store.h"
#include "tsr_view.h"

// ---- keys from the real terminal (tsr_relay_in.cpp)

// The hotkey as the terminal sends it: ESC and the character in one read,
// or the modifier-encoded forms (CSI c;m u and CSI 27;m;c ~), for the BIOS
// keystroke with this scan code and exactly these four low shift flags.
struct hk_match {
    uint8_t scan, shift;
};
// Length of the hotkey sequence at buf[0], or 0 when none starts there.
size_t hotkey_at(const hk_match *h, const uint8_t *buf, size_t n);

// One read from the terminal, split: the bytes for the session's program
// go to `pass`. True when the read holds the hotkey: it is taken out, and
// the bytes after it, typed into the pop-up, go to `after`. Every byte is
// one of these three. Inside a bracketed paste there is no hotkey; the
// paste's start and end may be split between reads.
struct key_relay {
    hk_match hk;
    bool enabled;      // false: the hotkey passes on like any key
    bool in_paste;     // inside a bracketed paste
    key_decoder keys;  // the keys as they come, across reads (a zeroed one is fresh)
};
bool relay_keys(key_relay *r, const uint8_t *buf, size_t n, std::string &pass, std::string &after);

// The answers among the keys, as the key decoder reads them: `take` tells
// of each event whether it is keys, an answer taken out, or the last
// answer (every byte after it is keys). Set keys.cursor_due while the
// cursor's place is due.
enum { ANSWER_KEYS, ANSWER_TAKEN, ANSWER_LAST };
struct answer_split {
    key_decoder keys;
    std::string held;  // the start of an answer the last read may have cut
    int (*take)(const key_event *e, void *arg);
    void *arg;
};
// One read: the answers taken out, the rest appended to *keys. With
// `wait`, the start of an answer the read may have cut is held for the
// next read; without, what was held is keys too. Held bytes that are no
// answer go to *earlier, apart: they came in reads of their own (an Esc
// held and a D in the next read are not Alt-Shift-D).
void answers_split(answer_split *s, const uint8_t *buf, size_t n, bool wait, std::string *earlier, std::string *keys);

// ---- the terminal's modes (tsr_modes.cpp)

// The modes the pop-up changes while it is up and puts back after.
struct term_modes {
    int paste, reverse;  // 0 or 1
    int mouse;           // VTERM_PROP_MOUSE_*; its encoding is never touched
    int cursor;          // DECSCUSR: 0 the terminal's own, 1-6 block, underline, bar (blinking, steady)
};
// The terminal's own cursor shape as it answered at the start (DECRQSS,
// DECSCUSR's 0-6), or -1 while it has not: the pop-up then leaves the
// shape as it is, since nothing could put the user's own back.
extern int modes_own_cursor;
// Append to out what brings the terminal from *m to want; *m becomes want.
void modes_apply(term_modes *m, const term_modes &want, std::string &out);
// What the session's program asked for.
term_modes modes_of_store(tsr_store *s);
// Plain modes for the pop-up, its cursor shape from the BIOS cursor (a
// hidden one, or any while the terminal's own shape is not known, keeps
// the shape of `now`).
term_modes modes_for_popup(const term_modes &now);
// What the session's programs left on, turned off: the end of the session.
std::string modes_left_on(tsr_store *s);

// What puts the terminal back when the copy could not: normal screen,
// modes off, cursor on.
extern const char term_reset_seq[];

// The guard: a small parent that holds the terminal's saved state and puts
// it back however the resident copy ends. Returns in the copy (the child);
// the guard itself exits with the copy's status. -1 when it cannot fork;
// 0 at once, with no guard, when main never chose it (tsr_guard).
int guard_start(void);

// ---- xterm's ESC-prefixed Alt through a multiplexer (tsr_altkey.cpp)

// How mode 1036 reaches the terminal: asked directly of xterm (ALT_ASK),
// through GNU screen or tmux's passthrough, not at all (ALT_NONE: no xterm
// known), or a line of advice (ALT_ADVICE: xterm behind tmux without
// passthrough). Found once.
enum { ALT_NONE, ALT_ASK, ALT_SCREEN, ALT_TMUX, ALT_ADVICE };
int alt_way(void);
// The bytes that save xterm's setting and turn ESC-prefixed Alt on, and
// that restore the setting; empty unless the way is through screen or tmux.
std::string alt_set(int way);
std::string alt_put_back(int way);
// The one line of advice on the standard error, for ALT_ADVICE only.
void alt_advise(int way);
// Bytes to the standard output when it is a terminal (outside the session).
void alt_write(const std::string &bytes);

// ---- the real terminal (tsr_term.cpp)

// Raw mode; ESC-prefixed Alt asked of xterm (mode 1036, its own setting
// put back at the end), the cursor's shape (modes_own_cursor) and its
// position, which the store takes.
// Nothing waits for the answers: they are taken out of the keys as they
// come (term_answers), for a second at most.
void term_start(void);
// One read from the terminal: the answers to the kit's own queries taken
// out and acted on, the rest appended to *keys. An answer the read may
// have cut waits for the next read; what waited and was none goes to
// *earlier, the keys of earlier reads.
void term_answers(const uint8_t *buf, size_t n, std::string *earlier, std::string *keys);
// How long the poll may wait before term_answers must see the answers'
// time run out (with no bytes); -1 once nothing is due.
int term_answer_wait(void);
// The terminal's size; false when it has none.
bool term_size(int *rows, int *cols);
// Write to the terminal, all of it (unless it is gone).
void term_write(const char *p, size_t n);
// Write the view's bytes to the terminal.
void kit_flush(void);
// Cooked mode and xterm's Alt setting back, and the modes the session left on.
void term_back(void);

// ---- the session's output (tsr_relay_out.cpp)

// The output relay: what the main thread reads goes into a ring, from which
// the sender thread writes it to the terminal and the parser thread puts it
// into the store. Its callbacks and their `user` are set before out_start
// and not changed while the threads run; the rest is the relay's own.
// Ownership: "main" is the thread that calls the out_* functions; "mu"
// means only under `mu`; "store owner" is the parser thread, or the main
// thread for an echo parsed inline and between out_sync (or out_drain)
// and its next out_read.
struct out_relay {
    void *user = nullptr;
    // main: one read of the output as read(2) does it (-1 with errno, 0 at its end).
    ssize_t (*read)(void *user, char *buf, size_t n) = nullptr;
    // sender (main for an inline echo): all of it to the terminal.
    void (*write)(void *user, const char *p, size_t n) = nullptr;
    // store owner: bytes into the store, and how far the bytes may be passed
    // over unparsed (store_skippable: the pens to parse instead in *pens).
    void (*parse)(void *user, const char *p, size_t n) = nullptr;
    size_t (*skip)(void *user, const char *p, size_t n, std::string *pens, size_t *simple) = nullptr;

    char *bytes = nullptr;  // the ring (mapped twice); set once by out_start
    int room_fd = -1;       // eventfd, readable when room came for a waiting main
    bool running = false;   // main: the threads are up
    std::thread parser, sender;
    std::mutex mu;
    std::condition_variable more;       // parser waits: bytes to parse, or wanted
    std::condition_variable to_send;    // sender waits: bytes to write
    std::condition_variable caught_up;  // main waits in out_drain
    // mu: counts of bytes from the start: parsed (or passed), written to
    // the terminal, and read into the ring. Bytes from `filled` on are the
    // main thread's to read into; [sent, filled) the sender's and
    // [parsed, filled) the parser's to read.
    size_t parsed = 0, sent = 0, filled = 0;
    bool stop = false;       // mu: the threads end
    bool want_room = false;  // mu: main waits for room (room_fd told when it comes)
    bool want_sync = false;  // mu: main waits for the sender and the parser to catch up
    bool passing = false;    // mu: the parser last caught up by passing lines: the
                             // relay may run further ahead of it
    bool gathering = false;  // mu: the parser waits for `filled` to reach gather_at
    size_t gather_at = 0;    // mu
    // store owner: until the terminal says where its cursor was, the store
    // takes nothing; what came meanwhile waits in `early`.
    bool hold_on = false;
    long long hold_until_ms = 0;
    std::string early;
};
// Threads and ring; false when they cannot start (nothing is relayed then).
bool out_start(out_relay *r);
void out_stop(out_relay *r);
// Room for another read of the output.
bool out_room(out_relay *r);
// One read to the terminal and the parser. False at the end of the output
// (every slave closed) or when the relay is not running.
bool out_read(out_relay *r);
// Readable when room came (after out_room said there was none).
int out_wait_fd(const out_relay *r);
// The room_fd's wake-up taken, once the poll saw it.
void out_clear_wake(out_relay *r);
// Wait until every byte read is on the terminal and in the store: both are
// then the main thread's until the next read. A held store takes what
// waited. out_drain: the same, leaving a held store held.
void out_sync(out_relay *r);
void out_drain(out_relay *r);
// At the start, before any output: for at most `ms` the store takes
// nothing, until its owner calls out_store_start with the bytes that put
// its cursor where the terminal's was; what came meanwhile follows them.
// Without an answer it starts by itself, once the time is over and more
// output comes, or with out_sync.
void out_hold_store(out_relay *r, int ms);
void out_store_start(out_relay *r, const char *move, size_t n);

// The session's own relay (the pty, the terminal, kit.store), the same
// calls on it.
bool out_start(void);
void out_stop(void);
bool out_room(void);
bool out_read(void);
int out_wait_fd(void);
void out_clear_wake(void);
void out_sync(void);
void out_drain(void);
void out_hold_store(int ms);
void out_store_start(const char *move, size_t n);

// ---- the session's shell (tsr_shell.cpp)

// The user's shell in a pty of this size, with the default signal
// dispositions and the program's own directory last on PATH.
int shell_start(int rows, int cols);
void shell_resize(int rows, int cols);
// The hang-up reaches every process of the session, stopped ones woken.
void shell_hang_up(void);
// Wait a while for the shell to end, then kill it.
void shell_wait(void);

// ---- the session (tsr_session.cpp)

struct kit_state {
    tsr_store store;
    tsr_view view;
    key_relay keys;
    int tty_in, tty_out;  // the real terminal
    int rows, cols;       // its size, and the session's
    int master;           // the session's pseudo-terminal
    int sigfd;            // SIGWINCH, SIGCHLD and the ending signals
    int shell;            // pid of the session's shell
    uint16_t flags;
    bool shell_gone;
    bool popup_on_alt;  // a pop-up over the main screen has the alternate one
};
// The store's largest size: a larger terminal's rows and columns beyond
// it are not kept (the pop-up shows them blank).
enum { KIT_MAX_ROWS = ST_MAX_ROWS, KIT_MAX_COLS = 512 };
extern kit_state kit;

// Handle what the signal descriptor holds: resize, child exit, the ending
// signals (which end the session and do not return). True when the
// terminal's size changed.
bool kit_signals(void);
// The terminal hung up or the copy is told to end: hang up the session,
// wait for its shell, drop the registration, put the terminal back, exit.
[[noreturn]] void kit_end(int code);

// ---- the pop-up (tsr_popup.cpp)

// Hold the session, run popup_main over a copy of its screen, give the
// screen back. `typed` are bytes that came after the hotkey in the same
// read. Below 80 x 24 a one-line notice instead, until the next key.
void popup_run(const std::string &typed);
// The program ends while resident (dos_exit, as the screen library's
// fatal does): a pop-up that is up gives the terminal back, then the
// session ends as on a hang-up (kit_end), the threads stopped first.
[[noreturn]] void kit_exit(int status);
// The console and keyboard of a pop-up: video memory drawn through the
// view, keys read from the terminal.
struct pc_frontend;
extern const pc_frontend kit_frontend;

// The store's screen as video memory: columns 1-80 of the 25 rows that
// end at the cursor's row (the first 25 while it is higher); Unicode to
// code page 437, colours to attributes; the BIOS cursor from the store's.
// The store's row of the PC's first.
int popup_load_vram(tsr_store *s);
// A PC attribute as the pen of a terminal cell (palette colours 0-15).
void popup_cell_of(uint16_t vram, tsr_cell *c);
// The nearest of the PC's 16 colours for a store colour.
int popup_pc_colour(const tsr_color &c, bool fg);

#endif
