// The inter-BBS league: one Hall of Fame for many boards. The door speaks no
// network protocol: it writes signed result packets into the directory the
// board's mailer sends from, and takes packets from the directory the mailer
// receives into. The files are described in LeagueSettings.h, LeaguePacket.h,
// LeagueBundle.h and LeagueRecord.h; how the work is shared out among the
// source files (reading and checking, importing, sending, forwarding), in
// LeagueWork.h.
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
// save) for the next packet, with an identity of its own (LeaguePacket.h),
// and enters it in this board's own league record (so that the League Hall
// of Fame shows it before it is sent). The name is kept as the league keeps
// names: its control bytes replaced, cut to 40 characters. True when it is
// queued. When the outgoing state cannot take it (its lock held past
// `waitMs`, the file damaged or unwritable), the result waits among the
// pending results (TARVLEAG.PND), which the next send queues: still true,
// with `reason` saying why it waits; likewise when the record could not
// take it yet (the send enters it). False with the reason when neither
// file could take it.
bool QueueLeagueResult(const LeagueResult& result, std::string& reason,
                       int64_t waitMs = LeagueLockWaitMs);

// When a send makes packets of what is queued.
enum class LeagueSendWhen {
  Never,    // not now (an import alone)
  WhenDue,  // a game's end: once the oldest queued result has waited the
            // settings' Batch minutes, or a send was stopped half-way
  Always,   // the daily event: whatever is queued
};

struct LeagueSendCounts {
  int Packets = 0;   // packets this board made of its own results
  int Results = 0;   // results in them
  std::vector<std::string> Written;  // league bulletin files written
  std::string Error; // why sending stopped ("" when all went)
};

struct LeagueImportCounts {
  int Taken = 0;          // packets merged into the league record
  int Results = 0;        // results in them counted
  int Placed = 0;         // of those, results that took a place
  int Duplicates = 0;     // results in them taken before, not counted again
  int Bundles = 0;        // bundles taken (a member)
  int Quarantined = 0;    // packets and bundles set aside in the quarantine
  int Deferred = 0;       // packets and bundles left in inbound for later
  int Forwarded = 0;      // packets forwarded in bundles, its own included (the hub)
  int BundleFiles = 0;    // bundle files placed in the members' boxes (the hub)
  bool RolledOver = false;
  std::vector<std::string> Written;  // league bulletin files written
  std::string Error;      // why the import stopped or could not run
};

struct LeagueExchange {
  LeagueImportCounts Imported;
  LeagueSendCounts Sent;
};

// The league's exchange with the mailer, waiting for each lock up to
// `waitMs`:
//
// On a member, first the import: every packet and bundle in the inbound
// directory is checked (league, sender in the roster, signature by the
// sender it names, for a bundle first the hub's signature over the whole,
// sequence not taken before, size, fields in range) and merged into the
// league record under its lock, each result once by its identity, or moved
// to the quarantine directory with its reason in the error log. A packet
// whose results are dated in a month this board has not reached yet (the
// sender's clock is ahead, by a day at most) waits in inbound. Then, as
// `when` says, the send: the pending results queued, packets made of every
// queued result (at most 200 a packet), signed, entered in this board's own
// record and placed in the outbound directory; a send that was stopped
// half-way is finished first, with the same packet.
//
// On the hub, one run: its own queued results made a packet as `when` says
// (at a game's end, when it is not due, nothing is done at all), every
// packet in inbound taken as above, and all of them forwarded, byte for
// byte, in one bundle (LeagueBundle.h) per member that has news in it,
// placed together before the record that counts them is saved.
//
// The league's bulletins are written from the record when it changed.
LeagueExchange ExchangeLeaguePackets(LeagueSendWhen when, int64_t waitMs = LeagueLockWaitMs);

// The exchange without a send (on the hub: a run that forwards what
// inbound holds, its own queue left for later).
LeagueImportCounts ImportLeaguePackets(int64_t waitMs = LeagueLockWaitMs);
// The exchange's send alone, whatever is queued (on the hub: a whole run).
LeagueSendCounts SendPendingLeagueResults(int64_t waitMs = LeagueLockWaitMs);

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
