// The simulated modem as a bridge to a phone (modemsim --dial): what the
// dialer sends with the editor's default settings runs the user's command
// once per call, with exactly the number and the tones after the pause.
#include <fstream>
#include <sstream>

#include "dial.h"
#include "dial_fixture.h"

using dialtest::Dialer;
using dialtest::localcall;

TEST_F(Dialer, BridgeRunsTheCommandWithTheNumberOfEachCall)
{
    write_file("ringbox.par", default_par());
    ASSERT_TRUE(modem.start(path("COM1"), path("modem.rec"),
                            {"--dial", ARGREC, path("calls"), "tel:{}", "{post}", "{}{post}"}));
    read_settings();

    localcall = 1;  // a local entry: the local prefix, no suffix question
    dial_number("555-1234", prefix);
    ASSERT_EQ(modem.notes(2).size(), 2u);
    answer_next("Y");  // a long-distance entry, its suffix accepted
    localcall = 0;
    dial_number("(212) 555-1234 ", prefixl);
    std::vector<std::string> notes = modem.notes(4);

    std::vector<std::string> expected = {
        "run " ARGREC " " + path("calls") + " tel:5551234 '' 5551234",
        "exit 0",
        "run " ARGREC " " + path("calls") + " tel:02125551234 01 0212555123401",
        "exit 0",
    };
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(read_file("calls"),
              "tel:5551234\t\t5551234\n"
              "tel:02125551234\t01\t0212555123401\n");
}
