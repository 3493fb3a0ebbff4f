// ringbox in a real terminal: installing around the user's shell, a second
// start, release and the start after it, a copy that cannot leave, the
// hotkey taken by another resident program, and a number on the screen
// dialed through the simulated modem with the screen given back as it was,
// and an entry saved in telbook dialed from the pop-up over it.
//
// Each test works in a directory of its own holding copies of the programs
// (they find their files beside themselves), the settings, and COM1 linked
// to a simulated modem.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include "test_regex.h"
#include <sstream>
#include <string>

#include "e2e_files.h"
#include "e2e_session.h"
#include "modemrun.h"
#include "termharness.h"

using termharness::Screen;
using termharness::Terminal;

namespace {

#if defined(RINGBOX_PATH) && defined(OTHERTSR_PATH) && defined(MODEMSIM_PATH) && defined(ARGREC_PATH)
const char* const ringbox_prog = RINGBOX_PATH;
const char* const othertsr_prog = OTHERTSR_PATH;
const char* const modemsim_prog = MODEMSIM_PATH;
const char* const argrec_prog = ARGREC_PATH;
#else
const char* const ringbox_prog = nullptr;
const char* const othertsr_prog = nullptr;
const char* const modemsim_prog = nullptr;
const char* const argrec_prog = nullptr;
#endif
#ifdef TELBOOK_PATH
const char* const telbook_prog = TELBOOK_PATH;
#else
const char* const telbook_prog = nullptr;
#endif

// The bytes the simulated modem received, from its record: a line per
// byte, "MILLISECONDS HEX CHAR", between its notes ("MILLISECONDS run ...").
std::string modem_bytes(const std::string& record) {
  std::istringstream in(slurp(record));
  std::string line, out;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string ms, hex;
    if (l >> ms >> hex && hex.size() == 2 && isxdigit((unsigned char)hex[0]) && isxdigit((unsigned char)hex[1]))
      out += char(std::stoi(hex, nullptr, 16));
  }
  return out;
}

class Ringbox : public ::testing::Test {
 protected:
  Terminal t{80, 25};
  std::string dir;
  pid_t modem = -1;
  int marks = 0;

  void SetUp() override {
    if (!ringbox_prog) GTEST_SKIP() << "ringbox, othertsr or modemsim is not built yet";
    char tmpl[] = "/tmp/rbe2eXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    for (const char* p : {ringbox_prog, othertsr_prog, telbook_prog}) {
      if (!p) continue;
      std::string name = std::string(p).substr(std::string(p).rfind('/') + 1);
      std::string cmd = "cp '" + std::string(p) + "' '" + dir + "/" + name + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // COM1 at 2400 baud, 8N1, and the editor's default strings.
    spit(dir + "/ringbox.par",
         "COM1N812400\r\nATZ\\rAT&F\r\nATS7=10\r\nATDT\r\nATDT0\r\n,,,,01\r\n");
    spit(dir + "/ringbox.dat", "");  // an empty phone book
    // A number on the screen, in colour, with text around it.
    spit(dir + "/show.sh", "printf 'Call \\033[1;33;44m(555) 123-4567 \\033[0m\\033[32mtoday\\033[0m\\n'\n");
    start_modem();

    ASSERT_TRUE(session_terminal(t, dir, dir, dir));
  }

  void TearDown() override {
    if (modem > 0) {
      kill(modem, SIGTERM);
      waitpid(modem, nullptr, 0);
    }
    if (!dir.empty()) {
      std::string cmd = "rm -rf '" + dir + "'";
      if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
  }

  // The simulated modem on COM1, with `extra` arguments (--dial ...).
  void start_modem(const std::vector<std::string>& extra = {}) {
    if (modem > 0) {
      kill(modem, SIGTERM);
      waitpid(modem, nullptr, 0);
    }
    std::vector<std::string> args = {modemsim_prog, "--link", dir + "/COM1", "--record", dir + "/modem.rec"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string said;
    modem = modemrun::start(args, &said, "/dev/null");
    ASSERT_EQ(said.rfind("tty ", 0), 0u) << "the simulated modem did not come up: " << said;
  }

  // The session's shell waits at its prompt, the cursor after it.
  bool prompt_shown() {
    Screen s = t.screen();
    return s.cursor.col == 2 && s.text(s.cursor.row, 0, 2) == "$ ";
  }

  // Starts a program in the terminal and waits for the session's prompt.
  void start(std::vector<std::string> argv) {
    argv[0] = dir + "/" + argv[0];
    ASSERT_TRUE(t.start(argv)) << t.error();
    ASSERT_TRUE(t.wait_until([&] { return t.screen().find_row("$") >= 0 && prompt_shown(); })) << t.dump();
    ASSERT_TRUE(t.settle()) << t.dump();
  }

  // Runs a command line in the session on a cleared screen; the rows it
  // printed and its exit code (-1 when it did not finish).
  std::vector<std::string> run(const std::string& cmd, int* code) {
    std::string mark = "@" + std::to_string(++marks) + "=";
    t.type("printf '\\033[H\\033[2J'; " + cmd + "; echo " + mark + "$?\r");
    std::regex done(mark + "([0-9]+)");
    std::smatch m;
    std::string all;
    bool ok = t.wait_until([&] {
      all = t.screen().joined();
      return std::regex_search(all, m, done);
    });
    *code = ok ? std::stoi(m[1]) : -1;
    EXPECT_TRUE(ok) << cmd << "\n" << t.dump();
    std::vector<std::string> rows;
    for (const std::string& r : t.lines()) {
      if (r.rfind(mark, 0) == 0) break;
      rows.push_back(r);
    }
    return rows;
  }

  // Starts a resident program inside the session and waits until its own
  // session's shell answers.
  void install_inside(const std::string& cmd) {
    t.type(cmd + "\r");
    t.settle(300);
    int code;
    run("true", &code);
    EXPECT_EQ(code, 0) << cmd;
  }

  // From the suffix question of a long-distance call on: the suffix
  // taken, the modem receives sent, and Space at the pick-up message gives
  // the screen back as it was before the pop-up.
  void dial_with_suffix(const std::string& sent, const Screen& before) {
    ASSERT_TRUE(t.wait_for("distance suffix to the number?(Y/N)")) << t.dump();
    t.type("y");
    ASSERT_TRUE(t.wait_for("Pick up the phone when it starts ringing")) << t.dump();
    t.wait_until([&] { return modem_bytes(dir + "/modem.rec") == sent; });
    EXPECT_EQ(modem_bytes(dir + "/modem.rec"), sent);
    t.key("Space");
    ASSERT_TRUE(t.wait_until([&] { return t.screen() == before; }))
        << "the screen as it was\n" << termharness::diff(before, t.screen()) << t.dump();
  }

  // Leaves every session, innermost first; the outermost ends with 0.
  void leave_all(int depth) {
    for (int i = 0; i < depth; i++) {
      EXPECT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();
      t.type("exit\r");
      if (i + 1 < depth) t.settle(300);
    }
    termharness::Exit e = t.wait_exit();
    EXPECT_TRUE(e.exited() && e.code == 0) << e.str() << "\n" << t.dump();
  }
};

const std::vector<std::string> kBanner = {
    "RINGBOX:  Resident dialing program",
    "Published by the ringbox project",
    "Created with the ringbox TSR kit for Linux",
    "TSR kit by the ringbox project",
    "Designed by the ringbox developers",
    "Type \"ringbox quit\" to release TSR",
    "",
    "",
    "Hit Alt-Left Shift-D to activate ringbox",
    "$"};
const std::vector<std::string> kLoaded = {
    "The RINGBOX TSR has already been loaded",
    "  Use ALT-LeftShift-D to PopUp the ringbox resident program"};
const std::vector<std::string> kVersion = {"ringbox " RINGBOX_VERSION};
const std::vector<std::string> kReleased = {"RINBOX has been released"};
const std::vector<std::string> kRestarting = {
    "The RINGBOX TSR has already been loaded",
    "  But it is currently waiting to be released from memory",
    "  Restarting the RINGBOX Program Now"};
const std::vector<std::string> kHotkeyTaken = {
    "The RINGBOX TSR cannot be loaded because",
    "  another TSR currently resident on this system is using",
    "  the same hotkey!"};

}  // namespace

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
      {"ringbox --version", &kVersion, 0},  // asked, it installs nothing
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
  ASSERT_NO_FATAL_FAILURE(dial_with_suffix("ATZ\rAT&F\rATS7=10\rATDT0(555) 123-4567 ,,,,01\r", before));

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

TEST_F(Ringbox, PhoneListEntryDialedThroughTheBridgeToAPhone) {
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
      << slurp(dir + "/calls") << "\n" << slurp(dir + "/modem.rec");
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
TEST_F(Ringbox, EntrySavedInTelbookDialedFromThePopUpOverIt) {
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
    const char* keys;
    const char* see;
  } steps[] = {
      {"p", "escape to end."},                     // the empty phone book
      {"\r", "Phone Book Data Entry Menu"},
      {"i", "Phone Book Entry"},
      {"Dana\t555123-4567y", "123-4567"},
      {"\x1b", "555  123-4567[*]"},
  };
  for (const auto& s : steps) {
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
  ASSERT_TRUE(t.wait_until([&] { return t.screen() == shell; }))
      << "the session's screen as it was\n" << termharness::diff(shell, t.screen()) << t.dump();
  t.send("\r");
  ASSERT_TRUE(t.wait_until([&] { return prompt_shown(); })) << t.dump();
  leave_all(1);
}
