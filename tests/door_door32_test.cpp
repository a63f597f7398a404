// DOOR32.SYS (/J): the fields as today's BBSes write them, line 1 never
// believed, the minutes through the time policy (seconds-sized values too),
// the order and duplicate rules of the drop-file options, the fatal errors,
// and the handle reaching the caller's line: a socket named in the file is
// the line, anything else leaves the caller on standard I/O.
#include <cstdlib>
#include <string>
#include <vector>

#include "door/DoorSetup.h"
#include "platform/Line.h"
#include "term/Comm.h"
#include "tests/door_setup_fixture.h"
#include "tests/real_line_objects.h"

namespace tarv::test {
namespace {

// The eleven lines, as a BBS writes them.
struct Door32 {
  std::string Kind = "2";  // 0 local, 1 serial, 2 telnet: not read
  std::string Handle = "5";
  std::string RealName = "John Smith";
  std::string Alias = "Jsmith";
  std::string Minutes = "45";
  std::string Bbs = "Some BBS 1.0";
  std::string LineEnd = "\r\n";

  std::string Text() const {
    const std::vector<std::string> lines = {Kind,     Handle, "38400", Bbs, "17",
                                            RealName, Alias,  "30",    Minutes, "1",
                                            "3"};
    std::string text;
    for (const std::string& line : lines) text += line + LineEnd;
    return text;
  }
};

class Door32Test : public DoorSetupTest {
 protected:
  void WriteDoor32(const Door32& file, const std::string& name = "DOOR32.SYS") {
    Write(name, file.Text());
  }

  std::string J() const { return "/J:" + Dir.string(); }

  // The session fields DOOR32.SYS sets, as one line.
  static std::string Session() {
    const DoorSessionState& s = DoorSession;
    std::string text = "name=" + s.UserName + (s.UserNameKnown ? "" : "(unknown)") + " minutes=";
    text += s.TimeLimitActive ? std::to_string(s.TimeLimitMinutes) : "none";
    text += " remote=" + std::to_string(s.LocalMode ? 0 : 1);
    text += " handle=" + std::to_string(s.SocketHandle);
    text += " lines=" + std::to_string(s.ScreenLines);
    return text;
  }
};

TEST_F(Door32Test, FieldsWhateverLineOneSays) {
  struct Case {
    const char* What;
    Door32 File;
    std::string Session;
  };
  auto file = [](auto change) {
    Door32 d;
    change(d);
    return d;
  };
  const std::string longAlias(50, 'A');
  const Case cases[] = {
      {"telnet with a live socket", Door32{},
       "name=Jsmith minutes=43 remote=1 handle=5 lines=24"},
      // WWIV: "local" on line 1 while it hands over a live telnet socket.
      {"line 1 says local", file([](Door32& d) { d.Kind = "0"; d.Handle = "7"; }),
       "name=Jsmith minutes=43 remote=1 handle=7 lines=24"},
      // A standard-I/O door: no socket.
      {"handle -1", file([](Door32& d) { d.Kind = "0"; d.Handle = "-1"; }),
       "name=Jsmith minutes=43 remote=1 handle=-1 lines=24"},
      {"handle not a number", file([](Door32& d) { d.Handle = "COM1"; }),
       "name=Jsmith minutes=43 remote=1 handle=-1 lines=24"},
      {"handle blank", file([](Door32& d) { d.Handle = " "; }),
       "name=Jsmith minutes=43 remote=1 handle=-1 lines=24"},
      {"handle with blanks around it", file([](Door32& d) { d.Handle = " 12 "; }),
       "name=Jsmith minutes=43 remote=1 handle=12 lines=24"},
      {"no alias: the real name", file([](Door32& d) { d.Alias = ""; }),
       "name=John Smith minutes=43 remote=1 handle=5 lines=24"},
      {"blank alias: the real name", file([](Door32& d) { d.Alias = "   "; }),
       "name=John Smith minutes=43 remote=1 handle=5 lines=24"},
      // No name at all: the Hall of Fame asks the caller for one.
      {"no name at all", file([](Door32& d) { d.Alias = ""; d.RealName = ""; }),
       "name=(unknown) minutes=43 remote=1 handle=5 lines=24"},
      {"a long alias is cut to 39", file([&](Door32& d) { d.Alias = longAlias; }),
       "name=" + longAlias.substr(0, 39) + " minutes=43 remote=1 handle=5 lines=24"},
      // One BBS writes seconds on line 9: the ceiling of 90 holds.
      {"seconds on line 9", file([](Door32& d) { d.Minutes = "3600"; }),
       "name=Jsmith minutes=90 remote=1 handle=5 lines=24"},
      {"beyond 16 bits", file([](Door32& d) { d.Minutes = "100000"; }),
       "name=Jsmith minutes=90 remote=1 handle=5 lines=24"},
      {"five minutes give eight", file([](Door32& d) { d.Minutes = "5"; }),
       "name=Jsmith minutes=8 remote=1 handle=5 lines=24"},
      {"LF line ends", file([](Door32& d) { d.LineEnd = "\n"; }),
       "name=Jsmith minutes=43 remote=1 handle=5 lines=24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Restart();
    WriteDoor32(c.File);
    ASSERT_EQ(Parse({J()}), 0);
    EXPECT_EQ(Session(), c.Session);
    EXPECT_TRUE(DoorSession.LocalEcho);
    EXPECT_EQ(DoorSession.TicksLeft, int32_t{DoorSession.TimeLimitMinutes} * 1092);
    EXPECT_TRUE(DoorSession.DropFilePath.empty());  // never written back
  }
}

TEST_F(Door32Test, KnownBbsesByTheirNameOnLineFour) {
  struct Case {
    std::string Bbs;
    std::string Minutes;  // line 9
    int16_t Limit;
    bool Telnet;
  };
  const Case cases[] = {
      {"WWIV 5.9.0", "480", 8, true},  // seconds: 8 minutes, not 90
      {"WWIV 5.9.0", "3600", 58, true},
      {"WWIV 5.9.0", "599", 8, true},  // 9 minutes, rounded down: below ten gives eight
      {"  WWIV 5.9.0", "1800", 28, true},
      {"Synchronet BBS for Linux  Version 3.22a", "45", 43, false},
      {"ENiGMA 0.5.0-beta", "45", 43, true},
      {"Some BBS 1.0", "480", 90, true},
      {"MyWWIV", "480", 90, true},  // the name begins the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bbs + " " + c.Minutes);
    Restart();
    Door32 d;
    d.Bbs = c.Bbs;
    d.Minutes = c.Minutes;
    WriteDoor32(d);
    ASSERT_EQ(Parse({J()}), 0);
    EXPECT_EQ(DoorSession.TimeLimitMinutes, c.Limit);
    EXPECT_EQ(DoorSession.SocketTelnet, c.Telnet);
  }
}

TEST_F(Door32Test, FoundWhateverItsCase) {
  Write("door32.sys", Door32{}.Text());
  EXPECT_EQ(Parse({"/j" + Dir.string()}), 0);  // /J without the colon, lower case
  EXPECT_EQ(Session(), "name=Jsmith minutes=43 remote=1 handle=5 lines=24");
}

TEST_F(Door32Test, TimeCapOnEitherSide) {
  for (const std::string minutes : {"60", "3600"}) {
    Door32 d;
    d.Minutes = minutes;
    for (const bool capFirst : {true, false}) {
      SCOPED_TRACE(minutes + (capFirst ? " /Z first" : " /Z after"));
      Restart();
      WriteDoor32(d);
      EXPECT_EQ(Parse(capFirst ? std::vector<std::string>{"/Z:30", J()}
                               : std::vector<std::string>{J(), "/Z:30"}),
                0);
      EXPECT_EQ(DoorSession.TimeLimitMinutes, 28);
      EXPECT_EQ(DoorSession.TicksLeft, 28 * 1092);
    }
  }
}

TEST_F(Door32Test, PortOptionsAndLocal) {
  struct Case {
    std::vector<std::string> Before, After;
    const char* Session;
    int Port;
  };
  const Case cases[] = {
      // Before the file they say where the caller is: the handle is not read.
      {{"/L"}, {}, "name=Jsmith minutes=43 remote=0 handle=-1 lines=24", 0},
      {{"/C:2"}, {}, "name=Jsmith minutes=43 remote=1 handle=-1 lines=24", 1},
      {{"/I:4:03E8"}, {}, "name=Jsmith minutes=43 remote=1 handle=-1 lines=24", 2},
      // After it, L still makes the session local; C gives the built-in
      // driver's port, the socket still answers first.
      {{}, {"/L"}, "name=Jsmith minutes=43 remote=0 handle=5 lines=24", 0},
      {{}, {"/C:2"}, "name=Jsmith minutes=43 remote=1 handle=5 lines=24", 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.Before;
    arguments.push_back(J());
    arguments.insert(arguments.end(), c.After.begin(), c.After.end());
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    Restart();
    WriteDoor32(Door32{});
    EXPECT_EQ(Parse(arguments), 0);
    EXPECT_EQ(Session(), c.Session);
    EXPECT_EQ(DoorSession.ComPortIndex, c.Port);
  }
}

TEST_F(Door32Test, OneDropFileOnlyAndItsErrors) {
  WriteDoor32(Door32{});
  std::string doorSys;
  for (int line = 1; line <= 52; ++line) doorSys += (line == 1 ? "COM1:" : "30") + std::string("\r\n");
  Write("DOOR.SYS", doorSys);
  const std::string S = "/S:" + Dir.string();
  const std::vector<std::vector<std::string>> duplicates = {
      {J(), J()}, {J(), S}, {S, J()}, {"/9", J()}, {J(), "/9"}};
  for (const auto& arguments : duplicates) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    Restart();
    EXPECT_EQ(Parse(arguments), 7);
  }

  Restart();
  std::filesystem::remove(Dir / "DOOR32.SYS");
  EXPECT_EQ(Parse({J()}), 4);
  EXPECT_NE(LogText().find("Unable to find " + Dir.string() + "/DOOR32.SYS."), std::string::npos);

  Restart();
  EXPECT_EQ(Parse({"/J:" + (Dir / "nowhere").string()}), 9);
  EXPECT_NE(LogText().find((Dir / "nowhere").string() + "/ is not a valid path."),
            std::string::npos);

  for (const std::string minutes : {"", "soon"}) {
    SCOPED_TRACE("minutes '" + minutes + "'");
    Restart();
    Door32 d;
    d.Minutes = minutes;
    WriteDoor32(d);
    EXPECT_EQ(Parse({J()}), 5);
  }
}

// The handle reaches the caller's line: the real lines look at it.
class Door32LineTest : public Door32Test {
 protected:
  void SetUp() override {
    Door32Test::SetUp();
    UseRealCommLines(true);
  }
  void TearDown() override {
    const LineOps* line = CurrentLine();
    if (line != nullptr && line != FakeLine()) line->Close();
    SetLine(nullptr);
    UseRealCommLines(false);
    SetStandardLineFds(0, 1);
    Door32Test::TearDown();
  }
};

TEST_F(Door32LineTest, StandardInputWhenItIsThereElseTheSocketNamed) {
  SocketPair sockets;
  Pipe notASocket;
  Pipe standardInput;  // open, not /dev/null, not at its end
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  struct Case {
    const char* What;
    bool LiveInput;  // else /dev/null, as a BBS handing over a socket gives
    std::string Kind, Handle;
    uint8_t Line;
    std::string Text;
  };
  const std::string socket = std::to_string(sockets.Ours);
  const Case cases[] = {
      {"telnet socket", false, "2", socket, CommLineSocket, " Socket line " + socket},
      {"socket while line 1 says local", false, "0", socket, CommLineSocket,
       " Socket line " + socket},
      {"a live standard input beside a live socket", true, "0", socket, CommLineStdio,
       " Standard I/O line"},
      {"no socket", true, "2", "-1", CommLineStdio, " Standard I/O line"},
      {"a pipe is no socket", true, "0", std::to_string(notASocket.Read), CommLineStdio,
       " Standard I/O line"},
      {"a closed descriptor", true, "2", std::to_string(ClosedFd()), CommLineStdio,
       " Standard I/O line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const LineOps* line = CurrentLine();
    if (line != nullptr && line != FakeLine()) line->Close();
    Restart();
    UseRealCommLines(true);
    if (c.LiveInput) {
      SetStandardLineFds(standardInput.Read, standardInput.Write);
    } else {
      SetStandardLineFds(null, null);
    }
    Door32 d;
    d.Kind = c.Kind;
    d.Handle = c.Handle;
    WriteDoor32(d);
    ASSERT_EQ(Parse({J()}), 0);
    EXPECT_EQ(Comm.CommLine, c.Line);
    EXPECT_EQ(Comm.CommStateText, c.Text);
  }
  const LineOps* line = CurrentLine();
  if (line != nullptr && line != FakeLine()) line->Close();
  SetLine(nullptr);
  close(null);
}

}  // namespace
}  // namespace tarv::test
