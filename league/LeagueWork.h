// What the league's jobs (reading and checking, importing, sending,
// forwarding) share and nobody else uses: the door directory's league
// files, their locks, the reasons of failed file operations, the boxes, and
// the run of an import.
//
// How every result is taken exactly once
// -------------------------------------
// The league record is never rewritten in place: every change is one
// read-change-replace cycle under the exclusive lock on its companion file
// TARVLEAG.LCK (which is never renamed), the new record written to a
// temporary file, synced and renamed over TARVLEAG.HOF, as the local Hall of
// Fame is saved. A reader without the lock sees the old record or the new
// one. An import:
//
//   1. takes the lock, reads the record, rolls the month over if due;
//   2. checks each packet and bundle in inbound (a bundle's hub signature
//      first, then each packet inside as if it had come alone); a bad one
//      is set aside in the quarantine (and named in the error log), a good
//      one is merged into the record in memory: each of its results that
//      the record has not taken (by its board and identity) counted and
//      marked taken, its sequence marked taken, and the file's name and
//      fingerprint noted in the record's Taken list. The hub writes the
//      bundles for the members under hidden names now, and once every
//      packet is checked brings them all to disk and renames them into
//      place (PlaceBundles), before the record is saved;
//   3. replaces the record: from this moment the packets count;
//   4. removes the taken files from inbound;
//   5. replaces the record again with an empty Taken list, writes the
//      league's bulletins from it (LeagueBulletin.h), and lets go.
//
// Killed before 3, nothing of this import counts and every file is still
// in inbound: the next import takes them. Killed between 3 and 5, the files
// that are still in inbound are named in the record's Taken list with their
// fingerprints: the next import removes each of them unread into the record
// again (the bytes must match the fingerprint; anything else under that name
// is checked as new, so a replay is still caught), and empties the list. And
// whatever path a result takes (a second copy, a packet sent again by a
// board whose outgoing state was put back), its identity is taken once.
//
// A board's own results enter its own record when they are queued (each by
// its identity, so once), and again, should that have failed, when they
// are sent: the outgoing state (TARVLEAG.OUT, under TARVLEAG.OLK) first
// notes the packet being placed (its sequence and how many queued results
// it holds), then the packet is entered in the record (its sequence marked
// taken), then placed in the outbound directory, then the results leave the
// queue. A send killed half-way makes the same packet again next time,
// byte for byte (Ed25519 signatures do not change), under the same file
// name. The hub's own packet goes into its run's bundles instead (HubRun).
//
// Every change of the record, the bulletins written from it included, is
// made under TARVLEAG.LCK, so a bulletin always shows a record as it was
// saved.
//
// Lock order: a send (and the hub's run) may take TARVLEAG.LCK while it
// holds TARVLEAG.OLK; an import never takes TARVLEAG.OLK. So no two nodes
// wait on each other. A node waits for a lock in the kernel (woken the
// moment the holder lets go) for up to LeagueLockWaitMs; a lock file that
// no wait can give (no right to create it, a directory in its place) is
// reported at once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "league/League.h"
#include "league/LeagueBundle.h"
#include "platform/Files.h"
#include "platform/Folders.h"

namespace tarv::league_detail {

inline constexpr int FileNotFound = 2;
inline constexpr int FileExistsCode = 80;
inline constexpr size_t SettingsLimit = 1024 * 1024;  // a hub's settings name every member's box
inline constexpr size_t RosterLimit = 1024 * 1024;
inline constexpr size_t StateLimit = 16 * 1024 * 1024;  // the record and the outgoing state

// A DOS-style result in words ("no such file").
std::string DosReason(int code);

// The door directory, ending in "/".
std::string DoorDir();

// A file of the door directory as it is on disk, found whatever the case of
// its name; the name itself when there is none yet.
std::string DoorFile(const char* name, bool* exists = nullptr);

// A reason of a parser, after its file's path: "TARVLEAG.CFG line 3: ...",
// "TARVLEAG.CFG: no "Node" line".
std::string InFile(const std::string& path, const std::string& why);

// Reads a league text file; false with the reason (naming the file) when it
// cannot be read or is larger than `limit`. `missing` tells a file that is
// not there from one that cannot be read.
bool ReadLeagueFile(const std::string& path, size_t limit, std::string& text, std::string& reason,
                    bool* missing = nullptr);

// The reason of a failed lock or replacement (ReplaceFile, HoldLock): the
// system's own when it gave one, such as "Permission denied" or "still
// locked by another process after 30 s".
std::string FileFault(int code);

// What is left of a wait that ends at `deadline`.
int64_t WaitLeft(int64_t deadline);

// Takes the exclusive lock on the companion lock file `name` (created when
// missing), waiting in the kernel while another node holds it, up to
// `waitMs`; a failure no wait cures (no right to create the file, a
// read-only directory) is reported at once. False with the reason.
// Holding the lock, it removes what writes killed half-way left of the files
// the lock guards (no other write of them can be under way then).
bool LockOrSay(const char* name, HeldLock& lock, std::string& reason, int64_t waitMs);

// Removes what packet writes killed half-way left in the boxes this board
// writes to (with the lock of the writes held that are not told apart by age).
void RemoveBoxLeftovers(const LeagueSettings& settings);

// Places the file `name` with `bytes` in each of `boxes`, unseen by a
// mailer until it is whole and on disk (written hidden, synced, renamed,
// synced), readable by the boxes' group whatever the umask. False with the
// reason when it could not be placed in all.
bool PlaceInBoxes(const std::vector<std::string>& boxes, const std::string& name,
                  const std::string& bytes, std::string& reason);

// The record as it is on disk (an empty one of `league` when there is none).
bool ReadRecord(int league, const HofDate& today, LeagueRecord& record, std::string& reason);
bool SaveRecord(const LeagueRecord& record, std::string& reason);

// Replaces a file of the door directory whole (temporary file, sync, rename).
bool ReplaceDoorFile(const char* name, const std::string& content, std::string& reason);

// Writes the league's bulletins from `record` (with the record's lock held):
// those whose content is not what the record gives, so that a change of the
// record that shows in no bulletin (a sequence taken) rewrites none. The
// paths written join `written`; a failure is noted in `error` unless one is
// there.
void WriteLeagueBulletins(const LeagueRecord& record, const HofDate& today,
                          std::vector<std::string>& written, std::string& error);

// The outgoing state (an empty one when there is none).
bool ReadOutbox(LeagueOutbox& outbox, std::string& reason);
bool SaveOutbox(const LeagueOutbox& outbox, std::string& reason);

// This board's secret key, from a key file that is its user's alone.
bool ReadSecretKey(LeagueSecretKey& key, std::string& reason);

// Every directory named in the settings that the work needs is there
// (the boxes with `outbound`), and no two of them are one directory, under
// whatever spellings or links (a box that is the inbound directory would
// bring this board its own packets). `syncBoxes` (when given) gets a box
// for each file system the boxes are on: syncing those syncs them all.
bool FoldersThere(const LeagueSettings& settings, bool outbound, std::string& reason,
                  std::vector<std::string>* syncBoxes = nullptr);

// The pending results join the queue (QueuePendingResults, with the
// outgoing state's lock held), and every queued result gets its identity;
// the state is saved when either changed it. False with the reason when the
// state could not be saved (the queue is then as it was on disk).
bool ReadyQueue(LeagueOutbox& outbox, std::string& reason);

// This board's queued results that its own record has not taken yet
// entered in it (each marked taken by its identity), with the board's
// name. True when the record changed.
bool EnterOwnResults(const LeagueSettings& settings, const LeagueRoster& roster,
                     const LeagueOutbox& outbox, const HofDate& today, LeagueRecord& record);

// The settings, roster and secret key of a board that sends, its folders
// (FoldersThere, with `syncBoxes`) and the signature library ready, its key
// the roster's. False with the reason.
bool ReadySender(LeagueSettings& settings, LeagueRoster& roster, LeagueSecretKey& key,
                 std::string& reason, std::vector<std::string>* syncBoxes = nullptr);

// The oldest queued result has waited the settings' Batch minutes, or a
// packet is being placed: a game's end sends.
bool SendDue(const LeagueSettings& settings, const LeagueOutbox& outbox);

// The packet of this board's own that the outgoing state notes as being
// placed, made anew (the same bytes as when it was first made); when none
// is, the next one is noted first (its sequence caught up with the record,
// the state saved). False with the reason when the state cannot be saved
// or the sequences are used up; `packet` is left empty when nothing is
// queued.
bool NextOwnPacket(const LeagueSettings& settings, const LeagueSecretKey& key,
                   LeagueOutbox& outbox, bool& counted, LeaguePacket& packet, std::string& bytes,
                   std::string& reason);

// This board's own packet entered in its own record, unless its sequence
// was taken (it was entered when it was first made): the results the record
// has not taken yet, and its sequence marked taken. True when it was.
bool EnterOwnPacket(const LeagueSettings& settings, const LeagueRoster& roster,
                    const LeaguePacket& packet, const HofDate& today, LeagueRecord& record);

// The packet being placed is placed: its results leave the queue, the last
// one is the one the next packet follows, and the state is saved.
bool PlacedOwnPacket(LeagueOutbox& outbox, std::string& reason);

// --- an import's run ------------------------------------------------------

// A bundle being made by the hub: its head and packets so far, and whose
// packets they are.
struct OpenBundle {
  std::string Body;
  std::vector<int> Senders;
};

// A bundle written hidden in the boxes of the members that get it.
struct HiddenBundle {
  std::string Name;
  std::vector<std::string> Boxes;
};

struct ImportRun {
  LeagueSettings Settings;
  LeagueRoster Roster;
  LeagueRecord Record;
  HofDate Today;
  std::vector<TakenPacket> Leftovers;   // the Taken list of an import that was killed
  std::vector<std::string> TakenPaths;  // to remove once the record is saved
  // The hub's: its key, the bundle being made, and those written hidden so
  // far, placed together before the record is saved.
  LeagueSecretKey Key;
  OpenBundle Open;
  std::vector<HiddenBundle> Hidden;
  std::vector<std::string> SyncBoxes;  // a box on each file system the boxes are on
  bool FoldersChecked = false;         // FoldersThere has passed
  LeagueImportCounts Counts;
};

// Moves a bad file to the quarantine directory, under a name of its own
// there, and names it in the error log with the reason.
void Quarantine(ImportRun& run, const std::string& name, const std::string& reason);

// Sets a bad packet of the bundle `bundle` aside: its bytes written to the
// quarantine directory under the packet's name (a name of its own there),
// and named in the error log with the reason. False (the run's error set)
// when the quarantine cannot take it.
bool QuarantinePacket(ImportRun& run, const std::string& bundle, const BundledPacket& packet,
                      const std::string& reason);

// What the checks find of a packet that parsed.
struct PacketVerdict {
  std::string Fault;   // why it may not be taken ("" when it may)
  bool Replay = false; // taken before, every result of it (Fault says so)
  bool Later = false;  // good, but dated in a month this board has not reached
};
PacketVerdict JudgePacket(const ImportRun& run, const ReadPacket& read);

// A packet dated in a month this board has not reached.
bool DatedLater(const ImportRun& run, const LeaguePacket& packet);

// Why a bundle may not be opened, or "" when it may: its size, its
// signature by the hub's key (checked before anything else of it is read),
// its form and its league. `bundle` is read from `bytes` when it may.
std::string BundleFault(const ImportRun& run, std::string_view bytes, ReadBundle& bundle);

// Why an entry of the inbound directory named as a packet is no file to
// read as one, or "" when it is: a link is never followed (it could lead to
// any file of this user's, the secret key included).
std::string EntryFault(FolderEntryKind kind);

// The hub forwards a packet it took (of `sender`, under the packet's own
// name `name`) in the bundle being made; a bundle that is full is signed
// and written hidden first. False (with the error set) when one cannot be
// written.
bool ForwardPacket(ImportRun& run, int sender, const std::string& name, std::string_view bytes);

// Places the hub's bundles in the members' boxes, before the record that
// counts their packets is saved: the last one written hidden, every hidden
// one brought to disk (a sync per file system, not per file), each renamed
// to its name, and the names brought to disk. Killed before the record is
// saved, the packets are still in inbound and not counted, and the next run
// writes the bundles again under the same names (a hidden one left
// half-written is written anew; a mailer never sends it). False with the
// error set.
bool PlaceBundles(ImportRun& run);

// The start of an import's run, its settings and roster read: the folders
// there (the boxes too on the hub; unless checked already) and inbound
// writable, the record's lock
// taken (waiting up to `waitMs`), the record read and rolled over, the
// Taken list of a killed import noted. False with the error in the counts.
bool StartRun(ImportRun& run, HeldLock& lock, int64_t waitMs);

// Every packet and bundle of inbound taken into the run's record (or set
// aside, or left to wait). False when the import must stop.
bool TakeInbound(ImportRun& run);

// The end of a run that took something: the record saved (from then on
// what was taken counts), the taken files removed from inbound, the record
// saved again without its Taken list, and the bulletins written. `changed`
// says the record needs saving even if nothing was taken. False when the
// record could not be saved.
bool FinishRun(ImportRun& run, bool changed);

// The hub's run (ExchangeLeaguePackets on the hub).
LeagueExchange HubRun(LeagueSendWhen when, int64_t waitMs);

}  // namespace tarv::league_detail
