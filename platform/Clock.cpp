#include "platform/Clock.h"

#include <time.h>
#include <unistd.h>

namespace tarv {

namespace {

struct ClockState {
  bool Fake = false;
  int64_t FakeMs = 0;
  // The fake date and time and the fake clock reading it was set at: the fake
  // local time runs on with the fake clock from there.
  LocalDateTime FakeDate = {2026, 1, 15, 12, 0, 0, 0};
  int64_t FakeDateSetAtMs = 0;
};
ClockState Clock;

int64_t ToMs(const timespec& t) { return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

LocalDateTime FromTm(const tm& t, int hundredths) {
  LocalDateTime d;
  d.Year = t.tm_year + 1900;
  d.Month = t.tm_mon + 1;
  d.Day = t.tm_mday;
  d.Hour = t.tm_hour;
  d.Minute = t.tm_min;
  d.Second = t.tm_sec;
  d.Hundredths = hundredths;
  return d;
}

tm ToTm(const LocalDateTime& d) {
  tm t{};
  t.tm_year = d.Year - 1900;
  t.tm_mon = d.Month - 1;
  t.tm_mday = d.Day;
  t.tm_hour = d.Hour;
  t.tm_min = d.Minute;
  t.tm_sec = d.Second;
  return t;
}

// The fake local time: the set date plus the fake time gone by since. The
// calendar arithmetic runs in UTC so that no daylight-saving gap interferes.
LocalDateTime FakeLocalNow() {
  const LocalDateTime& base = Clock.FakeDate;
  tm t = ToTm(base);
  int64_t ms = int64_t(timegm(&t)) * 1000 + base.Hundredths * 10 +
               (Clock.FakeMs - Clock.FakeDateSetAtMs);
  int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  time_t when = time_t(secs);
  tm out{};
  gmtime_r(&when, &out);
  return FromTm(out, int((ms - secs * 1000) / 10));
}

// A 64-bit finaliser (splitmix64): spreads every input bit over the result.
uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

int64_t NowMs() {
  if (Clock.Fake) return Clock.FakeMs;
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return ToMs(t);
}

LocalDateTime LocalNow() {
  if (Clock.Fake) return FakeLocalNow();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t secs = now.tv_sec;
  tm t{};
  localtime_r(&secs, &t);
  return FromTm(t, int(now.tv_nsec / 10000000));
}

int64_t WallClockSeconds() {
  if (Clock.Fake) {
    // The zone decides whether daylight-saving time is in force then.
    tm t = ToTm(FakeLocalNow());
    t.tm_isdst = -1;
    return int64_t(mktime(&t));
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec);
}

uint64_t TimeOfDaySeed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t ns = uint64_t(now.tv_sec) * 1000000000ULL + uint64_t(now.tv_nsec);
  return Mix(ns ^ (uint64_t(getpid()) << 40));
}

void UseFakeClock(bool on) {
  Clock = ClockState{};
  Clock.Fake = on;
}

bool FakeClockInUse() { return Clock.Fake; }

void AdvanceFakeClock(int64_t ms) {
  if (ms > 0) Clock.FakeMs += ms;
}

void SetFakeDateTime(const LocalDateTime& when) {
  Clock.FakeDate = when;
  Clock.FakeDateSetAtMs = Clock.FakeMs;
}

int64_t SystemTimeMs() {
  if (Clock.Fake) {
    const LocalDateTime now = FakeLocalNow();
    tm t = ToTm(now);
    return int64_t(timegm(&t)) * 1000 + now.Hundredths * 10;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return ToMs(now);
}

}  // namespace tarv
