// The pop-up's scan, from the hotkey's screen to the first "Found:" offer,
// on screens of 80 x 25, 200 x 50 and 255 x 255 cells filled edge to edge
// with dense text (logs, listings, prices, ids, prose and a few numbers in
// every writing), the one number of today's writing last on the screen.
// Each figure is the median and the slowest of its runs; every run reads
// the numbers afresh, as a pop-up does.
//
//   scan_bench [runs]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dial.h"
#include "headless.h"
#include "popup.h"
#include "test_util.h"
#if __has_include("telnum.h")
#include "telnum.h"
#define TODAY 1  // today's forms beside the written ones
#endif

namespace {

const char *const lines[] = {
    "2026-12-26 01:59:33,123 INFO worker-12 processed 4096 items in 37 ms from 10.0.3.17:8080 id=8734234",
    "-rw-r--r-- 1 root root  4096 Dec 26 01:59 file.txt  -rwxr-xr-x 1 user user 8862440 Dec 26 02:12 ringbox",
    "root         1  0.0  0.1 167744 11892 ?        Ss   01:45   0:02 /sbin/init splash",
    "Total 1 234 567,89 EUR; $1,234,567.89; GBP 12,345.00 / USD 2,125,550.19; balance 212 555 019.99",
    "commit 2217eae4c3b1d0f5a6e7b8c9d0e1f2a3b4c5d6e7 f47ac10b-58cc-4372-a567-0e02b2c3d479 ts=1766714218123",
    "resident/scan.cpp:123:45: error: expected ';' before '}' token  main.c:2125:5550: warning: unused",
    "00000010: 4865 6c6c 6f20 576f 726c 640a 0000 0000  Hello World..... 0000020 062564 071545 020144",
    "Please call the office at the number below or write to us; the hours are nine to five on weekdays.",
    "/dev/sda1       102687672  45678912  51749584  47% /  tmpfs  1638400  0  1638400   0% /run  ",
    "4111 1111 1111 1111 exp 12/28, IBAN DE89 3704 0044 0532 0130 00, sort code 20-00-00 acct 55779911",
    "inet 10.212.55.199  netmask 255.255.255.0  broadcast 10.212.55.255  Linux 6.1.0-17-amd64 #1 SMP",
    "Invoice 2026-0199-0042 Ticket INC0012345 PO 4500123456, order 10 2125 5501 99, case 02079460958/2026",
};

// CPU time of this program and the copies it waited for.
double cpu_ms(void)
{
    struct rusage self, children;
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto ms = [](const struct timeval &t) { return t.tv_sec * 1e3 + t.tv_usec * 1e-3; };
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

double started, first;  // the scan's start; its first offer, 0 before

void on_key_wait(void *)
{
    if (first == 0) first = now_ms();
    headless_type("n");
}

// w x h cells of the lines run together, the number at the end.
std::vector<char> screen(int w, int h, const char *number)
{
    std::string text;
    for (size_t i = 0; text.size() < (size_t)(w * h); i++) text += std::string(lines[i % std::size(lines)]) + " ";
    text.resize((size_t)(w * h));
    text.replace(text.size() - std::strlen(number) - 1, std::strlen(number), number);
    std::vector<char> image(2 * text.size());
    for (size_t k = 0; k < text.size(); k++) {
        image[2 * k] = text[k];
        image[2 * k + 1] = 0x07;
    }
    return image;
}

}  // namespace

// The dialer is never reached: every offer is declined.
char prefix[PREFIX_SIZE], prefixl[PREFIX_SIZE];
int dial_number(const char *, const char *) { return 0; }
void read_settings(void) {}
void dial_set_host(const struct dial_host *) {}

int main(int argc, char *argv[])
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 21;
#ifdef TODAY
    telnum_set_home("US");
    telnum_helper = NUMBERS_PATH;
#endif
    std::printf("time from the scan's start to the first offer (median / slowest of %d runs), the whole\n"
                "scan with every offer declined, and the CPU time it took (with the helper that\n"
                "reads today's forms)\n",
                runs);
    const int sizes[][2] = {{80, 25}, {200, 50}, {255, 255}};
    for (const auto &s : sizes) {
        std::vector<char> image = screen(s[0], s[1], "+1 212 555 0199");
        std::vector<double> to_first, whole, cpu;
#ifdef TODAY
        int candidates = telnum_candidates(image.data(), 2, s[0] * s[1]);
#else
        int candidates = 0;
#endif
        for (int r = 0; r < runs; r++) {
            headless_reset();
            headless_set_hook(on_key_wait, nullptr);
            first = 0;
            double cpu0 = cpu_ms();
            started = now_ms();
            scan_screen(s[0], s[1], image.data());
            double end = now_ms();
            cpu.push_back(cpu_ms() - cpu0);
            to_first.push_back(first ? first - started : end - started);
            whole.push_back(end - started);
        }
        std::sort(to_first.begin(), to_first.end());
        std::sort(whole.begin(), whole.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf(
            "  %3d x %-3d  first offer %7.2f ms / %7.2f ms   whole scan %7.2f ms   CPU %6.2f ms   (%d candidates)\n",
            s[0], s[1], to_first[runs / 2], to_first.back(), whole[runs / 2], cpu[runs / 2], candidates);
    }
    return 0;
}
