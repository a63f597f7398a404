#include "league/League.h"

#include <algorithm>

#include "league/LeagueWork.h"

// Importing: every packet and bundle of the inbound directory checked,
// merged into the record (forwarded by the hub) and removed, each exactly
// once however the import is stopped (LeagueWork.h).

namespace tarv {

using namespace league_detail;

namespace {

// A packet's results into the record: each result with an identity once
// (one taken before is left out), a packet of the first version whole (its
// sequence is its check); the sequence marked taken.
void MergePacket(ImportRun& run, const LeaguePacket& packet) {
  if (const RosterBoard* board = run.Roster.Find(packet.Node))
    run.Record.BoardNames[packet.Node] = board->Name;
  uint64_t follows = packet.Follows;
  for (const LeagueResult& result : packet.Results) {
    if (result.Id != 0 && LeagueResultTaken(run.Record, packet.Node, result.Id)) {
      ++run.Counts.Duplicates;
    } else {
      if (EnterLeagueResult(run.Record, result, packet.Node, run.Today) != 0) ++run.Counts.Placed;
      ++run.Counts.Results;
      if (result.Id != 0) MarkLeagueResultTaken(run.Record, packet.Node, result.Id, follows);
    }
    follows = result.Id;
  }
  MarkLeagueSequenceSeen(run.Record, packet.Node, packet.Sequence);
  ++run.Counts.Taken;
}

// A packet that passed its checks is taken: merged, and on the hub
// forwarded. False when the import must stop.
bool TakePacket(ImportRun& run, const ReadPacket& read, std::string_view bytes) {
  const LeaguePacket& packet = read.Packet;
  if (run.Settings.IsHub() &&
      !ForwardPacket(run, packet.Node, PacketFileName(packet.Node, packet.Sequence), bytes))
    return false;
  MergePacket(run, packet);
  return true;
}

// The packets of a bundle whose own checks passed. Nothing of it is taken
// while one of them is dated in a month this board has not reached (the
// bundle waits in inbound as such a packet would); otherwise each is
// judged as if it had come alone, in order: a bad one is set aside, one
// taken before (a second copy) and this board's own are passed over, and
// the rest are taken.
enum class BundleTaken { Yes, Waits, Stop };
BundleTaken TakeBundle(ImportRun& run, const std::string& name, const ReadBundle& bundle) {
  struct Inside {
    const BundledPacket* Packet;
    ReadPacket Read;
    std::string Fault;
  };
  std::vector<Inside> inside;
  for (const BundledPacket& bundled : bundle.Packets) {
    Inside one{&bundled, {}, {}};
    if (ParsePacket(bundled.Bytes, one.Read, one.Fault) &&
        bundled.Name != PacketFileName(one.Read.Packet.Node, one.Read.Packet.Sequence))
      one.Fault = "its name in the bundle is not its sender's and sequence's";
    if (one.Fault.empty() && DatedLater(run, one.Read.Packet)) return BundleTaken::Waits;
    inside.push_back(std::move(one));
  }
  for (Inside& one : inside) {
    if (one.Fault.empty() && one.Read.Packet.Node == run.Settings.Node) continue;
    if (one.Fault.empty()) {
      const PacketVerdict verdict = JudgePacket(run, one.Read);
      if (verdict.Replay) {
        run.Counts.Duplicates += int(one.Read.Packet.Results.size());
        continue;
      }
      one.Fault = verdict.Fault;
    }
    if (!one.Fault.empty()) {
      // Should the quarantine not take it, the bundle stays for the next
      // import, which finds the quarantine mended.
      if (!QuarantinePacket(run, name, *one.Packet, one.Fault)) return BundleTaken::Stop;
    } else {
      MergePacket(run, one.Read.Packet);
    }
  }
  ++run.Counts.Bundles;
  return BundleTaken::Yes;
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
  const int read = ReadUnlinkedFileUpTo(path, BundleSizeLimit, bytes);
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
  if (LooksLikeBundle(bytes)) {
    ReadBundle bundle;
    fault = run.Settings.IsHub() ? "it is a bundle, and only the hub sends bundles"
                                 : BundleFault(run, bytes, bundle);
    if (!fault.empty()) {
      Quarantine(run, name, fault);
      return true;
    }
    switch (TakeBundle(run, name, bundle)) {
      case BundleTaken::Stop: return false;
      case BundleTaken::Waits: ++run.Counts.Deferred; return true;
      case BundleTaken::Yes: break;
    }
    run.Record.Taken.push_back({fingerprint, name});
    run.TakenPaths.push_back(path);
    return true;
  }
  ReadPacket packet;
  PacketVerdict verdict;
  if (bytes.size() > PacketSizeLimit) {
    verdict.Fault = "it is larger than " + std::to_string(PacketSizeLimit) + " bytes";
  } else if (ParsePacket(bytes, packet, verdict.Fault)) {
    verdict = JudgePacket(run, packet);
  }
  if (!verdict.Fault.empty()) {
    Quarantine(run, name, verdict.Fault);
    return true;
  }
  if (verdict.Later) {
    ++run.Counts.Deferred;
    return true;
  }
  if (!TakePacket(run, packet, bytes)) return false;
  run.Record.Taken.push_back({fingerprint, name});
  run.TakenPaths.push_back(path);
  return true;
}

}  // namespace

namespace league_detail {

bool StartRun(ImportRun& run, HeldLock& lock, int64_t waitMs) {
  LeagueImportCounts& counts = run.Counts;
  if (!run.FoldersChecked && !FoldersThere(run.Settings, run.Settings.IsHub(), counts.Error))
    return false;
  // Every file leaves inbound, taken or set aside: where none can, none is
  // touched (nor is the quarantine blamed for it).
  if (!FolderWritable(run.Settings.Inbound)) {
    counts.Error = "Inbound directory " + run.Settings.Inbound +
                   ": this user may not remove files from it";
    return false;
  }
  if (!LeagueCryptoReady()) {
    counts.Error = "the signature library cannot start";
    return false;
  }
  run.Today = TodayDate();
  if (!LockOrSay(LeagueRecordLockName, lock, counts.Error, waitMs) ||
      !ReadRecord(run.Settings.League, run.Today, run.Record, counts.Error))
    return false;
  counts.RolledOver = RollOverLeague(run.Record, run.Today);
  run.Leftovers.swap(run.Record.Taken);
  return true;
}

bool TakeInbound(ImportRun& run) {
  std::vector<FolderEntry> entries;
  const int listed = ListFolder(run.Settings.Inbound, entries);
  if (listed != 0) {
    run.Counts.Error = "Inbound directory " + run.Settings.Inbound + ": " + DosReason(listed);
    return false;
  }
  for (const FolderEntry& entry : entries)
    if (LooksLikeLeagueFile(entry.Name) && !TakeFile(run, entry)) return false;
  return true;
}

bool FinishRun(ImportRun& run, bool changed) {
  LeagueImportCounts& counts = run.Counts;
  if (!changed && !counts.RolledOver && run.Leftovers.empty() && run.TakenPaths.empty())
    return true;
  std::string reason;
  if (!SaveRecord(run.Record, reason)) {
    counts.Error = reason;
    return false;
  }
  // From here what was taken counts; it leaves inbound, and the Taken list
  // keeps the name of any file that cannot.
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
  return true;
}

}  // namespace league_detail

LeagueImportCounts ImportLeaguePackets(int64_t waitMs) {
  ImportRun run;
  LeagueImportCounts& counts = run.Counts;
  if (!LeagueConfigured() || !LoadLeagueSetup(run.Settings, run.Roster, counts.Error))
    return counts;
  if (run.Settings.IsHub()) return HubRun(LeagueSendWhen::Never, waitMs).Imported;
  HeldLock lock;
  if (StartRun(run, lock, waitMs) && TakeInbound(run)) FinishRun(run, false);
  return run.Counts;
}

}  // namespace tarv
