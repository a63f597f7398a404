#include "platform/Wait.h"

#include <poll.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/Clock.h"
#include "platform/Exit.h"
#include "platform/Internal.h"
#include "platform/Line.h"

namespace tarv {

namespace {

struct ScriptedItem {
  FakeSource Source = FakeSource::Keyboard;
  std::string Bytes;
  size_t Taken = 0;    // bytes of Bytes already read
  int64_t Arrival = 0; // fake clock time it becomes readable
};

void AbortAtScriptEnd() {
  std::fputs("WaitForInput: the program waits for input with no limit, and no scripted input "
             "is left to come\n", stderr);
  std::abort();
}

struct WaitState {
  // In the order queued; arrivals never decrease along it.
  std::deque<ScriptedItem> Script;
  ScriptEndHook EndHook = AbortAtScriptEnd;
  int64_t Waits = 0;
};
WaitState Waits;

// A line descriptor that poll() reported hung up (POLLHUP, POLLERR,
// POLLNVAL). It would end every later wait at once, and a program that no
// longer watches the carrier (or has not read the end yet) would spin; so it
// is left out of the waits for as long as that line uses it.
struct HungUpLineFd {
  const LineOps* Line = nullptr;
  int Fd = -1;
};
HungUpLineFd HungUp;

uint64_t Moment = 1;  // the moment under way (Internal.h)

// A source whose bytes someone can read: the keyboard through the fake
// console, the line when the fake line is the line in use. Bytes scripted for
// a source nobody reads never wake a wait (the program could not take them,
// and would wake for ever without time moving on).
bool Watched(FakeSource source) {
  if (source == FakeSource::Keyboard) return platform_detail::FakeConsoleInUse();
  return CurrentLine() == FakeLine();
}

// Empty items that have arrived carry nothing to read: they only woke a
// wait, and leave.
void DropSpentItems(int64_t now) {
  std::erase_if(Waits.Script, [now](const ScriptedItem& item) {
    return item.Taken == item.Bytes.size() && item.Arrival <= now;
  });
}

void FakeWait(int64_t timeoutMs) {
  ++Waits.Waits;
  int64_t now = NowMs();
  DropSpentItems(now);
  if (PendingSignal() != 0) return;
  bool comes = false;
  int64_t next = 0;
  for (const ScriptedItem& item : Waits.Script) {
    if (!Watched(item.Source)) continue;
    if (item.Arrival <= now) return;  // something is readable already (or just came)
    if (!comes || item.Arrival < next) next = item.Arrival;
    comes = true;
  }
  if (timeoutMs < 0 && !comes) {
    Waits.EndHook();
    return;
  }
  int64_t until = timeoutMs < 0 ? next : now + timeoutMs;
  if (comes && next < until) until = next;
  AdvanceFakeClock(until - now);
}

void RealWait(int64_t timeoutMs) {
  int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  for (;;) {
    if (PendingSignal() != 0) return;
    pollfd fds[3];
    int count = 0;
    auto add = [&](int fd) {
      if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    };
    // Standard input that is the caller's line is the line's to watch.
    if (!platform_detail::StandardInputIsLine()) add(platform_detail::ConsoleKeyboardPollFd());
    const LineOps* line = CurrentLine();
    int lineFd = line != nullptr && line->PollFd != nullptr ? line->PollFd() : -1;
    if (lineFd >= 0 && line == HungUp.Line && lineFd == HungUp.Fd) lineFd = -1;
    const int lineSlot = lineFd >= 0 ? count : -1;
    add(lineFd);
    add(platform_detail::SignalWakeFd());
    int waitMs = -1;
    if (deadline >= 0) {
      int64_t left = deadline - NowMs();
      if (left < 0) left = 0;
      waitMs = left > INT_MAX ? INT_MAX : int(left);
    }
    int ready = poll(fds, nfds_t(count), waitMs);
    if (ready < 0 && errno == EINTR) continue;  // the top of the loop sees a signal
    if (ready > 0 && lineSlot >= 0 &&
        (fds[lineSlot].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      HungUp = HungUpLineFd{line, lineFd};
    }
    // A deadline too far for one poll: wait on.
    if (ready == 0 && deadline >= 0 && NowMs() < deadline) continue;
    return;
  }
}

}  // namespace

void WaitForInput(int64_t timeoutMs) {
  platform_detail::EndMoment();
  if (FakeClockInUse()) {
    FakeWait(timeoutMs);
  } else {
    RealWait(timeoutMs);
  }
}

void YieldSlice() {
  platform_detail::EndMoment();
  sched_yield();
}

void PauseMs(int64_t ms) {
  if (ms <= 0) return;
  platform_detail::EndMoment();
  if (FakeClockInUse()) {
    ++Waits.Waits;
    AdvanceFakeClock(ms);
    return;
  }
  // A caught signal ends the pause early (or skips it): the program acts on
  // it at once.
  if (PendingSignal() != 0) return;
  timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (PendingSignal() != 0) return;
  }
}

void FakeInput(FakeSource source, const std::string& bytes, int64_t afterMs) {
  int64_t from = Waits.Script.empty() ? NowMs() : Waits.Script.back().Arrival;
  ScriptedItem item;
  item.Source = source;
  item.Bytes = bytes;
  item.Arrival = from + (afterMs > 0 ? afterMs : 0);
  Waits.Script.push_back(std::move(item));
}

bool FakeInputWaiting(FakeSource source) {
  int64_t now = NowMs();
  DropSpentItems(now);
  for (const ScriptedItem& item : Waits.Script) {
    if (item.Source != source) continue;
    return item.Arrival <= now;
  }
  return false;
}

int FakeInputRead(FakeSource source, char* buffer, int size) {
  int64_t now = NowMs();
  DropSpentItems(now);
  int count = 0;
  for (auto it = Waits.Script.begin(); it != Waits.Script.end() && count < size;) {
    if (it->Source != source) {
      ++it;
      continue;
    }
    if (it->Arrival > now) break;
    size_t n = std::min(it->Bytes.size() - it->Taken, size_t(size - count));
    std::memcpy(buffer + count, it->Bytes.data() + it->Taken, n);
    count += int(n);
    it->Taken += n;
    if (it->Taken == it->Bytes.size()) {
      it = Waits.Script.erase(it);
    } else {
      ++it;
    }
  }
  return count;
}

bool FakeInputPending() {
  DropSpentItems(NowMs());
  return !Waits.Script.empty();
}

void ClearFakeInput() { Waits.Script.clear(); }

void SetScriptEndHook(ScriptEndHook hook) {
  Waits.EndHook = hook != nullptr ? hook : AbortAtScriptEnd;
}

int64_t FakeWaitCount() { return Waits.Waits; }

void ResetWaitState() {
  Waits = WaitState{};
  HungUp = HungUpLineFd{};
}

namespace platform_detail {
void ForgetHungUpLineFd() { HungUp = HungUpLineFd{}; }
uint64_t CurrentMoment() { return Moment; }
void EndMoment() { ++Moment; }
}  // namespace platform_detail

}  // namespace tarv
