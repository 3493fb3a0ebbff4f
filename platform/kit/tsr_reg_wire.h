// Between the two sides of the registration (tsr_reg_client.cpp asks,
// tsr_reg_server.cpp answers): the copies as a program finds them, the
// requests and the sockets' names.
//
// Each copy listens on a Unix socket in a directory only its user may
// enter (tsr_reg_server.cpp), named "<pid>-<64 random bits in hex>", its
// path named to the session in TSR_REG_ENV: every copy the session sits
// inside, innermost first, separated by ':'. Each request is one line on
// its own connection, answered by one line:
//   INFO              -> "TSR <id as 16 hex digits> <scan> <number> <waiting 0|1>"
//   RELEASE <number>  -> "OK" or "NO"
//   RESTART <number>  -> "OK" or "NO"
//   CHILD <socket>    -> "OK": a copy was installed inside this one
// Both sides speak only to their own user (the peer's credentials).
#ifndef RINGBOX_TSR_REG_WIRE_H
#define RINGBOX_TSR_REG_WIRE_H

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <string>
#include <vector>

enum {
    REG_ANSWER_MS = 500,  // a live copy answers within this, all copies asked at once
    REG_LINE_MAX = 160,   // a request or an answer, at most
};

struct reg_copy {
    std::string path;
    char id[8];
    unsigned scan, number;
    bool waiting;
};

// The identifier last given to reg_find: the one reg_create registers.
extern char reg_want_id[8];
extern bool reg_have_id;

// The copies this program sits inside that answer, innermost first.
std::vector<reg_copy> reg_chain(void);
// One request to the copy at path; false when it gave no answer of fewer
// than n bytes.
bool reg_ask(const std::string &path, const std::string &req, char *reply, size_t n);
// A copy listens at path.
bool reg_alive(const std::string &path);

// The address of a socket's path; false when it is none or too long.
bool reg_addr(const std::string &path, sockaddr_un *a, socklen_t *len);
// The peer at fd is of this user.
bool reg_same_user(int fd);
std::string reg_hex(const char id[8]);

#endif
