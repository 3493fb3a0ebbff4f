// The TSR kit: keeps a program resident around the user's terminal session
// and pops it up on its hotkey.
//
// On Linux the resident copy hosts the user's shell in a pseudo-terminal
// of the real terminal's size, keeps that session's screen and relays it to
// the real terminal. On the hotkey it holds the session, copies its screen
// into video memory, calls the program's popup_main on the console and
// keyboard, redraws the session and resumes. Programs started inside the session find the copy
// through its registration (identifier and hotkey) and speak to it.
//
// A program calls these as a DOS program calls its TSR kit: results are
// codes, and the routines the kit calls back are bound to it by name.
#ifndef RINGBOX_TSR_H
#define RINGBOX_TSR_H

#include <cstdint>

// Install flags.
enum {
    TSR_POPUP = 0x0010,     // pop up on the hotkey
    TSR_TEXTONLY = 0x1000,  // pop up only in the text modes (0-3, 7)
};

// The guard of the terminal, chosen by main as its first call, before it
// prints or reads anything: a small parent that puts the terminal back
// however the resident copy ends (killed hard included). The guard is this
// program started afresh when it installs; there this call does not
// return. Elsewhere it returns at once. Without it a copy installs with no
// guard.
void tsr_guard(void);

// Pop-ups run on the program's own stack; both addresses null means the
// stack the program has when it makes this call. Returns 0.
int tsr_set_stack(void *stack_top, void *stack_base);

// Looks for a resident copy with the 8-byte identifier id. Returns -1 when
// one is resident, with its TSR number in *tsrnum (low byte the kit's number
// of the copy, high byte 0xFF while it waits to be released); otherwise 0.
// The identifier last looked for is the one a following install registers.
int tsr_find(const char *id, uint16_t *tsrnum);

// -1 when another resident program of the kit uses the scan code (whatever
// its shift keys); otherwise 0.
int tsr_check_hotkey(uint8_t scan);

// 0 when tsr_install, with these arguments, finds what it needs here (a
// terminal that speaks UTF-8 for a session, a binding tmux can be given);
// -1 with the reason, one line, on the standard error. A program calls it
// before it shows what installing shows.
int tsr_can_install(uint8_t scan, uint8_t shift, uint16_t flags);

// Makes the program resident with its hotkey (scan code and the exact BIOS
// shift state of its four low bits), flags and size in paragraphs. Calls
// tsr_hook(0) and does not return when it succeeds: the program ends, with
// exit code 0, when the session's shell exits, or through dos_exit (the
// session then ends as on a hang-up). From here on the console and the
// keyboard are the pop-up's. Returns non-zero, with the reason on the
// standard error, when it cannot install.
int tsr_install(uint8_t scan, uint8_t shift, uint16_t flags, unsigned paragraphs);

// Asks the copy with this TSR number to leave. 0 when it accepted; it then
// stops popping up and drops its registration, or, when another program of
// the kit has been installed inside it since, stays registered, does not
// pop up, and reports 0xFF in the high byte of its TSR number.
int tsr_release(uint16_t tsrnum);

// Cancels a pending release of the copy numbered number (the low byte of
// its TSR number): it pops up on its hotkey again. 0 when done.
int tsr_restart(uint8_t number);

// What the running program really occupies, in bytes: its static data, its
// heap and its stack.
unsigned long tsr_static_size(void);
unsigned long tsr_heap_size(void);
unsigned long tsr_stack_size(void);

// Inside tmux the copy is resident in the tmux server instead: a binding
// of its hotkey that pops it up over the active pane. The kit's own
// arguments come out of argv before the program reads them: "--session"
// first hosts the copy in a session of its own even inside tmux, and the
// binding's pop-up call pops up over its pane (the program has set up
// what its pop-ups need before). *argc becomes the count left. -1 when
// the program goes on; after the binding's pop-up, the status the
// program is to exit with.
int tsr_args(int *argc, char **argv);
// The letter of the hotkey the host's user chose (inside tmux the tmux
// option @ringbox-key), or null when none was.
const char *tsr_host_key(void);
// 1 when the copy with this TSR number, as tsr_find gave it, is resident
// in tmux (there is no session of its own), else 0.
int tsr_host_tmux(uint16_t tsrnum);

// Provided by the program and called by the kit.
void popup_main(void);          // on the hotkey, one pop-up at a time
void tsr_hook(uint16_t value);  // 0 at installation, non-zero at removal
// Hooks the install flags could enable (background check and work, timer
// tick, a call from another program); not enabled by any flag this kit
// knows, so never called, but the program provides them.
int tsr_bg_check(void);
void tsr_bg_work(void);
void tsr_timer(void);
void tsr_usr(void);

#endif
