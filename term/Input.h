// Input and the session watchdog: every key the program reads, from the
// remote caller and from the local keyboard, and the watch over inactivity,
// the carrier and the caller's time. The sysop's function keys are acted on
// here and never reach the game.
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

struct TimerState {
  bool TimeExpired = false;
  int32_t IdleTicks = 0;
  int32_t TickCount = 0;
};
extern TimerState Timer;

// Brings the tick counters up to the clock (1092 ticks a minute): TicksLeft
// down (setting TimeExpired when a tick finds it at 0), IdleTicks and
// TickCount up. Called by every wait and before the counters are read.
void TimerTick();

bool PollLocalKeyboard();
uint8_t GetKey();
bool KeyWaiting();
void FlushInput();
void ReadLine(std::string& text);
[[noreturn]] void EndForInactivity(bool beep);
int16_t MinutesLeft();
void HandleSysopKey(uint8_t scan);

void ResetInputState();

}  // namespace tarv
