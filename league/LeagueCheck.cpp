#include <algorithm>
#include <string_view>

#include "door/FatalError.h"
#include "league/LeagueText.h"
#include "league/LeagueWork.h"
#include "session/Session.h"

// Checking what an import finds in inbound: an entry that is no file, a
// bundle or a packet that may not be taken (with its reason), and the
// quarantine it is set aside in.

namespace tarv::league_detail {

namespace {

constexpr size_t QuarantineNameLimit = 64;
constexpr int QuarantineCopies = 999;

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


// A name of its own in the quarantine directory for `name`: the plain
// name, or with "-1", "-2" ... added while `place` finds one there (80).
// Returns place's last result, the name it took in `to`.
template <typename Place>
int InQuarantine(const ImportRun& run, std::string_view name, std::string& to, Place place) {
  const std::string base = QuarantineName(name);
  to = InDirectory(run.Settings.Quarantine, base);
  int result = place(to);
  for (int copy = 1; result == FileExistsCode && copy <= QuarantineCopies; ++copy) {
    to = InDirectory(run.Settings.Quarantine, base + "-" + std::to_string(copy));
    result = place(to);
  }
  return result;
}

// The quarantine could not take what `shown` is: said in the log, and as
// the run's error.
void QuarantineRefused(ImportRun& run, const std::string& shown, const std::string& reason,
                       int result, const std::string& stays) {
  LogNotice("League packet not taken",
            shown + ": " + reason + "; it could not be moved to " + run.Settings.Quarantine +
                " (" + DosReason(result) + ") " + stays);
  run.Counts.Error = "Quarantine directory " + run.Settings.Quarantine + ": " + DosReason(result);
}

}  // namespace

void Quarantine(ImportRun& run, const std::string& name, const std::string& reason) {
  const std::string from = InDirectory(run.Settings.Inbound, name);
  std::string to;
  const int result = InQuarantine(run, name, to, [&](const std::string& path) {
    return MoveFileNoReplace(from, path);
  });
  const std::string shown = VisibleText(from);
  if (result != 0) {
    QuarantineRefused(run, shown, reason, result, "and stays where it is");
    return;
  }
  LogNotice("League packet set aside", shown + " moved to " + to + ": " + reason);
  ++run.Counts.Quarantined;
}

bool QuarantinePacket(ImportRun& run, const std::string& bundle, const BundledPacket& packet,
                      const std::string& reason) {
  const std::string shown =
      VisibleText(InDirectory(run.Settings.Inbound, bundle)) + ": packet " + packet.Name;
  std::string to;
  const int result = InQuarantine(run, packet.Name, to, [&](const std::string& path) {
    return CreateNewFile(path, packet.Bytes);
  });
  if (result != 0) {
    QuarantineRefused(run, shown, reason, result, "and the bundle stays where it is");
    return false;
  }
  LogNotice("League packet set aside", shown + " set aside as " + to + ": " + reason);
  ++run.Counts.Quarantined;
  return true;
}

bool DatedLater(const ImportRun& run, const LeaguePacket& packet) {
  return std::any_of(packet.Results.begin(), packet.Results.end(), [&](const LeagueResult& r) {
    return MonthOfResult(r.Date, run.Today) == ResultMonth::Later;
  });
}

PacketVerdict JudgePacket(const ImportRun& run, const ReadPacket& read) {
  PacketVerdict verdict;
  const LeaguePacket& packet = read.Packet;
  const std::string sender = "node " + std::to_string(packet.Node);
  if (packet.League != run.Settings.League) {
    verdict.Fault = "it is for league " + std::to_string(packet.League) +
                    ", this board is in league " + std::to_string(run.Settings.League);
    return verdict;
  }
  const RosterBoard* board = run.Roster.Find(packet.Node);
  if (board == nullptr) {
    verdict.Fault = "its sender, " + sender + ", is not in the roster";
    return verdict;
  }
  if (!LeagueSignatureValid(board->PublicKey, read.Body, read.Signature)) {
    verdict.Fault = "its signature does not verify with " + sender + "'s key";
    // Whose key it is, when it is another member's: a board sending as
    // another one.
    for (const RosterBoard& other : run.Roster.Boards)
      if (other.Node != packet.Node &&
          LeagueSignatureValid(other.PublicKey, read.Body, read.Signature))
        verdict.Fault = "it names " + sender + " as its sender but is signed by node " +
                        std::to_string(other.Node) + "'s key";
    return verdict;
  }
  if (packet.Node == run.Settings.Node) {
    verdict.Fault = "it names this board itself as its sender";
    return verdict;
  }
  // Taken before: its sequence, and every result of it that has an
  // identity (a board whose outgoing state was put back from a backup may
  // send new results under a sequence it used before).
  if (LeagueSequenceSeen(run.Record, packet.Node, packet.Sequence) &&
      std::all_of(packet.Results.begin(), packet.Results.end(), [&](const LeagueResult& r) {
        return r.Id == 0 || LeagueResultTaken(run.Record, packet.Node, r.Id);
      })) {
    verdict.Replay = true;
    verdict.Fault =
        "sequence " + std::to_string(packet.Sequence) + " of " + sender + " was taken before";
    return verdict;
  }
  const int64_t tomorrow = DayIndex(run.Today) + 1;
  for (size_t i = 0; i < packet.Results.size(); ++i) {
    const HofDate& date = packet.Results[i].Date;
    if (DayIndex(date) > tomorrow) {
      verdict.Fault = "result " + std::to_string(i + 1) + " is dated " + IsoDate(date) +
                      ", after tomorrow";
      return verdict;
    }
  }
  verdict.Later = DatedLater(run, packet);
  return verdict;
}

std::string BundleFault(const ImportRun& run, std::string_view bytes, ReadBundle& bundle) {
  if (bytes.size() > BundleSizeLimit)
    return "it is larger than " + std::to_string(BundleSizeLimit) + " bytes";
  std::string_view body;
  LeagueSignature signature{};
  std::string reason;
  if (!SplitSignature(bytes, body, signature, reason)) return reason;
  const RosterBoard* hub = run.Roster.Find(HubNode);
  if (hub == nullptr) return "a bundle comes from the hub, and node 1 is not in the roster";
  // The hub's signature first: nothing else of a bundle is read unless the
  // hub made it as it is.
  if (!LeagueSignatureValid(hub->PublicKey, body, signature))
    return "its signature does not verify with the hub's key";
  if (!ParseBundleBody(body, bundle, reason)) return reason;
  if (bundle.League != run.Settings.League)
    return "it is for league " + std::to_string(bundle.League) + ", this board is in league " +
           std::to_string(run.Settings.League);
  return "";
}

std::string EntryFault(FolderEntryKind kind) {
  switch (kind) {
    case FolderEntryKind::File: return "";
    case FolderEntryKind::Link: return "it is a symbolic link, not a packet (not followed)";
    case FolderEntryKind::Directory: return "it is a directory, not a packet";
    case FolderEntryKind::Other: break;
  }
  return "it is not an ordinary file (a FIFO, socket or device), not a packet";
}

}  // namespace tarv::league_detail
