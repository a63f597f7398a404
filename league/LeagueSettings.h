// The board's league settings and the league's roster: two plain-text files
// in the door directory, read by the door and never written by it.
//
// TARVLEAG.CFG, this board's settings (the sysop writes it):
//
//   Node 12                                this board's node number, 1-1295
//   League 7                               the league's number, 1-999
//   Inbound /var/spool/ftn/inbound         where the mailer receives
//   Outbound /var/spool/ftn/boxes/hub      a member's: its mailer's box to the hub
//   Member 2 /var/spool/ftn/boxes/node2    the hub's (node 1): each member's box
//   Quarantine /path/to/doors/tarvoline/BADPKT
//   Address 21:3/120                       optional, for the roster line only
//   Batch 60                               optional: a game's end sends the queued
//                                          results once the oldest has waited this
//                                          many minutes (0-1440; 0: at every end)
//
// TARVLEAG.ROS, the league's roster (the coordinator hands it out):
//
//   League 7
//   1 3b6a27...(64 hexadecimal digits) 21:3/100 The Hub BBS
//   12 9f0c11... 21:3/120 The Example BBS
//
// a board per line: node, public key, network address ("-" for none, for
// information only) and the board's name (the rest of the line, 1-40
// characters). In both files a line starting with ";" or "#" is a comment,
// keywords may be written in any case, and lines may end in CR LF, LF or CR.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "league/LeagueKeys.h"

namespace tarv {

inline constexpr const char* LeagueSettingsName = "TARVLEAG.CFG";
inline constexpr const char* LeagueRosterName = "TARVLEAG.ROS";
inline constexpr const char* LeagueKeyName = "TARVLEAG.KEY";
inline constexpr int HubNode = 1;
// The most a packet's file name holds in its two base-36 digits.
inline constexpr int MaxLeagueNode = 1295;
inline constexpr int MaxLeagueNumber = 999;
inline constexpr size_t BoardNameLimit = 40;
inline constexpr int DefaultBatchMinutes = 60;
inline constexpr int MaxBatchMinutes = 1440;

// One member's box on the hub: where packets for that member go.
struct LeagueMemberBox {
  int Node = 0;
  std::string Outbound;
};

struct LeagueSettings {
  int Node = 0;                // this board, 1-1295; 1 is the hub
  int League = 0;              // 1-999
  std::string Inbound;
  std::string Outbound;        // a member's box to the hub (empty on the hub)
  std::vector<LeagueMemberBox> Members;  // the hub's boxes (none on a member)
  std::string Quarantine;
  std::string Address;         // for the printed roster line; may be empty
  int BatchMinutes = DefaultBatchMinutes;  // see "Batch" above

  bool IsHub() const { return Node == HubNode; }
  // The boxes this board's own packets go to.
  std::vector<std::string> OwnPacketBoxes() const;
};

// Reads the settings. False with a reason ("line 3: ...") when anything is
// wrong or missing; `settings` is then not to be used.
bool ParseLeagueSettings(std::string_view text, LeagueSettings& settings, std::string& reason);

struct RosterBoard {
  int Node = 0;
  LeaguePublicKey PublicKey{};
  std::string Address;  // "-" when none was given
  std::string Name;
};

struct LeagueRoster {
  int League = 0;
  std::vector<RosterBoard> Boards;  // in the file's order
  // The board with this node number, or nullptr.
  const RosterBoard* Find(int node) const;
};

bool ParseLeagueRoster(std::string_view text, LeagueRoster& roster, std::string& reason);
// A board's line of the roster, as the key command prints it.
std::string RosterLine(const RosterBoard& board);
// The whole roster file: the League line and a line per board, CR LF.
std::string EncodeLeagueRoster(const LeagueRoster& roster);

}  // namespace tarv
