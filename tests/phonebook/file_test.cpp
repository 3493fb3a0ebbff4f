// ringbox.dat: its bytes, loading, and rewriting it without ever losing it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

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
    std::vector<std::function<void()>> s(4, [] {
        std::fprintf(stderr, "[%s]\n", dialog_text().c_str());
        type(" ");
    });
    script(s);
}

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
    EXPECT_FALSE(file_exists("ringbox.tmp"));

    freering();
    load(expected);
    EXPECT_EQ(std::string(phonelist->name), "Smith" + std::string(35, ' '));
    EXPECT_STREQ(phonelist->a_c, "617");
    EXPECT_STREQ(phonelist->ph_num, "555-1234");
    EXPECT_EQ(phonelist->long_dist, 'y');
}

TEST_F(PhoneFile, AMissingFileIsCreatedAndTheFirstEntryEnteredAndWritten)
{
    std::string shown, on_disk = "unread";
    script({
        [&] { shown = dialog_text(); type(" "); },
        [&] { on_disk = read_file(); key(K_ESC); },  // the list is up
    });
    readfile();
    EXPECT_EQ(shown, "File does not exist... Creating, Now going into auto insert mode");
    EXPECT_EQ(on_disk, records({"New 1"}));
    EXPECT_EQ(read_file().size(), 54u);
    EXPECT_EQ(phonelist, nullptr);  // freed when the list ended
}

TEST_F(PhoneFile, AnEmptyFileOpensAnEmptyListWithoutAMessage)
{
    write_file("");
    std::string shown = "unread";
    script({[&] { shown = dialog_text(); key(K_ESC); }});
    readfile();
    EXPECT_EQ(shown, "");
    EXPECT_EQ(callins_made, 0);
    EXPECT_EQ(read_file(), "");
}

TEST_F(PhoneFile, MoreThanOneHundredRecordsLoadAndAreWrittenBackWhole)
{
    load(numbered(130));
    EXPECT_EQ(phonecount, 130);
    EXPECT_EQ(ring_names().back(), "Entry 129");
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
    EXPECT_EQ(phonecount, 32767);
    EXPECT_EQ(writefile(), 0);
    EXPECT_EQ(read_file(), numbered(32767));
    freering();

    for (int n : {32768, 65537}) {
        SCOPED_TRACE(n);
        const std::string bytes = numbered(n);
        write_file(bytes);
        std::vector<std::string> shown;
        script({[&] { shown.push_back(dialog_text()); type(" "); },
                [&] { shown.push_back("LIST"); key(K_ESC); }});
        readfile();
        EXPECT_EQ(shown, (Names{"Too many records in the phone book, not opened"}));
        EXPECT_EQ(phonelist, nullptr);
        EXPECT_EQ(read_file(), bytes);
    }
}

TEST_F(PhoneFile, AShortLastPieceIsKeptWithBlanksSoNoByteOfItIsLost)
{
    const std::string whole = record("Jones", "212", "555-0000", 'y');
    for (size_t n : {1u, 20u, 43u, 51u, 52u, 53u}) {
        load(record("A") + whole.substr(0, n));
        ASSERT_EQ(phonecount, 2) << n;
        writefile();
        std::string back = read_file();
        ASSERT_EQ(back.size(), 108u);
        std::string rewritten = back.substr(54);
        size_t kept = n < 52 ? n : 52;
        EXPECT_EQ(rewritten.substr(0, kept), whole.substr(0, kept)) << n;
        std::string filler = rewritten.substr(kept, 51 - (kept < 51 ? kept : 51));
        EXPECT_EQ(filler, std::string(filler.size(), ' ')) << n;
        EXPECT_EQ(rewritten[51], n > 51 ? 'y' : 'n') << n;
        EXPECT_EQ(rewritten.substr(52), "\x0A\x0D");
        freering();
    }
}

TEST_F(PhoneFile, WhenMemoryRunsOutTheFileIsNeverRewrittenWithPartOfIt)
{
    struct Case {
        int memory;  // entries that can be allocated
        int result, count;
    } cases[] = {{0, -1, 0}, {1, 0, 1}, {3, 0, 3}};
    for (const Case &c : cases) {
        const std::string bytes = numbered(5);
        write_file(bytes);
        alloc_left = c.memory;
        std::vector<std::string> shown;
        script({[&] { shown.push_back(dialog_text()); type(" "); },
                [&] { shown.push_back(dialog_text()); type(" "); }});
        EXPECT_EQ(loadfile(), c.result) << c.memory;
        EXPECT_EQ(phonecount, c.count);
        EXPECT_EQ(phonecut, c.result == 0);
        if (c.result == 0) {
            EXPECT_TRUE(ring_ok());
            EXPECT_EQ(writefile(), -1);
        }
        Names expected = {"Not enough memory for phonelist"};
        if (c.result == 0) expected.push_back("Phone book not loaded completely, changes not saved");
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(read_file(), bytes);
        if (phonelist) freering();
    }
}

TEST_F(PhoneFile, WithoutMemoryForOneEntryThePhoneBookDoesNotOpen)
{
    write_file(numbered(2));
    alloc_left = 0;
    int waits = 0;
    script({[&] { waits++; type(" "); }, [&] { waits++; key(K_ESC); }});
    readfile();
    EXPECT_EQ(waits, 1);  // the message only, no list
    EXPECT_EQ(read_file(), numbered(2));
}

TEST_F(PhoneFile, AReadErrorStopsLoadingAndKeepsTheFile)
{
    std::filesystem::create_directory(path());  // opens, but every read fails
    std::vector<std::string> shown;
    script({[&] { shown.push_back(dialog_text()); type(" "); },
            [&] { shown.push_back(dialog_text()); type(" "); }});
    EXPECT_EQ(loadfile(), 0);
    EXPECT_EQ(phonecount, 0);
    EXPECT_EQ(writefile(), -1);
    EXPECT_EQ(shown, (Names{"error reading file", "Phone book not loaded completely, changes not saved"}));
    EXPECT_TRUE(std::filesystem::is_directory(path()));
}

TEST_F(PhoneFile, AFullDiskIsAWriteErrorAndTheOldFileStays)
{
    // 100 entries do not fit in the stream's buffer, so the writes
    // themselves come up short, not only the commit.
    for (int n : {1, 100}) {
        load(numbered(n));
        write_file(numbered(3));
        std::filesystem::create_symlink("/dev/full", dir + "/ringbox.tmp");
        EXPECT_EXIT((report_dialogs(), writefile()), ::testing::ExitedWithCode(255),
                    "\\[error writing file\\]");
        EXPECT_EQ(read_file(), numbered(3)) << n;
        EXPECT_FALSE(std::filesystem::is_symlink(dir + "/ringbox.tmp")) << n;
        freering();
    }
}

TEST_F(PhoneFile, FilesThatCannotBeOpenedEndTheProgram)
{
    std::snprintf(volpath, sizeof volpath, "%s/missing/", dir.c_str());
    EXPECT_EXIT((report_dialogs(), loadfile()), ::testing::ExitedWithCode(255),
                "\\[Error Opening File, is the disk full\\?\\]");
    EXPECT_EXIT((report_dialogs(), writefile()), ::testing::ExitedWithCode(255),
                "Error in file open: No such file or directory\n"
                "\\[Error Opening File for writing, Possibly the disk is full\\]");
}

TEST_F(PhoneFile, AFileThatExistsButCannotBeReadIsNeverReplaced)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    write_file(numbered(2));
    chmod(path().c_str(), 0200);
    EXPECT_EXIT((report_dialogs(), loadfile()), ::testing::ExitedWithCode(255),
                "\\[Error Opening File, is the disk full\\?\\]");
    chmod(path().c_str(), 0600);
    EXPECT_EQ(read_file(), numbered(2));
}

} // namespace
} // namespace pbtest
