/*
 * Turns the text of the two league files into structs, and a roster back into text. Both parsers
 * work the same way: they reset the result, walk the lines with the LeagueText helpers, and stop
 * at the first fault with a reason that names the line. What can only be judged once every line is
 * known is checked after the loop, so those reasons carry no line number. The text comes from the
 * caller; no file is opened here, and a result half filled by a failed parse stays as it was at
 * the fault.
 */
#include "league/LeagueSettings.h"

#include <algorithm>
#include <map>
#include <set>

#include "league/LeagueText.h"
#include "session/Session.h"

namespace tarv {

namespace {

// A directory as written: "\" or "/" separate its parts; a trailing
// separator is dropped (the root stays "/").
std::string Folder(std::string_view text) {
  std::string path(text);
  // "\ftn\in\" becomes "/ftn/in". The one spelling matters later, when Quarantine and Inbound are
  // compared as plain text.
  std::replace(path.begin(), path.end(), '\\', '/');
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// `low` is 1 for a roster line and 2 for a "Member" line. `node` keeps its old value when the text
// is refused, and the cast cannot overflow because the value is at most MaxLeagueNode.
bool NodeNumber(std::string_view text, int low, int& node) {
  uint64_t value = 0;
  if (!ParseNumber(text, uint64_t(low), MaxLeagueNode, value)) return false;
  node = int(value);
  return true;
}

}  // namespace

// A member has exactly one box, the hub one for each "Member" line in the order of the file. A hub
// without such lines gets an empty list, which the parser accepts.
std::vector<std::string> LeagueSettings::OwnPacketBoxes() const {
  if (!IsHub()) return {Outbound};
  std::vector<std::string> boxes;
  for (const LeagueMemberBox& member : Members) boxes.push_back(member.Outbound);
  return boxes;
}

bool ParseLeagueSettings(std::string_view text, LeagueSettings& settings, std::string& reason) {
  settings = LeagueSettings{};
  std::set<int> members;  // given so far
  // The settings that may be given once, in the order they are checked.
  struct Single {
    const char* Keyword;
    bool Given = false;
  };
  // "Member" is not in this table because it may be repeated; it is handled before the table is
  // searched.
  Single singles[] = {{"Node"},       {"League"},  {"Inbound"}, {"Outbound"},
                      {"Quarantine"}, {"Address"}, {"Batch"}};
  for (const TextLine& line : SplitLines(WithoutByteOrderMark(text))) {
    if (IsCommentLine(line.Text)) continue;
    const KeywordLine words = SplitKeyword(line.Text, true);
    if (SameLetters(words.Keyword, "Member")) {
      // The rest is split a second time: "2 /boxes/node 2" gives the number "2" and the box
      // "/boxes/node 2", so a path may hold blanks. Node 1 is refused, since the hub keeps no box
      // for itself.
      const KeywordLine member = SplitKeyword(words.Rest, true);
      LeagueMemberBox box;
      if (!NodeNumber(member.Keyword, HubNode + 1, box.Node) || member.Rest.empty()) {
        reason = AtLine(line, "\"Member\" takes a member's node number (2-" +
                                  std::to_string(MaxLeagueNode) + ") and its box");
        return false;
      }
      if (!members.insert(box.Node).second) {
        reason = AtLine(line, "member " + std::to_string(box.Node) + " given twice");
        return false;
      }
      box.Outbound = Folder(member.Rest);
      settings.Members.push_back(box);
      continue;
    }
    Single* single = nullptr;
    for (Single& s : singles)
      if (SameLetters(words.Keyword, s.Keyword)) single = &s;
    if (single == nullptr) {
      reason = AtLine(line, "unknown setting \"" + VisibleText(std::string(words.Keyword)) + "\"");
      return false;
    }
    // From here on the table's spelling is used, not the file's, so the exact comparisons below
    // hold for "INBOUND" as well.
    const std::string keyword = single->Keyword;
    if (single->Given) {
      reason = AtLine(line, "\"" + keyword + "\" given twice");
      return false;
    }
    single->Given = true;
    if (words.Rest.empty()) {
      reason = AtLine(line, "\"" + keyword + "\" without a value");
      return false;
    }
    if (keyword == "Node" || keyword == "League") {
      const bool node = keyword == "Node";
      const int high = node ? MaxLeagueNode : MaxLeagueNumber;
      uint64_t number = 0;
      if (!ParseNumber(words.Rest, 1, uint64_t(high), number)) {
        reason = AtLine(line, "\"" + keyword + "\" must be a number from 1 to " +
                                  std::to_string(high));
        return false;
      }
      (node ? settings.Node : settings.League) = int(number);
    } else if (keyword == "Inbound") {
      settings.Inbound = Folder(words.Rest);
    } else if (keyword == "Outbound") {
      settings.Outbound = Folder(words.Rest);
    } else if (keyword == "Quarantine") {
      settings.Quarantine = Folder(words.Rest);
    } else if (keyword == "Batch") {
      uint64_t minutes = 0;
      if (!ParseNumber(words.Rest, 0, MaxBatchMinutes, minutes)) {
        reason = AtLine(line, "\"Batch\" must be a number of minutes from 0 to 1440");
        return false;
      }
      settings.BatchMinutes = int(minutes);
    } else {
      // Rest has been trimmed, so a blank found here lies inside the value. In a roster line the
      // address stands between key and name, and its second word would be read as the start of the
      // name.
      if (words.Rest.find_first_of(" \t") != std::string_view::npos) {
        reason = AtLine(line, "\"Address\" is one word, such as 21:3/120");
        return false;
      }
      settings.Address = std::string(words.Rest);
    }
  }
  // "Outbound" is missing from this list because its need depends on the node number, which may
  // stand on a later line. The other two left out, "Address" and "Batch", are optional.
  for (const char* needed : {"Node", "League", "Inbound", "Quarantine"}) {
    if (!std::any_of(std::begin(singles), std::end(singles), [&](const Single& s) {
          return s.Given && std::string_view(s.Keyword) == needed;
        })) {
      reason = "no \"" + std::string(needed) + "\" line";
      return false;
    }
  }
  // These checks of the board's role wait for the end of the text because "Node" may follow the
  // "Outbound" and "Member" lines.
  if (settings.IsHub() && !settings.Outbound.empty()) {
    reason = "the hub (node 1) sends through its \"Member\" lines, not \"Outbound\"";
    return false;
  }
  if (!settings.IsHub() && settings.Outbound.empty()) {
    reason = "no \"Outbound\" line (a member's box to the hub)";
    return false;
  }
  if (!settings.IsHub() && !settings.Members.empty()) {
    reason = "\"Member\" lines belong in the hub's settings (node 1)";
    return false;
  }
  // Compares the paths as Folder left them: "/in/" and "/in" are equal here, but a link to the
  // same directory is not noticed. FoldersThere looks at the directories themselves.
  if (settings.Quarantine == settings.Inbound) {
    reason = "\"Quarantine\" must be another directory than \"Inbound\"";
    return false;
  }
  return true;
}

// The pointer leads into Boards and holds only until that vector is changed or destroyed.
const RosterBoard* LeagueRoster::Find(int node) const {
  for (const RosterBoard& board : Boards)
    if (board.Node == node) return &board;
  return nullptr;
}

bool ParseLeagueRoster(std::string_view text, LeagueRoster& roster, std::string& reason) {
  roster = LeagueRoster{};
  std::set<int> nodes;                    // listed so far
  std::map<LeaguePublicKey, int> keys;    // and whose each key is
  for (const TextLine& line : SplitLines(WithoutByteOrderMark(text))) {
    if (IsCommentLine(line.Text)) continue;
    const KeywordLine first = SplitKeyword(line.Text, true);
    // League 0 doubles as "no League line yet", which works because ParseNumber takes nothing
    // below 1 here. A second "League" line is therefore read as a board's line and fails on its
    // node number.
    if (roster.League == 0) {
      uint64_t league = 0;
      if (!SameLetters(first.Keyword, "League") ||
          !ParseNumber(first.Rest, 1, MaxLeagueNumber, league)) {
        reason = AtLine(line, "the roster begins with \"League\" and the league's number");
        return false;
      }
      roster.League = int(league);
      continue;
    }
    RosterBoard board;
    // Each split takes one field off the front: "12 9f0c... 21:3/120 The Example BBS" gives 12,
    // the key, 21:3/120, and leaves "The Example BBS" whole. A field that is not there comes out
    // empty and fails its check below.
    const KeywordLine key = SplitKeyword(first.Rest, true);
    const KeywordLine address = SplitKeyword(key.Rest, true);
    if (!NodeNumber(first.Keyword, 1, board.Node)) {
      reason = AtLine(line, "a board's line begins with its node number, 1-" +
                                std::to_string(MaxLeagueNode));
      return false;
    }
    if (!ParseHex(key.Keyword, board.PublicKey.data(), board.PublicKey.size())) {
      reason = AtLine(line, "node " + std::to_string(board.Node) +
                                ": the public key is not 64 hexadecimal digits");
      return false;
    }
    if (std::all_of(board.PublicKey.begin(), board.PublicKey.end(), [](uint8_t b) { return b == 0; })) {
      reason = AtLine(line, "node " + std::to_string(board.Node) +
                                ": the public key is all zeros, no board's key");
      return false;
    }
    board.Address = std::string(address.Keyword);
    board.Name = std::string(address.Rest);
    // If the address is left out, the name's first word takes its place, so a one-word name then
    // leaves Name empty and the line is refused. The limit counts bytes.
    if (board.Address.empty() || board.Name.empty() || board.Name.size() > BoardNameLimit ||
        !NameIsClean(board.Name)) {
      reason = AtLine(line, "node " + std::to_string(board.Node) +
                                ": a network address (or \"-\") and the board's name (1-40 "
                                "characters) must follow the key");
      return false;
    }
    if (!nodes.insert(board.Node).second) {
      reason = AtLine(line, "node " + std::to_string(board.Node) + " is listed twice");
      return false;
    }
    // emplace keeps the entry already there, so `other` names the board that had the key first:
    // node 5 with node 2's key gives "nodes 2 and 5". With a shared key, a signature could not
    // tell the two boards apart.
    const auto [other, fresh] = keys.emplace(board.PublicKey, board.Node);
    if (!fresh) {
      reason = AtLine(line, "nodes " + std::to_string(other->second) + " and " +
                                std::to_string(board.Node) + " have the same key");
      return false;
    }
    roster.Boards.push_back(board);
  }
  // Reached with an empty text or one of comments only. A League line with no boards after it is
  // accepted.
  if (roster.League == 0) {
    reason = "no \"League\" line";
    return false;
  }
  return true;
}

// The "-" for an empty address keeps the fields in their places, so that the name is not read as
// the address. It comes back from the parser as "-", not as empty.
std::string RosterLine(const RosterBoard& board) {
  std::string line = std::to_string(board.Node) + " " +
                     HexText(board.PublicKey.data(), board.PublicKey.size()) + " " +
                     (board.Address.empty() ? "-" : board.Address);
  if (!board.Name.empty()) line += " " + board.Name;
  return line;
}

std::string EncodeLeagueRoster(const LeagueRoster& roster) {
  std::string text = "League " + std::to_string(roster.League) + "\r\n";
  for (const RosterBoard& board : roster.Boards) text += RosterLine(board) + "\r\n";
  return text;
}

}  // namespace tarv
