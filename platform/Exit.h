// The end of the program: a last-in, first-out chain of exit routines that
// runs on every end (normal, from deep inside, and on SIGHUP, SIGTERM, SIGINT).
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

using ExitRoutine = void (*)();

// Adds a routine to run at the end; the routine added last runs first.
void ChainExitRoutine(ExitRoutine routine);

// Runs every chained routine (each once, newest first), flushes, and ends the
// process with `code`. Safe to call from an exit routine: the remaining chain
// still runs once and the process ends.
[[noreturn]] void EndProgram(int code);
// The exit routines are running (EndProgram has begun): what fails now
// changes nothing about how the program ends.
bool EndUnderWay();

// Ends the program like EndProgram, for a run-time error such as a failing
// data file: once the exit routines have given the terminal back, `message`
// goes to the standard error as one line (there the sysop, or the BBS's log,
// can read it).
[[noreturn]] void EndProgramWithMessage(int code, const std::string& message);
// The run-time I/O error report: "Runtime I/O error <code> on <path>".
[[noreturn]] void EndWithIoError(int code, const std::string& path);
// The standard error may lead to the caller too (standard I/O is the line):
// where it leads where the standard output does, the end waits after writing
// its message until that was taken, at most `waitMs` (a reader that stops
// reading once the program is gone would lose it otherwise). Written last of
// all, on the same file, the message is taken after everything the standard
// output took before it: its wait covers those bytes as well.
void DeliverEndMessageWithin(int64_t waitMs);
// The end has a message (EndProgramWithMessage) that goes where the standard
// output goes: the wait for it (above) can stand for the wait for the
// standard output's last bytes.
bool EndMessageFollowsOutput();

// Signals: SIGHUP, SIGTERM and SIGINT are caught and recorded (and wake any
// wait, see Wait.h); SIGPIPE is ignored. The program acts on them from its
// main flow.
void InstallSignalHandlers();
// The first caught signal not yet taken, or 0; TakePendingSignal clears it.
int PendingSignal();
int TakePendingSignal();

// --- test seam -----------------------------------------------------------
// Instead of ending the process, EndProgram runs the chain and then calls
// `hook` with the code; the hook must not return (tests throw from it).
// nullptr restores the real end.
using EndHook = void (*)(int code);
void SetEndHook(EndHook hook);
// Forgets every chained routine (between tests).
void ResetExitChain();
// Records a signal as if it had been caught (tests).
void RaiseSignalForTests(int signo);

}  // namespace tarv
