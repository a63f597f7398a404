// What the program needs of the machine underneath at start-up: the start
// date and time, its own directory, the exit chain, and the idle wait every
// wait loop calls.
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

struct TaskerState {
  uint8_t Environment = 0;  // always plain here
  std::string ProgramDir;   // ends in "/"
  uint16_t StartYear = 0, StartMonth = 0, StartDay = 0;
  uint16_t StartHour = 0, StartMinute = 0, StartSecond = 0;
  int64_t StartSeconds = 0;  // the start as WallClockSeconds counts (0 before it)
};
extern TaskerState Tasker;

using IdleRoutine = void (*)();
// Gives the time slice away: sends gathered output, then blocks until input
// can be read, a signal came, the caller's line reported its end, or the
// wake-up time set below has come (at most a second while the carrier must
// be looked at).
extern IdleRoutine IdleHook;
// The DOS busy flag: always 0 here.
extern const uint8_t* InDosFlag;

// The next IdleHook returns no later than this clock time (NowMs); reset
// after each call.
void SetIdleWakeUp(int64_t atMs);

void TaskerStartup();
void TaskerExit();
void ResetTaskerState();

}  // namespace tarv
