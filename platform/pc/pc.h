// The PC the platform emulates: video memory, BIOS cursor and mode, the
// keyboard queue, and the seam to a front end that shows the screen and
// feeds the keyboard. Only platform code and tests include this.
#ifndef RINGBOX_PC_H
#define RINGBOX_PC_H

#include <cstdint>

#include "dos.h"

// The usual screen, and the largest one the BIOS's byte-wide columns,
// rows and cursor (and text_info) can describe.
enum { PC_COLS = 80, PC_ROWS = 25, PC_CELLS = PC_COLS * PC_ROWS };
enum { PC_MAX_COLS = 255, PC_MAX_ROWS = 255, PC_MAX_CELLS = PC_MAX_COLS * PC_MAX_ROWS };

// Video memory: pc_cols x pc_rows cells row by row (80 x 25 unless set),
// character in the low byte, attribute high.
extern uint16_t pc_vram[PC_MAX_CELLS];
extern int pc_cols, pc_rows;
// The screen's size, kept between 80 x 25 and the largest; the console
// window becomes the whole screen. The cells are left as they are.
void pc_screen_size(int cols, int rows);

// BIOS state of display page 0.
struct pc_bios_state {
    uint8_t mode;  // video mode: 3 colour text, 7 monochrome text
    uint8_t cur_row, cur_col;
    uint8_t cur_start, cur_end;  // cursor scan lines; start bit 5 hides it
    uint8_t shift;               // keyboard shift flags (INT 16h function 02h)
};
extern struct pc_bios_state pc_bios;

int pc_cursor_visible(void);

// Keyboard queue of BIOS keystrokes (scan code high, character low), each
// with the shift flags that were held when it was typed.
enum {
    KF_RSHIFT = 0x01,
    KF_LSHIFT = 0x02,
    KF_CTRL = 0x04,
    KF_ALT = 0x08,
    KF_SCROLL = 0x10,
    KF_NUM = 0x20,
    KF_CAPS = 0x40,
    KF_INSERT = 0x80
};
int pc_key_push(uint16_t key, uint8_t shift);
int pc_key_count(void);
void pc_key_clear(void);

// The US keyboard: the key that types a printable ASCII character, by
// itself or with Shift.
struct pc_us_key {
    uint8_t scan;
    char plain, shifted;
};
// Null when no key of the layout types c.
const struct pc_us_key *pc_us_key_of(uint8_t c);

// Reads of each I/O port since the counters were reset, for tests.
unsigned long pc_port_reads(uint16_t port);
void pc_port_reset(void);

// A front end shows video memory and fills the keyboard queue.
struct pc_frontend {
    void (*present)(void);              // show video memory and cursor now
    int (*wait_input)(int timeout_ms);  // wait for input (-1: until some comes); 1 if keys were queued
    void (*beep)(void);
    void (*start)(void);  // before its first use; may be null
};

// The front end in use, chosen at run time: by the program's main (the
// terminal's, term_frontend, also through conio_open; the headless one,
// headless_frontend, in tests), and by the resident kit for its pop-ups
// when it installs. Using the screen or keyboard with none chosen ends the
// program with a report.
const struct pc_frontend *pc_frontend_get(void);
void pc_frontend_set(const struct pc_frontend *fe);

// What dos_exit runs to end the program: std::exit by default. The room
// that runs something beside the program (the kit's session and threads)
// sets its own end while it runs; null puts the default back. An end that
// returns is followed by std::exit.
void pc_exit_set(void (*end)(int status));

// Show the screen now (the runtime calls this before every wait).
void pc_present(void);
// Wait for a key without spinning; returns when the queue is not empty.
void pc_wait_key(void);
// Give the front end a short chance to deliver input when a poll finds
// the queue empty.
void pc_poll_idle(void);

// Console runtime back to its start: whole-screen window, attribute 0x07.
void pc_console_reset(void);

// The program's directory as argument 0 names it (dos_progdir_why),
// trailing slash included: where the COMn links are looked for.
const char *pc_progdir(void);

// flock(fd, how) (LOCK_SH or LOCK_EX), waiting while another holds the
// file, but never long: 0, or -1 (errno EAGAIN when it was still held).
int pc_lock_wait(int fd, int how);

// Serial ports: INT 14h functions, provided by the COM port module.
void pc_int14(union REGS *in, union REGS *out);

#endif
