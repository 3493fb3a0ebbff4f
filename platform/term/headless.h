// The headless front end: the PC's screen and keyboard in memory, driven by
// a test. A test types keys into the queue and reads cells back.
#ifndef RINGBOX_HEADLESS_H
#define RINGBOX_HEADLESS_H

#include <cstdint>
#include <string>

#include "pc.h"

// Called whenever the program waits for a key and the queue is empty; it
// may look at the screen and type more keys. With no hook, or a hook that
// types nothing, a program waiting for a key ends with a report, because in
// a test it would wait forever.
typedef void (*headless_hook)(void *arg);
void headless_set_hook(headless_hook hook, void *arg);

// Type keys: BIOS keystrokes, or text typed as ordinary keys.
void headless_key(uint16_t key, uint8_t shift = 0);
void headless_type(const char *text);

// The front end, for pc_frontend_set.
extern const struct pc_frontend headless_frontend;

// Back to power-on with this front end chosen: mode 3, blank screen in
// 0x07, cursor at the top left with the normal shape, empty keyboard, no
// hook, console reset. A test's fixture (or main) calls it first.
void headless_reset(void);

// The text of a screen row (CP437 bytes, one per cell), or of part of it.
std::string headless_row(int row, int col = 0, int len = PC_COLS);
uint8_t headless_attr(int row, int col);
uint8_t headless_char(int row, int col);

// Counters of what the program did through the front end.
unsigned long headless_beeps(void);
unsigned long headless_presents(void);

#endif
