#include "league/League.h"

#include <algorithm>

#include "door/FatalError.h"
#include "league/LeagueText.h"
#include "league/LeagueWork.h"
#include "platform/Clock.h"
#include "session/Session.h"

// Sending: a game's end queues its result in the outgoing state (or among
// the pending results when the state is busy) and enters it in this
// board's own record, and a send makes signed packets of what is queued,
// enters them in the record and places them in the boxes (a member's; the
// hub's own packets go into its bundles, LeagueForward.cpp).

namespace tarv {

using namespace league_detail;

namespace {

// Gives the queued results that have none their identities: above the
// clock, the queue's last, and the highest of this board's own that its
// record took (should the outgoing state have been put back from a backup
// a moment after a burst of them). The record is read without its lock, as
// CatchUpSequence reads it; without one, the clock and the queue do.
bool GiveIds(LeagueOutbox& outbox) {
  LeagueOutbox probe = outbox;
  if (!GiveResultsIds(probe, 0)) return false;
  LeagueSettings settings;
  LeagueRecord record;
  std::string ignored;
  const uint64_t used = LoadLeagueSettings(settings, ignored) &&
                                ReadRecord(settings.League, TodayDate(), record, ignored)
                            ? HighestResultTaken(record, settings.Node)
                            : 0;
  return GiveResultsIds(outbox, SystemTimeMs(), used);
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
    GiveIds(joined);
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

namespace league_detail {

bool ReadyQueue(LeagueOutbox& outbox, std::string& reason) {
  // Pending results that cannot be queued now wait for the next send; the
  // queue goes all the same.
  std::string ignored;
  QueuePendingResults(outbox, ignored);
  LeagueOutbox given = outbox;
  if (!GiveIds(given)) return true;
  if (!SaveOutbox(given, reason)) return false;
  outbox = std::move(given);
  return true;
}

bool EnterOwnResults(const LeagueSettings& settings, const LeagueRoster& roster,
                     const LeagueOutbox& outbox, const HofDate& today, LeagueRecord& record) {
  bool changed = false;
  uint64_t follows = outbox.Follows;
  for (const LeagueResult& result : outbox.Queue) {
    if (result.Id != 0 && !LeagueResultTaken(record, settings.Node, result.Id)) {
      EnterLeagueResult(record, result, settings.Node, today);
      MarkLeagueResultTaken(record, settings.Node, result.Id, follows);
      changed = true;
    }
    follows = std::max(follows, result.Id);
  }
  if (changed) record.BoardNames[settings.Node] = roster.Find(settings.Node)->Name;
  return changed;
}

bool ReadySender(LeagueSettings& settings, LeagueRoster& roster, LeagueSecretKey& key,
                 std::string& reason, std::vector<std::string>* syncBoxes) {
  if (!LoadLeagueSetup(settings, roster, reason) || !ReadSecretKey(key, reason) ||
      !FoldersThere(settings, true, reason, syncBoxes))
    return false;
  if (!LeagueCryptoReady()) {
    reason = "the signature library cannot start";
    return false;
  }
  if (PublicKeyOf(key) != roster.Find(settings.Node)->PublicKey) {
    reason = DoorFile(LeagueKeyName) + " is not the key the roster gives node " +
             std::to_string(settings.Node);
    return false;
  }
  return true;
}

bool SendDue(const LeagueSettings& settings, const LeagueOutbox& outbox) {
  if (outbox.PlacingSequence != 0) return true;
  if (outbox.Queue.empty()) return false;
  // An identity is the time its result was queued (or a moment after, when
  // many came at once).
  const uint64_t queued = outbox.Queue.front().Id;
  return queued == 0 || settings.BatchMinutes == 0 ||
         SystemTimeMs() - int64_t(queued) >= int64_t(settings.BatchMinutes) * 60 * 1000;
}

bool NextOwnPacket(const LeagueSettings& settings, const LeagueSecretKey& key,
                   LeagueOutbox& outbox, bool& counted, LeaguePacket& packet, std::string& bytes,
                   std::string& reason) {
  packet = LeaguePacket{};
  if (outbox.PlacingSequence == 0) {
    if (outbox.Queue.empty()) return true;
    if (!counted && !CatchUpSequence(outbox, settings.League, settings.Node, reason)) return false;
    counted = true;
    if (outbox.NextSequence > MaxPacketSequence) {
      reason = "this board has used up its packet sequence numbers";
      return false;
    }
    outbox.PlacingSequence = outbox.NextSequence++;
    outbox.PlacingCount = std::min(outbox.Queue.size(), PacketResultLimit);
    if (!SaveOutbox(outbox, reason)) return false;
  }
  packet = {settings.League, settings.Node, outbox.PlacingSequence,
            {outbox.Queue.begin(), outbox.Queue.begin() + std::ptrdiff_t(outbox.PlacingCount)},
            outbox.Follows};
  bytes = SignedPacket(packet, key);
  return true;
}

bool EnterOwnPacket(const LeagueSettings& settings, const LeagueRoster& roster,
                    const LeaguePacket& packet, const HofDate& today, LeagueRecord& record) {
  if (LeagueSequenceSeen(record, settings.Node, packet.Sequence)) return false;
  if (PacketHasIds(packet)) {
    LeagueOutbox sent;
    sent.Follows = packet.Follows;
    sent.Queue = packet.Results;
    EnterOwnResults(settings, roster, sent, today, record);
  } else {
    // A packet of the first version counts by its sequence alone.
    record.BoardNames[settings.Node] = roster.Find(settings.Node)->Name;
    for (const LeagueResult& result : packet.Results)
      EnterLeagueResult(record, result, settings.Node, today);
  }
  MarkLeagueSequenceSeen(record, settings.Node, packet.Sequence);
  return true;
}

bool PlacedOwnPacket(LeagueOutbox& outbox, std::string& reason) {
  const auto placed = outbox.Queue.begin() + std::ptrdiff_t(outbox.PlacingCount);
  for (auto result = outbox.Queue.begin(); result != placed; ++result)
    outbox.Follows = std::max(outbox.Follows, result->Id);
  outbox.Queue.erase(outbox.Queue.begin(), placed);
  outbox.PlacingSequence = 0;
  outbox.PlacingCount = 0;
  return SaveOutbox(outbox, reason);
}

}  // namespace league_detail

namespace {

// A member's send: every queued result (or, at a game's end, only once it
// is due) made into packets, each entered in this board's own record and
// placed in the box to the hub, then taken off the queue.
LeagueSendCounts MemberSend(LeagueSendWhen when, int64_t deadline) {
  LeagueSendCounts counts;
  LeagueSettings settings;
  LeagueRoster roster;
  LeagueSecretKey key;
  if (!ReadySender(settings, roster, key, counts.Error)) return counts;
  HeldLock lock;
  LeagueOutbox outbox;
  if (!LockOrSay(LeagueOutboxLockName, lock, counts.Error, WaitLeft(deadline)) ||
      !ReadOutbox(outbox, counts.Error))
    return counts;
  RemoveBoxLeftovers(settings);
  if (!ReadyQueue(outbox, counts.Error)) return counts;
  if (when == LeagueSendWhen::Never || (when == LeagueSendWhen::WhenDue && !SendDue(settings, outbox)))
    return counts;
  bool counted = false;  // the sequence checked against the record
  for (;;) {
    LeaguePacket packet;
    std::string bytes;
    if (!NextOwnPacket(settings, key, outbox, counted, packet, bytes, counts.Error) ||
        packet.Results.empty())
      break;
    // This board's own results enter its own record (once: each by its
    // identity, a packet of the first version by its sequence).
    {
      HeldLock recordLock;
      const HofDate today = TodayDate();
      LeagueRecord record;
      if (!LockOrSay(LeagueRecordLockName, recordLock, counts.Error, WaitLeft(deadline)) ||
          !ReadRecord(settings.League, today, record, counts.Error))
        break;
      const bool rolled = RollOverLeague(record, today);
      if (EnterOwnPacket(settings, roster, packet, today, record) || rolled) {
        if (!SaveRecord(record, counts.Error)) break;
        // A bulletin that cannot be written stops no packet.
        WriteLeagueBulletins(record, today, counts.Written, counts.Error);
      }
    }
    if (!PlaceInBoxes(settings.OwnPacketBoxes(), PacketFileName(settings.Node, packet.Sequence),
                      bytes, counts.Error) ||
        !PlacedOwnPacket(outbox, counts.Error))
      break;
    ++counts.Packets;
    counts.Results += int(packet.Results.size());
  }
  return counts;
}

}  // namespace

bool QueueLeagueResult(const LeagueResult& result, std::string& reason, int64_t waitMs) {
  const int64_t deadline = NowMs() + waitMs;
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
  kept.Id = 0;
  std::string why;
  {
    HeldLock lock;
    LeagueOutbox outbox;
    if (LockOrSay(LeagueOutboxLockName, lock, why, WaitLeft(deadline)) &&
        ReadOutbox(outbox, why) && ReadyQueue(outbox, why)) {
      outbox.Queue.push_back(kept);
      GiveIds(outbox);
      if (SaveOutbox(outbox, why)) {
        // Into this board's own record at once, so that the league's screen
        // shows it; should the record be busy, the send enters it.
        LeagueSettings settings;
        LeagueRoster roster;
        HeldLock recordLock;
        LeagueRecord record;
        const HofDate today = TodayDate();
        if (LoadLeagueSetup(settings, roster, reason) &&
            LockOrSay(LeagueRecordLockName, recordLock, reason, WaitLeft(deadline)) &&
            ReadRecord(settings.League, today, record, reason)) {
          const bool rolled = RollOverLeague(record, today);
          if ((EnterOwnResults(settings, roster, outbox, today, record) || rolled) &&
              SaveRecord(record, reason)) {
            std::vector<std::string> written;
            WriteLeagueBulletins(record, today, written, reason);
          }
        }
        return true;
      }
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

LeagueExchange ExchangeLeaguePackets(LeagueSendWhen when, int64_t waitMs) {
  LeagueExchange exchange;
  if (!LeagueConfigured()) return exchange;
  LeagueSettings settings;
  if (!LoadLeagueSettings(settings, exchange.Imported.Error)) {
    exchange.Sent.Error = exchange.Imported.Error;
    return exchange;
  }
  if (settings.IsHub()) return HubRun(when, waitMs);
  // The daily event waits for each lock in turn; a game's end, whose caller
  // waits, a moment for all.
  const int64_t deadline = NowMs() + waitMs;
  exchange.Imported = ImportLeaguePackets(waitMs);
  exchange.Sent =
      MemberSend(when, when == LeagueSendWhen::WhenDue ? deadline : NowMs() + waitMs);
  return exchange;
}

LeagueSendCounts SendPendingLeagueResults(int64_t waitMs) {
  LeagueSettings settings;
  std::string ignored;
  if (!LeagueConfigured()) return {};
  if (LoadLeagueSettings(settings, ignored) && settings.IsHub())
    return HubRun(LeagueSendWhen::Always, waitMs).Sent;
  return MemberSend(LeagueSendWhen::Always, NowMs() + waitMs);
}

}  // namespace tarv
