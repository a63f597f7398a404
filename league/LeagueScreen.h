// The league at a game's end, on a board in a league: this game's result
// sent to the league, the other boards' packets taken, and the League Hall
// of Fame screen after the local one, in its style.
#pragma once
#include <cstdint>

#include "league/LeagueRecord.h"
#include "shell/HallOfFame.h"

namespace tarv {

// The end of game's AfterHallOfFame on a board in a league. `newEntry` (the
// entry this game made in the local Hall of Fame, nullptr for none) is
// queued (and sent when the queue is due); the inbound packets are taken
// (on the hub only in a run its due results start), and after a
// key the League Hall of Fame screen shows the league record with this
// caller's entry marked. The league's files never cost the caller anything:
// a failure goes to the error log (the next game's end or the daily event
// tries again), and the screen shows the record as it is, or is left out
// when there is no record to be read.
void LeagueAfterHallOfFame(const HallOfFameEntry* newEntry);

// The place (1-20) of this month's list holding board `node`'s entry with
// the name, amount and date of `entry`; 0 when none does.
int LeaguePlaceOf(const LeagueRecord& record, int node, const HallOfFameEntry& entry);

// How many places of this month's list the screen shows on a screen of
// `lines` lines: as many as leave room below for what the end of game still
// writes, so that the title never scrolls away (14 on 23 lines, 15 on 24).
int LeaguePlacesShown(uint8_t lines);

// The League Hall of Fame screen at the cursor of a cleared screen: the
// title, the heading, this month's list (the places that fit, the one at
// `marked` always among them) with each entry's board, and an empty line.
// The entry at `marked` (0: none) is this caller's.
void ShowLeagueHallOfFame(const LeagueRecord& record, int marked);

}  // namespace tarv
