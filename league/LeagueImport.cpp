#include "league/League.h"

#include <algorithm>

#include "league/LeagueWork.h"

// Importing: every packet of the inbound directory checked, merged into the
// record (forwarded by the hub) and removed, each exactly once however the
// import is stopped (LeagueWork.h).

namespace tarv {

using namespace league_detail;

namespace {

void MergePacket(ImportRun& run, const LeaguePacket& packet) {
  if (const RosterBoard* board = run.Roster.Find(packet.Node))
    run.Record.BoardNames[packet.Node] = board->Name;
  for (const LeagueResult& result : packet.Results) {
    if (EnterLeagueResult(run.Record, result, packet.Node, run.Today) != 0) ++run.Counts.Placed;
    ++run.Counts.Results;
  }
  MarkLeagueSequenceSeen(run.Record, packet.Node, packet.Sequence);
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

}  // namespace tarv
