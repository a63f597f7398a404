// What the league's jobs (reading and checking, importing, sending,
// forwarding) share and nobody else uses: the door directory's league
// files, their locks, the reasons of failed file operations, the boxes, and
// the run of an import.
//
// How a packet is taken exactly once
// ----------------------------------
// The league record is never rewritten in place: every change is one
// read-change-replace cycle under the exclusive lock on its companion file
// TARVLEAG.LCK (which is never renamed), the new record written to a
// temporary file, synced and renamed over TARVLEAG.HOF, as the local Hall of
// Fame is saved. A reader without the lock sees the old record or the new
// one. An import:
//
//   1. takes the lock, reads the record, rolls the month over if due;
//   2. checks each packet in inbound; a bad one is moved to quarantine (and
//      named in the error log), a good one is merged into the record in
//      memory, its sender's sequence marked taken, and its name and
//      fingerprint noted in the record's Taken list. The hub writes its
//      forwarded copies under hidden names now, and once every packet is
//      checked brings them all to disk and renames them into place
//      (PlaceForwarded), before the record is saved;
//   3. replaces the record: from this moment the packets count;
//   4. removes the taken packets from inbound;
//   5. replaces the record again with an empty Taken list, writes the
//      league's bulletins from it (LeagueBulletin.h), and lets go.
//
// Killed before 3, nothing of this import counts and every packet is still
// in inbound: the next import takes them. Killed between 3 and 5, the packets
// that are still in inbound are named in the record's Taken list with their
// fingerprints: the next import removes each of them unread into the record
// again (the bytes must match the fingerprint; anything else under that name
// is checked as a new packet, so a replay is still caught), and empties the
// list. So each packet counts once, whenever the import was killed.
//
// A board's own packets enter its own record when they are sent: the
// outgoing state (TARVLEAG.OUT, under TARVLEAG.OLK) first notes the packet
// being placed (its sequence and how many queued results it holds), then the
// packet is entered in the record (once: its sequence is marked taken), then
// placed in the outbound directories, then the results leave the queue. A
// send killed half-way makes the same packet again next time, byte for byte
// (Ed25519 signatures do not change), under the same file name.
//
// Every change of the record, the bulletins written from it included, is
// made under TARVLEAG.LCK, so a bulletin always shows a record as it was
// saved.
//
// Lock order: a send may take TARVLEAG.LCK while it holds TARVLEAG.OLK; an
// import never takes TARVLEAG.OLK. So no two nodes wait on each other. A
// node waits for a lock in the kernel (woken the moment the holder lets go)
// for up to LeagueLockWaitMs; a lock file that no wait can give (no right to
// create it, a directory in its place) is reported at once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "league/League.h"
#include "platform/Files.h"
#include "platform/Folders.h"

namespace tarv::league_detail {

inline constexpr int FileNotFound = 2;
inline constexpr int FileExistsCode = 80;
inline constexpr size_t SettingsLimit = 64 * 1024;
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
// bring this board its own packets).
bool FoldersThere(const LeagueSettings& settings, bool outbound, std::string& reason);

// --- an import's run ------------------------------------------------------

struct ImportRun {
  LeagueSettings Settings;
  LeagueRoster Roster;
  LeagueRecord Record;
  HofDate Today;
  std::vector<TakenPacket> Leftovers;   // the Taken list of an import that was killed
  std::vector<std::string> TakenPaths;  // to remove once the record is saved
  // The hub's forwarded packets (sender, file name), written hidden in every
  // other member's box and placed together before the record is saved.
  std::vector<std::pair<int, std::string>> Forwarded;
  LeagueImportCounts Counts;
};

// Moves a bad packet to the quarantine directory, under a name of its own
// there, and names it in the error log with the reason.
void Quarantine(ImportRun& run, const std::string& name, const std::string& reason);

// Why a packet that parsed may not be taken, or "" when it may. Sets
// `later` when it is good but dated in a month this board has not reached.
std::string PacketFault(const ImportRun& run, const ReadPacket& read, bool& later);

// Why an entry of the inbound directory named as a packet is no file to
// read as one, or "" when it is: a link is never followed (it could lead to
// any file of this user's, the secret key included).
std::string EntryFault(FolderEntryKind kind);

// The hub's copies of a member's packet for every other member, under the
// packet's own name: written hidden for now (PlaceForwarded shows them all
// at once). False (with the error set) when one cannot be written.
bool Forward(ImportRun& run, const LeaguePacket& packet, const std::string& bytes);

// Places the hub's forwarded copies in the members' boxes, before the record
// that counts their packets is saved: every hidden copy brought to disk (a
// sync per file system, not per file), each renamed to its packet's name,
// and the names brought to disk. Killed before the record is saved, the
// packets are still in inbound and not counted, and the next import writes
// the same copies again under the same names (a hidden one left half-written
// is written anew; a mailer never sends it). False with the error set.
bool PlaceForwarded(ImportRun& run);

}  // namespace tarv::league_detail
