#include "league/LeagueWork.h"

// Forwarding: the hub's copies of what it takes, for the other members.

namespace tarv::league_detail {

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

}  // namespace tarv::league_detail
