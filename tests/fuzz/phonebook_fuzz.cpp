// The resident phone book reader on any file and any heap size: the ring
// it builds is closed, each entry holds a whole record's bytes, the phone list
// browses it, and every byte of the heap comes back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "headless.h"
#include "heap.h"
#include "pc.h"
#include "popup.h"
#include "volpath.h"
#include "test_tmp.h"

namespace {

std::string path;
const uint8_t *keys;  // list keys still to type
size_t nkeys;

void check(bool ok, const char *what)
{
    if (ok) return;
    std::fprintf(stderr, "phonebook_fuzz: %s\n", what);
    std::abort();
}

// Dialogs get a blank (no to every question); the list gets the keys
// the input names, then Esc.
void answer(void *)
{
    if (pc_key_count() > 0) return;
    if (headless_char(10, 3) == 0xC9) {
        headless_type(" ");
        return;
    }
    static const uint16_t list_keys[] = {0x4800, 0x5000, 0x4B00, 0x4D00, 0x1C0D, 0x3B00, 0x1E61};
    if (nkeys > 0) {
        headless_key(list_keys[*keys % (sizeof list_keys / sizeof list_keys[0])]);
        keys++;
        nkeys--;
    } else {
        headless_key(0x011B);
    }
}

void setup()
{
    std::string tmpl = test_tmp("phonebook_fuzz.XXXXXX");
    check(mkdtemp(tmpl.data()) != nullptr, "no directory");
    std::snprintf(volpath, sizeof volpath, "%s/", tmpl.c_str());
    path = std::string(tmpl) + "/ringbox.dat";
    popup_init();
    std::atexit([] {
        std::remove(path.c_str());
        volpath[std::strlen(volpath) - 1] = '\0';
        rmdir(volpath);
    });
}

}  // namespace

// Input: one byte for the heap size, one for the number of list keys, the
// keys, then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setup();
        ready = true;
    }
    if (size < 2) return 0;
    heap_reset(64 + (size_t)data[0] * 48);
    nkeys = data[1] % 16;
    if (nkeys > size - 2) nkeys = size - 2;
    keys = data + 2;
    const uint8_t *file = keys + nkeys;
    size_t len = size - 2 - nkeys;

    FILE *f = std::fopen(path.c_str(), "wb");
    check(f && std::fwrite(file, 1, len, f) == len && std::fclose(f) == 0, "cannot write the file");

    headless_reset();
    headless_set_hook(answer, nullptr);
    int16_t n = -1;
    struct phone_base *first = read_phonebook(&n);
    check(n >= 0 && (size_t)n <= (len + PHONE_RECORD - 1) / PHONE_RECORD, "count beyond the records");
    check((n == 0) == (first == nullptr), "count and ring disagree");
    const struct phone_base *p = first;
    for (int16_t i = 0; i < n; i++, p = p->next) {
        const uint8_t *rec = file + (size_t)i * PHONE_RECORD;
        check(p->next->prev == p, "prev does not undo next");
        check(i == 0 || p != first, "ring shorter than its count");
        check(p->name[40] == 0 && p->a_c[3] == 0 && p->ph_num[8] == 0, "field not terminated");
        check(len - (size_t)i * PHONE_RECORD >= PHONE_FIELDS, "entry from a damaged record");
        check(!std::memcmp(p->name, rec, 40) && !std::memcmp(p->a_c, rec + 40, 3) &&
                  !std::memcmp(p->ph_num, rec + 43, 8) && p->long_dist == (char)rec[51],
              "entry differs from its record");
    }
    check(p == first, "ring not closed after its count");

    pick_and_dial(10, 4, first, n);
    free_phonebook(first, n);
    check(heap_used() == 0, "heap not given back");
    headless_set_hook(nullptr, nullptr);
    return 0;
}
