// Screen text as programs print it: digits everywhere and no telephone
// number in any of it. Each line with what the written forms of old find
// in it by their own rules ("" for nothing): today's forms add nothing.
#pragma once

namespace corpus {

struct Line {
    const char *text;
    const char *written;  // the old forms' offers, "|" between them, "" for none
};

// clang-format off
const Line no_numbers[] = {
    // dates and times
    {"2026-12-26", ""},
    {"26.12.2026 01.59", ""},
    {"12/26/2026 and 26/12/2026", ""},
    {"Sat Dec 26 01:56:58 UTC 2026", ""},
    {"2026-12-26T01:59:33.123456+01:00", ""},
    {"2026-12-26 01:59:33,123 INFO worker started", ""},
    {"20261226 015933", ""},
    {"26-12-2026 to 02-01-2027", ""},
    {"2026/12/26 01:59:33", ""},
    {"1:59 PM - 2:30 PM, 12:30-13:45", ""},
    {"Date: Sat, 26 Dec 2026 01:59:33 +0100", ""},
    {"[26/Dec/2026:01:59:33 +0000] \"GET / HTTP/1.1\" 200 4512", ""},
    // addresses and ports
    {"192.168.100.200", ""},
    {"10.0.0.1:8080 and 172.16.254.1/24", ""},
    {"inet 10.212.55.199  netmask 255.255.255.0  broadcast 10.212.55.255", ""},
    {"fe80::1ff:fe23:4567:890a%eth0", ""},
    {"tcp  0  0 127.0.0.1:5432  0.0.0.0:*  LISTEN  1234/postgres", ""},
    {"PING 8.8.8.8 (8.8.8.8) 56(84) bytes of data.", ""},
    // versions
    {"Linux host 6.1.0-17-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.69-1 (2023-12-30) x86_64", ""},
    {"gcc (Debian 12.2.0-14) 12.2.0", ""},
    {"libphonenumber8 8.12.57+ds-3 amd64", ""},
    {"glibc 2.36-9+deb12u4, python 3.11.2, v2.14.1-rc3", ""},
    {"Version 10.0.19045.3803", ""},
    // prices and sums
    {"$1,234,567.89", ""},
    {"1.234.567,89 EUR", ""},
    {"Total 1 234 567,89 EUR", ""},
    {"GBP 12,345.00 / USD 2,125,550.19", ""},
    {"Summe: 2.125.550.199", ""},
    {"balance 212 555 019.99", ""},
    // cards and accounts
    {"4111 1111 1111 1111", ""},
    {"5500-0000-0000-0004 exp 12/28", "500-0000|000-0004"},
    {"IBAN DE89 3704 0044 0532 0130 00", ""},
    {"GB82 WEST 1234 5698 7654 32", ""},
    {"sort code 20-00-00 account 55779911", ""},
    {"account 12-3456-7890123-00", "456-7890"},
    {"routing 021000021 acct 4402 1255 5019 9", ""},
    // ISBNs, UUIDs and hashes
    {"ISBN 978-3-16-148410-0", ""},
    {"ISBN-13: 9780306406157", ""},
    {"f47ac10b-58cc-4372-a567-0e02b2c3d479", ""},
    {"123e4567-e89b-12d3-a456-426614174000", "456-4266"},
    {"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08  notes.txt", ""},
    {"commit 2217eae4c3b1d0f5a6e7b8c9d0e1f2a3b4c5d6e7", ""},
    // Unix timestamps
    {"1766714218", ""},
    {"1766714218.123456 sent", ""},
    {"ts=1766714218123 seq=2125550199", ""},
    // ls -l, ps, df, top
    {"-rw-r--r-- 1 root root  4096 Dec 26 01:59 file.txt", ""},
    {"-rwxr-xr-x 1 user user 8862440 Dec 26 02:12 ringbox", ""},
    {"drwxr-xr-x  2 user user 12288 Dec 26  2026 build", ""},
    {"total 2125550", ""},
    {"root         1  0.0  0.1 167744 11892 ?        Ss   01:45   0:02 /sbin/init", ""},
    {"user      2345  1.2  3.4 2125550 199012 pts/0  Sl+  02:01   1:23 ./ringbox", ""},
    {"  PID USER      PR  NI    VIRT    RES    SHR S  %CPU  %MEM     TIME+ COMMAND", ""},
    {" 1234 root      20   0  123456  12345   1234 S   0.0   0.1   0:00.12 foo", ""},
    {"MiB Mem :  15953.2 total,   1234.5 free,   5678.9 used,   9040.0 buff/cache", ""},
    {"top - 02:01:12 up 15 min,  0 users,  load average: 12.26, 7.92, 3.55", ""},
    {"/dev/sda1       102687672  45678912  51749584  47% /", ""},
    {"tmpfs             1638400        0   1638400   0% /run", ""},
    // compilers and debuggers
    {"resident/scan.cpp:123:45: error: expected ';' before '}' token", ""},
    {"main.c:2125:5550: warning: unused variable", ""},
    {"#3  0x00007f65b4e00000 in main () at main.cpp:212", ""},
    // hex dumps
    {"00000010: 4865 6c6c 6f20 576f 726c 640a 0000 0000  Hello World.....", ""},
    {"00000000  7f 45 4c 46 02 01 01 00  00 00 00 00 00 00 00 00  |.ELF............|", ""},
    {"0000020 062564 071545 020144 020151 020143 071157", ""},
    {"01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16", ""},
    // order, ticket and tracking numbers
    {"Ticket INC0012345 opened", ""},
    {"Invoice 2026-0199-0042", "026-0199"},
    {"PO 4500123456, order 10 2125 5501 99", ""},
    {"Order #2125550199", ""},
    {"Ref. 0207-9460-9581", "207-9460"},
    {"Tracking 1Z999AA10123456784", ""},
    {"Confirmation code 2079 4609 5812 34", ""},
    {"case 02079460958/2026", ""},
    {"id=+12125550199x", ""},
    {"serial SN2125550199X, part 21-25550-199", ""},
};
// clang-format on

}  // namespace corpus
