#include "league/League.h"

#include <algorithm>
#include <string_view>

#include "door/FatalError.h"
#include "league/LeagueBulletin.h"
#include "league/LeagueText.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "session/Session.h"
#include "term/FileAccess.h"
#include "term/Tasker.h"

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

namespace tarv {

namespace {

constexpr int FileNotFound = 2;
constexpr int FileExistsCode = 80;
constexpr size_t SettingsLimit = 64 * 1024;
constexpr size_t RosterLimit = 1024 * 1024;
constexpr size_t StateLimit = 16 * 1024 * 1024;  // the record and the outgoing state
constexpr size_t QuarantineNameLimit = 64;
constexpr int QuarantineCopies = 999;

std::string DosReason(int code) {
  switch (code) {
    case 2: return "no such file";
    case 3: return "no such directory";
    case 5: return "access denied, or not an ordinary file";
    case 80: return "the file already exists";
    case 100: return "read error";
    case 101: return "write error";
    default: return "error " + std::to_string(code);
  }
}

std::string DoorDir() {
  return Tasker.ProgramDir.empty() ? ExecutableDir() : Tasker.ProgramDir;
}

// A file of the door directory as it is on disk, found whatever the case of
// its name; the name itself when there is none yet.
std::string DoorFile(const char* name, bool* exists = nullptr) {
  return NameOnDisk(DoorDir() + name, exists);
}

// A reason of a parser, after its file's path: "TARVLEAG.CFG line 3: ...",
// "TARVLEAG.CFG: no "Node" line".
std::string InFile(const std::string& path, const std::string& why) {
  return path + (why.rfind("line ", 0) == 0 ? " " : ": ") + why;
}

// Reads a league text file; false with the reason (naming the file) when it
// cannot be read or is larger than `limit`. `missing` tells a file that is
// not there from one that cannot be read.
bool ReadLeagueFile(const std::string& path, size_t limit, std::string& text, std::string& reason,
                    bool* missing = nullptr) {
  const int result = ReadFileUpTo(path, limit, text);
  if (missing != nullptr) {
    *missing = result == FileNotFound;
    if (*missing) return false;  // no reason: the caller knows what a missing file means
  }
  if (result != 0) {
    reason = path + ": " + DosReason(result);
    return false;
  }
  if (text.size() > limit) {
    reason = path + ": larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  return true;
}

// The reason of a failed lock or replacement (ReplaceFile, HoldLock): the
// system's own when it gave one, such as "Permission denied" or "still
// locked by another process after 30 s".
std::string FileFault(int code) {
  const std::string failure = LastFileFailure();
  return failure.empty() ? DosReason(code) : failure;
}

// What is left of a wait that ends at `deadline`.
int64_t WaitLeft(int64_t deadline) { return std::max<int64_t>(deadline - NowMs(), 0); }

// Takes the exclusive lock on the companion lock file `name` (created when
// missing), waiting in the kernel while another node holds it, up to
// `waitMs`; a failure no wait cures (no right to create the file, a
// read-only directory) is reported at once. False with the reason.
// Holding the lock, it removes what writes killed half-way left of the files
// the lock guards (no other write of them can be under way then).
bool LockOrSay(const char* name, HeldLock& lock, std::string& reason, int64_t waitMs) {
  const std::string path = DoorFile(name);
  const int result = HoldLock(path, LockKind::Exclusive, waitMs, lock);
  if (result != 0) {
    reason = path + ": " + FileFault(result);
    return false;
  }
  const std::string_view guarded = name;
  if (guarded == LeagueRecordLockName) {
    RemoveLeftoverTemps(DoorFile(LeagueRecordName));
    RemoveBulletinLeftovers(LeagueBulletinPath());
  } else if (guarded == LeaguePendingLockName) {
    RemoveLeftoverTemps(DoorFile(LeaguePendingName));
  } else {
    RemoveLeftoverTemps(DoorFile(LeagueOutboxName));
  }
  return true;
}

// Hidden temporary files older than this in a box the door writes packets
// to are what a write killed half-way left (a packet's write takes a
// moment); younger ones may be another node's write under way.
constexpr int BoxLeftoverAgeSeconds = 60;

// Removes what packet writes killed half-way left in the boxes this board
// writes to (with the lock of the writes held that are not told apart by age).
void RemoveBoxLeftovers(const LeagueSettings& settings) {
  for (const std::string& box : settings.OwnPacketBoxes())
    RemoveHiddenLeftovers(box, BoxLeftoverAgeSeconds);
}

// Places the file `name` with `bytes` in each of `boxes`, unseen by a
// mailer until it is whole and on disk (written hidden, synced, renamed,
// synced), readable by the boxes' group whatever the umask. False with the
// reason when it could not be placed in all.
bool PlaceInBoxes(const std::vector<std::string>& boxes, const std::string& name,
                  const std::string& bytes, std::string& reason) {
  for (const std::string& box : boxes) {
    const int result = WriteHiddenFile(box, name, bytes, true);
    if (result != 0) {
      reason = InDirectory(box, "." + name) + ": " + FileFault(result);
      return false;
    }
  }
  int result = SyncFileSystems(boxes);
  for (size_t i = 0; result == 0 && i < boxes.size(); ++i) {
    result = RevealHiddenFile(boxes[i], name);
    if (result != 0) {
      reason = InDirectory(boxes[i], name) + ": " + FileFault(result);
      return false;
    }
  }
  if (result == 0) result = SyncFileSystems(boxes);
  if (result != 0) reason = "the outbound directories: " + FileFault(result);
  return result == 0;
}

// The record as it is on disk (an empty one of `league` when there is none).
bool ReadRecord(int league, const HofDate& today, LeagueRecord& record, std::string& reason) {
  const std::string path = DoorFile(LeagueRecordName);
  std::string text;
  bool missing = false;
  if (!ReadLeagueFile(path, StateLimit, text, reason, &missing)) {
    if (!missing) return false;
    record = EmptyLeagueRecord(league, today);
    return true;
  }
  std::string why;
  if (!DecodeLeagueRecord(text, today, record, why)) {
    reason = path + " is damaged (" + why + "); restore it from a backup";
    return false;
  }
  if (record.League != league) {
    reason = path + " is the record of league " + std::to_string(record.League) +
             ", and this board is in league " + std::to_string(league);
    return false;
  }
  return true;
}

// Replaces a file of the door directory whole (temporary file, sync, rename).
bool ReplaceDoorFile(const char* name, const std::string& content, std::string& reason) {
  const std::string path = DoorFile(name);
  const int result = ReplaceFile(path, content);
  if (result != 0) reason = path + ": " + FileFault(result);
  return result == 0;
}

bool SaveRecord(const LeagueRecord& record, std::string& reason) {
  return ReplaceDoorFile(LeagueRecordName, EncodeLeagueRecord(record), reason);
}

// Writes the league's bulletins from `record` (with the record's lock held):
// those whose content is not what the record gives, so that a change of the
// record that shows in no bulletin (a sequence taken) rewrites none. The
// paths written join `written`; a failure is noted in `error` unless one is
// there.
void WriteLeagueBulletins(const LeagueRecord& record, const HofDate& today,
                          std::vector<std::string>& written, std::string& error) {
  std::string failed;
  const int result =
      WriteBulletinFiles(LeagueBulletinFiles(record, today), true, &written, &failed);
  if (result != 0 && error.empty()) error = failed + ": " + FileFault(result);
}

bool ReadOutbox(LeagueOutbox& outbox, std::string& reason) {
  const std::string path = DoorFile(LeagueOutboxName);
  std::string text;
  bool missing = false;
  if (!ReadLeagueFile(path, StateLimit, text, reason, &missing)) {
    outbox = LeagueOutbox{};
    return missing;
  }
  std::string why;
  if (!DecodeLeagueOutbox(text, outbox, why)) {
    reason = path + " is damaged (" + why + ")";
    return false;
  }
  return true;
}

bool SaveOutbox(const LeagueOutbox& outbox, std::string& reason) {
  return ReplaceDoorFile(LeagueOutboxName, EncodeLeagueOutbox(outbox), reason);
}

// The pending results (with their lock held); false with the reason when
// they are there but cannot be read, `missing` set when there are none.
bool ReadPending(LeaguePending& pending, bool& missing, std::string& reason) {
  const std::string path = DoorFile(LeaguePendingName);
  std::string text, why;
  if (!ReadLeagueFile(path, StateLimit, text, reason, &missing)) return false;
  if (!DecodeLeaguePending(text, pending, why)) {
    reason = path + " is damaged (" + why + ")";
    return false;
  }
  return true;
}

// Sets a result aside among the pending results, for a moment's hold of
// their own lock, when the outgoing state could not take it. A batch the
// outgoing state has queued already is not added to: a new batch begins.
// The outgoing state is read without its lock: only a holder of the pending
// results' lock changes the batch it notes, and the file is only ever
// replaced whole.
bool SetResultPending(const LeagueResult& result, std::string& reason) {
  HeldLock lock;
  if (!LockOrSay(LeaguePendingLockName, lock, reason, LeagueShortWaitMs)) return false;
  LeagueOutbox outbox;
  std::string ignored;
  ReadOutbox(outbox, ignored);
  LeaguePending pending;
  bool missing = false;
  if (!ReadPending(pending, missing, reason) && !missing) return false;
  if (missing || pending.Batch == outbox.PendingBatch) pending = {outbox.PendingBatch + 1, {}};
  pending.Results.push_back(result);
  return ReplaceDoorFile(LeaguePendingName, EncodeLeaguePending(pending), reason);
}

// With the outgoing state's lock held: the pending results join its queue
// (once: the state notes their batch before the file goes). False with the
// reason when they are there and cannot be queued now; they wait then.
bool QueuePendingResults(LeagueOutbox& outbox, std::string& reason) {
  bool there = false;
  const std::string path = DoorFile(LeaguePendingName, &there);
  if (!there) return true;
  HeldLock lock;
  LeaguePending pending;
  bool missing = false;
  if (!LockOrSay(LeaguePendingLockName, lock, reason, LeagueShortWaitMs)) return false;
  if (!ReadPending(pending, missing, reason)) return missing;
  if (pending.Batch != outbox.PendingBatch) {
    LeagueOutbox joined = outbox;
    joined.Queue.insert(joined.Queue.end(), pending.Results.begin(), pending.Results.end());
    joined.PendingBatch = pending.Batch;
    if (!SaveOutbox(joined, reason)) return false;
    outbox = std::move(joined);
  }
  const int removed = RemoveFile(path);
  if (removed != 0 && removed != FileNotFound) {
    reason = path + ": " + DosReason(removed);
    return false;
  }
  return true;
}

// The highest sequence of board `node`'s packets the record has taken.
uint32_t HighestSequenceSeen(const LeagueRecord& record, int node) {
  const auto found = record.Seen.find(node);
  if (found == record.Seen.end()) return 0;
  const LeagueSeen& seen = found->second;
  return seen.Above.empty() ? seen.Floor : std::max(seen.Floor, *seen.Above.rbegin());
}

// An outgoing state that lost count of this board's sequence (deleted, or
// put back from an older backup) would number its next packet with a
// sequence the other boards took already, and they would set it aside: the
// next packet follows the highest of this board's own sequences the record
// has taken, and the error log says so. Only sends change this board's own
// sequences in the record, and they hold the outgoing state's lock: the
// record is read without its own lock (it is only ever replaced whole).
bool CatchUpSequence(LeagueOutbox& outbox, int league, int node, std::string& reason) {
  LeagueRecord record;
  if (!ReadRecord(league, TodayDate(), record, reason)) return false;
  const uint32_t highest = HighestSequenceSeen(record, node);
  if (highest >= outbox.NextSequence) {
    LogNotice("League sequence moved on",
              DoorFile(LeagueOutboxName) + " gives " + std::to_string(outbox.NextSequence) +
                  " as the next packet's sequence, but the league record has taken this "
                  "board's packets up to " + std::to_string(highest) + ": the next packet is " +
                  std::to_string(highest + 1));
    outbox.NextSequence = highest + 1;
  }
  return true;
}

// The secret key is the door user's alone: a key file another user may
// read, or that belongs to another user, is refused (the key is not read).
bool SecretKeyFileSafe(const std::string& path, std::string& reason) {
  unsigned mode = 0;
  bool own = false;
  const int result = FilePermissions(path, mode, own);
  if (result != 0) {
    reason = path + ": " + DosReason(result);
    return false;
  }
  if (!own) {
    reason = path + ": it belongs to another user; the secret key must be the own file of the "
                    "user the BBS runs doors as";
    return false;
  }
  if ((mode & 077) != 0) {
    std::string octal = "0";
    for (int shift = 6; shift >= 0; shift -= 3) octal += char('0' + ((mode >> shift) & 7));
    reason = path + ": its mode " + octal +
             " lets other users use it; the secret key must be its owner's alone (chmod 600 " +
             path + ")";
    return false;
  }
  return true;
}

bool ReadSecretKey(LeagueSecretKey& key, std::string& reason) {
  const std::string path = DoorFile(LeagueKeyName);
  std::string text;
  if (!SecretKeyFileSafe(path, reason) || !ReadLeagueFile(path, SettingsLimit, text, reason))
    return false;
  std::string why;
  if (!ParseLeagueKeyFile(text, key, why)) {
    reason = path + ": " + why;
    return false;
  }
  return true;
}

// Every directory named in the settings that the work needs is there
// (the boxes with `outbound`), and no two of them are one directory, under
// whatever spellings or links (a box that is the inbound directory would
// bring this board its own packets).
bool FoldersThere(const LeagueSettings& settings, bool outbound, std::string& reason) {
  struct Named {
    std::string What;   // the setting
    std::string Whose;  // for a member's box, its member
    std::string Dir;
  };
  std::vector<Named> folders = {{"Inbound", "", settings.Inbound},
                                {"Quarantine", "", settings.Quarantine}};
  for (const LeagueMemberBox& member : settings.Members)
    folders.push_back({"Outbound", " of member " + std::to_string(member.Node), member.Outbound});
  if (!settings.IsHub()) folders.push_back({"Outbound", "", settings.Outbound});
  for (size_t i = 0; i < folders.size(); ++i) {
    const Named& folder = folders[i];
    if (!FolderExists(folder.Dir)) {
      if (i < 2 || outbound) {
        reason = folder.What + " directory " + folder.Dir + ": no such directory";
        return false;
      }
      continue;
    }
    for (size_t j = 0; j < i; ++j) {
      if (SameFolder(folders[j].Dir, folder.Dir)) {
        reason = folder.What + " directory" + folder.Whose + " " + folder.Dir +
                 ": the same directory as the " + folders[j].What + " directory" +
                 folders[j].Whose + " " + folders[j].Dir + " (each must be a directory of its own)";
        return false;
      }
    }
  }
  return true;
}

// --- import ---------------------------------------------------------------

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

// A name for the quarantine directory: letters, digits, ".", "-" and "_";
// anything else, and a leading ".", becomes "_".
std::string QuarantineName(std::string_view name) {
  std::string out;
  for (char c : name.substr(0, QuarantineNameLimit)) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    out.push_back(plain ? c : '_');
  }
  if (out.empty() || out[0] == '.') out.insert(0, "_");
  return out;
}

// Moves a bad packet to the quarantine directory, under a name of its own
// there, and names it in the error log with the reason.
void Quarantine(ImportRun& run, const std::string& name, const std::string& reason) {
  const std::string from = InDirectory(run.Settings.Inbound, name);
  const std::string base = QuarantineName(name);
  std::string to = InDirectory(run.Settings.Quarantine, base);
  int result = MoveFileNoReplace(from, to);
  for (int copy = 1; result == FileExistsCode && copy <= QuarantineCopies; ++copy) {
    to = InDirectory(run.Settings.Quarantine, base + "-" + std::to_string(copy));
    result = MoveFileNoReplace(from, to);
  }
  const std::string shown = VisibleText(from);
  if (result != 0) {
    LogNotice("League packet not taken",
              shown + ": " + reason + "; it could not be moved to " + run.Settings.Quarantine +
                  " (" + DosReason(result) + ") and stays where it is");
    run.Counts.Error =
        "Quarantine directory " + run.Settings.Quarantine + ": " + DosReason(result);
    return;
  }
  LogNotice("League packet set aside", shown + " moved to " + to + ": " + reason);
  ++run.Counts.Quarantined;
}

// Why a packet that parsed may not be taken, or "" when it may. Sets
// `later` when it is good but dated in a month this board has not reached.
std::string PacketFault(const ImportRun& run, const ReadPacket& read, bool& later) {
  const LeaguePacket& packet = read.Packet;
  const std::string sender = "node " + std::to_string(packet.Node);
  if (packet.League != run.Settings.League)
    return "it is for league " + std::to_string(packet.League) + ", this board is in league " +
           std::to_string(run.Settings.League);
  const RosterBoard* board = run.Roster.Find(packet.Node);
  if (board == nullptr) return "its sender, " + sender + ", is not in the roster";
  if (!LeagueSignatureValid(board->PublicKey, read.Body, read.Signature)) {
    // Whose key it is, when it is another member's: a board sending as
    // another one.
    for (const RosterBoard& other : run.Roster.Boards)
      if (other.Node != packet.Node &&
          LeagueSignatureValid(other.PublicKey, read.Body, read.Signature))
        return "it names " + sender + " as its sender but is signed by node " +
               std::to_string(other.Node) + "'s key";
    return "its signature does not verify with " + sender + "'s key";
  }
  if (packet.Node == run.Settings.Node) return "it names this board itself as its sender";
  if (LeagueSequenceSeen(run.Record, packet.Node, packet.Sequence))
    return "sequence " + std::to_string(packet.Sequence) + " of " + sender + " was taken before";
  const int64_t tomorrow = DayIndex(run.Today) + 1;
  later = false;
  for (size_t i = 0; i < packet.Results.size(); ++i) {
    const HofDate& date = packet.Results[i].Date;
    if (DayIndex(date) > tomorrow)
      return "result " + std::to_string(i + 1) + " is dated " + IsoDate(date) +
             ", after tomorrow";
    if (MonthOfResult(date, run.Today) == ResultMonth::Later) later = true;
  }
  return "";
}

void MergePacket(ImportRun& run, const LeaguePacket& packet) {
  if (const RosterBoard* board = run.Roster.Find(packet.Node))
    run.Record.BoardNames[packet.Node] = board->Name;
  for (const LeagueResult& result : packet.Results) {
    if (EnterLeagueResult(run.Record, result, packet.Node, run.Today) != 0) ++run.Counts.Placed;
    ++run.Counts.Results;
  }
  MarkLeagueSequenceSeen(run.Record, packet.Node, packet.Sequence);
}

// The hub's copies of a member's packet for every other member, under the
// packet's own name: written hidden for now (PlaceForwarded shows them all
// at once). False (with the error set) when one cannot be written.
bool Forward(ImportRun& run, const LeaguePacket& packet, const std::string& bytes) {
  const std::string name = PacketFileName(packet.Node, packet.Sequence);
  for (const LeagueMemberBox& member : run.Settings.Members) {
    if (member.Node == packet.Node) continue;
    const int result = WriteHiddenFile(member.Outbound, name, bytes, true);
    if (result != 0) {
      run.Counts.Error = InDirectory(member.Outbound, "." + name) + ": " + FileFault(result);
      return false;
    }
  }
  run.Forwarded.emplace_back(packet.Node, name);
  return true;
}

// Places the hub's forwarded copies in the members' boxes, before the record
// that counts their packets is saved: every hidden copy brought to disk (a
// sync per file system, not per file), each renamed to its packet's name,
// and the names brought to disk. Killed before the record is saved, the
// packets are still in inbound and not counted, and the next import writes
// the same copies again under the same names (a hidden one left half-written
// is written anew; a mailer never sends it). False with the error set.
bool PlaceForwarded(ImportRun& run) {
  if (run.Forwarded.empty()) return true;
  std::vector<std::string> boxes;
  for (const LeagueMemberBox& member : run.Settings.Members) boxes.push_back(member.Outbound);
  int result = SyncFileSystems(boxes);
  if (result != 0) {
    run.Counts.Error = "the members' boxes: " + FileFault(result);
    return false;
  }
  for (const auto& [sender, name] : run.Forwarded) {
    for (const LeagueMemberBox& member : run.Settings.Members) {
      if (member.Node == sender) continue;
      result = RevealHiddenFile(member.Outbound, name);
      if (result != 0) {
        run.Counts.Error = InDirectory(member.Outbound, name) + ": " + FileFault(result);
        return false;
      }
      ++run.Counts.Forwarded;
    }
  }
  result = SyncFileSystems(boxes);
  if (result != 0) run.Counts.Error = "the members' boxes: " + FileFault(result);
  return result == 0;
}

// Why an entry of the inbound directory named as a packet is no file to
// read as one, or "" when it is: a link is never followed (it could lead to
// any file of this user's, the secret key included).
std::string EntryFault(FolderEntryKind kind) {
  switch (kind) {
    case FolderEntryKind::File: return "";
    case FolderEntryKind::Link: return "it is a symbolic link, not a packet (not followed)";
    case FolderEntryKind::Directory: return "it is a directory, not a packet";
    case FolderEntryKind::Other: break;
  }
  return "it is not an ordinary file (a FIFO, socket or device), not a packet";
}

// One entry of the inbound directory. False when the import must stop.
bool TakeFile(ImportRun& run, const FolderEntry& entry) {
  const std::string& name = entry.Name;
  const std::string path = InDirectory(run.Settings.Inbound, name);
  std::string fault = PacketNameFault(name);
  if (fault.empty()) fault = EntryFault(entry.Kind);
  if (!fault.empty()) {
    Quarantine(run, name, fault);
    return true;
  }
  std::string bytes;
  const int read = ReadUnlinkedFileUpTo(path, PacketSizeLimit, bytes);
  if (read == FileNotFound) return true;  // gone meanwhile (another program's)
  if (read != 0) {
    Quarantine(run, name, "it cannot be read (" + DosReason(read) + ")");
    return true;
  }
  const std::string fingerprint = PacketFingerprint(bytes);
  const auto leftover = std::find_if(run.Leftovers.begin(), run.Leftovers.end(),
                                     [&](const TakenPacket& taken) {
                                       return taken.FileName == name &&
                                              taken.Fingerprint == fingerprint;
                                     });
  if (leftover != run.Leftovers.end()) {
    // Taken by an import that was killed before it removed it: it stays
    // in the Taken list until it is gone.
    run.Record.Taken.push_back(*leftover);
    run.TakenPaths.push_back(path);
    return true;
  }
  ReadPacket packet;
  bool later = false;
  if (bytes.size() > PacketSizeLimit) {
    fault = "it is larger than " + std::to_string(PacketSizeLimit) + " bytes";
  } else if (ParsePacket(bytes, packet, fault)) {
    fault = PacketFault(run, packet, later);
  }
  if (!fault.empty()) {
    Quarantine(run, name, fault);
    return true;
  }
  if (later) {
    ++run.Counts.Deferred;
    return true;
  }
  if (run.Settings.IsHub() && !Forward(run, packet.Packet, bytes)) return false;
  MergePacket(run, packet.Packet);
  run.Record.Taken.push_back({fingerprint, name});
  run.TakenPaths.push_back(path);
  ++run.Counts.Taken;
  return true;
}

}  // namespace

bool LeagueConfigured() {
  FoundFile found;
  return FindFirstFile(DoorDir() + LeagueSettingsName, found) == 0;
}

bool LoadLeagueSettings(LeagueSettings& settings, std::string& reason, bool* unread) {
  const std::string path = DoorFile(LeagueSettingsName);
  std::string text, why;
  const bool read = ReadLeagueFile(path, SettingsLimit, text, reason);
  if (unread != nullptr) *unread = !read;
  if (!read) return false;
  if (!ParseLeagueSettings(text, settings, why)) {
    reason = InFile(path, why);
    return false;
  }
  return true;
}

bool LoadLeagueSetup(LeagueSettings& settings, LeagueRoster& roster, std::string& reason) {
  const std::string rosterPath = DoorFile(LeagueRosterName);
  std::string text, why;
  if (!LoadLeagueSettings(settings, reason)) return false;
  if (!ReadLeagueFile(rosterPath, RosterLimit, text, reason)) return false;
  if (!ParseLeagueRoster(text, roster, why)) {
    reason = InFile(rosterPath, why);
    return false;
  }
  if (roster.League != settings.League) {
    reason = rosterPath + " is the roster of league " + std::to_string(roster.League) +
             ", and this board is in league " + std::to_string(settings.League);
    return false;
  }
  if (roster.Find(settings.Node) == nullptr) {
    reason = rosterPath + " does not list this board (node " + std::to_string(settings.Node) + ")";
    return false;
  }
  return true;
}

bool QueueLeagueResult(const LeagueResult& result, std::string& reason, int64_t waitMs) {
  if (!LeagueConfigured()) {
    reason = "this board is in no league";
    return false;
  }
  if (result.Amount <= 0) {
    reason = "a result of " + std::to_string(result.Amount) + " enters no Hall of Fame";
    return false;
  }
  HofDate date;
  if (!ParseIsoDate(IsoDate(result.Date), date)) {
    reason = "the result's date " + IsoDate(result.Date) + " is no day from 1980 to 2999";
    return false;
  }
  LeagueResult kept = result;
  kept.Name = VisibleText(CutText(result.Name, HofNameLimit));
  std::string why;
  {
    HeldLock lock;
    LeagueOutbox outbox;
    if (LockOrSay(LeagueOutboxLockName, lock, why, waitMs) && ReadOutbox(outbox, why)) {
      std::string ignored;  // pending results that cannot join now wait for the send
      QueuePendingResults(outbox, ignored);
      outbox.Queue.push_back(kept);
      if (SaveOutbox(outbox, why)) return true;
    }
  }
  std::string pendingWhy;
  if (!SetResultPending(kept, pendingWhy)) {
    reason = why + "; " + pendingWhy;
    return false;
  }
  reason = why + "; the result waits in " + DoorFile(LeaguePendingName) + " for the next send";
  return true;
}

LeagueSendCounts SendPendingLeagueResults(int64_t waitMs) {
  const int64_t deadline = NowMs() + waitMs;
  LeagueSendCounts counts;
  if (!LeagueConfigured()) return counts;
  LeagueSettings settings;
  LeagueRoster roster;
  LeagueSecretKey key;
  if (!LoadLeagueSetup(settings, roster, counts.Error) || !ReadSecretKey(key, counts.Error) ||
      !FoldersThere(settings, true, counts.Error))
    return counts;
  if (!LeagueCryptoReady()) {
    counts.Error = "the signature library cannot start";
    return counts;
  }
  if (PublicKeyOf(key) != roster.Find(settings.Node)->PublicKey) {
    counts.Error = DoorFile(LeagueKeyName) + " is not the key the roster gives node " +
                   std::to_string(settings.Node);
    return counts;
  }
  HeldLock lock;
  LeagueOutbox outbox;
  if (!LockOrSay(LeagueOutboxLockName, lock, counts.Error, WaitLeft(deadline)) ||
      !ReadOutbox(outbox, counts.Error))
    return counts;
  RemoveBoxLeftovers(settings);
  // Pending results that cannot be queued now wait for the next send; the
  // queue goes all the same.
  QueuePendingResults(outbox, counts.Error);
  bool counted = false;  // the sequence checked against the record
  for (;;) {
    if (outbox.PlacingSequence == 0) {
      if (outbox.Queue.empty()) break;
      if (!counted && !CatchUpSequence(outbox, settings.League, settings.Node, counts.Error))
        break;
      counted = true;
      if (outbox.NextSequence > MaxPacketSequence) {
        counts.Error = "this board has used up its packet sequence numbers";
        break;
      }
      outbox.PlacingSequence = outbox.NextSequence++;
      outbox.PlacingCount = std::min(outbox.Queue.size(), PacketResultLimit);
      if (!SaveOutbox(outbox, counts.Error)) break;
    }
    LeaguePacket packet{settings.League, settings.Node, outbox.PlacingSequence,
                        {outbox.Queue.begin(),
                         outbox.Queue.begin() + std::ptrdiff_t(outbox.PlacingCount)}};
    const std::string bytes = SignedPacket(packet, key);
    // This board's own results enter its own record (once: the sequence
    // is marked taken there).
    {
      HeldLock recordLock;
      const HofDate today = TodayDate();
      LeagueRecord record;
      if (!LockOrSay(LeagueRecordLockName, recordLock, counts.Error, WaitLeft(deadline)) ||
          !ReadRecord(settings.League, today, record, counts.Error))
        break;
      if (!LeagueSequenceSeen(record, settings.Node, packet.Sequence)) {
        RollOverLeague(record, today);
        record.BoardNames[settings.Node] = roster.Find(settings.Node)->Name;
        for (const LeagueResult& result : packet.Results)
          EnterLeagueResult(record, result, settings.Node, today);
        MarkLeagueSequenceSeen(record, settings.Node, packet.Sequence);
        if (!SaveRecord(record, counts.Error)) break;
        // A bulletin that cannot be written stops no packet.
        WriteLeagueBulletins(record, today, counts.Written, counts.Error);
      }
    }
    if (!PlaceInBoxes(settings.OwnPacketBoxes(), PacketFileName(settings.Node, packet.Sequence),
                      bytes, counts.Error))
      break;
    outbox.Queue.erase(outbox.Queue.begin(),
                       outbox.Queue.begin() + std::ptrdiff_t(outbox.PlacingCount));
    outbox.PlacingSequence = 0;
    outbox.PlacingCount = 0;
    if (!SaveOutbox(outbox, counts.Error)) break;
    ++counts.Packets;
    counts.Results += int(packet.Results.size());
  }
  return counts;
}

LeagueImportCounts ImportLeaguePackets(int64_t waitMs) {
  ImportRun run;
  LeagueImportCounts& counts = run.Counts;
  if (!LeagueConfigured()) return counts;
  if (!LoadLeagueSetup(run.Settings, run.Roster, counts.Error) ||
      !FoldersThere(run.Settings, run.Settings.IsHub(), counts.Error))
    return counts;
  // Every packet leaves inbound, taken or set aside: where none can, none
  // is touched (nor is the quarantine blamed for it).
  if (!FolderWritable(run.Settings.Inbound)) {
    counts.Error = "Inbound directory " + run.Settings.Inbound +
                   ": this user may not remove files from it";
    return counts;
  }
  if (!LeagueCryptoReady()) {
    counts.Error = "the signature library cannot start";
    return counts;
  }
  HeldLock lock;
  run.Today = TodayDate();
  if (!LockOrSay(LeagueRecordLockName, lock, counts.Error, waitMs) ||
      !ReadRecord(run.Settings.League, run.Today, run.Record, counts.Error))
    return counts;
  counts.RolledOver = RollOverLeague(run.Record, run.Today);
  run.Leftovers.swap(run.Record.Taken);
  if (run.Settings.IsHub()) RemoveBoxLeftovers(run.Settings);  // the forwards' leftovers

  std::vector<FolderEntry> entries;
  const int listed = ListFolder(run.Settings.Inbound, entries);
  if (listed != 0) {
    counts.Error = "Inbound directory " + run.Settings.Inbound + ": " + DosReason(listed);
    return counts;
  }
  for (const FolderEntry& entry : entries)
    if (LooksLikePacketName(entry.Name) && !TakeFile(run, entry)) break;

  if (!PlaceForwarded(run)) return counts;
  const bool changed = counts.RolledOver || !run.Leftovers.empty() || !run.TakenPaths.empty();
  if (!changed) return counts;
  std::string reason;
  if (!SaveRecord(run.Record, reason)) {
    counts.Error = reason;
    return counts;
  }
  // From here the packets count; they leave inbound, and the Taken list
  // keeps the name of any that cannot.
  std::vector<TakenPacket> stay;
  for (const std::string& path : run.TakenPaths) {
    const int removed = RemoveFile(path);
    if (removed == 0 || removed == FileNotFound) continue;
    if (counts.Error.empty())
      counts.Error = path + ": taken, but it cannot be removed (" + DosReason(removed) + ")";
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const TakenPacket& taken : run.Record.Taken)
      if (taken.FileName == name) stay.push_back(taken);
  }
  if (!run.Record.Taken.empty()) {
    run.Record.Taken = stay;
    if (!SaveRecord(run.Record, reason)) counts.Error = reason;
  }
  WriteLeagueBulletins(run.Record, run.Today, counts.Written, counts.Error);
  return counts;
}

LeagueBulletinUpkeep KeepLeagueBulletins() {
  LeagueBulletinUpkeep upkeep;
  if (!LeagueConfigured()) return upkeep;
  // Without a record nothing has happened in the league yet.
  bool recordThere = false;
  DoorFile(LeagueRecordName, &recordThere);
  if (!recordThere) return upkeep;
  LeagueSettings settings;
  LeagueRoster roster;
  HeldLock lock;
  LeagueRecord record;
  const HofDate today = TodayDate();
  if (!LoadLeagueSetup(settings, roster, upkeep.Error) ||
      !LockOrSay(LeagueRecordLockName, lock, upkeep.Error, LeagueLockWaitMs) ||
      !ReadRecord(settings.League, today, record, upkeep.Error))
    return upkeep;
  if (RollOverLeague(record, today)) {
    if (!SaveRecord(record, upkeep.Error)) return upkeep;
    upkeep.RolledOver = true;
  }
  WriteLeagueBulletins(record, today, upkeep.Written, upkeep.Error);
  return upkeep;
}

std::string LeagueStalledBoxes() {
  LeagueSettings settings;
  std::string ignored;
  if (!LeagueConfigured() || !LoadLeagueSettings(settings, ignored)) return "";
  struct Box {
    std::string What;  // as the settings name it
    std::string Dir;
  };
  std::vector<Box> boxes;
  if (!settings.IsHub()) boxes.push_back({"Outbound directory", settings.Outbound});
  for (const LeagueMemberBox& member : settings.Members)
    boxes.push_back({"Outbound directory of member " + std::to_string(member.Node), member.Outbound});
  std::string said;
  for (const Box& box : boxes) {
    std::vector<FolderEntry> entries;
    if (ListFolder(box.Dir, entries) != 0) continue;  // a missing box is the send's to say
    int waiting = 0;
    const FolderEntry* oldest = nullptr;
    for (const FolderEntry& entry : entries) {
      if (entry.Kind != FolderEntryKind::File || entry.Name.front() == '.' ||
          !LooksLikePacketName(entry.Name) || entry.AgeSeconds <= LeagueStallSeconds)
        continue;
      ++waiting;
      if (oldest == nullptr || entry.AgeSeconds > oldest->AgeSeconds) oldest = &entry;
    }
    if (waiting == 0) continue;
    const int64_t days = oldest->AgeSeconds / LeagueStallSeconds;
    const std::string reason =
        box.What + " " + box.Dir + ": " + std::to_string(waiting) +
        (waiting == 1 ? " file has" : " files have") + " waited there more than a day (" +
        VisibleText(oldest->Name) + " for " + std::to_string(days) + (days == 1 ? " day" : " days") +
        "): the mailer does not send " + (waiting == 1 ? "it" : "them");
    LogNotice("League files waiting", reason);
    said += (said.empty() ? "" : "; ") + reason;
  }
  return said;
}

LeagueRecordLoad LoadLeagueRecord() {
  LeagueRecordLoad load;
  if (!LeagueConfigured()) {
    load.Reason = "this board is in no league";
    return load;
  }
  LeagueSettings settings;
  if (!LoadLeagueSettings(settings, load.Reason)) return load;
  load.Node = settings.Node;
  DoorFile(LeagueRecordName, &load.Exists);
  const HofDate today = TodayDate();
  load.Ok = ReadRecord(settings.League, today, load.Record, load.Reason);
  if (load.Ok) RollOverLeague(load.Record, today);
  return load;
}

// --- the door's commands ------------------------------------------------------

namespace {

constexpr const char* KeygenCommand = "--league-keygen";
constexpr const char* KeyCommand = "--league-key";

int CommandFailed(const std::string& reason) {
  ErrorWrite(ProductName() + ": " + reason + "\n");
  return 1;
}

}  // namespace

bool IsLeagueCommand(const char* argument) {
  return argument != nullptr && (std::string_view(argument) == KeygenCommand ||
                                 std::string_view(argument) == KeyCommand);
}

int RunLeagueCommand(int argc, char** argv) {
  const std::string_view argument = argv[1];
  if (argc > 2) return CommandFailed(std::string(argument) + " takes no arguments");
  std::string why;
  LeagueSettings settings;
  bool unread = false;
  if (!LoadLeagueSettings(settings, why, &unread))
    return CommandFailed(why + (unread ? " (the roster line needs this board's settings first)" : ""));
  if (!LeagueCryptoReady()) return CommandFailed("the signature library cannot start");

  LeagueSecretKey key;
  const std::string keyPath = DoorFile(LeagueKeyName);
  if (argument == KeygenCommand) {
    key = NewLeagueSecretKey();
    const int result = CreateSecretFile(keyPath, EncodeLeagueKeyFile(key));
    if (result == FileExistsCode)
      return CommandFailed(keyPath +
                           " already exists: this board has its key pair (--league-key prints "
                           "its roster line; to make a new pair, move the old key file away)");
    if (result != 0) return CommandFailed(keyPath + ": " + DosReason(result));
  } else if (!ReadSecretKey(key, why)) {
    return CommandFailed(why);
  }
  RosterBoard board;
  board.Node = settings.Node;
  board.PublicKey = PublicKeyOf(key);
  board.Address = settings.Address;
  board.Name = VisibleText(CutText(EnvironmentValue("DVKBOARD"), BoardNameLimit));
  ConsoleWrite(RosterLine(board) + "\n");
  if (board.Name.empty())
    ErrorWrite(ProductName() + ": DVKBOARD is not set: add the board's name to the end of the "
               "line\n");
  return 0;
}

}  // namespace tarv
