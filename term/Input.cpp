#include "term/Input.h"

#include <csignal>
#include <deque>
#include <limits>
#include <vector>

#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Random.h"
#include "term/Comm.h"
#include "term/KeyDecoder.h"
#include "term/LocalVideo.h"
#include "term/Output.h"
#include "term/StatusLine.h"
#include "term/Tasker.h"

namespace tarv {

TimerState Timer;

namespace {

constexpr int64_t MsPerMinute = 60000;
constexpr int32_t BellTicks = TicksPerMinute;      // one minute without a key: the bell
constexpr int32_t EndTicks = 2 * TicksPerMinute;   // two minutes: the session ends

constexpr uint8_t Bel = 0x07;
constexpr uint8_t Bs = 0x08;
constexpr uint8_t Cr = 0x0D;

// The sysop's keys (scan codes of extended keys).
constexpr uint8_t ScanF2 = 0x3C;
constexpr uint8_t ScanF7 = 0x41;
constexpr uint8_t ScanF8 = 0x42;
constexpr uint8_t ScanF9 = 0x43;
constexpr uint8_t ScanF10 = 0x44;

// The keyboard is not read further while this many keys wait: the rest stays
// with the terminal until the program takes keys, so nothing typed is lost.
constexpr size_t KeyBufferKeys = 32;

// The tick counters follow the clock: ticks since the first TimerTick are
// computed from the milliseconds since then, so they never drift.
struct TickClock {
  bool Started = false;
  int64_t StartMs = 0;   // clock time of the first tick count
  int64_t Total = 0;     // ticks counted up to now
};
TickClock Ticks;

// The local keyboard: bytes from the terminal, decoded into the PC's keyboard
// buffer, read the way the console's key read delivers them (an extended key
// as 0, then its scan code at the next read).
struct LocalKeyboard {
  KeyDecoder Decoder;
  std::deque<PcKey> Buffer;
  bool Ended = false;        // the keyboard reached its end: nothing more comes
  bool ScanPending = false;  // an extended key's 0 was read; its scan code is next
  uint8_t Scan = 0;
};
LocalKeyboard Local;

bool Ending = false;  // EndForInactivity is under way

int32_t Saturate(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The clock time at which the tick count since start-up reaches `total`.
int64_t ClockTimeOfTick(int64_t total) {
  return Ticks.StartMs + (total * MsPerMinute + TicksPerMinute - 1) / TicksPerMinute;
}

// The clock time at which IdleTicks reaches `limit`.
int64_t ClockTimeOfIdle(int32_t limit) {
  const int64_t needed = static_cast<int64_t>(limit) - Timer.IdleTicks;
  if (needed <= 0) return NowMs();
  return ClockTimeOfTick(Ticks.Total + needed);
}

// Whether the session has a local keyboard to read: the sysop's (or the
// local player's) terminal. When the caller's line is standard I/O itself
// there is no local console, and the terminal's bytes are the caller's.
bool LocalKeyboardPresent() {
  return (DoorSession.LocalMode || DoorSession.LocalEcho) && LocalConsolePresent();
}

// Takes the keyboard's waiting bytes into the key buffer.
void PumpKeyboard() {
  if (!LocalKeyboardPresent()) return;
  std::vector<PcKey> keys;
  if (!Local.Ended) {
    char bytes[64];
    while (Local.Buffer.size() + keys.size() < KeyBufferKeys) {
      const int count = ConsoleRead(bytes, static_cast<int>(sizeof bytes));
      if (count < 0) {
        Local.Ended = true;
        // The sysop's terminal is gone while a caller plays: the program
        // ends in order, the caller still on the line. (A keyboard that was
        // no terminal, such as /dev/null, only gives no keys.)
        if (!DoorSession.LocalMode && ConsoleKeyboardIsTerminal()) {
          NoteEndRequested();
          EndProgram(0);
        }
        break;
      }
      if (count == 0) break;
      DecodeKeys(Local.Decoder, std::string_view(bytes, static_cast<size_t>(count)), NowMs(),
                 keys);
    }
  }
  int64_t now = NowMs();
  // At the keyboard's end nothing can complete a pending sequence.
  const int64_t deadline = KeyDeadlineMs(Local.Decoder);
  if (Local.Ended && deadline > now) now = deadline;
  ExpireKeys(Local.Decoder, now, keys);
  Local.Buffer.insert(Local.Buffer.end(), keys.begin(), keys.end());
}

// The console library's key-waiting test.
bool ConsoleKeyPressed() {
  PumpKeyboard();
  return Local.ScanPending || !Local.Buffer.empty();
}

// The console library's key read: the head of the buffer, an extended key as
// 0 and then its scan code at the next read. Only called when a key waits.
uint8_t ConsoleReadKey() {
  if (Local.ScanPending) {
    Local.ScanPending = false;
    return Local.Scan;
  }
  if (Local.Buffer.empty()) return 0;
  const PcKey key = Local.Buffer.front();
  Local.Buffer.pop_front();
  if (key.Char == 0) {
    Local.ScanPending = true;
    Local.Scan = key.Scan;
  }
  return key.Char;
}

bool IsSysopKey(const PcKey& key) {
  return key.Char == 0 && (key.Scan == ScanF2 || (key.Scan >= ScanF7 && key.Scan <= ScanF10));
}

// Acts on a caught signal. A hang-up from the caller's line is the caller
// gone: the session ends as for a lost carrier. Any other hang-up (the local
// player's terminal gone, or the sysop's while the built-in driver serves a
// caller, who stays on the line) and a termination request end the program
// in order. Either way the exit routines run and the terminal is restored.
void ActOnSignals() {
  const int signo = PendingSignal();
  if (signo == 0) return;
  TakePendingSignal();
  if (signo == SIGHUP && !DoorSession.LocalMode && HangUpSignalIsCallers()) {
    NoteCallerHungUp();
    DoorSession.LineDropped = true;
    EndForInactivity(false);
  }
  if (signo == SIGHUP || signo == SIGTERM || signo == SIGINT) {
    NoteEndRequested();
    EndProgram(0);
  }
}

// One pass of a wait loop: give the time slice away until input may have
// come or the next deadline (IdleTicks reaching `idleLimit`, when it is
// positive; a pending escape sequence) is due; then count the ticks.
void WaitPass(int32_t idleLimit, bool heedBusyFlag) {
  ActOnSignals();
  if (idleLimit > 0) SetIdleWakeUp(ClockTimeOfIdle(idleLimit));
  const int64_t keyDeadline = KeyDeadlineMs(Local.Decoder);
  if (keyDeadline >= 0) SetIdleWakeUp(keyDeadline);
  if (!heedBusyFlag || *InDosFlag == 0) IdleHook();
  TimerTick();
  ActOnSignals();
}

// The remote caller's key, under the watchdog: a bell after a minute without
// a key, the end after two, and the end when the carrier is lost.
uint8_t RemoteKey() {
  auto wait = [](int32_t limit) {
    while (!ByteWaiting() && !PollLocalKeyboard() && Timer.IdleTicks < limit &&
           CarrierPresent())
      WaitPass(limit, true);
  };
  bool bellRung = false;
  for (;;) {
    if (!bellRung) {
      wait(BellTicks);
      if (!ByteWaiting() && !PollLocalKeyboard() && CarrierPresent() &&
          Timer.IdleTicks >= BellTicks) {
        WriteText(std::string(1, static_cast<char>(Bel)), false);  // does not restart the count
        bellRung = true;
        wait(EndTicks);
      }
    } else {
      wait(EndTicks);
    }
    if (!CarrierPresent()) EndForInactivity(false);
    if (!ByteWaiting() && !PollLocalKeyboard() && Timer.IdleTicks >= EndTicks)
      EndForInactivity(true);
    // The caller's byte wins over a local key when both wait.
    if (ByteWaiting()) return ReadByte();
    if (PollLocalKeyboard()) return ConsoleReadKey();
    // The last poll took a sysop key and nothing else waits: there is no key
    // to return. Wait on, with the count kept (and a bell already rung not
    // rung again).
  }
}

}  // namespace

void TimerTick() {
  const int64_t now = NowMs();
  if (!Ticks.Started) {
    Ticks.Started = true;
    Ticks.StartMs = now;
    Ticks.Total = 0;
    return;
  }
  const int64_t elapsed = now > Ticks.StartMs ? now - Ticks.StartMs : 0;
  const int64_t total = elapsed * TicksPerMinute / MsPerMinute;
  const int64_t delta = total - Ticks.Total;
  if (delta <= 0) return;
  Ticks.Total = total;

  // The ticks old, old - 1, ..., old - delta + 1 are the values the delta
  // ticks find; one of them is 0 exactly when 0 <= old < delta.
  const int64_t left = DoorSession.TicksLeft;
  if (left >= 0 && left < delta) Timer.TimeExpired = true;
  DoorSession.TicksLeft = Saturate(left - delta);
  Timer.IdleTicks = Saturate(static_cast<int64_t>(Timer.IdleTicks) + delta);
  Timer.TickCount = Saturate(static_cast<int64_t>(Timer.TickCount) + delta);
}

bool PollLocalKeyboard() {
  if (!ConsoleKeyPressed()) return false;
  bool result = true;
  do {
    result = true;
    if (!Local.Buffer.empty() && IsSysopKey(Local.Buffer.front())) {
      result = false;
      const uint8_t scan = Local.Buffer.front().Scan;
      Local.Buffer.pop_front();
      HandleSysopKey(scan);
    }
  } while (!result && ConsoleKeyPressed());
  return result;
}

uint8_t GetKey() {
  TimerTick();
  Timer.IdleTicks = 0;
  uint8_t key = 0;
  if (DoorSession.LocalMode) {
    // No time-out for a local player.
    while (!PollLocalKeyboard()) {
      // The keyboard reached its end (its terminal is gone, or input was a
      // file that ran out): no key can ever come, so the local player is
      // lost; waiting for ever would leave a process behind.
      if (Local.Ended) EndProgram(0);
      WaitPass(0, false);
    }
    key = ConsoleReadKey();
  } else {
    key = RemoteKey();
  }
  TimerTick();
  Timer.IdleTicks = 0;
  return key;
}

bool KeyWaiting() {
  ActOnSignals();
  TimerTick();
  if (DoorSession.LocalMode) return PollLocalKeyboard();
  return PollLocalKeyboard() || ByteWaiting();
}

void FlushInput() {
  while (PollLocalKeyboard()) ConsoleReadKey();
  if (!DoorSession.LocalMode) PurgeInput();
}

void ReadLine(std::string& text) {
  constexpr size_t MaxLine = 255;
  text.clear();
  uint8_t key = 0;
  do {
    key = GetKey();
    if (key >= 0x20 && key <= 0x7E) {
      if (text.size() < MaxLine) text.push_back(static_cast<char>(key));
      WriteText(std::string(1, static_cast<char>(key)), false);
    } else if (key == Bs && !text.empty()) {
      text.pop_back();
      WriteText("\b \b", false);
    }
  } while (key != Cr);
  WriteText("", true);
}

void EndForInactivity(bool beep) {
  // Ending already (a send failing while the end is told): just end.
  if (Ending) EndProgram(0);
  Ending = true;
  if (beep) WriteText(std::string(1, static_cast<char>(Bel)), true);
  if ((DoorSession.LocalMode || DoorSession.LocalEcho) && Display.LocalDisplay == DisplayDirect)
    VideoClearWindow();
  WriteLocal("Program timeout.  ");
  WriteLocal(CarrierPresent() ? "No input for 2 minutes.\r\n" : "Carrier Dropped.\r\n");
  WriteLocal("Returning control to BBS.\r\n");
  EndProgram(0);
}

int16_t MinutesLeft() {
  TimerTick();
  if (DoorSession.TicksLeft <= 0) {
    Timer.TimeExpired = true;
    return -1;
  }
  const int32_t minutes = DoorSession.TicksLeft / TicksPerMinute;
  return static_cast<int16_t>(minutes > std::numeric_limits<int16_t>::max()
                                  ? std::numeric_limits<int16_t>::max()
                                  : minutes);
}

void HandleSysopKey(uint8_t scan) {
  switch (scan) {
    case ScanF2:
      if (DoorSession.LocalMode) return;
      switch (Status.StatusMode) {
        case 1: Status.StatusMode = 0; break;
        case 0: Status.StatusMode = 2; break;
        case 2: Status.StatusMode = 3; break;
        case 3: Status.StatusMode = 4; break;
        case 4: Status.StatusMode = 1; break;
        default: break;
      }
      DrawStatusLine();
      return;
    case ScanF7:
      if (!DoorSession.TimeLimitActive) return;
      TimerTick();
      DoorSession.TicksLeft = Saturate(static_cast<int64_t>(DoorSession.TicksLeft) - TicksPerMinute);
      Timer.TimeExpired = DoorSession.TicksLeft <= 0;
      if (Status.StatusMode <= 1) DrawStatusLine();
      return;
    case ScanF8:
      if (!DoorSession.TimeLimitActive) return;
      TimerTick();
      DoorSession.TicksLeft = Saturate(static_cast<int64_t>(DoorSession.TicksLeft) + TicksPerMinute);
      if (Status.StatusMode <= 1) DrawStatusLine();
      return;
    case ScanF9:
      if (!DoorSession.LocalMode) {
        // Line noise, a bell, and the line drops.
        const uint32_t count = 8 + RandomBelow(15);
        for (uint32_t i = 0; i < count; ++i)
          WriteText(std::string(1, static_cast<char>(33 + RandomBelow(222))), false);
        WriteText(std::string(1, static_cast<char>(Bel)), false);
        HangUp();
      }
      EndProgram(0);
    case ScanF10:
      SetWindow(1, 1, 80, DoorSession.ScreenLines);
      ClearScreen();
      WriteText("The SysOp has terminated this program.", true);
      WriteText("Please standby as control returns to the BBS.", false);
      EndProgram(0);
    default:
      return;
  }
}

void ResetInputState() {
  Timer = TimerState{};
  Ticks = TickClock{};
  // Field by field: assigning a fresh record trips a false warning of GCC 12.
  Local.Decoder.Pending.clear();
  Local.Decoder.PendingSinceMs = 0;
  Local.Decoder.Skipping = false;
  Local.Buffer.clear();
  Local.Ended = false;
  Local.ScanPending = false;
  Local.Scan = 0;
  Ending = false;
}

}  // namespace tarv
