// The exit chain and the caught signals.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Thrown in place of ending the process, to carry the exit code from the end hook out to EndWith.
struct Ended {
  int Code;
};
// Stands in for the real end of the process. It must not return, so it throws, and the exception
// unwinds through EndProgram to the catch in EndWith.
[[noreturn]] void ThrowEnded(int code) { throw Ended{code}; }

// The order in which the exit routines ran, one letter for each. It is shared by all the tests
// here, so SetUp clears it.
std::string Ran;

class ExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Ran.clear();
    ResetExitChain();
    SetEndHook(ThrowEnded);
    UseFakeConsole(true);
  }
  void TearDown() override {
    ResetExitChain();
    SetEndHook(nullptr);
    UseFakeConsole(false);
  }
  // Runs EndProgram(code) and returns the code the end hook saw.
  static int EndWith(int code) {
    try {
      EndProgram(code);
    } catch (const Ended& e) {
      return e.Code;
    }
    // No test ends with -1, so this value fails the comparison if EndProgram ever comes back
    // without calling the hook.
    return -1;
  }
};

// Each of these routines marks both Ran and the console, so a test can check their order and also
// that they ran before the console's closing sequences.
void RoutineA() { Ran += "A"; ConsoleWrite("A"); }
void RoutineB() { Ran += "B"; ConsoleWrite("B"); }
void RoutineC() { Ran += "C"; ConsoleWrite("C"); }
void RoutineEndsAgain() {
  Ran += "E";
  EndProgram(7);
}

TEST_F(ExitTest, RoutinesRunNewestFirstThenTheConsoleIsRestored) {
  ConsoleOpen();
  ChainExitRoutine(RoutineA);
  ChainExitRoutine(RoutineB);
  ChainExitRoutine(RoutineC);
  EXPECT_EQ(EndWith(3), 3);
  EXPECT_EQ(Ran, "CBA");
  // The routines' letters stand before the closing sequences: an exit routine can still write to
  // the open screen, and the restore comes after the last of them.
  EXPECT_EQ(TakeFakeConsoleOutput(), "\x1b[?1049hCBA\x1b[0m\x1b[?25h\x1b[?1049l");
  // The chain is used up: a second end runs nothing and restores nothing.
  EXPECT_EQ(EndWith(0), 0);
  EXPECT_EQ(Ran, "CBA");
  EXPECT_EQ(TakeFakeConsoleOutput(), "");
}

TEST_F(ExitTest, EndFromInsideARoutineFinishesTheChainOnce) {
  ChainExitRoutine(RoutineA);
  ChainExitRoutine(RoutineEndsAgain);
  ChainExitRoutine(RoutineB);
  // RoutineB runs first, then RoutineEndsAgain calls EndProgram(7). That inner call goes on with
  // what is left of the chain, RoutineA, and reaches the hook with 7, so the outer code 0 is not
  // seen and no routine runs twice.
  EXPECT_EQ(EndWith(0), 7);
  EXPECT_EQ(Ran, "BEA");
}

TEST(PlatformExit, RealEndRunsTheChainFlushesAndExitsWithTheCode) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::fflush(stdout);  // nothing of the test's own output may reach the child's
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    ResetExitChain();
    SetEndHook(nullptr);
    ChainExitRoutine([] { std::fputs("first chained, ", stdout); });
    ChainExitRoutine([] { std::fputs("last chained, ", stdout); });
    // Without a newline or a flush this text stays in stdio's buffer. It reaches the pipe, ahead
    // of the routines' texts, if the end of the program flushes the buffer.
    std::fputs("unflushed, ", stdout);
    // With no end hook set this really ends the child; if it returned, the child would run on into
    // the parent's half of the test.
    EndProgram(42);
  }
  close(out[1]);
  const std::string got = test::ReadToEnd(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(got, "unflushed, last chained, first chained, ");
}

// --- signals -------------------------------------------------------------

class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    // Drops a signal left over from before, since a kept one would hide the first signal of the
    // next test.
    TakePendingSignal();
    UseFakeClock(false);
    UseFakeConsole(true);  // the real wait then polls only the wake-up pipe
    SetLine(nullptr);
  }
  void TearDown() override {
    TakePendingSignal();
    UseFakeConsole(false);
    // The handlers hold for the whole process, so the default actions are put back for the tests
    // that follow.
    for (int signo : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) signal(signo, SIG_DFL);
  }
};

TEST_F(SignalTest, CaughtSignalIsRecordedAndEndsARealWaitAtOnce) {
  // The signal is handled before raise returns, so it comes before the wait starts and cannot
  // interrupt it. The wait has to notice a signal that has already been recorded.
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(PendingSignal(), SIGTERM);
  // A wait without limit that missed the signal would never return: the
  // alarm then ends the test program, which fails the test.
  alarm(60);
  WaitForInput(-1);
  alarm(0);
  EXPECT_EQ(TakePendingSignal(), SIGTERM);
  EXPECT_EQ(PendingSignal(), 0);
  EXPECT_EQ(TakePendingSignal(), 0);
}

TEST_F(SignalTest, FirstSignalIsKeptUntilTaken) {
  ASSERT_EQ(raise(SIGHUP), 0);
  // This one is dropped, not queued behind SIGHUP. Had it been kept, a SIGINT would still be left
  // over further down, and the last check would find it instead of SIGTERM.
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_EQ(TakePendingSignal(), SIGHUP);
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_EQ(TakePendingSignal(), SIGINT);
  RaiseSignalForTests(SIGTERM);
  EXPECT_EQ(PendingSignal(), SIGTERM);
}

TEST_F(SignalTest, BrokenPipeIsAnErrorNotTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  errno = 0;
  // Under the default action SIGPIPE would end the test program here; with the handlers installed,
  // the write just fails with EPIPE.
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
}

TEST(PlatformSignals, HangUpFromAnotherProcessWakesAWaitWithoutLimit) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);  // a wait that never wakes fails the test instead of hanging it
    close(ready[0]);
    InstallSignalHandlers();
    UseFakeConsole(true);
    SetLine(nullptr);
    // Tells the parent that the handlers are in place. A SIGHUP sent earlier would meet the
    // default action and kill the child. One that lands between this write and the wait is
    // recorded, and the wait still ends.
    ssize_t ignored = write(ready[1], "r", 1);
    (void)ignored;
    WaitForInput(-1);
    _exit(TakePendingSignal());
  }
  close(ready[1]);
  char byte;
  // The parent has closed its write end, so a child that dies early makes this read return 0 and
  // the test fails instead of hanging.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_EQ(kill(child, SIGHUP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), SIGHUP);
}

}  // namespace
}  // namespace tarv
