// The program's side of the real lines: which line OpenCommPort picks, the
// telnet filter, and whole paths through Comm and GetKey on real kernel
// objects (a pseudo-terminal pair, a socket pair) with the fake clock.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/real_line_objects.h"
#include "tests/term_input_fixture.h"
#include "term/Telnet.h"

namespace tarv::test {
namespace {

constexpr int Minute = 60000;

// --- telnet filter -----------------------------------------------------------

TEST(TelnetFilterTest, CommandsOutDataInAcrossReads) {
  struct Row {
    const char* What;
    std::string First, Second;  // two reads
    std::string Kept;
  };
  const Row rows[] = {
      {"plain", "hello", "", "hello"},
      {"two-byte command", "a\xff\xf1" "b", "", "ab"},
      {"negotiation", "\xff\xfb\x01\xff\xfd\x03x\xff\xfc\x22\xff\xfe\x18y", "", "xy"},
      {"IAC IAC is one 0xFF", "a\xff\xff" "b", "", "a\xff" "b"},
      {"subnegotiation", "<\xff\xfa\x18\x01\xff\xf0>", "", "<>"},
      {"0xFF inside a subnegotiation", "<\xff\xfa\x1f\xff\xff\x50\xff\xf0>", "", "<>"},
      {"split after IAC", "a\xff", "\xfb\x01" "b", "ab"},
      {"split before the option", "a\xff\xfd", "\x01" "b", "ab"},
      {"split inside SB", "a\xff\xfa\x18", std::string("\0xterm\xff\xf0" "b", 9), "ab"},
      {"split between IAC and SE", "a\xff\xfa\x18x\xff", "\xf0" "b", "ab"},
      {"split IAC IAC", "a\xff", "\xff" "b", "a\xff" "b"},
      {"CR NUL left to the line", std::string("\r\0", 2), "", std::string("\r\0", 2)},
      {"unclosed SB ended by a new command", "\xff\xfa\x18x\xff\xfb\x01z", "", "z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    TelnetFilter filter;
    std::string kept;
    FilterTelnet(filter, row.First, kept);
    FilterTelnet(filter, row.Second, kept);
    EXPECT_EQ(kept, row.Kept);
    EXPECT_EQ(filter.State, 0);
  }
}

// --- the real lines through Comm ---------------------------------------------

class RealCommTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    std::signal(SIGPIPE, SIG_IGN);
    UseRealCommLines(true);
    UseFakeModemLines(false);
    ClearPortVariables();
    // Standard I/O is never the test program's own unless a test says so.
    null_ = open("/dev/null", O_RDWR);
    SetStandardLineFds(null_, null_);
  }
  void TearDown() override {
    GiveBackLine();
    SetStandardLineFds(0, 1);
    CloseFd(null_);
    ClearPortVariables();
    UseFakeModemLines(false);
    TermTest::TearDown();
  }
  static void ClearPortVariables() {
    for (int port = 1; port <= 8; ++port) unsetenv(("DVKCOM" + std::to_string(port)).c_str());
  }
  static void GiveBackLine() {
    const LineOps* line = CurrentLine();
    if (line != nullptr && line != FakeLine()) line->Close();
    SetLine(nullptr);
  }
  // A fresh remote session, before OpenCommPort.
  static void FreshRemote() {
    GiveBackLine();
    ResetCommState();
    UseRealCommLines(true);
    ResetDisplayState();
    ResetExitChain();
    DoorSession.LocalMode = false;
    DoorSession.LocalEcho = true;
    DoorSession.CommFlags = 0;
    DoorSession.SocketHandle = -1;
    DoorSession.LineDropped = false;
  }
  // What the caller sent, once it has arrived (short polls of the line).
  static std::string DrainSoon(size_t want) {
    std::string got;
    for (int round = 0; round < 50 && got.size() < want; ++round) {
      while (ByteWaiting()) got.push_back(static_cast<char>(ReadByte()));
      if (got.size() >= want || CurrentLine() == nullptr) break;
      pollfd p{CurrentLine()->PollFd(), POLLIN, 0};
      if (p.fd < 0 || poll(&p, 1, 100) <= 0) break;
    }
    return got;
  }

  int null_ = -1;
};

TEST_F(RealCommTest, OpenCommPortPicksTheLine) {
  enum class In { Terminal, Pipe, DevNull };
  enum class Named { None, Socket, Pipe };
  enum class Device { None, Pty, Missing };
  struct Row {
    const char* What;
    Named Handle;
    In Stdin;
    uint8_t Flags;
    Device Com1;
    uint8_t Result;
    uint8_t Kind;
    uint8_t Line;
    const char* Text;  // nullptr: " Socket line " and the number
    bool ConsoleKept;
  };
  const Row rows[] = {
      {"socket named", Named::Socket, In::DevNull, 0, Device::Pty, 0, CommFossil, CommLineSocket,
       nullptr, true},
      {"socket named beside a pipe on standard input", Named::Socket, In::Pipe, 0, Device::Pty,
       0, CommFossil, CommLineStdio, " Standard I/O line", false},
      // A terminal that is no session's of ours stands for a BBS's console
      // handed down: the socket wins, and no local screen goes there.
      {"socket named beside a terminal handed down", Named::Socket, In::Terminal, 0,
       Device::Pty, 0, CommFossil, CommLineSocket, nullptr, false},
      {"standard I/O", Named::None, In::Terminal, 0, Device::Pty, 0, CommFossil, CommLineStdio,
       " Standard I/O line", false},
      {"handle names no socket", Named::Pipe, In::Terminal, CommFossilRequired, Device::None, 0,
       CommFossil, CommLineStdio, " Standard I/O line", false},
      {"F+ and no line", Named::None, In::DevNull, CommFossilRequired, Device::Pty, 31, CommNone,
       CommLineNone, " No Comm", true},
      {"no line: the built-in driver", Named::None, In::DevNull, 0, Device::Pty, 0, CommInternal,
       CommLineSerial, " Internal Comm Active", true},
      {"F- passes the handed-over lines by", Named::Socket, In::Terminal, CommInternalOnly,
       Device::Pty, 0, CommInternal, CommLineSerial, " Internal Comm Active", true},
      {"device missing", Named::None, In::DevNull, CommInternalOnly, Device::Missing,
       CommDeviceError, CommNone, CommLineNone, " No Comm", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    FreshRemote();
    Pty stdio, com;
    SocketPair sockets;
    Pipe pipe;
    const termios stdioFound = SettingsOf(stdio.Slave);
    Pipe stdinPipe;
    if (row.Stdin == In::Pipe) {
      SetStandardLineFds(stdinPipe.Read, null_);
    } else {
      SetStandardLineFds(row.Stdin == In::Terminal ? stdio.Slave : null_,
                         row.Stdin == In::Terminal ? stdio.Slave : null_);
    }
    if (row.Handle == Named::Socket) DoorSession.SocketHandle = sockets.Ours;
    if (row.Handle == Named::Pipe) DoorSession.SocketHandle = pipe.Read;
    DoorSession.CommFlags = row.Flags;
    ClearPortVariables();
    if (row.Com1 == Device::Pty) setenv("DVKCOM1", com.Path.c_str(), 1);
    if (row.Com1 == Device::Missing) setenv("DVKCOM1", "/nonexistent/ttyUSB7", 1);

    EXPECT_EQ(OpenCommPort(), row.Result);
    EXPECT_EQ(Comm.CommKind, row.Kind);
    EXPECT_EQ(Comm.CommLine, row.Line);
    EXPECT_EQ(Comm.CommStateText,
              row.Text != nullptr ? std::string(row.Text)
                                  : " Socket line " + std::to_string(sockets.Ours));
    EXPECT_EQ(LocalConsolePresent(), row.ConsoleKept);
    if (row.Line != CommLineStdio) {
      // A line not chosen is not touched.
      EXPECT_TRUE(SameSettings(SettingsOf(stdio.Slave), stdioFound));
    }
    if (row.Result == CommDeviceError) {
      EXPECT_NE(Comm.CommFailure.find("/nonexistent/ttyUSB7"), std::string::npos);
    }
    GiveBackLine();
  }
  SetLocalConsolePresent(true);
}

TEST_F(RealCommTest, SerialDeviceOfAPort) {
  struct Row {
    uint16_t Index;
    uint16_t Base;
    const char* Variable;  // DVKCOMn for this port, or nullptr
    const char* Device;
  };
  const Row rows[] = {
      {0, 0x3F8, nullptr, "/dev/ttyS0"},
      {1, 0x2F8, nullptr, "/dev/ttyS1"},
      {2, 0x3E8, nullptr, "/dev/ttyS2"},
      {3, 0x2E8, nullptr, "/dev/ttyS3"},
      {0, 0x2F8, nullptr, "/dev/ttyS1"},  // a base given with /I decides
      {4, 0x3F8, nullptr, "/dev/ttyS4"},  // ports 5 to 8 have no base of their own
      {7, 0x3F8, nullptr, "/dev/ttyS7"},
      {0, 0x3E0, nullptr, "/dev/ttyS0"},  // an unknown base: the port number
      {1, 0x2F8, "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {6, 0x3F8, "/dev/pts/9", "/dev/pts/9"},
      {1, 0x2F8, "", "/dev/ttyS1"},  // set but empty: as if not set
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Device);
    ClearPortVariables();
    if (row.Variable != nullptr)
      setenv(("DVKCOM" + std::to_string(row.Index + 1)).c_str(), row.Variable, 1);
    EXPECT_EQ(SerialDevicePath(row.Index, row.Base), row.Device);
  }
  // Another port's variable is not this port's.
  ClearPortVariables();
  setenv("DVKCOM2", "/dev/ttyUSB1", 1);
  EXPECT_EQ(SerialDevicePath(0, 0x3F8), "/dev/ttyS0");
}

TEST_F(RealCommTest, SocketLineStripsTelnetAndNeverSendsIac) {
  FreshRemote();
  SocketPair sockets;
  DoorSession.SocketHandle = sockets.Ours;
  ASSERT_EQ(OpenCommPort(), 0);
  ASSERT_TRUE(WriteAllTo(sockets.Peer, "\xff\xfb\x01\xff\xfd\x03" "a\xff"));
  EXPECT_EQ(DrainSoon(1), "a");
  ASSERT_TRUE(WriteAllTo(sockets.Peer, "\xff" "b\r"));  // IAC IAC split across reads
  EXPECT_EQ(DrainSoon(3), "\xff" "b\r");
  ASSERT_TRUE(WriteAllTo(sockets.Peer, std::string("\0c\xff\xfa\x18\x01\xff\xf0\r\nd", 11)));
  EXPECT_EQ(DrainSoon(3), "c\rd");

  for (const char c : std::string("x\xffy")) SendByte(static_cast<uint8_t>(c));
  FlushLine();
  EXPECT_EQ(ReadSome(sockets.Peer, 3), "x y");
}

TEST_F(RealCommTest, NoLocalScreenWhereStandardOutputIsNoTerminal) {
  // A socket session whose standard output is a BBS's log file: the sysop's
  // screen is not drawn into it.
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a file");
    FreshRemote();
    ResetVideo();
    UseFakeConsole(true);
    SetLocalConsolePresent(true);
    SetFakeConsoleTerminals(terminal, false);
    SocketPair sockets;
    DoorSession.SocketHandle = sockets.Ours;
    ASSERT_EQ(OpenCommPort(), 0);
    EXPECT_EQ(LocalConsolePresent(), terminal);
    WriteText("Hello", true);
    FlushOutput();
    EXPECT_EQ(ReadSome(sockets.Peer, 7), "Hello\r\n");
    EXPECT_EQ(TakeFakeConsoleOutput().empty(), !terminal);
    GiveBackLine();
  }
  SetLocalConsolePresent(true);
}

TEST_F(RealCommTest, PlainSocketPassesEveryByteAsItIs) {
  // A BBS known to hand over decoded data: a 255 is a key like any other,
  // and the next key is not taken for a telnet command.
  FreshRemote();
  SocketPair sockets;
  DoorSession.SocketHandle = sockets.Ours;
  DoorSession.SocketTelnet = false;
  ASSERT_EQ(OpenCommPort(), 0);
  ASSERT_TRUE(WriteAllTo(sockets.Peer, "1\xff" "2\xff\xfb\x01\r\n"));
  EXPECT_EQ(DrainSoon(7), "1\xff" "2\xff\xfb\x01\r");
  for (const char c : std::string("x\xffy")) SendByte(static_cast<uint8_t>(c));
  FlushLine();
  EXPECT_EQ(ReadSome(sockets.Peer, 3), "x\xffy");
}

TEST_F(RealCommTest, StandardIoLineTakesTheTerminalAndGivesItBackAtExit) {
  FreshRemote();
  Pty pty;
  const termios found = SettingsOf(pty.Slave);
  SetStandardLineFds(pty.Slave, pty.Slave);
  ASSERT_EQ(OpenCommPort(), 0);
  EXPECT_FALSE(LocalConsolePresent());
  ASSERT_TRUE(WriteAllTo(pty.Master, "y\r\n"));
  EXPECT_EQ(DrainSoon(2), "y\r");
  ASSERT_TRUE(WriteAllTo(pty.Master, std::string("\r\0z", 3)));
  EXPECT_EQ(DrainSoon(2), "\rz");
  for (const char c : std::string("Hi\r\n")) SendByte(static_cast<uint8_t>(c));
  EXPECT_EQ(ReadSome(pty.Master, 4, 20), "");  // gathered, not yet sent
  EXPECT_EQ(EndCodeOf([] { EndProgram(0); }), 0);
  EXPECT_EQ(ReadSome(pty.Master, 4), "Hi\r\n");  // sent at exit, untranslated
  EXPECT_TRUE(SameSettings(SettingsOf(pty.Slave), found));
  SetLocalConsolePresent(true);
}

TEST_F(RealCommTest, CallerGoneEndsTheSessionAsALostCarrier) {
  enum class How { TerminalClosed, SocketClosed, HangUpSignalOnly };
  struct Row {
    const char* What;
    How Gone;
  };
  const Row rows[] = {{"terminal closed", How::TerminalClosed},
                      {"socket closed", How::SocketClosed},
                      {"only a hang-up signal", How::HangUpSignalOnly}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    FreshRemote();
    ResetInputState();
    Pty pty;
    SocketPair sockets;
    if (row.Gone == How::TerminalClosed) {
      SetStandardLineFds(pty.Slave, pty.Slave);
    } else {
      SetStandardLineFds(null_, null_);
      DoorSession.SocketHandle = sockets.Ours;
    }
    ASSERT_EQ(OpenCommPort(), 0);
    if (row.Gone == How::TerminalClosed) CloseFd(pty.Master);
    if (row.Gone == How::SocketClosed) CloseFd(sockets.Peer);
    if (row.Gone == How::HangUpSignalOnly) RaiseSignalForTests(SIGHUP);
    EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
    EXPECT_TRUE(DoorSession.LineDropped);
    EXPECT_LT(NowMs(), 1000);  // fake time: at the first look, not after a wait
    if (row.Gone != How::TerminalClosed) {
      EXPECT_NE(LocalText().find("Program timeout.  Carrier Dropped."), std::string::npos);
    }
    TakePendingSignal();
    UseFakeClock(true);
    SetLocalConsolePresent(true);
    ResetVideo();
  }
}

TEST_F(RealCommTest, AWaitingProgramWakesOnlyWhereTheCarrierMustBeLookedAt) {
  // Two silent minutes at a key wait, to the bell and to the end: where the
  // kernel tells of the caller's end the wait sleeps from deadline to
  // deadline; a serial device's DCD, which it does not tell, is looked at
  // once a second. (The waits counted are the key wait's, not the end's.)
  static int waits = 0;
  static IdleRoutine original = nullptr;
  original = IdleHook;
  IdleHook = [] {
    ++waits;
    original();
  };
  enum class Kind { Socket, Terminal, SerialWatched, SerialUnwatched };
  struct Row {
    const char* What;
    Kind Line;
    int64_t FewestWaits, MostWaits;
  };
  const Row rows[] = {{"socket", Kind::Socket, 1, 3},
                      {"standard I/O terminal", Kind::Terminal, 1, 3},
                      {"serial device, DCD watched", Kind::SerialWatched, 110, 130},
                      {"serial device, DCD not watched", Kind::SerialUnwatched, 1, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    FreshRemote();
    ResetInputState();
    ResetVideo();
    UseFakeClock(true);
    UseFakeModemLines(row.Line == Kind::SerialWatched || row.Line == Kind::SerialUnwatched);
    DoorSession.CarrierWatch = row.Line != Kind::SerialUnwatched;
    Pty pty;
    SocketPair sockets;
    if (row.Line == Kind::Socket) DoorSession.SocketHandle = sockets.Ours;
    if (row.Line == Kind::Terminal) SetStandardLineFds(pty.Slave, pty.Slave);
    if (row.Line == Kind::SerialWatched || row.Line == Kind::SerialUnwatched) {
      setenv("DVKCOM1", pty.Path.c_str(), 1);
      DoorSession.CommFlags = CommInternalOnly;
    }
    ASSERT_EQ(OpenCommPort(), 0);
    waits = 0;
    EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
    EXPECT_GE(waits, row.FewestWaits);
    EXPECT_LE(waits, row.MostWaits);
    GiveBackLine();
    SetStandardLineFds(null_, null_);
    UseFakeModemLines(false);
    ClearPortVariables();
  }
  IdleHook = original;
}

TEST_F(RealCommTest, UnwatchedCarrierLeavesOnlyTheInactivityRule) {
  FreshRemote();
  DoorSession.CarrierWatch = false;
  SocketPair sockets;
  DoorSession.SocketHandle = sockets.Ours;
  ASSERT_EQ(OpenCommPort(), 0);
  // The caller's side sends nothing more (its input ends) but still takes
  // what is sent, the bell included.
  ASSERT_EQ(shutdown(sockets.Peer, SHUT_WR), 0);
  EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
  EXPECT_GE(NowMs(), 2 * Minute);
  EXPECT_EQ(ReadSome(sockets.Peer, 4), "\a\a\r\n");
  EXPECT_FALSE(DoorSession.LineDropped);
  EXPECT_NE(LocalText().find("No input for 2 minutes."), std::string::npos);
  // Waiting, not spinning: about one wait per second of the two minutes.
  EXPECT_LT(FakeWaitCount(), 400);
}

TEST_F(RealCommTest, HeldTransmitterEndsTheSessionAfterOneMinute) {
  FreshRemote();
  Pty com;
  termios set = SettingsOf(com.Slave);
  set.c_iflag |= IXON;
  ASSERT_EQ(tcsetattr(com.Slave, TCSANOW, &set), 0);
  const termios found = SettingsOf(com.Slave);
  setenv("DVKCOM1", com.Path.c_str(), 1);
  DoorSession.CommFlags = CommInternalOnly;
  ASSERT_EQ(OpenCommPort(), 0);
  ASSERT_TRUE(WriteAllTo(com.Master, "\x13m"));  // XOFF, then a byte to know it arrived
  ASSERT_EQ(DrainSoon(1), "m");
  SendByte('x');
  EXPECT_EQ(EndCodeOf([] { FlushLine(); }), 0);
  EXPECT_GE(NowMs(), Minute);
  EXPECT_FALSE(DoorSession.LineDropped);
  EXPECT_NE(LocalText().find("Program timeout.  No input for 2 minutes."), std::string::npos);
  // The exit routine gave the device back with the call kept up.
  termios expected = found;
  expected.c_cflag &= ~tcflag_t(HUPCL);
  EXPECT_TRUE(SameSettings(SettingsOf(com.Slave), expected));
}

TEST_F(RealCommTest, SignalCutsAHeldWriteShort) {
  struct Row {
    int Signal;
    bool Dropped;
    const char* Told;  // on the local screen, or nullptr for nothing
  };
  const Row rows[] = {{SIGHUP, true, "Program timeout.  Carrier Dropped."},
                      {SIGTERM, false, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Signal);
    FreshRemote();
    ResetInputState();
    ResetVideo();
    UseFakeClock(true);
    SocketPair sockets;  // the peer reads nothing: the socket fills and holds
    DoorSession.SocketHandle = sockets.Ours;
    ASSERT_EQ(OpenCommPort(), 0);
    RaiseSignalForTests(row.Signal);
    EXPECT_EQ(EndCodeOf([] {
                for (int i = 0; i < (4 << 20); ++i) SendByte('x');
                FlushLine();
              }),
              0);
    EXPECT_EQ(NowMs(), 0);  // not a minute of waiting first
    EXPECT_EQ(DoorSession.LineDropped, row.Dropped);
    const size_t told = LocalText().find(row.Told != nullptr ? row.Told : "Program timeout.");
    EXPECT_EQ(told != std::string::npos, row.Told != nullptr);
    TakePendingSignal();
  }
}

TEST_F(RealCommTest, RingKeepsTheFirst1024BytesOfABurst) {
  FreshRemote();
  SocketPair sockets;
  DoorSession.SocketHandle = sockets.Ours;
  ASSERT_EQ(OpenCommPort(), 0);
  std::string sent;
  for (int i = 0; i < RxSize + 1; ++i) sent.push_back(static_cast<char>('A' + i % 26));
  ASSERT_TRUE(WriteAllTo(sockets.Peer, sent));
  std::string got;
  while (ByteWaiting()) got.push_back(static_cast<char>(ReadByte()));
  EXPECT_EQ(got, sent.substr(0, RxSize));
}

TEST_F(RealCommTest, HangUpAndExitOnASocket) {
  {
    // The end of the program leaves the connection to the BBS.
    FreshRemote();
    SocketPair sockets;
    DoorSession.SocketHandle = sockets.Ours;
    ASSERT_EQ(OpenCommPort(), 0);
    SendByte('o');
    SendByte('k');
    EXPECT_EQ(EndCodeOf([] { EndProgram(0); }), 0);
    EXPECT_EQ(ReadSome(sockets.Peer, 2), "ok");
    ASSERT_TRUE(WriteAllTo(sockets.Peer, "bbs"));
    EXPECT_EQ(ReadSome(sockets.Ours, 3), "bbs");
    EXPECT_FALSE(DoorSession.LineDropped);
  }
  {
    // The sysop's hang-up shuts it down, after what was gathered went out.
    FreshRemote();
    SocketPair sockets;
    DoorSession.SocketHandle = sockets.Ours;
    ASSERT_EQ(OpenCommPort(), 0);
    SendByte('!');
    HangUp();
    EXPECT_TRUE(DoorSession.LineDropped);
    EXPECT_FALSE(CarrierPresent());
    EXPECT_EQ(ReadSome(sockets.Peer, 2), "!");  // then the end
  }
}

// --- the end on a pseudo-terminal that is read at once -----------------------

// A BBS that reads the pseudo-terminal the moment the program has written to
// it, before the program's next step (the seam after each write), and stops
// once the program is gone: what it took, the fake time of each write it
// read after, and the pipe that takes the report to the test.
struct AtOnceReader {
  int Master = -1;
  int Report = -1;
  std::string Took;
  std::vector<int64_t> WritesAt;
};
AtOnceReader Reader;

void ReadAtOnce() {
  Reader.Took += ReadSome(Reader.Master, 4096, 20);
  Reader.WritesAt.push_back(NowMs());
}

// The end hook of the program under test: the exit code, the fake time of
// the end and of each write, then what the reader took.
[[noreturn]] void ReportTheEnd(int code) {
  std::string report = std::to_string(code) + " " + std::to_string(NowMs());
  for (const int64_t at : Reader.WritesAt) report += " " + std::to_string(at);
  report += "\n" + Reader.Took;
  _exit(WriteAllTo(Reader.Report, report) ? 0 : 1);
}

TEST_F(RealCommTest, ARunTimeErrorLineIsWaitedForThoughTheLastBytesWereReadAtOnce) {
  // On standard I/O a run-time error's line goes to the caller's terminal
  // after the line's last bytes. A read of those that came at once cannot be
  // told from their write's own wake-up: a wait for the line first would use
  // up the whole limit on it, and the error line would then go out without a
  // wait, lost to a BBS that stops reading once the program is gone. The
  // error line follows the goodbye at once, and the limit is for it (read at
  // once too, unseen, it costs all of it).
  FreshRemote();
  Pty pty;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  std::fflush(stdout);  // nothing of the test's own output may reach the child's
  std::fflush(stderr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Standard output and error are the caller's terminal, and so is the
    // line's input.
    dup2(pty.Slave, 1);
    dup2(pty.Slave, 2);
    close(report[0]);
    Reader.Master = pty.Master;
    Reader.Report = report[1];
    UseFakeConsole(false);  // the end message goes to the real standard error
    SetStandardLineFds(pty.Slave, 1);
    SetEndHook(ReportTheEnd);
    if (OpenCommPort() != 0) _exit(1);
    SetLineWrittenHook(ReadAtOnce);
    for (const char c : std::string("Goodbye")) SendByte(static_cast<uint8_t>(c));
    EndWithIoError(100, "TARVOL.INS");
  }
  close(report[1]);
  const std::string got = ReadToEnd(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << got;
  std::istringstream times(got.substr(0, got.find('\n')));
  int code = -1;
  int64_t endAt = -1;
  std::vector<int64_t> writesAt;
  times >> code >> endAt;
  for (int64_t at; times >> at;) writesAt.push_back(at);
  EXPECT_EQ(code, 100);
  EXPECT_EQ(got.substr(got.find('\n') + 1), "GoodbyeRuntime I/O error 100 on TARVOL.INS\r\n");
  ASSERT_EQ(writesAt.size(), 2u);
  EXPECT_EQ(writesAt[1], writesAt[0]);   // no wait between the goodbye and the error line
  EXPECT_EQ(endAt - writesAt[1], 2000);  // the whole limit after the error line
}

}  // namespace
}  // namespace tarv::test
