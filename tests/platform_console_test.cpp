// The local console: raw mode on a real pseudo-terminal and back, reading to
// the end of input, whole writes, UTF-8 from the locale, and the fake.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/Console.h"
#include "platform/Wait.h"
#include "tests/real_line_objects.h"

namespace tarv {
namespace {

// Runs `body` in a child process (so it may take over fds 0 and 1) and
// returns what it reported: "" means all was well.
std::string InChild(const std::function<std::string()>& body) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  // Empties stdio's buffer before the fork; otherwise the child would start with its own copy of
  // the parent's pending text, and that text could come out twice.
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(report[0]);
    std::string text = body();
    ssize_t ignored = write(report[1], text.data(), text.size());
    (void)ignored;
    // Leaves without running exit handlers, flushing stdio or going back into the test runner, all
    // of which belong to the parent.
    _exit(0);
  }
  // The parent has to give up its own write end, or ReadToEnd would wait for an end of input that
  // cannot come. Reading before waitpid also keeps a child with a long report from blocking on a
  // full pipe.
  close(report[1]);
  std::string text = test::ReadToEnd(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal may have written nothing, and an empty report means success, so the
  // death is added to the text to make the caller's comparison fail.
  if (!WIFEXITED(status)) text += " (child died)";
  return text;
}

// Compares field by field, so padding inside the structure cannot make equal settings look
// different. The control characters are compared as a whole array, which covers VMIN, VTIME and
// VINTR as well.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Takes what has already reached the master side and returns. The poll has a zero timeout, so an
// empty terminal ends the loop instead of blocking, as does a hang-up without data.
std::string DrainMaster(int master) {
  std::string got;
  char buffer[256];
  pollfd p{master, POLLIN, 0};
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

TEST(PlatformConsole, RawModeOnAPtyAndTheSettingsRestoredExactly) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // A cooked terminal with a few settings of the sysop's own to keep.
  termios cooked{};
  ASSERT_EQ(tcgetattr(slave, &cooked), 0);
  cooked.c_iflag |= ICRNL | IXON | IXANY;
  cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN | ECHOCTL;
  cooked.c_oflag |= OPOST | ONLCR;
  // These three values are unlike the usual defaults, so a restore that merely put back a standard
  // cooked mode would fail the comparison at the end.
  cooked.c_cc[VMIN] = 4;
  cooked.c_cc[VTIME] = 7;
  cooked.c_cc[VINTR] = 0x05;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);
  // Reads the settings back, because the terminal may not have taken each requested bit; the child
  // compares against what the terminal really holds.
  ASSERT_EQ(tcgetattr(slave, &cooked), 0);

  std::string report = InChild([&]() -> std::string {
    dup2(slave, 0);
    dup2(slave, 1);
    UseFakeConsole(false);
    if (!ConsoleIsTerminal()) return "not a terminal";
    ConsoleOpen();
    ConsoleOpen();  // a second open must not save the raw settings as the sysop's
    termios raw{};
    tcgetattr(0, &raw);
    std::string errors;
    if ((raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) != 0) errors += "lflag ";
    if ((raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR)) != 0) errors += "iflag ";
    if ((raw.c_oflag & OPOST) != 0) errors += "oflag ";
    if (raw.c_cc[VMIN] != 1 || raw.c_cc[VTIME] != 0) errors += "vmin/vtime ";
    // The cooked settings have OPOST and ONLCR on, which would turn this into a carriage return
    // and a newline. The bare newline in the bytes the master gets shows that raw mode was in
    // force.
    ConsoleWrite("\n");  // goes out untranslated
    ConsoleRestore();
    // The second restore must write nothing: the expected output holds the closing sequences once.
    ConsoleRestore();
    termios after{};
    tcgetattr(0, &after);
    if (!SameSettings(after, cooked)) errors += "not restored ";
    return errors;
  });
  EXPECT_EQ(report, "");
  // In order: the alternate screen is entered, the newline passes, then attributes are reset, the
  // cursor is shown and the alternate screen is left. The slave is still open here, so the master
  // can be read without a hang-up error after the child's exit.
  EXPECT_EQ(DrainMaster(master), "\x1b[?1049h\n\x1b[0m\x1b[?25h\x1b[?1049l");
  close(slave);
  close(master);
}

TEST(PlatformConsole, OpenWithoutATerminalLeavesTermiosAlone) {
  std::string report = InChild([]() -> std::string {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return "pipe";
    dup2(in[0], 0);
    dup2(out[1], 1);
    UseFakeConsole(false);
    if (ConsoleIsTerminal()) return "a pipe is no terminal";
    ConsoleOpen();
    ConsoleRestore();
    char buffer[64] = {};
    // One read is enough: both calls have already written, and the 26 bytes expected fit the
    // buffer of 64.
    ssize_t n = read(out[0], buffer, sizeof buffer);
    std::string got(buffer, n > 0 ? size_t(n) : 0);
    return got == "\x1b[?1049h\x1b[0m\x1b[?25h\x1b[?1049l" ? "" : "wrote: " + got;
  });
  EXPECT_EQ(report, "");
}

TEST(PlatformConsole, ReadGivesWaitingBytesThenEndOfInputForGood) {
  std::string report = InChild([]() -> std::string {
    int in[2];
    if (pipe(in) != 0) return "pipe";
    // If descriptor 0 was free, pipe has already put the read end there. Then dup2 would change
    // nothing and the close would shut the very input under test.
    if (in[0] != 0) {  // when the test runs with no standard input at all
      dup2(in[0], 0);
      close(in[0]);
    }
    UseFakeConsole(false);
    char buffer[8];
    std::string errors;
    // The write end is still open, so an empty pipe must give 0, meaning nothing yet, as opposed
    // to the -1 that marks the end of input.
    if (ConsoleRead(buffer, sizeof buffer) != 0) errors += "bytes from nowhere ";
    if (write(in[1], "ab", 2) != 2) return "write";
    if (ConsoleRead(buffer, sizeof buffer) != 2 || buffer[0] != 'a' || buffer[1] != 'b') {
      errors += "lost bytes ";
    }
    // The pipe was made inside this child, so this was the last write end and the reader can now
    // meet the end of input.
    close(in[1]);
    // That read took all there was: looks in the same moment find nothing
    // more; after a wait the end shows, and stays.
    if (ConsoleRead(buffer, sizeof buffer) != 0) errors += "looked again at once ";
    WaitForInput(0);
    if (ConsoleRead(buffer, sizeof buffer) != -1) errors += "no end ";
    if (ConsoleRead(buffer, sizeof buffer) != -1) errors += "end forgotten ";
    return errors;
  });
  EXPECT_EQ(report, "");
}

TEST(PlatformConsole, HungUpTerminalIsTheEndOfInput) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // It is closed before InChild forks, so the child inherits no copy of the master that would keep
  // the terminal connected.
  close(master);  // the far side hangs up: reads give EIO
  std::string report = InChild([&]() -> std::string {
    dup2(slave, 0);
    UseFakeConsole(false);
    char buffer[8];
    int first = ConsoleRead(buffer, sizeof buffer);
    return first == -1 ? "" : "read gave " + std::to_string(first);
  });
  EXPECT_EQ(report, "");
  close(slave);
}

// The fork is done here and not through InChild because the parent must empty the output pipe
// while the child is still writing. InChild would read just the report, and the child would wait
// for ever on a full pipe.
TEST(PlatformConsole, WriteDeliversEverythingThroughAFullNonBlockingPipe) {
  std::string big;
  // 300000 bytes are more than a pipe holds by default on Linux (65536), so the writer meets short
  // or refused writes. The repeating alphabet makes a lost or doubled piece show in the
  // comparison.
  for (int i = 0; i < 300000; ++i) big += char('A' + i % 26);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::fflush(stdout);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    dup2(out[1], 1);
    close(out[1]);
    // The flag belongs to the pipe's write end, so the parent's reads on the other end still block
    // as usual.
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    UseFakeConsole(false);
    _exit(ConsoleWrite(big) ? 0 : 1);
  }
  close(out[1]);
  const std::string got = test::ReadToEnd(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got.size(), big.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both strings of 300000
  // characters.
  EXPECT_TRUE(got == big);
}

TEST(PlatformConsole, Utf8FromTheFirstLocaleVariableSet) {
  struct Case {
    const char* All;
    const char* Ctype;
    const char* Lang;
    bool Utf8;
  };
  // The order is LC_ALL, LC_CTYPE, LANG, and the first one that is set and not empty decides
  // alone. With "", "en_GB.Utf-8" and "C", the empty LC_ALL is passed over, LC_CTYPE decides, and
  // the answer is true whatever LANG says. Letter case and the hyphen in the charset's name do not
  // matter.
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, false},
      {"C", nullptr, "en_US.UTF-8", false},  // LC_ALL decides
      {"", "en_GB.Utf-8", "C", true},        // an empty one does not
      {nullptr, "POSIX", "en_US.UTF-8", false},
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // The old values are copied as strings, since the pointers getenv gives may no longer hold after
  // setenv. They are put back at the end because the environment is shared by the whole test
  // program.
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = getenv(names[i]);
    had[i] = v != nullptr;
    if (had[i]) saved[i] = v;
  }
  UseFakeConsole(false);
  for (const Case& c : cases) {
    const char* values[] = {c.All, c.Ctype, c.Lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr) {
        setenv(names[i], values[i], 1);
      } else {
        // A null in the table means the variable is absent, which is a different case from one set
        // to an empty string.
        unsetenv(names[i]);
      }
    }
    EXPECT_EQ(ConsoleUtf8(), c.Utf8) << (c.All ? c.All : "-") << " " << (c.Ctype ? c.Ctype : "-")
                                     << " " << (c.Lang ? c.Lang : "-");
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i]) {
      setenv(names[i], saved[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

TEST(PlatformConsole, FakeConsoleCollectsWritesAndReadsScriptedKeys) {
  UseFakeConsole(true);
  ResetWaitState();
  EXPECT_TRUE(ConsoleIsTerminal());
  EXPECT_TRUE(ConsoleWrite("one "));
  EXPECT_TRUE(ConsoleWrite("two"));
  EXPECT_EQ(TakeFakeConsoleOutput(), "one two");
  // Taking the output also empties it, so a second take finds nothing.
  EXPECT_EQ(TakeFakeConsoleOutput(), "");
  int rows = 0, columns = 0;
  ConsoleSize(rows, columns);
  EXPECT_EQ(rows, 25);
  EXPECT_EQ(columns, 80);
  EXPECT_TRUE(ConsoleUtf8());
  SetFakeConsoleUtf8(false);
  EXPECT_FALSE(ConsoleUtf8());
  FakeInput(FakeSource::Keyboard, "q");
  FakeInput(FakeSource::Line, "not a key");
  char buffer[16];
  // One byte comes back although the buffer has room for 16: what was scripted for the line does
  // not reach the keyboard's reader, as the next read's 0 confirms.
  EXPECT_EQ(ConsoleRead(buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer[0], 'q');
  EXPECT_EQ(ConsoleRead(buffer, sizeof buffer), 0);
  ResetWaitState();
  UseFakeConsole(false);
}

}  // namespace
}  // namespace tarv
