/*
 * Gives the phone book tests a fresh directory, an empty ring and a scripted keyboard. SetUp
 * points volpath at the directory and installs the key hook, the host functions and the counting
 * allocator; TearDown undoes this. When the program waits for a key, the hook runs the next step,
 * which reads the screen and types. The record builders make the bytes that load() writes and
 * reads into the ring. The state is global, so SetUp must reset it for each test.
 */
#include "fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "headless.h"
#include "test_util.h"
#include "volpath.h"

namespace pbtest {

std::function<void()> exec2_does;
int callins_made;
int alloc_left = -1;
int allocs;

namespace {

std::vector<std::function<void()>> steps;
size_t step_at;

void run_step(void *)
{
    // step_at moves on before the step runs, so a wait inside a step gets the following one. When
    // the steps are used up a wait gets no keys from here. A step must not call script(), which
    // would destroy the function being run.
    if (step_at < steps.size()) steps[step_at++]();
}

void *test_alloc(size_t size)
{
    // With alloc_left at 2, two calls succeed and bring it to 0, and later ones return null. A
    // negative value is never counted down, so -1 stays unlimited.
    if (alloc_left == 0) return nullptr;
    if (alloc_left > 0) alloc_left--;
    allocs++;
    return std::malloc(size);
}

std::string pad(const std::string &s, size_t width)
{
    // Text that is too long is cut and short text gets blanks, so a field has its exact width and
    // zero bytes inside it survive.
    std::string r = s.substr(0, width);
    r.resize(width, ' ');
    return r;
}

}  // namespace

std::string record(const std::string &name, const std::string &ac, const std::string &num, char ld)
{
    return pad(name, 40) + pad(ac, 3) + pad(num, 8) + ld + "\x0A\x0D";
}

std::string records(const std::vector<std::string> &names)
{
    std::string r;
    for (const std::string &n : names) r += record(n);
    return r;
}

std::string entry(int i)
{
    char name[24];
    // %03d is a least width, not a limit: 7 gives "Entry 007" and 32766 gives "Entry 32766".
    std::snprintf(name, sizeof name, "Entry %03d", i);
    return name;
}

std::string numbered(int n)
{
    std::string r;
    for (int i = 0; i < n; i++) r += record(entry(i));
    return r;
}

void script(std::vector<std::function<void()>> s)
{
    steps = std::move(s);
    step_at = 0;
}

void key(uint16_t k) { headless_key(k); }
void type(const char *text) { headless_type(text); }

std::string text_at(int row, int col, int len)
{
    std::string s = headless_row(row, col, len);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string dialog_text()
{
    if (headless_char(10, 3) != 0xC9) return "";
    // The text runs up to the dialog's right edge. If no edge is found the search stops at column
    // 80.
    int right = 4;
    while (right < 80 && headless_char(11, right) != 0xBA) right++;
    return text_at(11, 4, right - 4);
}

std::string trimmed(const char *s)
{
    std::string r = s;
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

::testing::AssertionResult ring_ok()
{
    if (!phonelist) return ::testing::AssertionFailure() << "no phonelist";
    // A count of 0 still goes with one entry, linked to itself, so at least one is checked.
    int n = phonecount > 0 ? phonecount : 1;
    std::set<const phone_base *> seen;
    const phone_base *p = phonelist;
    bool current_seen = false;
    for (int i = 0; i < n; i++) {
        if (i > 0 && p == phonelist) return ::testing::AssertionFailure() << "back at phonelist after " << i;
        if (p->next->prev != p) return ::testing::AssertionFailure() << "prev is not the inverse at " << i;
        if (p == thisphone) current_seen = true;
        seen.insert(p);
        p = p->next;
    }
    if (p != phonelist) return ::testing::AssertionFailure() << "not back at phonelist after " << n;
    if ((int)seen.size() != n) return ::testing::AssertionFailure() << "entries repeat";
    // With no records thisphone is not checked.
    if (phonecount > 0 && !current_seen) return ::testing::AssertionFailure() << "thisphone is off the ring";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> ring_names()
{
    std::vector<std::string> r;
    const phone_base *p = phonelist;
    for (int i = 0; i < phonecount; i++, p = p->next) r.push_back(trimmed(p->name));
    return r;
}

void PhoneBook::SetUp()
{
    headless_reset();
    dir = make_dir("/tmp/ringbox-pb-");
    ASSERT_FALSE(dir.empty());
    std::snprintf(volpath, sizeof volpath, "%s/", dir.c_str());
    script({});
    headless_set_hook(run_step, nullptr);
    // The struct is static so that the pointer handed over stays good after SetUp returns.
    static const struct telbook_host host = {callins, exec2};
    telbook_set_host(&host);
    exec2_does = nullptr;
    callins_made = 0;
    alloc_left = -1;
    allocs = 0;
    phone_alloc = test_alloc;
    phonelist = thisphone = nullptr;
    phonecount = 0;
    phonecut = 0;
}

void PhoneBook::TearDown()
{
    // The ring is freed while the test's settings are still in force, and only if one is left, as
    // many tests free it themselves.
    if (phonelist) freering();
    phone_alloc = std::malloc;
    headless_set_hook(nullptr, nullptr);
    remove_dir(dir);
}

void PhoneBook::write_file(const std::string &bytes) const { spit(path(), bytes); }

std::string PhoneBook::read_file() const { return slurp(path()); }

bool PhoneBook::file_exists(const std::string &name) const { return std::filesystem::exists(dir + "/" + name); }

std::vector<std::string> PhoneBook::names(const std::string &sub) const
{
    std::vector<std::string> r;
    for (const auto &e : std::filesystem::directory_iterator(sub.empty() ? dir : dir + "/" + sub))
        r.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to be comparable.
    std::sort(r.begin(), r.end());
    return r;
}

void PhoneBook::load(const std::string &bytes)
{
    write_file(bytes);
    // A failed ASSERT leaves only load(), and the calling test goes on.
    ASSERT_EQ(loadfile(), 0);
    ASSERT_TRUE(ring_ok());
}

// The phone book's host as the tests want it.
int callins(void)
{
    // On failure callins_made is not raised, so it counts only entries really inserted.
    if (ins_phone() != 0) return -1;
    char name[24];
    std::snprintf(name, sizeof name, "New %d", ++callins_made);
    // Blanks first, then the name without its ending zero, give the same 40 bytes as record().
    std::memset(thisphone->name, ' ', 40);
    std::memcpy(thisphone->name, name, std::strlen(name));
    std::memcpy(thisphone->a_c, "555", 3);  // as record() makes them
    std::memcpy(thisphone->ph_num, "123-4567", 8);
    return 0;
}

int exec2(void)
{
    // Calling an empty std::function throws, so it is tested first.
    if (exec2_does) exec2_does();
    return 0;
}

}  // namespace pbtest
