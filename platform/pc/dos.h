// The DOS and BIOS services the system calls: register block and software
// interrupts, memory and port access, and the pieces of the DOS runtime
// (program path, file modes, pauses, date and time).
#ifndef RINGBOX_DOS_H
#define RINGBOX_DOS_H

#include <cstdint>
#include <cstdio>

// Register block for int86, with 16-bit and 8-bit views as on the PC.
struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    struct WORDREGS x;
    struct BYTEREGS h;
};

enum { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040 };

// Raise software interrupt intno with the registers in *in; the registers
// after the call go to *out. Returns AX after the call.
int int86(int intno, union REGS *in, union REGS *out);

// Port I/O. Port 0x3DA is the colour adapter's status register.
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// Memory at segment:offset. Segments 0xB800 and 0xB000 are text-mode video
// memory; other segments read as 0 and ignore writes.
uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peek(uint16_t seg, uint16_t off);
void poke(uint16_t seg, uint16_t off, uint16_t value);

// fnsplit: split a path into drive, directory (with its trailing slash),
// name and extension (with its dot). Any output pointer may be null.
// Linux paths are longer than DOS ones; these sizes hold any of them.
enum { MAXPATH = 4096, MAXDRIVE = 3, MAXDIR = 4096, MAXFILE = 256, MAXEXT = 256 };
enum { FS_EXTENSION = 1, FS_FILENAME = 2, FS_DIRECTORY = 4, FS_DRIVE = 8 };
int fnsplit(const char *path, char *drive, char *dir, char *name, char *ext);

// The start-up code's work, the first thing each program's main does:
// decides the directory the program keeps its files in and makes
// argument 0 the program's full path in it (hence volpath). That is the
// program's own directory when the user may write there and it is a
// secure path (it and every directory above it owned by root or the
// user, none writable by others unless sticky, the program's own not
// even then), else the user's data directory ($XDG_DATA_HOME/ringbox,
// else ~/.local/share/ringbox), made 0700 at the first start and checked
// the same way. The directory is held open from then on, and its files
// are opened through it. 0; -1 when the data directory cannot be used,
// said on standard error (the program then ends with status 1). Asked
// for --help or --version it makes nothing and always goes on.
int dos_start(int argc, char **argv);
// The directory and why it is that one, as lines for a help text:
const char *dos_progdir_why(void);
// 1 when it is the user's data directory rather than the program's own.
int dos_progdir_data(void);

// 1 when the handle (0 standard input, 1 standard output) is a terminal
// the user types at and reads, as the DOS runtime's isatty.
int dos_isdevice(int handle);

// The console as a program run with no one at it sees it: nothing drawn
// is shown, and a key waited for when none is stored (INT 16h function
// 05h) is Enter. Until the program ends.
void dos_console_none(void);

// Open a file as the DOS runtime does: mode as for fopen, where "t" (or no
// "b") means text mode, in which every "\n" written reaches the file as
// CR LF. Binary mode is passed through unchanged. Only a regular file is
// opened: a FIFO, a device, a socket or a directory is refused unopened,
// NULL with errno EINVAL (EISDIR for a directory), and opening never
// waits. The name is looked up through a secure path (see dos_start; a
// directory that is not one: EPERM); links are followed only where they
// lie in such a directory, and the file is opened from its directory's
// descriptor without following a link that took its place. Opened only
// for reading, the file is shared with other readers but not with a
// save in place (dos_lock): the open waits for it as dos_lock does, and
// fails with EAGAIN when it does not end.
FILE *dos_fopen(const char *path, const char *mode);

// Commit a file's data to the disk (DOS function 68h): flush and sync.
// Returns 0 on success, -1 on failure.
int dos_commit(FILE *f);

// The file a name stands for, its symbolic links followed to the end (the
// last may lead nowhere yet), as DOS function 60h gives a file's true
// name. out holds MAXPATH bytes. 0, or -1 (a loop of links, too long,
// EPERM for a link in a directory that is not a secure path).
int dos_truename(const char *path, char *out);

// Creates a new file for writing in binary mode under a name no one else
// uses (DOS function 5Ah): the last six X's in path are replaced by
// characters that make it unique, and the file is made exclusively, never
// through a link. It gets the mode of the file like and, where the
// system allows, its owner; without one (NULL or missing), the mode of
// any new file. NULL, with errno set, when it cannot be made.
FILE *dos_createtemp(char *path, const char *like);

// Locks the whole file for this process alone (DOS function 5Ch), waiting
// while another holds it, but never for long: 0, or -1 (errno EAGAIN when
// it was still held). Closing the file unlocks it.
int dos_lock(FILE *f);

// Cuts the file at size bytes (chsize). 0, or -1.
int dos_chsize(FILE *f, long size);

// Renames from to to, and removes path, as rename and remove do, but
// through secure paths; the last names are taken as they are, links
// too. 0, or -1.
int dos_rename(const char *from, const char *to);
int dos_remove(const char *path);

// Commits the directory holding path to the disk, so that a file renamed
// there stays renamed after a power cut. 0, or -1.
int dos_commitdir(const char *path);

// Pause for ms milliseconds; the screen is shown first.
void delay(unsigned ms);

// Ends the program with this status, as DOS's terminate call (function
// 4Ch) does, whatever the platform runs beside it: a resident session and
// its threads are ended first and the console is given back.
[[noreturn]] void dos_exit(int status);

// Runs the program name (without a slash: the one of that name beside
// this program) with argv, its standard input the inlen bytes of in, and
// waits for it as DOS's EXEC (function 4Bh) waits for a child, but never
// longer than ms milliseconds: its standard output, at most outsize bytes,
// lands in out. The bytes it wrote, or -1 when it could not be run, failed
// or took too long. What it loads and keeps goes with it.
int dos_exec(const char *name, const char *const argv[], const void *in, int inlen, void *out, int outsize,
             unsigned ms);

// Current date and time in the fixed form "Sun Jan 05 13:45:01 2026\n".
const char *dos_timetext(void);

// Opens the serial port for a call, as INT 14h would on its first use,
// and holds it for this program alone until pc_com_close: 0, -1 when it
// cannot be opened (the BIOS calls then time out), -2 when another
// program holds it for a call of its own.
int pc_com_claim(int port);

// Let go of the serial port INT 14h opened for a call: the next call
// opens its tty afresh, following a link changed meanwhile. The line is
// not hung up.
void pc_com_close(int port);

// Release the serial ports INT 14h opened, as a program leaving memory
// lets go of its hardware. The line is not hung up.
void pc_com_close_all(void);

#endif
