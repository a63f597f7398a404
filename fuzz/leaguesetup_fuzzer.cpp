// The league's settings (TARVLEAG.CFG) and roster (TARVLEAG.ROS) readers
// with any text: no crash, no sanitizer report, no loop without end; a
// refusal always says why. Settings that are taken hold every setting a
// board needs, in range: a node of 1-1295 and a league of 1-999, an inbound
// and another quarantine directory, a member's box to the hub or the hub's
// boxes of distinct members 2-1295, an address of one word, directories
// written with "/" and no trailing one, a Batch of 0-1440 minutes. A roster
// that is taken lists distinct nodes of 1-1295 with distinct keys and clean
// names of 1-40
// characters, and comes back the same from the text the door writes of it.
// Head byte: bit 0 picks the roster; the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/LeagueFuzz.h"
#include "league/LeagueSettings.h"
#include "league/LeagueText.h"

namespace {

using tarv::fuzz::Check;

bool FolderWritten(const std::string& dir) {
  return !dir.empty() && dir.find('\\') == std::string::npos &&
         (dir == "/" || dir.back() != '/');
}

bool SameRoster(const tarv::LeagueRoster& a, const tarv::LeagueRoster& b) {
  if (a.League != b.League || a.Boards.size() != b.Boards.size()) return false;
  for (size_t i = 0; i < a.Boards.size(); ++i) {
    const tarv::RosterBoard& x = a.Boards[i];
    const tarv::RosterBoard& y = b.Boards[i];
    if (x.Node != y.Node || x.PublicKey != y.PublicKey || x.Address != y.Address ||
        x.Name != y.Name)
      return false;
  }
  return true;
}

void CheckSettings(std::string_view text) {
  using namespace tarv;
  LeagueSettings settings;
  std::string reason;
  if (!ParseLeagueSettings(text, settings, reason)) {
    Check(!reason.empty());
    return;
  }
  Check(settings.Node >= 1 && settings.Node <= MaxLeagueNode);
  Check(settings.League >= 1 && settings.League <= MaxLeagueNumber);
  Check(settings.BatchMinutes >= 0 && settings.BatchMinutes <= MaxBatchMinutes);
  Check(FolderWritten(settings.Inbound) && FolderWritten(settings.Quarantine));
  Check(settings.Inbound != settings.Quarantine);
  Check(settings.Address.find_first_of(" \t") == std::string::npos);
  if (settings.IsHub()) {
    Check(settings.Outbound.empty());
    for (size_t i = 0; i < settings.Members.size(); ++i) {
      const LeagueMemberBox& member = settings.Members[i];
      Check(member.Node >= 2 && member.Node <= MaxLeagueNode && FolderWritten(member.Outbound));
      for (size_t j = 0; j < i; ++j) Check(settings.Members[j].Node != member.Node);
    }
    Check(settings.OwnPacketBoxes().size() == settings.Members.size());
  } else {
    Check(FolderWritten(settings.Outbound) && settings.Members.empty());
    Check(settings.OwnPacketBoxes() == std::vector<std::string>{settings.Outbound});
  }
}

void CheckRoster(std::string_view text) {
  using namespace tarv;
  LeagueRoster roster;
  std::string reason;
  if (!ParseLeagueRoster(text, roster, reason)) {
    Check(!reason.empty());
    return;
  }
  Check(roster.League >= 1 && roster.League <= MaxLeagueNumber);
  for (size_t i = 0; i < roster.Boards.size(); ++i) {
    const RosterBoard& board = roster.Boards[i];
    Check(board.Node >= 1 && board.Node <= MaxLeagueNode);
    Check(roster.Find(board.Node) == &board);
    Check(!board.Name.empty() && board.Name.size() <= BoardNameLimit && NameIsClean(board.Name));
    Check(!board.Address.empty() && board.Address.find_first_of(" \t") == std::string::npos);
    for (size_t j = 0; j < i; ++j) Check(roster.Boards[j].PublicKey != board.PublicKey);
  }
  LeagueRoster again;
  Check(ParseLeagueRoster(EncodeLeagueRoster(roster), again, reason));
  Check(SameRoster(roster, again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) != 0) {
    CheckRoster(text);
  } else {
    CheckSettings(text);
  }
  return 0;
}
