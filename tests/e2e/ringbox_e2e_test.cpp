// ringbox in a real terminal: installing around the user's shell, a second
// start, release and the start after it, a copy that cannot leave, the
// hotkey taken by another resident program, and a number on the screen
// dialed through the simulated modem with the screen given back as it was.
//
// Each test works in a directory of its own holding copies of the programs
// (they find their files beside themselves), the settings, and COM1 linked
// to a simulated modem.
#include "ringbox_fixture.h"

TEST_F(Ringbox, SecondStartReleaseAndStartAgain) {
  ASSERT_NO_FATAL_FAILURE(start({"ringbox"}));
  int code;
  struct {
    const char* cmd;
    const std::vector<std::string>* out;
    int code;
  } plain[] = {
      {"ringbox", &kLoaded, 1},
      {"ringbox Quit", &kLoaded, 1},
      {"ringbox quit now", &kLoaded, 1},
      {"ringbox quit quit", &kLoaded, 1},
  };
  for (auto& c : plain) {
    EXPECT_EQ(run(c.cmd, &code), *c.out) << c.cmd << "\n" << t.dump();
    EXPECT_EQ(code, c.code) << c.cmd;
  }

  // Both spellings release; each time the next start installs afresh,
  // inside the session of the copy that has left.
  for (const char* quit : {"ringbox QUIT", "ringbox quit"}) {
    EXPECT_EQ(run(quit, &code), kReleased) << quit << "\n" << t.dump();
    EXPECT_EQ(code, 0);
    install_inside("ringbox");
    EXPECT_EQ(run("ringbox", &code), kLoaded) << t.dump();
    EXPECT_EQ(code, 1);
  }
  leave_all(3);
}

TEST_F(Ringbox, QuitWithNoCopyInstalls) {
  ASSERT_NO_FATAL_FAILURE(start({"ringbox", "quit"}));
  std::vector<std::string> shown = t.lines();
  shown.resize(kBanner.size());
  EXPECT_EQ(shown, kBanner) << "the banner once, above the session's prompt\n" << t.dump();
  int code;
  EXPECT_EQ(run("ringbox", &code), kLoaded) << t.dump();
  EXPECT_EQ(code, 1);
  leave_all(1);
}

TEST_F(Ringbox, CopyThatCannotLeaveWaitsUntilRestarted) {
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

TEST_F(Ringbox, HotkeyTakenByAnotherResidentProgram) {
  ASSERT_NO_FATAL_FAILURE(start({"othertsr"}));  // the same scan code as ringbox
  int code;
  EXPECT_EQ(run("ringbox", &code), kHotkeyTaken) << t.dump();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(run("ringbox quit", &code), kHotkeyTaken) << t.dump();
  EXPECT_EQ(code, 1);
  leave_all(1);
}

TEST_F(Ringbox, NumberOnScreenDialedAndScreenGivenBack) {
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
  ASSERT_TRUE(t.wait_for("distance suffix to the number?(Y/N)")) << t.dump();
  t.type("y");
  ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
  const std::string sent = "ATZ\rAT&F\rATS7=10\rATDT0(555) 123-4567 ,,,,01\r";
  t.wait_until([&] { return modem_bytes(dir + "/modem.rec") == sent; });
  EXPECT_EQ(modem_bytes(dir + "/modem.rec"), sent);
  t.key("Space");
  ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; }))
      << termharness::diff(before, t.screen()) << t.dump();

  std::string log = slurp(dir + "/ringbox.log");
  EXPECT_TRUE(std::regex_match(log, std::regex("Made call to:  \\(555\\) 123-4567  on "
                                               "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} "
                                               "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r\n")))
      << log;
  leave_all(1);
}

TEST_F(Ringbox, EscThenDTypedApartIsNoHotkey) {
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
