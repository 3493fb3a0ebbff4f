// The session's shell: started in a pty of the real terminal's size as if
// the user had run it there, with the default signal dispositions and the
// program's own directory last on PATH; told of resizes, hung up at the end.
#ifndef RINGBOX_TSR_SHELL_H
#define RINGBOX_TSR_SHELL_H

#include <sys/types.h>

// The main thread's.
struct kit_shell {
    int master = -1;    // the session's pseudo-terminal
    pid_t pid = 0;      // the shell
    bool gone = false;  // the shell has ended (and was waited for)
};

// The shell in a pty of this size, with the terminal settings of `tty`.
int shell_start(kit_shell *sh, int tty, int rows, int cols);
void shell_resize(kit_shell *sh, int rows, int cols);
// The hang-up reaches every process of the session, stopped ones woken.
void shell_hang_up(const kit_shell *sh);
// Wait a while for the shell to end (the signals that come meanwhile on
// sigfd taken), then kill it.
void shell_wait(kit_shell *sh, int sigfd);

#endif
