// ringbox.dat: its bytes, loading, and rewriting it without ever losing it.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "file_user.h"
#include "fixture.h"
#include "headless.h"
#include "volpath.h"

namespace pbtest {
namespace {

using PhoneFile = PhoneBook;
using Names = std::vector<std::string>;

// In a death test: show the dialog's text on stderr and answer it.
void report_dialogs()
{
    // One step answers one wait for a key, so four copies cover up to four dialogs in a row, and
    // steps left over do no harm. The text goes to stderr because that is the stream a death test
    // matches against its pattern.
    std::vector<std::function<void()>> s(4, [] {
        std::fprintf(stderr, "[%s]\n", dialog_text().c_str());
        type(" ");
    });
    script(s);
}

// The expected bytes are spelled out here instead of being built with record(), so a mistake in
// that helper cannot hide a wrong format. The widths are 40 + 3 + 8 + 1 + 2 = 54.
TEST_F(PhoneFile, ARecordIsTheFieldsAtFullWidthThenLineFeedAndReturn)
{
    load("");
    ASSERT_EQ(ins_phone(), 0);
    std::snprintf(thisphone->name, sizeof thisphone->name, "%-40s", "Smith");
    std::snprintf(thisphone->a_c, sizeof thisphone->a_c, "617");
    std::snprintf(thisphone->ph_num, sizeof thisphone->ph_num, "555-1234");
    thisphone->long_dist = 'y';
    EXPECT_EQ(writefile(), 0);
    const std::string expected = "Smith" + std::string(35, ' ') + "617" + "555-1234" + "y\x0A\x0D";
    ASSERT_EQ(expected.size(), 54u);
    EXPECT_EQ(read_file(), expected);
    // The directory holds nothing but the phone book, so the save left no working file behind.
    EXPECT_EQ(names(), Names{"ringbox.dat"});

    // The ring is dropped first, so the fields checked below can only come from the bytes on disk.
    freering();
    load(expected);
    EXPECT_EQ(std::string(phonelist->name), "Smith" + std::string(35, ' '));
    EXPECT_STREQ(phonelist->a_c, "617");
    EXPECT_STREQ(phonelist->ph_num, "555-1234");
    EXPECT_EQ(phonelist->long_dist, 'y');
}

// SetUp makes an empty directory and this test writes no file into it, which is the whole setup
// for the missing file.
TEST_F(PhoneFile, AMissingFileIsCreatedAndTheFirstEntryEnteredAndWritten)
{
    // The start value "unread" differs from anything read_file() should give, so the check below
    // also proves that the second step ran.
    std::string shown, on_disk = "unread";
    // The first wait is the message, the second the list. Reading the file in the second step,
    // before Esc, shows that the new entry is saved by the time the list is up and not only on
    // leaving it.
    script({
        // clang-format off
        [&] { shown = dialog_text(); type(" "); },
        [&] { on_disk = read_file(); key(K_ESC); },  // the list is up
        // clang-format on
    });
    readfile();
    EXPECT_EQ(shown, "File does not exist... Creating, Now going into auto insert mode");
    EXPECT_EQ(on_disk, records({"New 1"}));
    EXPECT_EQ(read_file().size(), 54u);
    EXPECT_EQ(phonelist, nullptr);  // freed when the list ended
}

// A file of no bytes is told apart from a missing one: callins_made stays 0, so nothing is
// inserted, and the file is still empty after the list closes.
TEST_F(PhoneFile, AnEmptyFileOpensAnEmptyListWithoutAMessage)
{
    write_file("");
    // dialog_text() gives "" when no dialog is open, so a start value of "" would also pass if the
    // step never ran.
    std::string shown = "unread";
    script({[&] {
        shown = dialog_text();
        key(K_ESC);
    }});
    readfile();
    EXPECT_EQ(shown, "");
    EXPECT_EQ(callins_made, 0);
    EXPECT_EQ(read_file(), "");
}

TEST_F(PhoneFile, ZeroBytesInsideAFieldAreWrittenBackAsRead)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, where a plain literal would end at the first one. "2\0"
    // and "1" are separate pieces because "\01" would be read as a single octal escape. The name
    // is 6 + 33 = 39 bytes, and record() adds one blank to make 40.
    const std::string odd = record("Sm\0th\0"s + std::string(33, 'x'),
                                   "2\0"s
                                   "1",
                                   "555\0"s
                                   "1234",
                                   'y') +
        record("\0"s, "\0\0\0"s, std::string(8, '\0'), 'n');
    load(odd);
    EXPECT_EQ(writefile(), 0);
    EXPECT_EQ(read_file(), odd);
}

TEST_F(PhoneFile, MoreThanOneHundredRecordsLoadAndAreWrittenBackWhole)
{
    load(numbered(130));
    EXPECT_EQ(phonecount, 130);
    EXPECT_EQ(ring_names().back(), "Entry 129");
    // The file is emptied after loading, so the 130 records found below must have been written
    // from the ring.
    write_file("");
    EXPECT_EQ(writefile(), 0);
    EXPECT_EQ(read_file(), numbered(130));
}

TEST_F(PhoneFile, APhoneBookTooLargeToCountIsRefusedWholeAndLeftAsItIs)
{
    // The count has 16 bits: 32,767 records are read and written back
    // whole; a file with more is not opened, so no wrapped count can
    // rewrite it empty or with one record.
    load(numbered(32767));
    // 32,767 is the largest value a signed 16-bit count can hold, so this is the last size that
    // must still work.
    EXPECT_EQ(phonecount, 32767);
    EXPECT_EQ(writefile(), 0);
    EXPECT_EQ(read_file(), numbered(32767));
    freering();

    // 32,768 is the first size over the limit. 65,537 is 65,536 + 1, which 16 bits would wrap to a
    // believable count of 1, so a test for a negative count alone would miss it.
    for (int n : {32768, 65537}) {
        SCOPED_TRACE(n);
        const std::string bytes = numbered(n);
        write_file(bytes);
        std::vector<std::string> shown;
        // The second step runs only if something waits for a key after the message. It would add
        // "LIST" to shown, and the comparison below would fail.
        script({[&] {
                    shown.push_back(dialog_text());
                    type(" ");
                },
                [&] {
                    shown.push_back("LIST");
                    key(K_ESC);
                }});
        readfile();
        EXPECT_EQ(shown, (Names{"Too many records in the phone book, not opened"}));
        EXPECT_EQ(phonelist, nullptr);
        EXPECT_EQ(read_file(), bytes);
    }
}

TEST_F(PhoneFile, AShortLastPieceIsKeptWithBlanksSoNoByteOfItIsLost)
{
    const std::string whole = record("Jones", "212", "555-0000", 'y');
    // The cuts fall at the edges of the fields: 1 and 20 are inside the name, 43 is just after the
    // area code (40 + 3), 51 lacks only the long distance flag, 52 lacks the line end and 53 has
    // half of it.
    for (size_t n : {1u, 20u, 43u, 51u, 52u, 53u}) {
        load(record("A") + whole.substr(0, n));
        ASSERT_EQ(phonecount, 2) << n;
        writefile();
        std::string back = read_file();
        // Two full records are 108 bytes. This must hold before substr(54) below, which throws if
        // the string is shorter than that.
        ASSERT_EQ(back.size(), 108u);
        std::string rewritten = back.substr(54);
        // Only the first 52 bytes are data; the line end is written anew. With n = 53, kept is 52
        // and the lone line feed is not compared as data.
        size_t kept = n < 52 ? n : 52;
        EXPECT_EQ(rewritten.substr(0, kept), whole.substr(0, kept)) << n;
        // Blanks are expected from the cut up to the flag at byte 51. For n = 20 that is 51 - 20 =
        // 31 blanks; for n = 51 and above the length is 0 and filler is empty.
        std::string filler = rewritten.substr(kept, 51 - (kept < 51 ? kept : 51));
        EXPECT_EQ(filler, std::string(filler.size(), ' ')) << n;
        // The flag is the one byte not filled with a blank: if the piece ends before it, it
        // becomes 'n'.
        EXPECT_EQ(rewritten[51], n > 51 ? 'y' : 'n') << n;
        EXPECT_EQ(rewritten.substr(52), "\x0A\x0D");
        freering();
    }
}

TEST_F(PhoneFile, WhenMemoryRunsOutTheFileIsNeverRewrittenWithPartOfIt)
{
    // With no entry at all loadfile() fails with -1. With one or three of the five it returns 0
    // and keeps a usable but partial ring, and phonecut marks it as such.
    struct Case {
        int memory;  // entries that can be allocated
        int result, count;
    } cases[] = {{0, -1, 0}, {1, 0, 1}, {3, 0, 3}};
    for (const Case &c : cases) {
        const std::string bytes = numbered(5);
        write_file(bytes);
        alloc_left = c.memory;
        std::vector<std::string> shown;
        script({[&] {
                    shown.push_back(dialog_text());
                    type(" ");
                },
                [&] {
                    shown.push_back(dialog_text());
                    type(" ");
                }});
        EXPECT_EQ(loadfile(), c.result) << c.memory;
        EXPECT_EQ(phonecount, c.count);
        EXPECT_EQ(phonecut, c.result == 0);
        if (c.result == 0) {
            EXPECT_TRUE(ring_ok());
            // This refusal shows the second message, so the steps set above must still be in place
            // here. It is what keeps five records from being replaced by one or three.
            EXPECT_EQ(writefile(), -1);
        }
        Names expected = {"Not enough memory for phonelist"};
        if (c.result == 0) expected.push_back("Phone book not loaded completely, changes not saved");
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(read_file(), bytes);
        // With memory for no entry there is no ring to free. In the other cases it must go before
        // the next round loads a new one.
        if (phonelist) freering();
    }
}

// This is the -1 case above seen from readfile(): one message, then back without opening a list.
// The second step would raise waits to 2 if a list came up.
TEST_F(PhoneFile, WithoutMemoryForOneEntryThePhoneBookDoesNotOpen)
{
    write_file(numbered(2));
    alloc_left = 0;
    int waits = 0;
    script({[&] {
                waits++;
                type(" ");
            },
            [&] {
                waits++;
                key(K_ESC);
            }});
    readfile();
    EXPECT_EQ(waits, 1);  // the message only, no list
    EXPECT_EQ(read_file(), numbered(2));
}

TEST_F(PhoneFile, AReadErrorStopsLoadingAndKeepsTheFile)
{
    // A regular file that opens, but every read fails.
    std::filesystem::create_symlink("/proc/self/mem", path());
    std::vector<std::string> shown;
    script({[&] {
                shown.push_back(dialog_text());
                type(" ");
            },
            [&] {
                shown.push_back(dialog_text());
                type(" ");
            }});
    // A failed read counts as a partial load: the result is 0 with no records, and the save after
    // it is refused just as when memory runs out.
    EXPECT_EQ(loadfile(), 0);
    EXPECT_EQ(phonecount, 0);
    EXPECT_EQ(writefile(), -1);
    EXPECT_EQ(shown, (Names{"error reading file", "Phone book not loaded completely, changes not saved"}));
    // The link is still there, so neither the load nor the refused save put a new file in its
    // place.
    EXPECT_EQ(std::filesystem::read_symlink(path()), "/proc/self/mem");
}

TEST_F(PhoneFile, AFullDiskIsAWriteErrorAndTheOldFileStays)
{
    // 100 entries do not fit in the stream's buffer, so the writes
    // themselves come up short, not only the commit. (The limit leaves
    // room for the message on stderr, which the test reads from a file.)
    for (int n : {1, 100}) {
        load(numbered(n));
        // Three records match neither the ring of 1 nor that of 100, so a file changed by the
        // failed save could not pass for the old one.
        write_file(numbered(3));
        // The whole statement runs in a child process, so the disk limit, the script and the exit
        // do not reach this test. The child has its own copy of the ring but shares the files,
        // which are checked from here.
        EXPECT_EXIT((filetest::disk_full_at(40), report_dialogs(), writefile()), ::testing::ExitedWithCode(255),
                    "\\[error writing file\\]");
        EXPECT_EQ(read_file(), numbered(3)) << n;
        // The failed save must also clear away the new file it had begun.
        EXPECT_EQ(names(), Names{"ringbox.dat"}) << n;
        freering();
    }
}

struct stat status_of(const std::string &path)
{
    // lstat reports on a link itself and not on its target, so a file replaced by a link would
    // show. If the call fails, the zeroed struct comes back and its mode matches none that the
    // tests expect.
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

TEST_F(PhoneFile, ASaveKeepsTheModeTheOwnerAndTheLinkOfTheOldFile)
{
    namespace fs = std::filesystem;
    struct Case {
        const char *what;
        const char *link;  // ringbox.dat a link to this, "" for none
        mode_t mode;
        bool other_owner;  // the file belongs to another user (as root only)
    } cases[] = {
        {"a private phone book", "", 0600, false},
        {"read-only for its owner (who is root)", "", 0444, false},
        {"another user's file", "", 0640, true},
        {"a relative link", "data/book.dat", 0600, false},
        {"an absolute link to a link", "@link2", 0640, false},
    };
    const std::string target = dir + "/data/book.dat";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Giving a file away needs root, and so does writing one whose mode is 0444, so these
        // cases are skipped for other users.
        if ((c.other_owner || c.mode == 0444) && geteuid() != 0) continue;
        // Each case starts from an empty directory, so links and files of the case before cannot
        // turn up in the lists of names below.
        fs::remove_all(dir);
        fs::create_directories(dir + "/data");
        std::string file = path();
        if (c.link[0] == '@') {
            fs::create_symlink(target, dir + "/link2");
            fs::create_symlink(dir + "/link2", path());
            // file is where the bytes, the mode and the owner live; path() is only the way to it.
            // Here that way is ringbox.dat to link2 to data/book.dat.
            file = target;
        } else if (c.link[0]) {
            fs::create_symlink(c.link, path());
            file = target;
        }
        std::ofstream(file, std::ios::binary) << numbered(3);
        // The mode is set after the file is made, because the umask may take bits from the mode
        // given at creation.
        chmod(file.c_str(), c.mode);
        if (c.other_owner) {
            ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        }

        load(numbered(3));
        ASSERT_EQ(ins_phone(), 0);
        EXPECT_EQ(writefile(), 0);
        freering();

        // The blank entry lands after the first one, which is current after loading. The file must
        // hold record 0, the blank one, then records 1 and 2, which are the bytes from 54 on.
        EXPECT_EQ(read_file(), numbered(1) + record("", "", "") + numbered(3).substr(54));
        struct stat st = status_of(file);
        // The mask drops the file type, which st_mode holds above the permission bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_uid, c.other_owner ? 65534u : geteuid());
        EXPECT_EQ(fs::is_symlink(path()), c.link[0] != 0);
        Names left = {"data"};
        if (c.link[0] == '@') left.push_back("link2");
        left.push_back("ringbox.dat");
        EXPECT_EQ(names(), left);
        // A save through a link works in the directory of the target, so data is checked for
        // leftovers too. Without a link it stays empty.
        EXPECT_EQ(names("data"), c.link[0] ? Names{"book.dat"} : Names{});
    }
}

TEST_F(PhoneFile, AFileTheUserMayNotWriteIsRefusedUntouched)
{
    // The directory lets the user make files: only the file says no.
    write_file(numbered(3));
    chmod(path().c_str(), 0444);
    load(numbered(3));
    // The user owns the directory and could put a new file over the old one there. The save must
    // respect the file's own mode 0444 all the same.
    ASSERT_EQ(chown(dir.c_str(), filetest::user(), filetest::user_group()), 0);
    // Only the child becomes the user; the test keeps its rights for the checks below. The pattern
    // is anchored at both ends, so exactly these two dialogs appear, in this order.
    EXPECT_EXIT((filetest::become_user(), report_dialogs(), writefile()), ::testing::ExitedWithCode(255),
                "^\\[Error in file open: Permission denied\\]\n"
                "\\[Error Opening File for writing, Possibly the disk is full\\]\n$");
    EXPECT_EQ(read_file(), numbered(3));
    EXPECT_EQ(status_of(path()).st_mode & 07777, 0444u);
}

TEST_F(PhoneFile, WithNoRoomForANewFileBesideItAWritableFileIsRewrittenInPlace)
{
    // A directory the user may not write, a phone book the user may.
    write_file(numbered(3));
    ASSERT_EQ(chown(path().c_str(), filetest::user(), filetest::user_group()), 0);
    chmod(path().c_str(), 0640);
    chmod(dir.c_str(), 0555);
    // A new file renamed over the old one would have another inode number, so the same number
    // afterwards proves that the old file itself was written.
    ino_t before = status_of(path()).st_ino;
    load(numbered(3));
    // Three records are 162 bytes and two are 108. If the file were not cut to the new length, the
    // last 54 old bytes would remain as a third record.
    del_rec();  // two entries left: the file gets shorter
    // The child passes the result of writefile() on as its exit code, since a return value cannot
    // cross to the parent otherwise. Code 0 therefore means that the save reported success.
    EXPECT_EXIT((filetest::become_user(), report_dialogs(), std::exit(writefile())), ::testing::ExitedWithCode(0), "");
    chmod(dir.c_str(), 0700);
    EXPECT_EQ(read_file(), numbered(3).substr(54));
    EXPECT_EQ(status_of(path()).st_ino, before);
    EXPECT_EQ(status_of(path()).st_mode & 07777, 0640u);
    EXPECT_EQ(names(), Names{"ringbox.dat"});
}

TEST_F(PhoneFile, FilesUnderTheOldTemporaryNameAreTheUsersAndLeftAlone)
{
    // ringbox.tmp is a name like any other: a link planted there is not
    // followed, and the user's own file of that name is not removed.
    namespace fs = std::filesystem;
    const std::string tmp = dir + "/ringbox.tmp", victim = dir + "/victim", ghost = dir + "/ghost";
    enum { TO_FILE, TO_NOWHERE, USERS_OWN };
    for (int planted : {TO_FILE, TO_NOWHERE, USERS_OWN}) {
        SCOPED_TRACE(planted == TO_FILE          ? "a link to another file"
                         : planted == TO_NOWHERE ? "a link to nowhere"
                                                 : "the user's own file");
        write_file(numbered(2));
        std::ofstream(victim) << "not a phone book";
        // This clears what the round before planted, as create_symlink fails on a name that
        // exists. Removing a link leaves its target alone.
        fs::remove(tmp);
        if (planted == TO_FILE) fs::create_symlink(victim, tmp);
        else if (planted == TO_NOWHERE) fs::create_symlink(ghost, tmp);
        else std::ofstream(tmp) << "my notes";
        load(numbered(2));
        ASSERT_EQ(ins_phone(), 0);
        EXPECT_EQ(writefile(), 0);
        freering();
        EXPECT_EQ(read_file(), numbered(1) + record("", "", "") + numbered(2).substr(54));
        EXPECT_FALSE(fs::is_symlink(path()));
        EXPECT_EQ(fs::is_symlink(tmp), planted != USERS_OWN);
        // For the links, the file to look at is the one they could have led a write to; for the
        // user's own file it is ringbox.tmp itself.
        std::ifstream in(planted == USERS_OWN ? tmp : victim);
        std::string v;
        std::getline(in, v);
        EXPECT_EQ(v, planted == USERS_OWN ? "my notes" : "not a phone book");
        // Opening a dangling link for writing can create its target, so ghost would exist if the
        // save had gone through the link.
        EXPECT_FALSE(fs::exists(ghost));
        // The planted name is still there and no other has been added, so the save worked under a
        // different name and cleaned up after itself.
        EXPECT_EQ(names(), (Names{"ringbox.dat", "ringbox.tmp", "victim"}));
    }
}

// The user's ringbox.dat links to a phone book in a directory others may
// write; another user there swaps it for a link to a file of the user's.
// Neither the load nor the save follows it: that file is never shown as
// entries nor replaced.
TEST_F(PhoneFile, ALinkIntoADirectoryOthersMayWriteIsNotFollowed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
    namespace fs = std::filesystem;
    const std::string shared = dir + "/shared", secret = dir + "/secret", mine = dir + "/mine";
    ASSERT_TRUE(fs::create_directory(shared) && fs::create_directory(mine));
    // Mode 0777 without the sticky bit lets any user remove or replace entries here, even files
    // that belong to someone else.
    chmod(shared.c_str(), 0777);
    std::ofstream(shared + "/book.dat") << numbered(2);
    std::ofstream(mine + "/ringbox.dat") << numbered(3);
    std::ofstream(secret) << "my secret notes, not a phone book\n";
    fs::create_symlink(shared + "/book.dat", path());
    chmod(dir.c_str(), 0711);  // the other user finds the shared directory
    // The swap is done by a child, because giving up root for good in the test itself would spoil
    // the steps that follow.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group is changed first: once the user id is no longer root, the process may not
        // change its groups. _exit leaves without running the test program's own exit handlers,
        // and 99 or 98 tells which step failed.
        if (setresgid(4242, 4242, 4242) != 0 || setresuid(4242, 4242, 4242) != 0) _exit(99);
        if (unlink((shared + "/book.dat").c_str()) != 0 || symlink(secret.c_str(), (shared + "/book.dat").c_str()) != 0)
            _exit(98);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Without this check a swap that failed would leave the good phone book in place, and the
    // expectations below would fail for a misleading reason.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EXIT((report_dialogs(), loadfile()), ::testing::ExitedWithCode(255),
                "^\\[Error Opening File, is the disk full\\?\\]\n$");
    // A ring loaded elsewhere, saved here.
    std::snprintf(volpath, sizeof volpath, "%s/", mine.c_str());
    // volpath decides where loadfile() and writefile() look. Loading from mine gives a good ring
    // of three entries, so the refusal that follows is due to the link and not to an empty or
    // partial ring.
    ASSERT_EQ(loadfile(), 0);
    std::snprintf(volpath, sizeof volpath, "%s/", dir.c_str());
    EXPECT_EXIT((report_dialogs(), writefile()), ::testing::ExitedWithCode(255),
                "^\\[Error in file open: Operation not permitted\\]\n"
                "\\[Error Opening File for writing, Possibly the disk is full\\]\n$");
    std::ifstream in(secret);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "my secret notes, not a phone book");
    // The user's link is also unchanged: the save did not replace it with a plain file.
    EXPECT_EQ(fs::read_symlink(path()), shared + "/book.dat");
}

TEST_F(PhoneFile, FilesThatCannotBeOpenedEndTheProgram)
{
    // The directory named by volpath does not exist, so the phone book can neither be opened nor
    // be created there.
    std::snprintf(volpath, sizeof volpath, "%s/missing/", dir.c_str());
    EXPECT_EXIT((report_dialogs(), loadfile()), ::testing::ExitedWithCode(255),
                "\\[Error Opening File, is the disk full\\?\\]");
    EXPECT_EXIT((report_dialogs(), writefile()), ::testing::ExitedWithCode(255),
                "^\\[Error in file open: No such file or directory\\]\n"
                "\\[Error Opening File for writing, Possibly the disk is full\\]\n$");
}

TEST_F(PhoneFile, AFileThatExistsButCannotBeReadIsNeverReplaced)
{
    // Writable for the user, not readable.
    write_file(numbered(2));
    chmod(dir.c_str(), 0755);
    ASSERT_EQ(chown(path().c_str(), filetest::user(), filetest::user_group()), 0);
    chmod(path().c_str(), 0200);
    // The load must not take an unreadable file for a missing one, since a missing one is created
    // anew and the user's entries would be lost.
    EXPECT_EXIT((filetest::become_user(), report_dialogs(), loadfile()), ::testing::ExitedWithCode(255),
                "\\[Error Opening File, is the disk full\\?\\]");
    chmod(path().c_str(), 0600);
    EXPECT_EQ(read_file(), numbered(2));
}

}  // namespace
}  // namespace pbtest
