// The ring: inserting after the current entry, the limit, deleting.
#include "fixture.h"

namespace pbtest {
namespace {

using Ring = PhoneBook;
using Names = std::vector<std::string>;

// Entry 0 is phonelist itself. The ring has no end mark, so an index past the last entry wraps:
// among three entries, nth(3) is entry 0 again.
phone_base *nth(int i)
{
    phone_base *p = phonelist;
    while (i-- > 0) p = p->next;
    return p;
}

TEST_F(Ring, InsertGoesRightAfterTheCurrentEntry)
{
    struct Case {
        int current;
        Names order;
    } cases[] = {
        {0, {"A", "New 1", "B", "C"}},
        {1, {"A", "B", "New 1", "C"}},
        {2, {"A", "B", "C", "New 1"}},  // after the last: before the wrap
    };
    for (const Case &c : cases) {
        load(records({"A", "B", "C"}));
        // With current 2 the new entry goes between C and A. phonelist still points at A, so a
        // walk from there meets New 1 last.
        thisphone = nth(c.current);
        ASSERT_EQ(callins(), 0);
        EXPECT_TRUE(ring_ok());
        EXPECT_EQ(ring_names(), c.order) << "current " << c.current;
        EXPECT_EQ(trimmed(thisphone->name), "New 1");
        writefile();
        EXPECT_EQ(read_file(), records(c.order));
        freering();
        // Back to zero, so that the next case's entry is named New 1 again.
        callins_made = 0;
    }
}

TEST_F(Ring, InsertingStopsAtOneHundredEntries)
{
    struct Case {
        // 99 is the highest count that still takes an entry. 130 shows that loading is not held to
        // the limit: the whole ring stays and only the insert is refused.
        int loaded, result, after;
        bool message;
    } cases[] = {{0, 0, 1, false}, {99, 0, 100, false}, {100, -1, 100, true}, {130, -1, 130, true}};
    for (const Case &c : cases) {
        load(numbered(c.loaded));
        std::string shown;
        script({[&] {
            shown = dialog_text();
            type(" ");
        }});
        EXPECT_EQ(ins_phone(), c.result) << c.loaded;
        EXPECT_EQ(phonecount, c.after);
        EXPECT_TRUE(ring_ok());
        EXPECT_EQ(shown, c.message ? "You may not use more than 100 Phone Book Records" : "");
        freering();
        // The cases of 0 and 99 entries open no dialog, so their scripted answer is still unused;
        // an empty script replaces it before the next case.
        script({});
    }
}

TEST_F(Ring, NoMemoryForANewEntryLeavesTheRingAsItWas)
{
    load(records({"A", "B"}));
    // Set only after load, which needs memory for its own entries. The insert then returns the
    // same -1 as at the limit of 100, so the dialog text tells the two refusals apart.
    alloc_left = 0;
    std::string shown;
    script({[&] {
        shown = dialog_text();
        type(" ");
    }});
    EXPECT_EQ(ins_phone(), -1);
    EXPECT_EQ(shown, "Not enough memory for phonelist");
    EXPECT_EQ(ring_names(), (Names{"A", "B"}));
    EXPECT_TRUE(ring_ok());
}

TEST_F(Ring, TheFirstEntryOfAnEmptyRingTakesThePlaceOfItsBlank)
{
    load("");
    EXPECT_EQ(phonecount, 0);
    EXPECT_TRUE(ring_ok());  // the blank, linked to itself
    int before = allocs;
    alloc_left = 0;  // needs no memory, so cannot fail
    ASSERT_EQ(callins(), 0);
    EXPECT_EQ(allocs, before);
    EXPECT_TRUE(ring_ok());
    EXPECT_EQ(phonelist, thisphone);
    EXPECT_EQ(phonelist->next, phonelist);
}

TEST_F(Ring, DeleteTakesTheCurrentEntryOut)
{
    struct Case {
        Names loaded;
        int current;
        Names left;
        std::string now_current;
    } cases[] = {
        {{"A", "B", "C"}, 1, {"A", "C"}, "C"},
        {{"A", "B", "C"}, 2, {"A", "B"}, "A"},  // the next one wraps round
        {{"A", "B", "C"}, 0, {"B", "C"}, "B"},  // phonelist: the next becomes phonelist
        {{"A", "B"}, 0, {"B"}, "B"},
    };
    for (const Case &c : cases) {
        load(records(c.loaded));
        thisphone = nth(c.current);
        EXPECT_EQ(del_rec(), 0);
        EXPECT_TRUE(ring_ok());
        EXPECT_EQ(ring_names(), c.left);
        EXPECT_EQ(trimmed(thisphone->name), c.now_current);
        writefile();
        EXPECT_EQ(read_file(), records(c.left));  // the file starts at phonelist
        freering();
    }
    // With one of two entries gone, both links of the one left must lead back to itself.
    load(records({"A", "B"}));
    del_rec();
    EXPECT_EQ(phonelist->next, phonelist);
    EXPECT_EQ(phonelist->prev, phonelist);
}

TEST_F(Ring, TheLastEntryGoesOnlyOnASecondYesAndIsReplacedAtOnce)
{
    struct Case {
        const char *answer;
        std::string name;
        std::vector<std::string> dialogs;
    } cases[] = {
        {"n", "A", {"you are deleting the last record"}},
        {"y", "New 1", {"you are deleting the last record", "Now going into auto insert mode"}},
    };
    for (const Case &c : cases) {
        load(records({"A"}));
        std::vector<std::string> shown;
        // Both answers end with a return of 0 and one entry, so the dialogs and the name tell them
        // apart. After n the second step stays unused and A remains; after y the blank answers the
        // second dialog and New 1 takes A's place.
        script({[&] {
                    shown.push_back(dialog_text());
                    type(c.answer);
                },
                [&] {
                    shown.push_back(dialog_text());
                    type(" ");
                }});
        EXPECT_EQ(del_rec(), 0);
        EXPECT_EQ(shown, c.dialogs);
        EXPECT_EQ(phonecount, 1);
        EXPECT_TRUE(ring_ok());
        EXPECT_EQ(ring_names(), Names{c.name});
        freering();
        script({});
        callins_made = 0;
    }
}

TEST_F(Ring, DeletingFromAnEmptyRingChangesNothing)
{
    load("");
    std::string shown;
    script({[&] {
        shown = dialog_text();
        type(" ");
    }});
    // The return is 0 here too, as after a real deletion, so the dialog and the count carry the
    // check: the count must stay at 0 and not drop to -1.
    EXPECT_EQ(del_rec(), 0);
    EXPECT_EQ(shown, "No phone records to Delete");
    EXPECT_EQ(phonecount, 0);
    EXPECT_TRUE(ring_ok());
}

}  // namespace
}  // namespace pbtest
