// The league's bulletins: its standings as the Hall of Fame's bulletin shows
// the local ones, each entry with its board. TARVLEAG.TXT in plain text,
// and beside it TARVLEAG.ANS and TARVLEAG.JSON as the Hall of Fame's
// companions are (DVKSCOREFILES leaves them out the same way). They go
// beside the Hall of Fame's bulletin (where /Y puts it), or into the program
// directory when that one goes to a device.
#pragma once
#include <string>
#include <vector>

#include "league/LeagueRecord.h"
#include "shell/Bulletin.h"

namespace tarv {

inline constexpr const char* LeagueBulletinName = "TARVLEAG.TXT";

// What the league's bulletin says of `record` on `today`: the title
// "<product> League <n> - Hall Of Fame", the league's best ever, last
// month's top three and this month's list, each entry with its board's
// name; in JSON also this board's name and the league's number.
BulletinModel LeagueBulletin(const LeagueRecord& record, HofDate today);

// The text bulletin's path (an existing file of the name in another case
// serves).
std::string LeagueBulletinPath();

// The league bulletin's files for `record` on `today`.
std::vector<BulletinFile> LeagueBulletinFiles(const LeagueRecord& record, HofDate today);

}  // namespace tarv
