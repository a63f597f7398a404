// The league's standings and what a board keeps of its league traffic, each
// in a plain-text file of its own in the door directory.
//
// TARVLEAG.HOF, the league record: the league's Hall of Fame, kept as the
// local one is (entries 1-20 this month's list across the boards, 21-23 last
// month's top three, 24 the best ever; the same ranking and monthly
// rollover), with each entry's board, and what the import needs to take
// every packet exactly once:
//
//   TARVOLINE LEAGUE RECORD 1
//   League 7
//   Board 12 The Example BBS            a board's name as the roster last gave it
//   Entry 1 12 2026-03-05 15234 Jane Doe  place, board, date, amount, name
//   Seen 12 344 346 350                 node, every sequence up to 344, and these
//   Results 12 1773142800123 1773145900456:1773145000000
//                                       node, every result up to that identity,
//                                       and those taken above it, each with the
//                                       identity it follows
//   Bundle 346                          the hub's: the number of its next bundle
//   Swept 2026-03-10                    the hub's: the day it last swept the
//                                       members' boxes for leftovers
//   Taken 9f3c...(32 hex) 0C00009L.TLP  a packet or bundle taken by the last
//                                       import, until it is gone from inbound
//
// Only entries that hold a result are written. TARVLEAG.LCK beside it is the
// companion lock every change holds (it is never renamed nor written).
//
// TARVLEAG.OUT, this board's own outgoing state: the sequence number its
// next packet takes, the identity of the last result it sent, the results
// not yet sent (in the order they were queued, with their identities), and
// the packet being placed in the outbound directories when the last send
// stopped:
//
//   TARVOLINE LEAGUE OUTBOX 2
//   Next 346
//   Follows 1773142799000
//   Placing 345 2                       packet 345 holds the first 2 results
//   Result 1773142800123 2026-03-05 15234 Jane Doe
//
// The first version of the file (TARVOLINE LEAGUE OUTBOX 1) has no Follows
// line and no identities; it is still read, its results given identities
// when they are queued (those of a packet being placed then are sent as
// the first version's packet they were).
//
// TARVLEAG.OLK beside it is its companion lock. A "Pending 3" line after
// Next (and Placing) says the pending results of batch 3 are in the queue.
//
// TARVLEAG.PND, results that found the outgoing state's lock held at a
// game's end, waiting to join its queue at the next send (TARVLEAG.PLK
// beside it is its companion lock, held only for a moment):
//
//   TARVOLINE LEAGUE PENDING 1
//   Batch 3                             joins the queue once; a batch the
//                                       outgoing state has taken is only removed
//   Result 2026-03-05 15234 Jane Doe
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "league/LeaguePacket.h"
#include "shell/HallOfFame.h"

namespace tarv {

inline constexpr const char* LeagueRecordName = "TARVLEAG.HOF";
inline constexpr const char* LeagueRecordLockName = "TARVLEAG.LCK";
inline constexpr const char* LeagueOutboxName = "TARVLEAG.OUT";
inline constexpr const char* LeagueOutboxLockName = "TARVLEAG.OLK";
inline constexpr const char* LeaguePendingName = "TARVLEAG.PND";
inline constexpr const char* LeaguePendingLockName = "TARVLEAG.PLK";
// Sequences kept one by one above a sender's unbroken run; past this many,
// the oldest gap is given up (a packet that never came will not come).
inline constexpr size_t SeenAboveLimit = 256;
// Results kept one by one above a sender's unbroken run, likewise.
inline constexpr size_t ResultsAboveLimit = 256;

// The sequences taken from one sender: every one up to Floor, and Above.
struct LeagueSeen {
  uint32_t Floor = 0;
  std::set<uint32_t> Above;
};

// The results taken from one sender, by their identities: every one up to
// Floor (each of the sender's results follows the one before it, so that a
// run of them taken in order leaves nothing above), and Above, each with the
// identity it follows.
struct LeagueResultsTaken {
  uint64_t Floor = 0;
  std::map<uint64_t, uint64_t> Above;
};

struct TakenPacket {
  std::string Fingerprint;  // PacketFingerprint of its bytes
  std::string FileName;     // its name in the inbound directory
};

struct LeagueRecord {
  int League = 0;
  HallOfFameRecord Standings;
  std::array<int, HofEntryCount> EntryNodes{};  // each entry's board (0: none)
  std::map<int, std::string> BoardNames;
  std::map<int, LeagueSeen> Seen;
  std::map<int, LeagueResultsTaken> Results;
  uint64_t NextBundle = 1;  // the hub's next bundle's number
  HofDate Swept{0, 0, 0};   // the hub's last sweep of the boxes (none: 0)
  std::vector<TakenPacket> Taken;

  // The name of the board of entry `place` (1-24), "" for none.
  std::string BoardOf(int place) const;
};

// An entry of a Hall of Fame as a result: its name, amount and date.
LeagueResult ResultOfEntry(const HallOfFameEntry& entry);

// A record with no results, every entry cleared on `date`.
LeagueRecord EmptyLeagueRecord(int league, const HofDate& date);
std::string EncodeLeagueRecord(const LeagueRecord& record);
// False with a reason ("line 7: ...") when the text is not a whole record.
// Cleared entries take `date`.
bool DecodeLeagueRecord(std::string_view text, const HofDate& date, LeagueRecord& record,
                        std::string& reason);

bool LeagueSequenceSeen(const LeagueRecord& record, int node, uint32_t sequence);
void MarkLeagueSequenceSeen(LeagueRecord& record, int node, uint32_t sequence);

// Board `node`'s result `id` was taken before.
bool LeagueResultTaken(const LeagueRecord& record, int node, uint64_t id);
// Marks board `node`'s result `id`, which follows its result `follows`, as
// taken. The first result taken from a board takes everything it follows
// as taken too (what came before this board heard of the sender).
void MarkLeagueResultTaken(LeagueRecord& record, int node, uint64_t id, uint64_t follows);

// The local Hall of Fame's monthly rollover, on `today`: when entry 1 holds
// a result of another month, entries 1-3 become last month's top three and
// this month's list is cleared. True when it rolled over.
bool RollOverLeague(LeagueRecord& record, const HofDate& today);

// Where a result stands against `today`'s month.
enum class ResultMonth { ThisMonth, LastMonth, Earlier, Later };
ResultMonth MonthOfResult(const HofDate& date, const HofDate& today);

// Enters one result of board `node` by the local ranking rules (higher is
// better, strict comparisons, no limit per player):
// - of this month: into this month's list when it beats place 20, and over
//   the best ever when it takes place 1 and beats it;
// - of last month (it came late): into last month's top three when it
//   beats one of them (three of an older month make way first);
// - of an earlier or a later month: only over the best ever, when it beats it.
// Returns the place it took (1-20, 21-23, or 24 for the best ever alone),
// 0 for none.
int EnterLeagueResult(LeagueRecord& record, const LeagueResult& result, int node,
                      const HofDate& today);

struct LeagueOutbox {
  uint32_t NextSequence = 1;
  uint64_t Follows = 0;          // the identity of the last result sent (0: none)
  uint32_t PlacingSequence = 0;  // 0: no packet is being placed
  size_t PlacingCount = 0;       // the first this many queued results are in it
  uint32_t PendingBatch = 0;     // the last batch of pending results queued (0: none)
  std::vector<LeagueResult> Queue;  // results without identities only from version 1
};

// Gives the queued results that have no identity yet (those of the first
// version's file, or just queued) theirs: the system's time in milliseconds
// `nowMs`, or one more than the identity before (or than `usedUpTo`, the
// highest this board is known to have used) when that is later, so that
// identities rise in the queue's order and never come back (not even after
// the file was put back from a backup: the clock has moved on). A packet
// being placed keeps what it has. True when one got an identity.
bool GiveResultsIds(LeagueOutbox& outbox, int64_t nowMs, uint64_t usedUpTo = 0);

// The highest identity of board `node`'s results the record has taken.
uint64_t HighestResultTaken(const LeagueRecord& record, int node);

std::string EncodeLeagueOutbox(const LeagueOutbox& outbox);
bool DecodeLeagueOutbox(std::string_view text, LeagueOutbox& outbox, std::string& reason);

struct LeaguePending {
  uint32_t Batch = 1;
  std::vector<LeagueResult> Results;
};

std::string EncodeLeaguePending(const LeaguePending& pending);
bool DecodeLeaguePending(std::string_view text, LeaguePending& pending, std::string& reason);

}  // namespace tarv
