// The key reader on a pipe: keystrokes into the BIOS queue, held bytes
// timed out across waits, the wait's deadline counted from its start
// whatever trickles in, the other descriptor and a terminal gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "dos.h"
#include "keyread.h"
#include "pc.h"

namespace {

// Drives keyread_wait on a pipe in place of a terminal. A test writes bytes to one end, waits on
// the other, checks why the wait ended, and then takes the keystrokes out of the BIOS queue. That
// queue is shared by all tests, so the fixture empties it before each one.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(fd, O_CLOEXEC), 0); }
    ~Pipe()
    {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    void put(const std::string &s) { ASSERT_EQ(write(fd[1], s.data(), s.size()), (ssize_t)s.size()); }
    void close_writer()
    {
        close(fd[1]);
        // Keeps the destructor from closing the number again, which might by then belong to
        // another descriptor.
        fd[1] = -1;
    }
};

std::vector<uint16_t> queued(void)
{
    std::vector<uint16_t> keys;
    // Function 0 of interrupt 0x16 waits for a key when there is none, so the count is asked
    // first.
    while (pc_key_count()) {
        REGS r;
        r.h.ah = 0x00;
        int86(0x16, &r, &r);
        keys.push_back(r.x.ax);
    }
    return keys;
}

struct KeyRead : ::testing::Test {
    Pipe tty;
    key_reader r;
    void SetUp() override
    {
        pc_key_clear();
        keyread_init(&r, tty.fd[0]);
    }
};

TEST_F(KeyRead, KeystrokesQueuedPasteMarksNot)
{
    tty.put("a\x1b[200~b\x1b[201~");
    EXPECT_EQ(keyread_wait(&r, nullptr, 0, -1), KEYREAD_KEYS);
    EXPECT_EQ(queued(), (std::vector<uint16_t>{0x1E61, 0x3062}));
}

TEST_F(KeyRead, HeldEscTimesOutInALaterWait)
{
    tty.put("\x1b");
    // The deadline is already due: ESC is held by the reader and must survive into the next wait.
    EXPECT_EQ(keyread_wait(&r, nullptr, 0, keyread_deadline(0)), KEYREAD_TIME) << "too soon to be Esc";
    EXPECT_EQ(pc_key_count(), 0);
    EXPECT_EQ(keyread_wait(&r, nullptr, 0, -1), KEYREAD_KEYS);
    EXPECT_EQ(queued(), (std::vector<uint16_t>{0x011B}));
}

TEST_F(KeyRead, TypedAheadIsReadFirst)
{
    const uint8_t ahead[] = {'x'};
    keyread_feed(&r, ahead, 1);
    tty.put("y");
    EXPECT_EQ(keyread_wait(&r, nullptr, 0, -1), KEYREAD_KEYS);
    std::vector<uint16_t> keys = queued();
    ASSERT_FALSE(keys.empty());
    // Only the first key is certain; whether y is read in the same wait is left open.
    EXPECT_EQ(keys[0] & 0xFF, 'x');
}

// A sequence that never ends, a byte at a time: every read restarts its
// own time, but not the wait's.
TEST_F(KeyRead, DeadlineHoldsWhileASequenceTrickles)
{
    // More than 20 bytes at 10 ms each take over 200 ms, so a wait that followed the sequence
    // would miss the limit below.
    std::thread writer([this] {
        const std::string seq = "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1";
        for (char c : seq) {
            tty.put(std::string(1, c));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    long long start = clock_ms();
    int got = keyread_wait(&r, nullptr, 0, keyread_deadline(30));
    long long took = clock_ms() - start;
    // Joined before the checks, since the thread writes to the fixture's pipe.
    writer.join();
    EXPECT_EQ(got, KEYREAD_TIME);
    EXPECT_LT(took, 200) << "the wait ran on with the sequence";
}

TEST_F(KeyRead, OtherDescriptorAndTerminalGone)
{
    Pipe quiet, other;
    other.put("!");
    pollfd others[2] = {{quiet.fd[0], POLLIN, 0}, {other.fd[0], POLLIN, 0}};
    EXPECT_EQ(keyread_wait(&r, others, 2, -1), KEYREAD_OTHER);
    EXPECT_EQ(others[0].revents, 0);
    EXPECT_NE(others[1].revents, 0);
    tty.put("k");
    EXPECT_EQ(keyread_wait(&r, others, 2, -1), KEYREAD_KEYS) << "keys first";
    // Takes out the k. The "!" stays unread, so the last wait must report the closed terminal
    // although the other descriptor is ready.
    queued();
    tty.close_writer();
    EXPECT_EQ(keyread_wait(&r, others, 2, -1), KEYREAD_GONE);
}

}  // namespace
