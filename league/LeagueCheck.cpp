#include <string_view>

#include "door/FatalError.h"
#include "league/LeagueText.h"
#include "league/LeagueWork.h"
#include "session/Session.h"

// Checking what an import finds in inbound: an entry that is no file, a
// packet that may not be taken (with its reason), and the quarantine it is
// moved to.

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


}  // namespace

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
