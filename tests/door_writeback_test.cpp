// Door setup's part in the end of the program: PCBoard.Sys rewritten after a
// lost line (its length and first nine bytes kept, every later byte a blank,
// replaced whole and under the name it has on disk), and left alone on every
// other end; and the reason a serial device could not be opened, on the
// standard error after the fatal screen.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "door/DoorSetup.h"
#include "platform/Line.h"
#include "term/Comm.h"
#include "tests/door_setup_fixture.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

// PCBOARD.SYS as the BBS writes it today: 144 bytes, the flags as two-byte
// "-1"/" 0" texts at the head, the caller's name at 84, minutes left at 109,
// the port character at 125, and a few bytes no blank would hide.
std::string PcBoardSys(char port = '1') {
  std::string r(144, '\0');
  auto text = [&](size_t at, const std::string& s) { r.replace(at, s.size(), s); };
  text(0, "-1 0-1 0-1-1YA3840038400");  // byte 8 is no blank, nor byte 9
  text(25, "JOHN           SECRET      ");
  text(56, "12-16-26");
  text(84, "JOHN SMITH               ");
  r[109] = 45;  // minutes left, little-endian
  r[111] = 1;
  r[125] = port;
  r[143] = '\xff';
  return r;
}

// DOOR.SYS for a caller on COM1.
std::string DoorSys() {
  std::string text;
  for (int line = 1; line <= 52; ++line) {
    std::string value = "x";
    if (line == 1) value = "COM1:";
    if (line == 10) value = "JOHN SMITH";
    if (line == 19) value = "45";
    if (line == 21) value = "24";
    text += value + "\r\n";
  }
  return text;
}

// What the rewrite leaves: bytes 0 to 8 as they were, the rest blanks.
std::string Blanked(const std::string& before) {
  return before.substr(0, 9) + std::string(before.size() - 9, ' ');
}

class WriteBackTest : public DoorSetupTest {
 protected:
  // Door setup with `arguments`, then the program's end with `code`: the
  // exit routines run (the line's, then the write-back). The code it ended
  // with.
  int RunAndEnd(const std::vector<std::string>& arguments, void (*session)() = [] {}) {
    SetProgramArguments(arguments);
    if (EndCode([] { DoorSetupInit(); }) >= 0) return -1;  // start-up failed
    session();
    return EndCode([] { EndProgram(0); });
  }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir)) names.insert(entry.path().filename());
    return names;
  }

  std::string P() const { return "/P:" + Dir.string(); }
};

TEST_F(WriteBackTest, LostLineRewritesTheFileWhole) {
  struct Case {
    const char* What;
    void (*Session)();
  };
  const Case cases[] = {
      {"carrier lost", [] {
         SetFakeCarrier(false);
         EXPECT_FALSE(CarrierPresent());
       }},
      {"sysop hung up", [] { HangUp(); }},
      {"hang-up signal", [] {
         NoteCallerHungUp();
         DoorSession.LineDropped = true;  // as the key wait does on SIGHUP
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Restart();
    // The name on disk is the BBS's, whatever the case the option asks for.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    const std::string before = PcBoardSys();
    Write("PCBOARD.SYS", before);
    EXPECT_EQ(RunAndEnd({P()}, c.Session), 0);
    EXPECT_TRUE(DoorSession.LineDropped);
    const std::string after = Read((Dir / "PCBOARD.SYS").string());
    EXPECT_EQ(after.size(), 144u);
    EXPECT_EQ(after, Blanked(before));
    // Replaced by rename: no temporary file left, no second spelling beside it.
    EXPECT_EQ(Files(), std::set<std::string>{"PCBOARD.SYS"});
  }
}

TEST_F(WriteBackTest, ALinkedFileIsRewrittenWhereItLeadsAndTheLinkKept) {
  // The BBS keeps its node's PCBOARD.SYS elsewhere and links it here.
  fs::create_directory(Dir / "node");
  const std::string before = PcBoardSys();
  Write("node/PCBOARD.SYS", before);
  fs::create_symlink("node/PCBOARD.SYS", Dir / "PCBOARD.SYS");
  EXPECT_EQ(RunAndEnd({P()}, [] { HangUp(); }), 0);
  EXPECT_TRUE(fs::is_symlink(Dir / "PCBOARD.SYS"));
  EXPECT_EQ(Read((Dir / "node" / "PCBOARD.SYS").string()), Blanked(before));
  EXPECT_EQ(Files(), (std::set<std::string>{"PCBOARD.SYS", "node"}));
}

TEST_F(WriteBackTest, EveryOtherEndLeavesTheFileAlone) {
  struct Case {
    const char* What;
    std::vector<std::string> Arguments;  // {} stands for /P
    bool Drop;
    const char* FileName;
    char Port;
  };
  const Case cases[] = {
      {"a normal end", {}, false, "PCBOARD.SYS", '1'},
      {"a local caller by the file", {}, true, "PCBOARD.SYS", '0'},
      {"a local session by /L", {"/L"}, true, "PCBOARD.SYS", '1'},
      // The older record of option 1 has the same name but is never rewritten.
      {"option 1", {"/1"}, true, "PCBOARD.SYS", '1'},
      {"a text drop file", {"/S"}, true, "DOOR.SYS", '1'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Restart();
    const std::string before =
        std::string(c.FileName) == "DOOR.SYS" ? DoorSys() : PcBoardSys(c.Port);
    Write(c.FileName, before);
    std::vector<std::string> arguments;
    if (c.Arguments.empty()) {
      arguments = {P()};
    } else if (c.Arguments[0] == "/L") {
      arguments = {"/L", P()};
    } else {
      arguments = {c.Arguments[0] + ":" + Dir.string()};
    }
    if (c.Drop) {
      EXPECT_EQ(RunAndEnd(arguments, [] { DoorSession.LineDropped = true; }), 0);
    } else {
      EXPECT_EQ(RunAndEnd(arguments), 0);
      EXPECT_FALSE(DoorSession.LineDropped);
    }
    EXPECT_EQ(Read((Dir / c.FileName).string()), before);
    EXPECT_EQ(Files(), std::set<std::string>{c.FileName});
    fs::remove(Dir / c.FileName);
  }
}

TEST_F(WriteBackTest, RunsAfterTheLinesOwnExitRoutine) {
  // The line gives back what it gathered before the file is rewritten: the
  // write-back joined the chain before the port was opened.
  Write("PCBOARD.SYS", PcBoardSys());
  static std::string fileWhenLineClosed;
  static std::string path;
  path = (Dir / "PCBOARD.SYS").string();
  SetProgramArguments({P()});
  ASSERT_LT(EndCode([] { DoorSetupInit(); }), 0);
  // A routine chained after the port opened runs before both.
  ChainExitRoutine([] {
    std::ifstream in(path, std::ios::binary);
    fileWhenLineClosed.assign(std::istreambuf_iterator<char>(in), {});
  });
  DoorSession.LineDropped = true;
  EXPECT_EQ(EndCode([] { EndProgram(0); }), 0);
  EXPECT_EQ(fileWhenLineClosed, PcBoardSys());
  EXPECT_EQ(Read(path), Blanked(PcBoardSys()));
}

TEST_F(WriteBackTest, AFileGoneByTheEndIsAnIoError) {
  Write("PCBOARD.SYS", PcBoardSys());
  static fs::path file;
  file = Dir / "PCBOARD.SYS";
  const int code = RunAndEnd({P()}, [] {
    DoorSession.LineDropped = true;
    fs::remove(file);
  });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(TakeFakeErrorOutput(),
            "Runtime I/O error 2 on " + (Dir / "PCBoard.Sys").string() +
                " (No such file or directory)\n");
  EXPECT_TRUE(Files().empty());
}

TEST_F(WriteBackTest, FatalStartUpLeavesTheFileAlone) {
  // A fatal error of the parse ends the program with the write-back in the
  // chain, but no line was lost.
  Write("PCBOARD.SYS", PcBoardSys());
  SetProgramArguments({P(), "/Z:x"});
  EXPECT_EQ(EndCode([] { DoorSetupInit(); }), 255);
  EXPECT_EQ(Read((Dir / "PCBOARD.SYS").string()), PcBoardSys());
}

// --- the serial device that cannot be opened ----------------------------------

TEST_F(WriteBackTest, SerialDeviceFailureGoesToStandardErrorAfterTheScreen) {
  UseRealCommLines(true);
  const std::string device = (Dir / "ttyNONE").string();
  setenv("DVKCOM1", device.c_str(), 1);
  SetProgramArguments({"/C:1", "F-"});
  TakeFakeErrorOutput();
  EXPECT_EQ(EndCode([] { DoorSetupInit(); }), 255);
  unsetenv("DVKCOM1");
  UseRealCommLines(false);
  const std::string screen = TakeFakeConsoleOutput();
  EXPECT_EQ(ShownErrorNumber(screen), 32);
  EXPECT_NE(screen.find("Now returning to BBS."), std::string::npos);
  // The number has no message line of its own; the reason is one line on the
  // standard error, written at the end, after the screen.
  EXPECT_EQ(TakeFakeErrorOutput(), "Cannot open " + device + ": No such file or directory\n");
  EXPECT_EQ(Comm.CommFailure, "Cannot open " + device + ": No such file or directory");
}

}  // namespace
}  // namespace tarv::test
