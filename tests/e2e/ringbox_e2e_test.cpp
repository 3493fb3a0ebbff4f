// ringbox in a real terminal: installing around the user's shell, a second
// start, release and the start after it, a copy that cannot leave, the
// hotkey taken by another resident program, and a number on the screen
// dialed through the simulated modem with the screen given back as it was,
// and an entry saved in telbook dialed from the pop-up over it.
//
// Each test works in a directory of its own holding copies of the programs
// (they find their files beside themselves), the settings, and COM1 linked
// to a simulated modem.
#include "ringbox_fixture.h"

const std::vector<std::string> kNone;
const std::vector<std::string> kUsage = {"ringbox: unknown option -h; see ringbox --help"};

TEST_F(Ringbox, SecondStartReleaseAndStartAgain)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    struct {
        const char *cmd;
        const std::vector<std::string> *out;
        int code;
    } plain[] = {
        // clang-format off
        {"ringbox", &kLoaded, 1},
        {"ringbox Quit", &kLoaded, 1},
        {"ringbox quit now", &kLoaded, 1},
        {"ringbox quit quit", &kLoaded, 1},
        {"ringbox --version", &kVersion, 0},  // asked, it installs nothing
        {"ringbox 2>/dev/null", &kNone, 1},   // the refusal is on the standard error
        {"ringbox -h", &kUsage, 2},           // an unknown option: nothing done
        // clang-format on
    };
    for (auto &c : plain) {
        EXPECT_EQ(run(c.cmd, &code), *c.out) << c.cmd << "\n" << t.dump();
        EXPECT_EQ(code, c.code) << c.cmd;
    }

    // Both spellings release; each time the next start installs afresh,
    // inside the session of the copy that has left.
    // (The release is said on the standard output.)
    for (const char *quit : {"ringbox QUIT 2>/dev/null", "ringbox quit"}) {
        EXPECT_EQ(run(quit, &code), kReleased) << quit << "\n" << t.dump();
        EXPECT_EQ(code, 0);
        install_inside("ringbox");
        EXPECT_EQ(run("ringbox", &code), kLoaded) << t.dump();
        EXPECT_EQ(code, 1);
    }
    leave_all(3);
}

// A cleaner of temporary files running inside the session takes away
// nothing the copy needs: ringbox still finds it, and quit releases it
// instead of installing a second copy inside.
TEST_F(Ringbox, FoundAfterTemporaryFilesAreCleanedAway)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    run("rm -rf /tmp/ringbox-$(id -u) /tmp/ringbox-$(id -u).* ${XDG_RUNTIME_DIR:+\"$XDG_RUNTIME_DIR/ringbox\"}", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run("ringbox", &code), kLoaded) << t.dump();
    EXPECT_EQ(run("ringbox quit", &code), kReleased) << t.dump();
    EXPECT_EQ(code, 0);
    leave_all(1);
}

TEST_F(Ringbox, QuitWithNoCopyInstalls)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox", "quit"}));
    std::vector<std::string> shown = t.lines();
    shown.resize(kBanner.size());
    EXPECT_EQ(shown, kBanner) << "the banner once, above the session's prompt\n" << t.dump();
    int code;
    EXPECT_EQ(run("ringbox", &code), kLoaded) << t.dump();
    EXPECT_EQ(code, 1);
    leave_all(1);
}

TEST_F(Ringbox, CopyThatCannotLeaveWaitsUntilRestarted)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    install_inside("othertsr 21");  // another program of the kit, with another hotkey
    int code;
    EXPECT_EQ(run("ringbox quit", &code), kReleased) << t.dump();
    EXPECT_EQ(code, 0);
    run("sh show.sh", &code);
    t.key("Alt-Shift-D");
    t.settle(300);
    EXPECT_FALSE(t.screen().contains("Found:")) << "a copy waiting to be released pops up\n" << t.dump();
    t.type("\x15");  // the keys went to the shell: drop them

    EXPECT_EQ(run("ringbox", &code), kRestarting) << t.dump();
    EXPECT_EQ(code, 1);
    run("sh show.sh", &code);
    t.key("Alt-Shift-D");
    EXPECT_TRUE(t.wait_for("Found:")) << "restarted, it pops up again\n" << t.dump();
    t.type("n");
    ASSERT_TRUE(t.wait_for("escape to end.")) << "then the phone list\n" << t.dump();
    t.key("Esc");
    ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();

    EXPECT_EQ(run("ringbox", &code), kLoaded) << t.dump();
    EXPECT_EQ(code, 1);
    leave_all(2);
}

TEST_F(Ringbox, HotkeyTakenByAnotherResidentProgram)
{
    ASSERT_NO_FATAL_FAILURE(start({"othertsr"}));  // the same scan code as ringbox
    int code;
    EXPECT_EQ(run("ringbox", &code), kHotkeyTaken) << t.dump();
    EXPECT_EQ(code, 1);
    // Nothing of ours to release: said so, not as a refused install.
    EXPECT_EQ(run("ringbox quit", &code), kNothingToRelease) << t.dump();
    EXPECT_EQ(code, 1);
    leave_all(1);
}

// Another letter for the hotkey (--key, RINGBOX_KEY): the same-hotkey
// check is on that letter, the banner names it, and it pops the dialer
// up; the program it sits inside keeps Alt-Shift-D.
TEST_F(Ringbox, HotkeyOfAnotherLetter)
{
    ASSERT_NO_FATAL_FAILURE(start({"othertsr"}));  // on D
    int code;
    EXPECT_EQ(run("ringbox --key d", &code), kHotkeyTaken) << t.dump();
    EXPECT_EQ(run("RINGBOX_KEY=D ringbox", &code), kHotkeyTaken) << t.dump();
    t.type("RINGBOX_KEY=K ringbox\r");
    ASSERT_TRUE(t.wait_for("Hit Alt-Left Shift-K to activate ringbox")) << t.dump();
    install_inside("true");
    EXPECT_EQ(run("ringbox", &code), kLoadedOn("K")) << t.dump();
    run("sh show.sh", &code);
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    t.key("Alt-Shift-K");
    ASSERT_TRUE(t.wait_for("Found:  (555) 123-4567")) << t.dump();
    t.key("Esc");
    ASSERT_TRUE(t.wait_for("escape to end.")) << t.dump();
    t.key("Esc");
    ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; })) << t.dump();
    t.key("Alt-Shift-D");
    EXPECT_TRUE(t.wait_for("OTHERTSR")) << "the outer program's key\n" << t.dump();
    t.type(" ");
    leave_all(2);
}

TEST_F(Ringbox, NumberOnScreenDialedAndScreenGivenBack)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    run("sh show.sh", &code);
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    ASSERT_TRUE(before.contains("Call (555) 123-4567 today")) << before.dump();

    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Found:  (555) 123-4567")) << t.dump();
    ASSERT_TRUE(t.wait_for("Dial? (Y/N)")) << t.dump();
    t.type("Y");
    ASSERT_NO_FATAL_FAILURE(dial_with_suffix("ATZ\rAT&F\rATS7=10\rATDT0(555) 123-4567 ,,,,01\r", before));

    std::string log = slurp(dir + "/ringbox.log");
    EXPECT_TRUE(std::regex_match(log,
                                 std::regex("Made call to:  \\(555\\) 123-4567  on "
                                            "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} "
                                            "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r\n")))
        << log;
    leave_all(1);
}

// The phone list hides the cursor; its shape is left as the user had it
// (a hidden cursor was taken for a block, and the end of the pop-up set
// the terminal's default, a blinking block in urxvt).
TEST_F(Ringbox, PhoneListLeavesTheCursorShapeAlone)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    const size_t mark = t.output().size();
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("escape to end.")) << t.dump();
    t.key("Esc");
    ASSERT_TRUE(t.wait_until([&] { return !t.screen().contains("escape to end."); })) << t.dump();
    t.settle();
    const std::string out = t.output().substr(mark);
    EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[[0-9]* q"))) << testing::PrintToString(out);
    leave_all(1);
}

// `./setup run --dial adb ...` without adb: the bridge answers ERROR, and
// the pop-up says the call was not made instead of asking to pick up; no
// call is logged, and the screen comes back as it was.
TEST_F(Ringbox, CallTheBridgeCannotMakeIsShownAsNotMade)
{
    ASSERT_NO_FATAL_FAILURE(start_modem({"--dial", dir + "/adb", "shell", "tel:{}"}));
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    run("sh show.sh", &code);
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    ASSERT_NO_FATAL_FAILURE(take_the_number_without_suffix());
    ASSERT_TRUE(t.wait_for("Modem answered ERROR, call not made")) << t.dump();
    EXPECT_FALSE(t.screen().contains("Pick up the phone")) << t.dump();
    EXPECT_EQ(modem_bytes(dir + "/modem.rec"), "ATZ\rAT&F\rATS7=10\rATDT0(555) 123-4567 \r");
    t.key("Space");
    ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; }))
        << "the screen as it was\n"
        << termharness::diff(before, t.screen()) << t.dump();
    EXPECT_FALSE(exists(dir + "/ringbox.log")) << slurp(dir + "/ringbox.log");
    leave_all(1);
}

// COM1 linked to another modem while the copy is resident: the next call
// goes there, and the first modem hears nothing more.
TEST_F(Ringbox, ComLinkedAnewIsFollowedByTheResidentCopy)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    run("sh show.sh", &code);
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    const std::string call = "ATZ\rAT&F\rATS7=10\rATDT0(555) 123-4567 \r";
    auto dial = [&](const std::string &record) {
        ASSERT_NO_FATAL_FAILURE(take_the_number_without_suffix());
        ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
        EXPECT_TRUE(t.wait_until([&] { return modem_bytes(record) == call; })) << slurp(record);
        t.key("Space");
        ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; })) << t.dump();
    };
    ASSERT_NO_FATAL_FAILURE(dial(dir + "/modem.rec"));
    std::string said;
    pid_t other =
        modemrun::start({modemsim_prog, "--link", dir + "/COM1", "--record", dir + "/other.rec"}, &said, "/dev/null");
    ASSERT_EQ(said.rfind("tty ", 0), 0u) << said;
    ASSERT_NO_FATAL_FAILURE(dial(dir + "/other.rec"));
    EXPECT_EQ(modem_bytes(dir + "/modem.rec"), call) << "the first modem hears nothing more";
    kill(other, SIGTERM);
    waitpid(other, nullptr, 0);
    leave_all(1);
}

// A COM1 that is no serial line is a port that does not exist: the
// BIOS's messages, nothing logged, the screen given back and the session
// going on.
TEST_F(Ringbox, ComThatIsNoSerialLineIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    spit(dir + "/plain", "no modem here\n");
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    int code;
    run("sh show.sh", &code);
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen before = t.screen();
    for (std::string device :
         {dir + "/plain", dir + "/folder", std::string("/dev/null"), std::string("/dev/console")}) {
        SCOPED_TRACE(device);
        unlink((dir + "/COM1").c_str());
        ASSERT_EQ(symlink(device.c_str(), (dir + "/COM1").c_str()), 0);
        t.key("Alt-Shift-D");
        ASSERT_TRUE(t.wait_for("Dial? (Y/N)")) << t.dump();
        t.type("Y");
        for (const char *msg : {"bioscom() didn't work", "It didn't work"}) {
            ASSERT_TRUE(t.wait_for(msg)) << t.dump();
            t.key("Space");
        }
        ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; }))
            << "the screen as it was\n"
            << termharness::diff(before, t.screen()) << t.dump();
    }
    EXPECT_FALSE(exists(dir + "/ringbox.log")) << slurp(dir + "/ringbox.log");
    EXPECT_EQ(slurp(dir + "/plain"), "no modem here\n");
    EXPECT_EQ(run("echo still here", &code), std::vector<std::string>{"still here"}) << t.dump();
    leave_all(1);
}

TEST_F(Ringbox, EscThenDTypedApartIsNoHotkey)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    run("sh show.sh", &code);
    t.type("cat\r");
    t.settle();
    const Screen before = t.screen();
    t.key("Esc");
    t.pump(300);
    t.type("D");
    t.settle(300);
    EXPECT_FALSE(t.screen().contains("Found:")) << t.dump();
    EXPECT_NE(t.screen(), before) << "the keys reach the program";
    t.type("\r\x04");
    EXPECT_EQ(run("true", &code), std::vector<std::string>{}) << t.dump();
    leave_all(1);
}

TEST_F(Ringbox, PhoneListEntryDialedThroughTheBridgeToAPhone)
{
    // A long-distance entry: area code 212, number 555-1234.
    std::string name = "Aunt Mary";
    spit(dir + "/ringbox.dat", name + std::string(40 - name.size(), ' ') + "212555-1234y\x0A\x0D");
    ASSERT_NO_FATAL_FAILURE(start_modem({"--dial", argrec_prog, dir + "/calls", "{}", "{post}"}));
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    run("true", &code);  // nothing on the screen looks like a number
    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_for("Aunt Mary")) << "the phone list\n" << t.dump();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Are you sure?")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.wait_for("distance suffix to the number?(Y/N)")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
    const std::string sent = "ATZ\rAT&F\rATS7=10\rATDT0212555-1234,,,,01\r";
    EXPECT_TRUE(t.wait_until([&] { return slurp(dir + "/calls") == "02125551234\t01\n"; }))
        << "the command ran once, with the number\n"
        << slurp(dir + "/calls") << "\n"
        << slurp(dir + "/modem.rec");
    EXPECT_EQ(modem_bytes(dir + "/modem.rec"), sent);
    t.key("Space");
    ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();
    EXPECT_EQ(slurp(dir + "/calls"), "02125551234\t01\n") << "once only";
    leave_all(1);
}

// telbook inside the session: the entry it has just saved is in the very
// next pop-up's phone list and dials with the long-distance prefix while
// telbook waits underneath, whose screen comes back as it was; at its end
// the session's screen is as telbook found it.
TEST_F(Ringbox, EntrySavedInTelbookDialedFromThePopUpOverIt)
{
    if (!telbook_prog) GTEST_SKIP() << "telbook is not built yet";
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    // The session's screen as telbook finds it: no echo, so the Enter that
    // starts it changes nothing.
    t.type("stty -echo; read go; telbook; read done; stty echo\r");
    ASSERT_TRUE(t.settle()) << t.dump();
    const Screen shell = t.screen();
    t.send("\r");
    ASSERT_TRUE(t.wait_for("Exit this Program")) << t.dump();
    t.settle();
    struct {
        const char *keys;
        const char *see;
    } steps[] = {
        {"p", "escape to end."},  // the empty phone book
        {"\r", "Phone Book Data Entry Menu"},
        {"i", "Phone Book Entry"},
        {"Dana\t555123-4567y", "123-4567"},
        {"\x1b", "555  123-4567[*]"},
    };
    for (const auto &s : steps) {
        t.type(s.keys);
        ASSERT_TRUE(t.wait_for(s.see)) << s.see << "\n" << t.dump();
        ASSERT_TRUE(t.settle()) << t.dump();
    }
    std::string name = "Dana";
    name.resize(40, ' ');
    ASSERT_TRUE(t.wait_until([&] { return slurp(dir + "/ringbox.dat") == name + "555123-4567y\n\r"; }))
        << slurp(dir + "/ringbox.dat");
    const Screen before = t.screen();

    t.key("Alt-Shift-D");
    ASSERT_TRUE(t.wait_until([&] { return t.screen() != before; })) << t.dump();
    t.settle(300);
    // Numbers found on telbook's screen are offered first; none is taken.
    for (int i = 0; i < 5 && t.screen().contains("Dial? (Y/N)"); i++) {
        t.type("n");
        t.settle(300);
    }
    ASSERT_TRUE(t.screen().contains("Dana")) << "the pop-up's phone list\n" << t.dump();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Are you sure?")) << t.dump();
    t.type("y");
    ASSERT_NO_FATAL_FAILURE(dial_with_suffix("ATZ\rAT&F\rATS7=10\rATDT0555123-4567,,,,01\r", before));

    // telbook goes on as before and gives the session's screen back whole.
    t.key("Esc");
    ASSERT_TRUE(t.wait_for("Exit this Program")) << t.dump();
    t.settle();
    t.key("Esc");
    ASSERT_TRUE(t.wait_until([&] { return t.screen() == shell; })) << "the session's screen as it was\n"
                                                                   << termharness::diff(shell, t.screen()) << t.dump();
    t.send("\r");
    ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();
    leave_all(1);
}

// A FIFO in place of any of the three files is a file that cannot be
// opened: the pop-up says so and goes on, and nothing waits for the
// FIFO's other end.
TEST_F(Ringbox, AFifoForAnyOfItsFilesIsOneThatCannotBeOpened)
{
    ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
    int code;
    for (const char *file : {"ringbox.par", "ringbox.dat"}) {
        SCOPED_TRACE(file);
        const std::string path = dir + "/" + file, kept = slurp(path);
        ASSERT_EQ(unlink(path.c_str()), 0);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        run("true", &code);  // nothing on the screen looks like a number
        t.key("Alt-Shift-D");
        ASSERT_TRUE(t.wait_for("Error Opening File")) << t.dump();
        t.type(" ");
        if (std::string(file) == "ringbox.par") {  // the settings are named, and who writes them
            ASSERT_TRUE(t.wait_for("ringbox.par: telbook writes it")) << t.dump();
            t.type(" ");
        }
        ASSERT_TRUE(t.wait_for("escape to end.")) << "the phone list\n" << t.dump();
        t.key("Esc");
        ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ASSERT_EQ(unlink(path.c_str()), 0);
        spit(path, kept);
    }

    // The call log, once a call is made.
    const std::string log = dir + "/ringbox.log";
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    run("sh show.sh", &code);
    ASSERT_TRUE(t.settle()) << t.dump();
    ASSERT_NO_FATAL_FAILURE(take_the_number_without_suffix());
    ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
    t.key("Space");
    ASSERT_TRUE(t.wait_for("Could not open Log File")) << t.dump();
    t.key("Space");
    ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();
    struct stat st;
    ASSERT_EQ(lstat(log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(run("echo alive", &code), std::vector<std::string>{"alive"}) << t.dump();
    leave_all(1);
}
