#include "platform/Exit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Console.h"
#include "platform/Internal.h"
#include "platform/LineIo.h"

namespace tarv {

namespace {

struct ExitState {
  std::vector<ExitRoutine> Chain;  // the newest routine last
  EndHook Hook = nullptr;
  bool Ending = false;             // EndProgram has begun
};
ExitState Exits;

// Written by the signal handler, read by the main flow.
volatile sig_atomic_t PendingSigno = 0;
// The self-pipe: the handler writes a byte so that a poll() that was about to
// start (or already sleeps) wakes up; -1 until the handlers are installed.
int WakeRead = -1;
int WakeWrite = -1;

void RecordSignal(int signo) {
  if (PendingSigno == 0) PendingSigno = signo;
  if (WakeWrite >= 0) {
    int saved = errno;
    char byte = 1;
    // A full pipe already wakes every poll; a lost byte does not matter.
    ssize_t ignored = write(WakeWrite, &byte, 1);
    (void)ignored;
    errno = saved;
  }
}

void OnSignal(int signo) { RecordSignal(signo); }

void DrainWakePipe() {
  if (WakeRead < 0) return;
  char buffer[64];
  while (read(WakeRead, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

namespace platform_detail {
int SignalWakeFd() { return WakeRead; }
}  // namespace platform_detail

void ChainExitRoutine(ExitRoutine routine) {
  if (routine != nullptr) Exits.Chain.push_back(routine);
}

namespace {

std::string EndMessage;  // written to the standard error after the routines
int64_t DeliverMs = -1;  // how long to wait for the message to be taken, or -1

// Standard error and standard output are the same file (a terminal, a pipe,
// a socket).
bool ErrorGoesWithOutput() {
  struct stat out {}, err {};
  return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev &&
         out.st_ino == err.st_ino;
}

// The end message goes where the standard output goes (not to the fake
// console of the tests).
bool EndMessageGoesWithOutput() {
  return !platform_detail::FakeConsoleInUse() && ErrorGoesWithOutput();
}

// Writes the end message; when it goes where the caller's line does, waits
// until the reader took it (in the same way as the line's last bytes).
void WriteEndMessage(const std::string& line) {
  if (DeliverMs < 0 || !EndMessageGoesWithOutput()) {
    ErrorWrite(line);
    platform_detail::LineWritten();
    return;
  }
  struct stat err {};
  platform_detail::LineFd fd{2, fstat(2, &err) == 0 && S_ISSOCK(err.st_mode), false};
  fd.Reads = platform_detail::WatchReader(2);
  ErrorWrite(line);
  platform_detail::LineWritten();
  platform_detail::ForgetReads(fd.Reads);  // the write's own event (LineIo.h)
  platform_detail::DrainWithin(fd, int(DeliverMs));
  platform_detail::EndReaderWatch(fd.Reads);
}

}  // namespace

void DeliverEndMessageWithin(int64_t waitMs) { DeliverMs = waitMs > 0 ? waitMs : -1; }

bool EndMessageFollowsOutput() { return !EndMessage.empty() && EndMessageGoesWithOutput(); }

void EndProgramWithMessage(int code, const std::string& message) {
  EndMessage = message;
  EndProgram(code);
}

void EndWithIoError(int code, const std::string& path) {
  EndProgramWithMessage(code, "Runtime I/O error " + std::to_string(code) + " on " + path);
}

void EndProgram(int code) {
  Exits.Ending = true;
  // Each routine leaves the chain before it runs, so an EndProgram from
  // inside a routine carries on with the rest of the chain and never runs a
  // routine twice.
  while (!Exits.Chain.empty()) {
    ExitRoutine routine = Exits.Chain.back();
    Exits.Chain.pop_back();
    routine();
  }
  // Whatever the routines did, the sysop gets the terminal back.
  ConsoleRestore();
  if (!EndMessage.empty()) {
    const std::string line = EndMessage + "\n";
    EndMessage.clear();
    WriteEndMessage(line);
  }
  DeliverMs = -1;
  if (Exits.Hook != nullptr) {
    Exits.Ending = false;  // the test goes on: a later end is a new one
    Exits.Hook(code);
    std::fputs("end hook returned\n", stderr);
    std::abort();
  }
  std::fflush(nullptr);
  std::exit(code);
}

bool EndUnderWay() { return Exits.Ending; }

void InstallSignalHandlers() {
  if (WakeRead < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      WakeRead = fds[0];
      WakeWrite = fds[1];
    }
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a poll() in progress returns EINTR and the wait looks at
  // the pending signal at once.
  action.sa_flags = 0;
  for (int signo : {SIGHUP, SIGTERM, SIGINT}) {
    sigaddset(&action.sa_mask, signo);
  }
  for (int signo : {SIGHUP, SIGTERM, SIGINT}) {
    sigaction(signo, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int PendingSignal() { return PendingSigno; }

int TakePendingSignal() {
  // The three signals wait while the record is read and cleared, so that one
  // arriving in between is neither lost nor left without its wake-up byte.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, &old);
  int signo = PendingSigno;
  PendingSigno = 0;
  DrainWakePipe();
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return signo;
}

void SetEndHook(EndHook hook) { Exits.Hook = hook; }

void ResetExitChain() {
  Exits.Chain.clear();
  Exits.Ending = false;
  DeliverMs = -1;
}

void RaiseSignalForTests(int signo) { RecordSignal(signo); }

}  // namespace tarv
