// The three real line drivers against real kernel objects made here: a
// pseudo-terminal pair for standard I/O and the serial driver (named by its
// path), a socket pair for the socket line. Waits for a held transmitter run
// on the fake clock; the real descriptors are only polled briefly.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Line.h"
#include "platform/Wait.h"
#include "tests/real_line_objects.h"

namespace tarv {
namespace {

using test::CloseFd;
using test::Pipe;
using test::Pty;
using test::ReadSome;
using test::SameSettings;
using test::SettingsOf;
using test::SocketPair;
using test::WriteAllTo;

constexpr int Minute = 60000;

class RealLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFakeClock(true);
    UseFakeConsole(true);
    ResetWaitState();
    SetLine(nullptr);
    UseFakeModemLines(false);
    TakePendingSignal();
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    CloseLine();
    SetLineWrittenHook(nullptr);
    SetStandardLineFds(0, 1);
    UseFakeModemLines(false);
    SetLine(nullptr);
    UseFakeConsole(false);
    UseFakeClock(false);
    TakePendingSignal();
  }
  void CloseLine() {
    if (line_ != nullptr) line_->Close();
    line_ = nullptr;
  }

  // Everything the line delivers until `want` bytes came or nothing more
  // arrives within a short poll; `lost` tells whether the line ended.
  std::string ReadFromLine(size_t want, bool* lost = nullptr) {
    std::string got;
    char buffer[512];
    if (lost != nullptr) *lost = false;
    for (int round = 0; round < 50 && got.size() < want; ++round) {
      int count = 0;
      const LineRead result = line_->Read(buffer, int(sizeof buffer), count);
      if (result == LineRead::Data) {
        got.append(buffer, size_t(count));
        continue;
      }
      if (result == LineRead::Lost) {
        if (lost != nullptr) *lost = true;
        break;
      }
      pollfd p{line_->PollFd(), POLLIN, 0};
      if (p.fd < 0 || poll(&p, 1, 200) <= 0) break;
    }
    return got;
  }

  const LineOps* line_ = nullptr;  // given back at the end of each test
};

// --- standard I/O ----------------------------------------------------------

TEST_F(RealLineTest, StdioTerminalIsRawForTheSessionAndRestoredExactly) {
  Pty pty;
  const termios found = SettingsOf(pty.Slave);
  ASSERT_NE(found.c_lflag & ICANON, 0u) << "a new pseudo-terminal starts cooked";
  const int flags = fcntl(pty.Slave, F_GETFL);
  SetStandardLineFds(pty.Slave, pty.Slave);
  line_ = OpenStdioLine();
  ASSERT_NE(line_, nullptr);
  EXPECT_STREQ(line_->Name, " Standard I/O line");

  const termios raw = SettingsOf(pty.Slave);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag, found.c_cflag);

  // Bytes pass both ways as they are: no CR added, no CR turned into LF, no
  // echo of the caller's keys.
  EXPECT_EQ(line_->Write("one\ntwo\r\n", 1000), 9);
  EXPECT_EQ(ReadSome(pty.Master, 9), "one\ntwo\r\n");
  ASSERT_TRUE(WriteAllTo(pty.Master, "k\r"));
  EXPECT_EQ(ReadFromLine(2), "k\r");
  EXPECT_EQ(ReadSome(pty.Master, 1, 20), "");
  EXPECT_TRUE(line_->Carrier());
  // The BBS's open file description keeps its flags.
  EXPECT_EQ(fcntl(pty.Slave, F_GETFL), flags);

  CloseLine();
  EXPECT_TRUE(SameSettings(SettingsOf(pty.Slave), found));
}

TEST_F(RealLineTest, StdioAnswersOnlyWhenStandardInputIsThere) {
  // Each standard input also as KindOfStandardInput sees it: what may beat a
  // socket the BBS names (a terminal of no session of ours is one handed
  // down from further up).
  using Kind = StandardInputKind;
  struct Row {
    const char* What;
    std::function<int(Pty&, SocketPair&, Pipe&, FILE*)> Make;  // the input descriptor
    bool Answers;
    Kind Is;
  };
  const Row rows[] = {
      {"closed", [](Pty&, SocketPair&, Pipe&, FILE*) { return test::ClosedFd(); }, false,
       Kind::Other},
      {"/dev/null", [](Pty&, SocketPair&, Pipe&, FILE*) { return open("/dev/null", O_RDONLY); },
       false, Kind::Other},
      {"pipe ended empty",
       [](Pty&, SocketPair&, Pipe& p, FILE*) { CloseFd(p.Write); return p.Read; }, false,
       Kind::MadeForProgram},
      {"pipe ended with bytes left",
       [](Pty&, SocketPair&, Pipe& p, FILE*) {
         WriteAllTo(p.Write, "x");
         CloseFd(p.Write);
         return p.Read;
       },
       true, Kind::MadeForProgram},
      {"pipe open", [](Pty&, SocketPair&, Pipe& p, FILE*) { return p.Read; }, true,
       Kind::MadeForProgram},
      {"empty file", [](Pty&, SocketPair&, Pipe&, FILE* f) { return fileno(f); }, false,
       Kind::Other},
      {"file", [](Pty&, SocketPair&, Pipe&, FILE* f) {
         std::fputs("keys", f);
         std::fflush(f);
         std::rewind(f);
         return fileno(f);
       },
       true, Kind::Other},
      {"socket whose peer left",
       [](Pty&, SocketPair& s, Pipe&, FILE*) { CloseFd(s.Peer); return s.Ours; }, false,
       Kind::MadeForProgram},
      {"socket", [](Pty&, SocketPair& s, Pipe&, FILE*) { return s.Ours; }, true,
       Kind::MadeForProgram},
      {"terminal", [](Pty& t, SocketPair&, Pipe&, FILE*) { return t.Slave; }, true,
       Kind::InheritedTerminal},
      {"terminal hung up",
       [](Pty& t, SocketPair&, Pipe&, FILE*) { CloseFd(t.Master); return t.Slave; }, false,
       Kind::Other},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    Pty pty;
    SocketPair sockets;
    Pipe pipe;
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int out = open("/dev/null", O_WRONLY);
    const int in = row.Make(pty, sockets, pipe, file);
    SetStandardLineFds(in, out);
    EXPECT_EQ(KindOfStandardInput(), row.Is);
    line_ = OpenStdioLine();
    EXPECT_EQ(line_ != nullptr, row.Answers);
    CloseLine();
    if (std::string(row.What) == "/dev/null") close(in);
    close(out);
    std::fclose(file);
  }
}

// What KindOfStandardInput says of a pseudo-terminal that is the controlling
// terminal of a new session, asked `below` generations under the session's
// leader (0: by the leader itself). Each generation is a child process; the
// answer comes back through a pipe.
StandardInputKind KindInSessionOnTerminal(int below) {
  int report[2];
  if (pipe(report) != 0) return StandardInputKind::Other;
  const pid_t leader = fork();
  if (leader == 0) {
    close(report[0]);
    Pty pty;
    char kind = 'x';
    if (setsid() >= 0 && ioctl(pty.Slave, TIOCSCTTY, 0) == 0) {
      for (int generation = 0; generation < below; ++generation) {
        const pid_t child = fork();
        if (child != 0) {
          int status = 0;
          if (child > 0) waitpid(child, &status, 0);
          _exit(0);
        }
      }
      SetStandardLineFds(pty.Slave, pty.Slave);
      kind = char('0' + int(KindOfStandardInput()));
    }
    const ssize_t written = write(report[1], &kind, 1);
    _exit(written == 1 ? 0 : 1);
  }
  close(report[1]);
  char kind = 'x';
  const ssize_t got = read(report[0], &kind, 1);
  close(report[0]);
  int status = 0;
  if (leader > 0) waitpid(leader, &status, 0);
  if (got != 1 || kind == 'x') return StandardInputKind::Other;
  return StandardInputKind(kind - '0');
}

// Whether this machine tells a terminal's session: a kernel does, an
// emulator of another machine's (qemu-user 7.2) may not pass the request on.
bool TerminalSessionsKnown() {
  const pid_t leader = fork();
  if (leader == 0) {
    Pty pty;
    const bool known = setsid() >= 0 && ioctl(pty.Slave, TIOCSCTTY, 0) == 0 &&
                       tcgetsid(pty.Slave) == getpid();
    _exit(known ? 0 : 1);
  }
  int status = 0;
  return leader > 0 && waitpid(leader, &status, 0) == leader && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(RealLineTest, ATerminalIsMadeForTheProgramWhenItOrItsParentLeadsItsSession) {
  using Kind = StandardInputKind;
  if (!TerminalSessionsKnown()) GTEST_SKIP() << "this machine does not tell a terminal's session";
  // A terminal that is the controlling terminal of a session: made for the
  // program when the program or its parent leads that session (a launcher,
  // or the shell it starts the door with), handed down when the leader is
  // further up (a BBS started from a shell in the sysop's terminal window).
  // A terminal of no session of ours: the table above.
  EXPECT_EQ(KindInSessionOnTerminal(0), Kind::MadeForProgram);
  EXPECT_EQ(KindInSessionOnTerminal(1), Kind::MadeForProgram);
  EXPECT_EQ(KindInSessionOnTerminal(2), Kind::InheritedTerminal);
  EXPECT_EQ(KindInSessionOnTerminal(3), Kind::InheritedTerminal);
}

TEST_F(RealLineTest, StdioCallerGoneIsALostCarrier) {
  struct Row {
    const char* What;
    bool Terminal;  // else a pipe pair, or a socket (below)
    bool Socket;
  };
  const Row rows[] = {{"terminal", true, false}, {"pipes", false, false}, {"socket", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    Pty pty;
    SocketPair sockets;
    Pipe in, out;
    if (row.Terminal) {
      SetStandardLineFds(pty.Slave, pty.Slave);
    } else if (row.Socket) {
      SetStandardLineFds(sockets.Ours, sockets.Ours);
    } else {
      SetStandardLineFds(in.Read, out.Write);
    }
    line_ = OpenStdioLine();
    ASSERT_NE(line_, nullptr);
    EXPECT_EQ(line_->Write("hi", 1000), 2);
    EXPECT_TRUE(line_->Carrier());
    EXPECT_GE(line_->PollFd(), 0);
    // The caller's last words, then the caller is gone.
    if (row.Terminal) {
      CloseFd(pty.Master);
    } else if (row.Socket) {
      WriteAllTo(sockets.Peer, "bye");
      CloseFd(sockets.Peer);
    } else {
      WriteAllTo(in.Write, "bye");
      CloseFd(in.Write);
      CloseFd(out.Read);
    }
    bool lost = false;
    const std::string last = ReadFromLine(10, &lost);
    // A terminal's hang-up throws its input away; a pipe or socket is read
    // to its last byte first.
    EXPECT_EQ(last, row.Terminal ? "" : "bye");
    EXPECT_TRUE(lost);
    EXPECT_FALSE(line_->Carrier());
    EXPECT_EQ(line_->PollFd(), -1);
    EXPECT_EQ(line_->Write("more", 1000), -1);
    CloseLine();
  }
}

TEST_F(RealLineTest, StdioWriteIntoAClosedPipeIsALostCarrier) {
  Pipe in, out;
  SetStandardLineFds(in.Read, out.Write);
  line_ = OpenStdioLine();
  ASSERT_NE(line_, nullptr);
  CloseFd(out.Read);
  EXPECT_EQ(line_->Write("x", Minute), -1);  // EPIPE, at once
  EXPECT_EQ(NowMs(), 0);
  EXPECT_FALSE(line_->Carrier());
}

TEST_F(RealLineTest, StdioHangUpLetsGoOfTheTerminal) {
  Pty pty;
  const termios found = SettingsOf(pty.Slave);
  int fd = dup(pty.Slave);
  SetStandardLineFds(fd, fd);
  line_ = OpenStdioLine();
  ASSERT_NE(line_, nullptr);
  line_->HangUp();
  EXPECT_FALSE(line_->Carrier());
  EXPECT_EQ(line_->PollFd(), -1);
  EXPECT_TRUE(SameSettings(SettingsOf(pty.Slave), found));
  EXPECT_TRUE(test::IsDevNullFd(fd));
  // Nothing of the line holds the terminal any more: once the test's own
  // descriptor is gone, the BBS's side sees the hang-up.
  CloseFd(pty.Slave);
  char c = 0;
  errno = 0;
  EXPECT_EQ(read(pty.Master, &c, 1), -1);
  EXPECT_EQ(errno, EIO);
  CloseLine();
  close(fd);
}

TEST_F(RealLineTest, StdioSocketIsShutDownOnlyByAHangUp) {
  SocketPair sockets;
  SetStandardLineFds(sockets.Ours, sockets.Ours);
  line_ = OpenStdioLine();
  ASSERT_NE(line_, nullptr);
  CloseLine();  // the end of the program: the connection stays
  ASSERT_TRUE(WriteAllTo(sockets.Ours, "still"));
  EXPECT_EQ(ReadSome(sockets.Peer, 5), "still");

  line_ = OpenStdioLine();
  ASSERT_NE(line_, nullptr);
  line_->HangUp();
  char c = 0;
  EXPECT_EQ(read(sockets.Peer, &c, 1), 0);
}

// --- socket line -----------------------------------------------------------

TEST_F(RealLineTest, SocketLineOnlyForAConnectedSocket) {
  Pipe pipe;
  EXPECT_EQ(OpenSocketLine(-1), nullptr);
  EXPECT_EQ(OpenSocketLine(test::ClosedFd()), nullptr);
  EXPECT_EQ(OpenSocketLine(pipe.Read), nullptr);
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;  // an abstract name: nothing on disk
  std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "tarv-%d", int(getpid()));
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  EXPECT_EQ(OpenSocketLine(listening), nullptr);
  close(listening);

  SocketPair sockets;
  line_ = OpenSocketLine(sockets.Ours);
  ASSERT_NE(line_, nullptr);
  EXPECT_EQ(std::string(line_->Name), " Socket line " + std::to_string(sockets.Ours));
}

TEST_F(RealLineTest, SocketLinePassesBytesAndStaysOpenAtExit) {
  SocketPair sockets;
  const int flags = fcntl(sockets.Ours, F_GETFL);
  line_ = OpenSocketLine(sockets.Ours);
  ASSERT_NE(line_, nullptr);
  const std::string bytes("a\xff\r\0z", 5);
  EXPECT_EQ(line_->Write(bytes, 1000), 5);
  EXPECT_EQ(ReadSome(sockets.Peer, 5), bytes);
  ASSERT_TRUE(WriteAllTo(sockets.Peer, bytes));
  EXPECT_EQ(ReadFromLine(5), bytes);
  EXPECT_EQ(fcntl(sockets.Ours, F_GETFL), flags);

  CloseLine();
  // The BBS takes the caller back on the same connection.
  ASSERT_TRUE(WriteAllTo(sockets.Ours, "back"));
  EXPECT_EQ(ReadSome(sockets.Peer, 4), "back");
}

TEST_F(RealLineTest, SocketPeerGoneIsALostCarrier) {
  {
    SocketPair sockets;
    line_ = OpenSocketLine(sockets.Ours);
    ASSERT_NE(line_, nullptr);
    WriteAllTo(sockets.Peer, "bye");
    CloseFd(sockets.Peer);
    EXPECT_TRUE(line_->Carrier());  // the last bytes are read first
    bool lost = false;
    EXPECT_EQ(ReadFromLine(10, &lost), "bye");
    EXPECT_TRUE(lost);
    EXPECT_FALSE(line_->Carrier());
    EXPECT_EQ(line_->PollFd(), -1);
    CloseLine();
  }
  {
    // Sending to a peer that left is EPIPE, never a signal that kills.
    SocketPair sockets;
    line_ = OpenSocketLine(sockets.Ours);
    ASSERT_NE(line_, nullptr);
    CloseFd(sockets.Peer);
    signal(SIGPIPE, SIG_DFL);
    EXPECT_EQ(line_->Write("x", Minute), -1);
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(NowMs(), 0);
    EXPECT_FALSE(line_->Carrier());
  }
}

TEST_F(RealLineTest, SocketHangUpShutsItDown) {
  SocketPair sockets;
  line_ = OpenSocketLine(sockets.Ours);
  ASSERT_NE(line_, nullptr);
  line_->HangUp();
  EXPECT_FALSE(line_->Carrier());
  EXPECT_EQ(line_->PollFd(), -1);
  char c = 0;
  EXPECT_EQ(read(sockets.Peer, &c, 1), 0);
}

TEST_F(RealLineTest, SocketHeldTransmitterGivesUpAfterTheWait) {
  SocketPair sockets;
  line_ = OpenSocketLine(sockets.Ours);
  ASSERT_NE(line_, nullptr);
  // The peer reads nothing: the socket's buffers fill and stay full. What
  // went before they filled is told at once, without a wait; then nothing
  // more goes for the whole wait.
  const std::string lots(4 << 20, 'x');
  const int taken = line_->Write(lots, Minute);
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, int(lots.size()));
  EXPECT_EQ(NowMs(), 0);
  EXPECT_EQ(line_->Write(std::string_view(lots).substr(size_t(taken)), Minute), 0);
  EXPECT_GE(NowMs(), Minute);
  EXPECT_TRUE(line_->Carrier());  // held is not gone
}

// --- moments ----------------------------------------------------------------

TEST_F(RealLineTest, AReadThatTookAllThereWasStandsForItsMoment) {
  // Between a key and the next wait the program looks for input again and
  // again: a read that took fewer bytes than it had room for answers for the
  // rest of that moment, carrier included. What comes meanwhile, even the
  // caller's end, is read after the wait.
  SocketPair sockets;
  line_ = OpenSocketLine(sockets.Ours);
  ASSERT_NE(line_, nullptr);
  ASSERT_TRUE(WriteAllTo(sockets.Peer, "k"));
  char buffer[16];
  int count = 0;
  ASSERT_EQ(line_->Read(buffer, int(sizeof buffer), count), LineRead::Data);
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(WriteAllTo(sockets.Peer, "j"));
  CloseFd(sockets.Peer);
  EXPECT_EQ(line_->Read(buffer, int(sizeof buffer), count), LineRead::Empty);
  EXPECT_TRUE(line_->Carrier());
  WaitForInput(0);
  EXPECT_EQ(ReadFromLine(1), "j");
  bool lost = false;
  EXPECT_EQ(ReadFromLine(1, &lost), "");
  EXPECT_TRUE(lost);
  EXPECT_FALSE(line_->Carrier());
}

// --- the drain at the end ------------------------------------------------------

// The far side that the seam after each write reads at once, before the
// program's next step (SetLineWrittenHook), and what it took there.
int ReadAtOnceFd = -1;
std::string TookAtOnce;
void ReadAtOnce() { TookAtOnce += ReadSome(ReadAtOnceFd, 4096, 20); }

TEST_F(RealLineTest, DrainWaitsUntilTheFarSideTookWhatWasWritten) {
  // The drain's limit in fake time: a far side that reads nothing costs all
  // of it, one that read (or went) none of it. A pseudo-terminal's reader
  // that read before the drain began is seen all the same, and is then given
  // a moment to read more; but one that read at once, before the program's
  // next step, cannot be told from the write's own wake-up (LineIo.h): that
  // costs the whole limit, and the drain says it was not read, never the
  // other way round.
  enum class Kind { Socket, Pipes, Terminal, SerialTerminal };
  enum class Far { Read, ReadAtOnce, ReadsNothing, Gone };
  struct Row {
    const char* What;
    Kind Line;
    Far Side;
    bool Drained;
    int64_t Waited;
  };
  constexpr int Limit = 2000;
  constexpr int ReaderQuiet = 50;
  const Row rows[] = {
      {"socket read", Kind::Socket, Far::Read, true, 0},
      {"socket unread", Kind::Socket, Far::ReadsNothing, false, Limit},
      {"socket closed", Kind::Socket, Far::Gone, false, 0},
      {"pipe read", Kind::Pipes, Far::Read, true, 0},
      {"pipe unread", Kind::Pipes, Far::ReadsNothing, false, Limit},
      {"pipe closed", Kind::Pipes, Far::Gone, false, 0},
      {"terminal read", Kind::Terminal, Far::Read, true, ReaderQuiet},
      {"terminal read at once", Kind::Terminal, Far::ReadAtOnce, false, Limit},
      {"terminal unread", Kind::Terminal, Far::ReadsNothing, false, Limit},
      {"terminal closed", Kind::Terminal, Far::Gone, false, 0},
      {"serial terminal read", Kind::SerialTerminal, Far::Read, true, ReaderQuiet},
      {"serial terminal unread", Kind::SerialTerminal, Far::ReadsNothing, false, Limit},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    UseFakeClock(true);
    Pty pty;
    SocketPair sockets;
    Pipe in, out;
    int far = -1;  // the descriptor the far side reads
    int error = 0;
    switch (row.Line) {
      case Kind::Socket:
        line_ = OpenSocketLine(sockets.Ours);
        far = sockets.Peer;
        break;
      case Kind::Pipes:
        SetStandardLineFds(in.Read, out.Write);
        line_ = OpenStdioLine();
        far = out.Read;
        break;
      case Kind::Terminal:
        SetStandardLineFds(pty.Slave, pty.Slave);
        line_ = OpenStdioLine();
        far = pty.Master;
        break;
      case Kind::SerialTerminal:
        line_ = OpenSerialLine(pty.Path, true, error);
        far = pty.Master;
        break;
    }
    ASSERT_NE(line_, nullptr);
    ReadAtOnceFd = far;
    TookAtOnce.clear();
    if (row.Side == Far::ReadAtOnce) SetLineWrittenHook(ReadAtOnce);
    ASSERT_EQ(line_->Write("goodbye", 1000), 7);
    SetLineWrittenHook(nullptr);
    if (row.Side == Far::ReadAtOnce) {
      EXPECT_EQ(TookAtOnce, "goodbye");
    }
    if (row.Side == Far::Read) {
      EXPECT_EQ(ReadSome(far, 7), "goodbye");
    }
    if (row.Side == Far::Gone) {
      if (row.Line == Kind::Socket) CloseFd(sockets.Peer);
      if (row.Line == Kind::Pipes) CloseFd(out.Read);
      if (row.Line == Kind::Terminal) CloseFd(pty.Master);
    }
    EXPECT_EQ(line_->Drain(Limit), row.Drained);
    EXPECT_EQ(NowMs(), row.Waited);
    CloseLine();
  }
}

// --- serial device -----------------------------------------------------------

TEST_F(RealLineTest, SerialKeepsTheLineSettingsAndGivesThemBack) {
  Pty pty;
  termios set = SettingsOf(pty.Slave);
  cfsetspeed(&set, B2400);
  set.c_cflag = (set.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | HUPCL;
  set.c_iflag |= IXON;
  ASSERT_EQ(tcsetattr(pty.Slave, TCSANOW, &set), 0);
  const termios found = SettingsOf(pty.Slave);
  int error = 0;
  line_ = OpenSerialLine(pty.Path, true, error);
  ASSERT_NE(line_, nullptr) << error;
  EXPECT_STREQ(line_->Name, " Internal Comm Active");

  const termios raw = SettingsOf(pty.Slave);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & HUPCL, 0u);  // closing never drops the call
  EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), found.c_cflag & (CSIZE | PARENB));
  EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&found));
  EXPECT_NE(raw.c_iflag & IXON, 0u);  // flow control as the BBS set it

  EXPECT_EQ(line_->Write("a\nb", 1000), 3);
  EXPECT_EQ(ReadSome(pty.Master, 3), "a\nb");
  ASSERT_TRUE(WriteAllTo(pty.Master, "q\r"));
  EXPECT_EQ(ReadFromLine(2), "q\r");

  CloseLine();
  termios expected = found;
  expected.c_cflag &= ~tcflag_t(HUPCL);
  EXPECT_TRUE(SameSettings(SettingsOf(pty.Slave), expected));
}

TEST_F(RealLineTest, SerialDeviceThatCannotServe) {
  int error = 0;
  EXPECT_EQ(OpenSerialLine("/nonexistent/ttyS9", true, error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(OpenSerialLine("/dev/null", true, error), nullptr);
  EXPECT_EQ(error, ENOTTY);
  EXPECT_FALSE(SystemErrorText(ENOENT).empty());
}

TEST_F(RealLineTest, SerialWithoutModemLinesJudgesTheCarrierByTheDevice) {
  Pty pty;
  int error = 0;
  line_ = OpenSerialLine(pty.Path, true, error);
  ASSERT_NE(line_, nullptr);
  EXPECT_TRUE(line_->Carrier());
  CloseFd(pty.Master);
  EXPECT_FALSE(line_->Carrier());
  bool lost = false;
  ReadFromLine(1, &lost);
  EXPECT_TRUE(lost);
  EXPECT_EQ(line_->PollFd(), -1);
  CloseLine();

  // No DTR to drop: a hang-up only stops using the line, without a wait.
  Pty other;
  line_ = OpenSerialLine(other.Path, true, error);
  ASSERT_NE(line_, nullptr);
  line_->HangUp();
  EXPECT_EQ(NowMs(), 0);
  EXPECT_FALSE(line_->Carrier());
}

TEST_F(RealLineTest, SerialHeldByXoffEndsAfterTheLimit) {
  Pty pty;
  termios set = SettingsOf(pty.Slave);
  set.c_iflag |= IXON;
  ASSERT_EQ(tcsetattr(pty.Slave, TCSANOW, &set), 0);
  int error = 0;
  line_ = OpenSerialLine(pty.Path, true, error);
  ASSERT_NE(line_, nullptr);
  // XOFF from the caller's side holds the transmitter; the byte after it
  // shows that it has been taken in.
  ASSERT_TRUE(WriteAllTo(pty.Master, "\x13m"));
  ASSERT_EQ(ReadFromLine(1), "m");
  EXPECT_EQ(line_->Write(std::string(100, 'x'), Minute), 0);
  EXPECT_GE(NowMs(), Minute);
  EXPECT_EQ(ReadSome(pty.Master, 1, 20), "");
  EXPECT_TRUE(line_->Carrier());
  // XON lets it go again.
  ASSERT_TRUE(WriteAllTo(pty.Master, "\x11n"));
  ASSERT_EQ(ReadFromLine(1), "n");
  EXPECT_EQ(line_->Write("ok", Minute), 2);
  EXPECT_EQ(ReadSome(pty.Master, 2), "ok");
}

TEST_F(RealLineTest, SerialModemLinesCarrierCtsAndDtr) {
  struct Row {
    const char* What;
    bool Dcd, Cts, WatchCarrier;
    int Taken;       // what Write tells: bytes taken, or -1 for a lost caller
    int64_t Waited;  // fake time the write took
  };
  const Row rows[] = {
      {"lines up", true, true, true, 4, 0},
      {"CTS low holds the transmitter for the minute", true, false, true, 0, Minute},
      {"DCD drops while held", false, false, true, -1, 0},
      {"DCD unwatched while held", false, false, false, 0, Minute},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    UseFakeClock(true);
    UseFakeModemLines(true);
    FakeModem().Dcd = row.Dcd;
    FakeModem().Cts = row.Cts;
    Pty pty;
    int error = 0;
    line_ = OpenSerialLine(pty.Path, row.WatchCarrier, error);
    ASSERT_NE(line_, nullptr);
    EXPECT_EQ(line_->Carrier(), row.Dcd);
    EXPECT_EQ(line_->Write("data", Minute), row.Taken);
    EXPECT_EQ(NowMs(), row.Waited);
    const bool sent = row.Taken == 4;
    EXPECT_EQ(ReadSome(pty.Master, 4, sent ? 200 : 20), sent ? "data" : "");
    CloseLine();
  }

  // The sysop's hang-up: DTR low for about two seconds, not raised again.
  UseFakeClock(true);
  UseFakeModemLines(true);
  Pty pty;
  int error = 0;
  line_ = OpenSerialLine(pty.Path, true, error);
  ASSERT_NE(line_, nullptr);
  line_->HangUp();
  EXPECT_EQ(FakeModem().DtrDrops, 1);
  EXPECT_FALSE(FakeModem().Dtr);
  EXPECT_EQ(NowMs(), 2000);
  EXPECT_FALSE(line_->Carrier());
  EXPECT_EQ(line_->PollFd(), -1);
}

// --- the real wait -------------------------------------------------------------

// A real timer stands in for a signal that comes later: it records a hang-up
// signal as the handlers do, which wakes a wait through the wake-up pipe.
void OnAlarm(int) { RaiseSignalForTests(SIGHUP); }

void ArmAlarm(int ms) {
  signal(SIGALRM, OnAlarm);
  itimerval t{};
  t.it_value.tv_usec = ms * 1000;
  setitimer(ITIMER_REAL, &t, nullptr);
}

void DisarmAlarm() {
  itimerval t{};
  setitimer(ITIMER_REAL, &t, nullptr);
  signal(SIGALRM, SIG_DFL);
}

class RealWaitTest : public RealLineTest {
 protected:
  void SetUp() override {
    RealLineTest::SetUp();
    InstallSignalHandlers();
    TakePendingSignal();
    UseFakeClock(false);
  }
  void TearDown() override {
    DisarmAlarm();
    RealLineTest::TearDown();
    for (int signo : {SIGHUP, SIGTERM, SIGINT}) signal(signo, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
  }
};

TEST_F(RealWaitTest, HungUpLineIsNotPolledAgain) {
  SocketPair sockets;
  line_ = OpenSocketLine(sockets.Ours);
  ASSERT_NE(line_, nullptr);
  SetLine(line_);
  CloseFd(sockets.Peer);
  WaitForInput(0);  // the hang-up shows once
  ArmAlarm(30);
  WaitForInput(-1);  // polling the line again would return at once, for ever
  EXPECT_EQ(PendingSignal(), SIGHUP);
  DisarmAlarm();
  TakePendingSignal();

  // A line opened anew on a descriptor of the same number is polled again.
  SocketPair fresh;
  ASSERT_TRUE(WriteAllTo(fresh.Peer, "x"));
  ASSERT_EQ(dup2(fresh.Ours, sockets.Ours), sockets.Ours);
  line_ = OpenSocketLine(sockets.Ours);
  SetLine(line_);
  ArmAlarm(2000);  // only if the wait wrongly blocks
  WaitForInput(-1);
  DisarmAlarm();
  EXPECT_EQ(PendingSignal(), 0);
}

TEST_F(RealWaitTest, NoKeyboardNoWatchOnStandardInput) {
  // A session without a local console, standard input /dev/null (always
  // readable, at its end): the wait sleeps on until something comes.
  const int saved = dup(0);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_EQ(dup2(null, 0), 0);
  UseFakeConsole(false);
  ConsoleWatchKeyboard(false);
  ArmAlarm(30);
  WaitForInput(-1);
  EXPECT_EQ(PendingSignal(), SIGHUP);
  DisarmAlarm();
  ConsoleWatchKeyboard(true);
  dup2(saved, 0);
  close(saved);
  close(null);
}

TEST_F(RealWaitTest, StandardInputLineIsNotPolledAsTheKeyboard) {
  SocketPair sockets;
  const int saved = dup(0);
  ASSERT_EQ(dup2(sockets.Ours, 0), 0);
  UseFakeConsole(false);  // the keyboard is standard input
  SetStandardLineFds(0, 0);
  line_ = OpenStdioLine();
  ASSERT_NE(line_, nullptr);
  SetLine(line_);
  CloseFd(sockets.Peer);
  WaitForInput(0);
  ArmAlarm(30);
  WaitForInput(-1);
  EXPECT_EQ(PendingSignal(), SIGHUP);
  DisarmAlarm();
  CloseLine();
  dup2(saved, 0);
  close(saved);
}

}  // namespace
}  // namespace tarv
