// The clock the whole program counts time with: milliseconds on a monotonic
// clock, and the local date and time of day. Tests switch to a fake clock that
// only moves when they (or a fake wait) move it.
#pragma once
#include <cstdint>

namespace tarv {

// Milliseconds since an arbitrary fixed point; never goes backwards.
int64_t NowMs();

// Milliseconds since 1970-01-01 00:00 UTC by the system's clock (which may
// be set back); with the fake clock, its local date and time read as UTC,
// to the hundredth.
int64_t SystemTimeMs();

struct LocalDateTime {
  int Year = 0;    // e.g. 2026
  int Month = 0;   // 1..12
  int Day = 0;     // 1..31
  int Hour = 0;    // 0..23
  int Minute = 0;  // 0..59
  int Second = 0;  // 0..59
  int Hundredths = 0;
};

// The local date and time from the system clock (or the fake's).
LocalDateTime LocalNow();

// Seconds since 1970 by the system clock, as the times of files count them;
// with the fake clock, the fake local date and time read as this machine's
// local time.
int64_t WallClockSeconds();

// A seed that differs from one moment to the next (time of day, for the
// market's random numbers).
uint64_t TimeOfDaySeed();

// --- test double ---------------------------------------------------------
// After UseFakeClock(true) NowMs() returns the fake's value, which starts at 0
// and moves only by AdvanceFakeClock (and by fake waits, see Wait.h). Each
// UseFakeClock(true) starts the fake afresh at 0 (and at the fake date below).
void UseFakeClock(bool on);
bool FakeClockInUse();
void AdvanceFakeClock(int64_t ms);
// The fake local time is `when` at the moment of the call and runs on with the
// fake clock from there (2026-01-15 12:00:00 at fake time 0 until set).
void SetFakeDateTime(const LocalDateTime& when);

}  // namespace tarv
