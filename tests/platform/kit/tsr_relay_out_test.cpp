// The output relay without a pty: its callbacks stand in for the pty, the
// terminal and the store, its threads run as in the session.
#include <gtest/gtest.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "tsr_relay_out.h"
#include "tsr_store.h"

namespace {

// The program's output, read in pieces; a terminal that may be held up.
struct Fake {
    std::string out;  // what the program writes
    size_t at = 0, piece = 5000;
    std::mutex mu;
    std::condition_variable go;
    bool slow = false;     // the terminal takes nothing while set
    bool stuck = false;    // the parser parses nothing while set
    std::string terminal;  // mu: what reached it
    tsr_store store;
    size_t passed = 0;  // bytes the parser went past
};

ssize_t fake_read(void *u, char *buf, size_t n)
{
    Fake *f = static_cast<Fake *>(u);
    n = std::min({n, f->piece, f->out.size() - f->at});
    std::memcpy(buf, f->out.data() + f->at, n);
    f->at += n;
    return (ssize_t)n;
}
void fake_write(void *u, const char *p, size_t n)
{
    Fake *f = static_cast<Fake *>(u);
    std::unique_lock<std::mutex> lock(f->mu);
    f->go.wait(lock, [f] { return !f->slow; });
    f->terminal.append(p, n);
    f->go.notify_all();
}
void fake_parse(void *u, const char *p, size_t n)
{
    Fake *f = static_cast<Fake *>(u);
    {
        std::unique_lock<std::mutex> lock(f->mu);
        f->go.wait(lock, [f] { return !f->stuck; });
    }
    store_write(&f->store, p, n);
}
size_t fake_skip(void *u, const char *p, size_t n, std::string *pens, size_t *simple)
{
    Fake *f = static_cast<Fake *>(u);
    size_t cut = store_skippable(&f->store, p, n, pens, simple);
    f->passed += cut;
    return cut;
}

struct RelayOut : ::testing::Test {
    Fake f;
    out_relay r;
    void SetUp() override
    {
        store_init(&f.store, 25, 80);
        r.user = &f;
        r.read = fake_read;
        r.write = fake_write;
        r.parse = fake_parse;
        r.skip = fake_skip;
        ASSERT_TRUE(out_start(&r));
    }
    void TearDown() override
    {
        out_stop(&r);
        store_free(&f.store);
    }
    // The relay's loop as the session's poll runs it, until the output
    // ends or `stop_at` bytes were read.
    void relay(size_t stop_at = (size_t)-1)
    {
        while (f.at < stop_at) {
            if (out_room(&r)) {
                if (!out_read(&r)) return;
                continue;
            }
            pollfd p = {out_wait_fd(&r), POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 10000), 1) << "no room came";
            out_clear_wake(&r);
        }
    }
    std::string terminal()
    {
        std::lock_guard<std::mutex> lock(f.mu);
        return f.terminal;
    }
    // The store's screen beside one that parsed the first n bytes whole.
    void same_screen(size_t n)
    {
        tsr_store all;
        store_init(&all, 25, 80);
        store_write(&all, f.out.data(), n);
        for (int row = 0; row < 25; row++)
            ASSERT_EQ(std::memcmp(store_row(&all, row), store_row(&f.store, row), sizeof(tsr_cell) * 80), 0)
                << "row " << row;
        EXPECT_EQ(all.cur_row, f.store.cur_row);
        EXPECT_EQ(all.cur_col, f.store.cur_col);
        store_free(&all);
    }
};

std::string lines(int from, int to)
{
    std::string s;
    for (int i = from; i <= to; i++) s += std::to_string(i) + "\r\n";
    return s;
}

// Every byte reaches the terminal as it was read, and the store ends with
// the screen of a parser that took every byte, though it passed lines.
TEST_F(RelayOut, EveryByteToTheTerminalAndTheStoreAsIfParsedWhole)
{
    f.out = "\x1b[25;1H" + lines(1, 60000) + "\x1b[1;33mcall (212) 555-0199";
    relay();
    out_sync(&r);
    EXPECT_EQ(terminal() == f.out, true) << terminal().size() << " of " << f.out.size() << " bytes";
    {
        std::lock_guard<std::mutex> lock(r.mu);
        EXPECT_EQ(r.filled, f.out.size());
        EXPECT_EQ(r.sent, r.filled);
        EXPECT_EQ(r.parsed, r.filled);
    }
    EXPECT_GT(f.passed, 0u) << "a flood is passed";
    same_screen(f.out.size());
}

// A flood that holds a string and goes on: nothing is passed inside it or
// over its end, and the lines after it are on the screen.
TEST_F(RelayOut, FloodHoldingAStringEndsOnItsLastLines)
{
    for (const char *end : {"\a", "\x1b\\"}) {
        SCOPED_TRACE(end[0] == '\a' ? "ended by BEL" : "ended by ST");
        f.out += "\x1b[25;1H\x1b]0;" + lines(1, 30000) + end + lines(1, 30000) + "call (212) 555-0199\r\n";
        relay();
        out_sync(&r);
        same_screen(f.out.size());
        std::string row;
        for (int col = 0; col < 19; col++) row += (char)store_row(&f.store, 23)[col].ch[0];
        EXPECT_EQ(row, "call (212) 555-0199");
    }
    EXPECT_EQ(terminal() == f.out, true);
}

// A terminal that takes nothing: the relay reads no further than the room
// the ring keeps for it, says so, and goes on once the terminal does.
TEST_F(RelayOut, SlowTerminalFillsItsRoomAndNoMore)
{
    f.out = lines(1, 100000);
    {
        std::lock_guard<std::mutex> lock(f.mu);
        f.slow = true;
    }
    // Read while there is room; the parser makes room too, the terminal none.
    for (;;) {
        if (out_room(&r)) {
            ASSERT_TRUE(out_read(&r));
            continue;
        }
        pollfd p = {out_wait_fd(&r), POLLIN, 0};
        if (poll(&p, 1, 200) == 0) break;
        out_clear_wake(&r);
    }
    size_t waiting;
    {
        std::lock_guard<std::mutex> lock(r.mu);
        waiting = r.filled - r.sent;
        EXPECT_TRUE(r.want_room);
        EXPECT_EQ(r.parsed, r.filled) << "the parser is not held up by the terminal";
    }
    EXPECT_LE(waiting, 65536u);
    EXPECT_GT(waiting, 65536u - 4096u) << "the room is used";
    EXPECT_LT(f.at, f.out.size());
    {
        std::lock_guard<std::mutex> lock(f.mu);
        f.slow = false;
    }
    f.go.notify_all();
    relay();
    out_sync(&r);
    EXPECT_EQ(terminal() == f.out, true);
    same_screen(f.out.size());
}

// A parser that parses nothing: the ring fills up to what the parser may be
// behind (a quarter of it when it passes nothing), the terminal still gets
// every byte read, and the relay goes on once the parser does.
TEST_F(RelayOut, StuckParserFillsTheRing)
{
    f.out = lines(1, 100000);
    {
        std::lock_guard<std::mutex> lock(f.mu);
        f.stuck = true;
    }
    while (out_room(&r)) ASSERT_TRUE(out_read(&r));
    size_t unparsed, read_in;
    {
        std::lock_guard<std::mutex> lock(r.mu);
        unparsed = r.filled - r.parsed;
        read_in = r.filled;
    }
    EXPECT_LE(unparsed, 131072u / 4);
    EXPECT_GT(unparsed, 131072u / 4 - 4096u);
    {
        // The sender is not held up by the parser.
        std::unique_lock<std::mutex> lock(f.mu);
        EXPECT_TRUE(f.go.wait_for(lock, std::chrono::seconds(10), [&] { return f.terminal.size() >= read_in; }));
        EXPECT_EQ(f.terminal.size(), read_in);
        f.stuck = false;
    }
    f.go.notify_all();
    relay();
    out_sync(&r);
    EXPECT_EQ(terminal() == f.out, true);
    same_screen(f.out.size());
}

// The hotkey mid-flood: out_sync gives the main thread a store and a
// terminal that hold every byte read so far, and the flood goes on after.
TEST_F(RelayOut, SyncMidFloodCatchesUpWithWhatWasRead)
{
    f.out = "\x1b[25;1H" + lines(1, 200000);
    for (size_t stop : {f.out.size() / 3, 2 * f.out.size() / 3}) {
        relay(stop);
        out_sync(&r);
        size_t read_so_far = f.at;
        EXPECT_EQ(terminal().size(), read_so_far);
        same_screen(read_so_far);
    }
    relay();
    out_sync(&r);
    EXPECT_EQ(terminal() == f.out, true);
    same_screen(f.out.size());
}

// At the start the store takes nothing until it is told where the cursor
// was; what came meanwhile follows that, the terminal having had it at once.
TEST_F(RelayOut, HeldStoreTakesWhatWaitedAfterTheCursor)
{
    out_hold_store(&r, 60000);
    f.out = "typed";
    relay();
    out_drain(&r);
    EXPECT_EQ(terminal(), "typed");
    EXPECT_EQ(store_row(&f.store, 0)[0].ch[0], 0u) << "held";
    out_store_start(&r, "\x1b[5;3H", 6);
    EXPECT_EQ(store_row(&f.store, 4)[2].ch[0], (uint32_t)'t');
}

}  // namespace
