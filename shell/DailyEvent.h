// The daily event: what a BBS's nightly event (cron, a systemd timer, the
// BBS's own scheduler) runs with /E instead of a caller's session. It looks
// after the Hall of Fame while nodes may be playing: the month's rollover
// made on time, the bulletins brought up to date, a damaged record set aside,
// what killed saves left behind removed. Each part reports what it did; the
// game's driver prints one line of it, and further parts (a league's) can
// run after this one and add to the line.
#pragma once
#include <string>

#include "shell/HallOfFame.h"

namespace tarv {

struct DailyEventReport {
  HallOfFameUpkeep HallOfFame;
};

// Runs the Hall of Fame's part of the daily event (`label` names the players
// in the bulletins' heading, as the game's end of game does). A failure ends
// the program with the run-time I/O error: one line on the standard error
// with the file and the reason, its number as exit code.
DailyEventReport RunDailyEvent(const std::string& label);

// What the report says, as the words of one line: "Hall of Fame: rolled
// over to 12/2026; wrote /bbs/doors/tarvoline/TARVHOF.TXT, ...", "Hall of
// Fame up to date", or "no Hall of Fame yet".
std::string DailyEventSummary(const DailyEventReport& report);

}  // namespace tarv
