// ICU's common data, empty, for the statically linked dialer: what
// libphonenumber asks of ICU (regular expressions over character
// properties, UTF-8 conversion) is built into ICU's code, and the 30 MB
// of locale data libicudata.a holds would only make the program larger.
// The tests run the library through this same link.
#include <unicode/udata.h>
#include <unicode/utypes.h>

namespace {

struct empty_package {
    uint16_t header_size;
    uint8_t magic1, magic2;
    UDataInfo info;
    char padding[8];
    uint32_t count, reserved;  // no entries
    uint32_t toc[4];
};

}  // namespace

extern "C" U_EXPORT const struct empty_package U_ICUDATA_ENTRY_POINT = {32,
                                                                        0xda,
                                                                        0x27,
                                                                        {sizeof(UDataInfo),
                                                                         0,
                                                                         U_IS_BIG_ENDIAN,
                                                                         U_CHARSET_FAMILY,
                                                                         U_SIZEOF_UCHAR,
                                                                         0,
                                                                         {0x54, 0x6f, 0x43, 0x50},
                                                                         {1, 0, 0, 0},
                                                                         {0, 0, 0, 0}},
                                                                        {0},
                                                                        0,
                                                                        0,
                                                                        {0, 0, 0, 0}};
