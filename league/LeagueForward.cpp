#include <algorithm>

#include "league/LeagueText.h"
#include "league/LeagueWork.h"
#include "platform/Clock.h"

// Forwarding: the hub's run. Its own queued results become a packet, every
// packet in its inbound is taken, and all of them go to the members, byte
// for byte, in bundles: one file per member per run (more only when they
// do not fit in one), whatever the number of results.

namespace tarv::league_detail {

namespace {

// The bundle being made signed and written hidden in the box of every
// member that has news in it (a packet that is not its own). False (with
// the error set) when one cannot be written.
bool WriteOpenBundle(ImportRun& run) {
  OpenBundle& open = run.Open;
  if (open.Body.empty()) return true;
  HiddenBundle hidden{BundleFileName(run.Record.NextBundle++), {}};
  const std::string bytes = SignedBundle(open.Body, run.Key);
  for (const LeagueMemberBox& member : run.Settings.Members) {
    if (std::all_of(open.Senders.begin(), open.Senders.end(),
                    [&](int sender) { return sender == member.Node; }))
      continue;
    const int result = WriteHiddenFile(member.Outbound, hidden.Name, bytes, true);
    if (result != 0) {
      run.Counts.Error = InDirectory(member.Outbound, "." + hidden.Name) + ": " + FileFault(result);
      return false;
    }
    hidden.Boxes.push_back(member.Outbound);
  }
  open = OpenBundle{};
  if (!hidden.Boxes.empty()) run.Hidden.push_back(std::move(hidden));
  return true;
}

}  // namespace

bool ForwardPacket(ImportRun& run, int sender, const std::string& name, std::string_view bytes) {
  const std::string entry = BundleEntry(name, bytes);
  OpenBundle& open = run.Open;
  if (!open.Body.empty() && open.Body.size() + entry.size() + SignatureLineSize > BundleSizeLimit &&
      !WriteOpenBundle(run))
    return false;
  if (open.Body.empty()) open.Body = BundleHead(run.Settings.League, run.Record.NextBundle);
  open.Body += entry;
  open.Senders.push_back(sender);
  ++run.Counts.Forwarded;
  return true;
}

bool PlaceBundles(ImportRun& run) {
  if (!WriteOpenBundle(run)) return false;
  if (run.Hidden.empty()) return true;
  const std::vector<std::string>& boxes = run.SyncBoxes;
  int result = SyncFileSystems(boxes);
  if (result != 0) {
    run.Counts.Error = "the members' boxes: " + FileFault(result);
    return false;
  }
  for (const HiddenBundle& hidden : run.Hidden) {
    for (const std::string& box : hidden.Boxes) {
      result = RevealHiddenFile(box, hidden.Name);
      if (result != 0) {
        run.Counts.Error = InDirectory(box, hidden.Name) + ": " + FileFault(result);
        return false;
      }
      ++run.Counts.BundleFiles;
    }
  }
  result = SyncFileSystems(boxes);
  if (result != 0) run.Counts.Error = "the members' boxes: " + FileFault(result);
  return result == 0;
}

// How the hub's run keeps every result counting once, whenever it is
// killed: it holds the outgoing state's lock and the record's throughout.
// Its own packet is noted as being placed in the outgoing state before it
// is made; the packets of inbound and its own go into bundles written
// hidden, which are all placed (synced, renamed, synced) before the record
// that counts them is saved (with the number of the next bundle); only then
// do the taken files leave inbound and the own packet leave the queue.
// Killed before the record is saved: nothing counts, the next run makes
// the same packet and the same bundles (a superset, should more have come)
// under the same names. Killed after: the next run finds its own packet's
// sequence taken in the record, so it was placed already, and only takes
// it off the queue; the taken files are removed as an import's are.
LeagueExchange HubRun(LeagueSendWhen when, int64_t waitMs) {
  const int64_t deadline = NowMs() + waitMs;
  LeagueExchange exchange;
  ImportRun run;
  LeagueSendCounts& sent = exchange.Sent;
  if (!ReadySender(run.Settings, run.Roster, run.Key, sent.Error, &run.SyncBoxes)) {
    exchange.Imported.Error = sent.Error;
    return exchange;
  }
  run.FoldersChecked = true;
  HeldLock outboxLock;
  LeagueOutbox outbox;
  if (!LockOrSay(LeagueOutboxLockName, outboxLock, sent.Error, WaitLeft(deadline)) ||
      !ReadOutbox(outbox, sent.Error) || !ReadyQueue(outbox, sent.Error))
    return exchange;
  const bool own = when == LeagueSendWhen::Always ||
                   (when == LeagueSendWhen::WhenDue && SendDue(run.Settings, outbox));
  // A game's end on the hub does nothing more until its results are due:
  // what inbound holds waits for the next run, as a bundle of its own.
  if (when == LeagueSendWhen::WhenDue && !own) return exchange;
  HeldLock recordLock;
  const bool started = StartRun(run, recordLock, WaitLeft(deadline));
  exchange.Imported = run.Counts;
  if (!started) return exchange;
  // What killed runs left hidden in the boxes (never sent): swept once a
  // day, which is often enough for files nobody sees, and spares an hourly
  // run a look into every member's box.
  const bool sweep = DayIndex(run.Record.Swept) != DayIndex(run.Today);
  if (sweep) {
    RemoveBoxLeftovers(run.Settings);
    run.Record.Swept = run.Today;
  }

  // Its own packet first (one a run: 200 results), then what inbound holds.
  LeaguePacket packet;
  std::string bytes;
  bool counted = false;
  bool entered = false;
  if (own && !NextOwnPacket(run.Settings, run.Key, outbox, counted, packet, bytes, sent.Error))
    packet = LeaguePacket{};
  const bool placedBefore =
      !packet.Results.empty() && LeagueSequenceSeen(run.Record, run.Settings.Node, packet.Sequence);
  if (!packet.Results.empty() && !placedBefore) {
    entered = EnterOwnPacket(run.Settings, run.Roster, packet, run.Today, run.Record);
    if (!ForwardPacket(run, run.Settings.Node, PacketFileName(run.Settings.Node, packet.Sequence),
                       bytes)) {
      exchange.Imported = run.Counts;
      return exchange;
    }
  }
  const bool done = TakeInbound(run) && PlaceBundles(run) && FinishRun(run, entered || sweep);
  exchange.Imported = run.Counts;
  if (!done) return exchange;
  if (!packet.Results.empty() && PlacedOwnPacket(outbox, sent.Error)) {
    ++sent.Packets;
    sent.Results += int(packet.Results.size());
  }
  return exchange;
}

}  // namespace tarv::league_detail
