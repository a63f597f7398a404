// The league's part of the daily event (/E), after the Hall of Fame's: the
// packets the mailer brought are taken (and on the hub forwarded), what this
// board has not sent yet is sent, and the league's bulletins are brought up
// to date.
#pragma once
#include <string>
#include <vector>

#include "league/League.h"

namespace tarv {

struct LeagueEventReport {
  bool InLeague = false;  // the board has a league settings file
  LeagueImportCounts Imported;
  LeagueSendCounts Sent;
  bool RolledOver = false;           // the league's month rolled over
  std::vector<std::string> Written;  // league bulletin files written, each once
  std::string Error;  // why some of the work could not be done, "" when all was
};

// Runs the league's part of the daily event: the exchange with the mailer
// (ExchangeLeaguePackets, sending whatever is queued), then
// KeepLeagueBulletins, each whatever became of the other; then a look into
// the boxes for files their mailer has not sent for a day
// (LeagueStalledBoxes). On a board
// in no league it does nothing and reads nothing but the one look for the
// settings file. Never ends the program: a failure is in the report's
// Error (each reason once, names the file and what is wrong with it).
LeagueEventReport RunLeagueEvent();

// What the report says, as words for the daily event's line: "League: took
// 2 packets of 3 results in 1 bundle; sent 1 packet of 1 result", on the hub
// "forwarded 3 packets in 12 bundles", "League up to date".
std::string LeagueEventSummary(const LeagueEventReport& report);

}  // namespace tarv
