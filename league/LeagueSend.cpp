#include "league/League.h"

#include <algorithm>

#include "door/FatalError.h"
#include "league/LeagueText.h"
#include "league/LeagueWork.h"
#include "platform/Clock.h"
#include "session/Session.h"

// Sending: a game's end queues its result in the outgoing state (or among
// the pending results when the state is busy), and a send makes signed
// packets of what is queued, enters them in this board's own record and
// places them in the boxes.

namespace tarv {

using namespace league_detail;

namespace {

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

}  // namespace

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

}  // namespace tarv
