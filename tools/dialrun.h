// The user's command that places a call for the simulated modem: its
// arguments with the number put in, run directly (no shell), so that the
// number is only ever one argument.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "hayes.h"

// The command's arguments with "{}" replaced by the number and "{post}" by
// the tones after the first pause.
std::vector<std::string> dial_args(const std::vector<std::string> &command, const dial_number &n);
// Starts it in a session of its own, with standard input from /dev/null
// and its output on our standard error; the child's pid, or -1 with the reason in *error when it
// could not be run (it has then been reaped).
pid_t dial_start(const std::vector<std::string> &argv, std::string *error);
// "exit 0", "signal 9".
std::string dial_status(int status);
// The arguments as one line for a person, quoted where needed.
std::string dial_shown(const std::vector<std::string> &argv);
