// The two readers of ringbox.par on any file: the resident reader leaves
// every code one the serial service takes and every string inside its
// field; the editor's reader keeps every field terminated, and what it
// read writes out and reads back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dial.h"
#include "headless.h"
#include "settings.h"
#include "volpath.h"
#include "test_tmp.h"

namespace {

// Kept at file scope because the exit handler, a lambda without captures, has to reach it as well
// as the code that writes and reopens the file.
std::string path;

void check(bool ok, const char *what)
{
    if (ok) return;
    std::fprintf(stderr, "settings_fuzz: %s\n", what);
    std::abort();
}

// Every message is answered with a blank.
void answer(void *) { headless_type(" "); }

void setup()
{
    std::string tmpl = test_tmp("settings_fuzz.XXXXXX");
    check(mkdtemp(tmpl.data()) != nullptr, "no directory");
    std::snprintf(volpath, sizeof volpath, "%s/", tmpl.c_str());
    path = std::string(tmpl) + "/ringbox.par";
    // rmdir takes only an empty directory, so the file goes first.
    std::atexit([] {
        std::remove(path.c_str());
        volpath[std::strlen(volpath) - 1] = '\0';
        rmdir(volpath);
    });
}

void write_file(const uint8_t *data, size_t len)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    // fclose is part of the test because buffered bytes may reach the disk, and fail, only there.
    check(f && std::fwrite(data, 1, len, f) == len && std::fclose(f) == 0, "cannot write the file");
}

bool in(int v, std::initializer_list<int> ok)
{
    for (int o : ok)
        if (v == o) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setup();
        ready = true;
    }
    write_file(data, size);
    headless_reset();
    headless_set_hook(answer, nullptr);

    // These globals outlive a call, so each input starts from the same valid codes, and a setting
    // the reader leaves alone still passes the checks.
    mainport = 0, mainbaud = 0xA0, mainpar = 0, mainbits = 3, mainstop = 0;
    read_settings();
    check(mainport >= 0 && mainport <= 3, "port code");
    // Speed codes are multiples of 0x20: 0xA0 passes, while 0xB0 leaves 0x10 under the mask and
    // fails.
    check(mainbaud >= 0 && mainbaud <= 0xE0 && (mainbaud & 0x1F) == 0, "speed code");
    check(in(mainpar, {0x00, 0x08, 0x18}) && in(mainbits, {2, 3}) && in(mainstop, {0, 4}), "line code");
    // strnlen returns its limit when it finds no zero, so a smaller result proves the terminator
    // lies inside the field.
    check(strnlen(modemstring1, MODEMSTR_SIZE) < MODEMSTR_SIZE && strnlen(modemstring2, MODEMSTR_SIZE) < MODEMSTR_SIZE,
          "modem string not terminated");
    check(strnlen(prefix, PREFIX_SIZE) < PREFIX_SIZE && strnlen(prefixl, PREFIX_SIZE) < PREFIX_SIZE &&
              strnlen(suffix, PREFIX_SIZE) < PREFIX_SIZE,
          "prefix not terminated");

    std::memset(&paramrcd, 0, sizeof paramrcd);
    getparams();
    check(paramrcd.port[4] == 0 && paramrcd.baud[4] == 0 && paramrcd.parity[1] == 0 && paramrcd.bits[1] == 0 &&
              paramrcd.stop[1] == 0,
          "first-line field not terminated");
    // These point into paramrcd itself, so after the second getparams they show the reread text,
    // while before holds copies of the first.
    char *texts[5] = {paramrcd.string1, paramrcd.string2, paramrcd.prefix, paramrcd.prefixl, paramrcd.suffix};
    std::string before[5];
    for (int i = 0; i < 5; i++) {
        // Must come before the copy, which would run on past an unterminated field.
        check(strnlen(texts[i], 21) <= 20, "text longer than 20");
        before[i] = texts[i];
    }
    writeparams();
    FILE *f = std::fopen(path.c_str(), "rb");
    check(f != nullptr, "file gone after writing");
    std::fseek(f, 0, SEEK_END);
    // The bounds lie 100 bytes apart, room for five texts of 0 to 20 characters.
    check(std::ftell(f) >= 23 && std::ftell(f) <= 123, "written file outside 23..123 bytes");
    std::fclose(f);
    // Cleared so that text left from the first read cannot pass for text read back.
    std::memset(&paramrcd, 0, sizeof paramrcd);
    getparams();
    for (int i = 0; i < 5; i++) check(before[i] == texts[i], "text changed by a write and a read");
    headless_set_hook(nullptr, nullptr);
    return 0;
}
