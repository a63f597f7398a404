// The command prompt of one trading year, under the Big Board (rows 16 on):
// time warnings, the cash, and the commands buy, sell, redraw, portfolio,
// next year, instructions, profiles, time remaining and quit.
#pragma once
#include <cstdint>
#include <string>

#include "game/GameState.h"

namespace tarv {

// Returns on N, once QuitFlag is set, or when the time has run out (then
// Game.GameTimedOut is set).
void MoveLoop(CommandKeys keys);

// The instructions "TARVOL.INS" and the company profiles "TARVOL.PRO" from
// the program's directory, in the pager; a missing file is reported.
void ShowInstructions();
void ShowProfiles();

// The amount typed at a buy or sell question, blanks at both ends removed: a
// whole decimal number from 1 to `max` (no sign, nothing else on the line),
// or "M"/"m" and whatever follows for `max`. Anything else is 0.
int32_t ParseAmount(std::string line, int32_t max);

}  // namespace tarv
