#include "term/Tasker.h"

#include <algorithm>

#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Exit.h"
#include "platform/Files.h"
#include "platform/Wait.h"
#include "term/Comm.h"
#include "term/Input.h"
#include "term/Output.h"

namespace tarv {

TaskerState Tasker;

namespace {

// There is no DOS underneath, so nothing is ever busy.
constexpr uint8_t NeverBusy = 0;

// The longest a single idle wait blocks while the carrier must be looked at
// (a serial line's DCD can drop without anything becoming readable).
constexpr int64_t CarrierLookMs = 1000;

int64_t WakeUpAtMs = -1;  // clock time the next idle wait must end by, or -1

// The idle wait of every wait loop: whatever was gathered for the displays
// goes out, then the program sleeps in the kernel until a key or a byte from
// the line can be read, a signal came, or the next deadline (watchdog, a
// pending escape sequence) is due. It never returns at once unless something
// is due, so a waiting program uses no processor time.
//
// Nothing else limits the wait: a caller's key or end (an end of input,
// POLLHUP, SIGHUP) wakes it, and so does a local key or a signal. A caller
// thinking at the move prompt costs no wake-up before the watchdog's minute,
// a local player thinking for an hour not a single one. Only a carrier the
// kernel does not report (a serial device's DCD) is looked at once a second.
void WaitIdle() {
  FlushOutput();
  int64_t waitMs = CarrierNeedsLooking() ? CarrierLookMs : -1;
  if (WakeUpAtMs >= 0) {
    const int64_t due = std::max<int64_t>(WakeUpAtMs - NowMs(), 0);
    waitMs = waitMs < 0 ? due : std::min(due, waitMs);
  }
  WakeUpAtMs = -1;
  WaitForInput(waitMs);
}

}  // namespace

IdleRoutine IdleHook = WaitIdle;
const uint8_t* InDosFlag = &NeverBusy;

void SetIdleWakeUp(int64_t atMs) {
  if (WakeUpAtMs < 0 || atMs < WakeUpAtMs) WakeUpAtMs = atMs;
}

void TaskerStartup() {
  // Chained first, so it runs last of the program's own exit routines.
  ChainExitRoutine(TaskerExit);

  // The tick counters start counting from here: the first tick brings them to
  // the clock's present.
  TimerTick();

  const LocalDateTime now = LocalNow();
  Tasker.StartYear = static_cast<uint16_t>(now.Year);
  Tasker.StartMonth = static_cast<uint16_t>(now.Month);
  Tasker.StartDay = static_cast<uint16_t>(now.Day);
  Tasker.StartHour = static_cast<uint16_t>(now.Hour);
  Tasker.StartMinute = static_cast<uint16_t>(now.Minute);
  Tasker.StartSecond = static_cast<uint16_t>(now.Second);
  Tasker.StartSeconds = WallClockSeconds();

  // The program's directory as it is, whatever its length: the 67 characters
  // a DOS directory could hold are far too few for Linux paths, and a cut
  // directory would no longer lead to the documents kept beside the program.
  Tasker.ProgramDir = ExecutableDir();

  // The environment is plain: no multitasker to find, the idle call is the
  // blocking wait above.
  Tasker.Environment = 0;
  IdleHook = WaitIdle;

  InstallSignalHandlers();
}

void TaskerExit() {
  // Nothing is left to undo: the timer is the clock itself, and no interrupt
  // handler was installed that would have to be put back.
}

void ResetTaskerState() {
  Tasker = TaskerState{};
  IdleHook = WaitIdle;
  WakeUpAtMs = -1;
}

}  // namespace tarv
