// The console with no one at it: for a program started where there is no
// terminal (a desktop's handler, a script), or that must not take the
// screen. Its screen goes nowhere; a key it waits for is Enter, so a
// message waiting for a key closes and a question is answered no; a poll
// for a key finds none, after its time-out as anywhere else, so a loop
// that polls waits rather than spins.
#include <poll.h>
#include <unistd.h>

#include "dos.h"
#include "pc.h"

namespace {

void present(void) {}

int wait_input(int timeout_ms)
{
    if (timeout_ms >= 0) {
        poll(nullptr, 0, timeout_ms);  // nothing is ever typed
        return 0;
    }
    return pc_key_push(0x1C0D, 0) == 0;
}

void beep(void) {}

const pc_frontend none = {present, wait_input, beep, nullptr};

}  // namespace

int dos_isdevice(int handle) { return isatty(handle) == 1; }

void dos_console_none(void) { pc_frontend_set(&none); }
