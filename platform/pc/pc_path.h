// Secure paths: a directory reached only through directories that nobody
// but the user and root can change, held open and used through its
// descriptor, so that no one else can swap it or a name in it.
#ifndef RINGBOX_PC_PATH_H
#define RINGBOX_PC_PATH_H

#include <string>

// The directory dir, opened (O_DIRECTORY) after every directory on the
// way was checked: each owned by root or the user, and either writable by
// nobody else or sticky; dir itself writable by nobody else at all.
// Links on the way are followed, but a link in a sticky directory only
// when it is the user's or root's, as the kernel's protected links are.
// A descriptor, or -1 with errno set (EPERM for a directory that is not
// safe) and *why saying what is wrong with which directory.
int path_dir(const std::string &dir, std::string *why);

// Names in dir are looked up from fd from now on, dir not again: the
// program's directory, checked at the start. fd stays open.
void path_hold(const std::string &dir, int fd);

// The directory holding the file path names, as a descriptor from
// path_dir (or a copy of the held one), and in *name the file's name in
// it: links to the file are followed, each from a checked directory, and
// the last name is no link (it may be missing). -1 with errno set.
int path_file(const char *path, std::string *name);

#endif
