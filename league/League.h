// The inter-BBS league: one Hall of Fame for many boards. The door speaks no
// network protocol: it writes signed result packets into the directory the
// board's mailer sends from, and takes packets from the directory the mailer
// receives into. The files are described in LeagueSettings.h, LeaguePacket.h
// and LeagueRecord.h.
//
// With no settings file (TARVLEAG.CFG) in the door directory a board is in
// no league: every function here returns at once, reads nothing else and
// creates no file.
//
// No function here ends the program or writes to the screen: each returns
// what it did, with a reason (the file and what is wrong with it) when it
// could not do its work, for its caller to show or log.
#pragma once
#include <string>
#include <vector>

#include "league/LeaguePacket.h"
#include "league/LeagueRecord.h"
#include "league/LeagueSettings.h"

namespace tarv {

// How long a league operation waits for another node's lock on the league
// record or the outgoing state before it gives up: the daily event's wait,
// and the wait of a game's end, which holds the caller (for all of its
// league work together; the pending results' own lock is waited for as long
// again, since it is held only for a moment).
inline constexpr int64_t LeagueLockWaitMs = 30000;
inline constexpr int64_t LeagueShortWaitMs = 1000;

// The settings file is in the door directory (one look at the directory).
bool LeagueConfigured();

// The settings, read and checked. False with the reason; `unread` (when
// given) tells a file that could not be read from one that is wrong.
bool LoadLeagueSettings(LeagueSettings& settings, std::string& reason, bool* unread = nullptr);

// The settings and the roster, read and checked. False with the reason.
bool LoadLeagueSetup(LeagueSettings& settings, LeagueRoster& roster, std::string& reason);

// How long a file may wait in an outbound box for its mailer before the
// daily event says the link has stalled.
inline constexpr int64_t LeagueStallSeconds = 24 * 60 * 60;

// The boxes this board writes to in which league files have waited for
// the mailer longer than LeagueStallSeconds: one reason per box, naming it,
// each also in the error log ("League files waiting"). "" when none has,
// and on a board in no league or whose settings cannot be read (the
// league's other work says why).
std::string LeagueStalledBoxes();

// Queues a result that entered this board's Hall of Fame (after the local
// save) for the next packet. The name is kept as the league keeps names: its
// control bytes replaced, cut to 40 characters. True when it is queued. When
// the outgoing state cannot take it (its lock held past `waitMs`, the file
// damaged or unwritable), the result waits among the pending results
// (TARVLEAG.PND), which the next send queues: still true, with `reason`
// saying why it waits. False with the reason when neither could take it.
bool QueueLeagueResult(const LeagueResult& result, std::string& reason,
                       int64_t waitMs = LeagueLockWaitMs);

struct LeagueSendCounts {
  int Packets = 0;   // packets placed in the outbound directories
  int Results = 0;   // results in them
  std::vector<std::string> Written;  // league bulletin files written
  std::string Error; // why sending stopped ("" when all went)
};
// Queues the pending results, makes packets of every queued result (at most
// 200 a packet), signs them, enters them in this board's own league record
// (and writes the league's bulletins from it, LeagueBulletin.h), and places
// them in the outbound directory (on the hub: in every member's). A send
// that was stopped half-way is finished first, with the same packet. It
// waits for the locks `waitMs` in all.
LeagueSendCounts SendPendingLeagueResults(int64_t waitMs = LeagueLockWaitMs);

struct LeagueImportCounts {
  int Taken = 0;        // packets merged into the league record
  int Results = 0;      // results in them
  int Placed = 0;       // of those, results that took a place
  int Quarantined = 0;  // packets moved to the quarantine directory
  int Deferred = 0;     // packets left in inbound for a later import
  int Forwarded = 0;    // copies placed in members' boxes (the hub)
  bool RolledOver = false;
  std::vector<std::string> Written;  // league bulletin files written
  std::string Error;    // why the import stopped or could not run
};
// Takes every packet in the inbound directory: each is checked (league,
// sender in the roster, signature by the sender it names, sequence not taken
// before, size, fields in range) and merged into the league record under its
// lock, or moved to the quarantine directory with its reason in the error
// log. The hub forwards each packet it takes, unchanged, to every other
// member's box. A packet whose results are dated in a month this board has
// not reached yet (the sender's clock is ahead, by a day at most) waits in
// inbound. An import that changed the record writes the league's bulletins
// from it, still under the lock. It waits for the lock up to `waitMs`.
LeagueImportCounts ImportLeaguePackets(int64_t waitMs = LeagueLockWaitMs);

struct LeagueBulletinUpkeep {
  bool RolledOver = false;
  std::vector<std::string> Written;  // league bulletin files written
  std::string Error;
};
// The league bulletins' upkeep (the daily event's): under the record's lock,
// the month rolled over when due, and each bulletin file whose content is
// not what the record gives written. Where no league record exists yet,
// nothing is done.
LeagueBulletinUpkeep KeepLeagueBulletins();

struct LeagueRecordLoad {
  bool Ok = false;
  std::string Reason;
  LeagueRecord Record;  // an empty one when there is no record file yet
  bool Exists = false;  // there is a record file
  int Node = 0;         // this board's node number
};
// The league record as it is on disk (read without waiting for the lock:
// the file is only ever replaced whole), with the month rolled over as the
// next import would roll it (the file is not changed).
LeagueRecordLoad LoadLeagueRecord();

// --- the door's league commands ------------------------------------------------
//   tarvoline --league-keygen   makes this board's key pair and prints its
//                               roster line
//   tarvoline --league-key      prints the roster line again
// They run before anything of door setup, and never collide with the "/"
// options or a BBS's arguments.
bool IsLeagueCommand(const char* argument);
// Runs the command of argv[1] (which takes no arguments of its own);
// returns the exit code (0, or 1 with one line on the standard error).
int RunLeagueCommand(int argc, char** argv);

}  // namespace tarv
