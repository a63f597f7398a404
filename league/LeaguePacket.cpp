#include "league/LeaguePacket.h"

#include "league/LeagueSettings.h"
#include "league/LeagueText.h"

namespace tarv {

namespace {

constexpr int NodeDigits = 2;
constexpr int SequenceDigits = 6;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

}  // namespace

std::string ResultText(const LeagueResult& result) {
  return IsoDate(result.Date) + " " + std::to_string(result.Amount) + " " + result.Name;
}

bool ParseResultText(std::string_view text, LeagueResult& result, std::string& reason) {
  // The date, one blank, the amount, one blank, then the name to the end
  // (which may be empty, and keeps its blanks).
  const size_t afterAmount = text.find(' ', 11);
  if (text.size() < 12 || text[10] != ' ' || afterAmount == std::string_view::npos) {
    reason = "not a date, an amount and a name";
    return false;
  }
  if (!ParseIsoDate(text.substr(0, 10), result.Date)) {
    reason = "the date is not a day from 1980-01-01 to 2999-12-31";
    return false;
  }
  uint64_t amount = 0;
  if (!ParseWrittenNumber(text.substr(11, afterAmount - 11), 1, INT32_MAX, amount)) {
    reason = "the amount is not a number from 1 to 2147483647";
    return false;
  }
  result.Amount = int32_t(amount);
  const std::string_view name = text.substr(afterAmount + 1);
  if (name.size() > HofNameLimit || !NameIsClean(name)) {
    reason = "the name is longer than 40 characters or holds control characters";
    return false;
  }
  result.Name = std::string(name);
  return true;
}

std::string IdResultText(const LeagueResult& result) {
  return std::to_string(result.Id) + " " + ResultText(result);
}

bool ParseIdResultText(std::string_view text, LeagueResult& result, std::string& reason) {
  const size_t blank = text.find(' ');
  uint64_t id = 0;
  if (blank == std::string_view::npos ||
      !ParseWrittenNumber(text.substr(0, blank), 1, MaxResultId, id)) {
    reason = "not a result's identity (a number from 1 to " + std::to_string(MaxResultId) +
             "), a date, an amount and a name";
    return false;
  }
  if (!ParseResultText(text.substr(blank + 1), result, reason)) return false;
  result.Id = id;
  return true;
}

bool PacketHasIds(const LeaguePacket& packet) {
  return !packet.Results.empty() && packet.Results.front().Id != 0;
}

std::string PacketBody(const LeaguePacket& packet) {
  const bool ids = PacketHasIds(packet);
  std::string body = std::string(ids ? PacketMagic : FirstPacketMagic) + "\r\n";
  body += "League " + std::to_string(packet.League) + "\r\n";
  body += "Node " + std::to_string(packet.Node) + "\r\n";
  body += "Sequence " + std::to_string(packet.Sequence) + "\r\n";
  if (ids) body += "Follows " + std::to_string(packet.Follows) + "\r\n";
  for (const LeagueResult& result : packet.Results)
    body += "Result " + (ids ? IdResultText(result) : ResultText(result)) + "\r\n";
  return body;
}

std::string SignedPacket(const LeaguePacket& packet, const LeagueSecretKey& key) {
  const std::string body = PacketBody(packet);
  const LeagueSignature signature = SignLeagueBytes(key, body);
  return body + "Signature " + HexText(signature.data(), signature.size()) + "\r\n";
}

std::string PacketFileName(int node, uint32_t sequence) {
  return Base36Text(uint64_t(node), NodeDigits) + Base36Text(sequence, SequenceDigits) + ".TLP";
}

bool LooksLikeLeagueFile(std::string_view name) {
  const std::string upper = Upper(name);
  const size_t dot = upper.rfind(".TL");
  if (dot == std::string::npos) return false;
  const std::string_view tail = std::string_view(upper).substr(dot + 3);
  if (tail == "P" || tail == "B") return true;                   // NAME.TLP, NAME.TLB
  if (tail.size() == 1 && tail[0] >= '0' && tail[0] <= '9') return true;  // NAME.TL0
  uint64_t copy = 0;  // NAME.TLP.1, NAME.TLB.1
  return tail.size() > 2 && (tail[0] == 'P' || tail[0] == 'B') && tail[1] == '.' &&
         ParseNumber(tail.substr(2), 0, 999999, copy);
}

std::string PacketNameFault(std::string_view name) {
  if (name.empty()) return "the file name is empty";
  if (name.find_first_of("/\\:") != std::string_view::npos || name.front() == '.')
    return "the file name has a path in it";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return "the file name has blanks or control characters";
  }
  return "";
}

bool ParsePacket(std::string_view text, ReadPacket& out, std::string& reason) {
  out = ReadPacket{};
  if (text.size() > PacketSizeLimit) {
    reason = "larger than " + std::to_string(PacketSizeLimit) + " bytes";
    return false;
  }
  const std::vector<TextLine> lines = SplitLines(text);
  if (lines.empty() || (lines[0].Text != PacketMagic && lines[0].Text != FirstPacketMagic)) {
    reason = "not a league packet (its first line is not \"" + std::string(PacketMagic) +
             "\" or \"" + FirstPacketMagic + "\")";
    return false;
  }
  const bool ids = lines[0].Text == PacketMagic;
  const TextLine& last = lines.back();
  const KeywordLine signature = WrittenWords(last.Text);
  if (signature.Keyword != "Signature" || last.End == last.Begin + last.Text.size()) {
    reason = "cut short: it does not end with its Signature line";
    return false;
  }
  // Every line ends in CR LF, as the writer ends them (a mailer or an
  // editor that changed them changed the packet).
  for (const TextLine& line : lines) {
    if (text.substr(line.Begin + line.Text.size(), line.End - line.Begin - line.Text.size()) !=
        "\r\n") {
      reason = "line " + std::to_string(line.Number) + ": it does not end in CR LF";
      return false;
    }
  }
  if (!ParseSignatureText(signature.Rest, out.Signature)) {
    reason = "the signature is not 128 lower-case hexadecimal digits";
    return false;
  }
  uint64_t league = 0, node = 0, sequence = 0, follows = 0;
  const size_t firstResult = ids ? 5 : 4;
  if (lines.size() < firstResult + 2 ||
      !WrittenNumberLine(lines[1].Text, "League", 1, MaxLeagueNumber, league) ||
      !WrittenNumberLine(lines[2].Text, "Node", 1, MaxLeagueNode, node) ||
      !WrittenNumberLine(lines[3].Text, "Sequence", 1, MaxPacketSequence, sequence) ||
      (ids && !WrittenNumberLine(lines[4].Text, "Follows", 0, MaxResultId, follows))) {
    reason = ids ? "lines 2-5 are not League, Node, Sequence and Follows with numbers in range, "
                   "or no result follows"
                 : "lines 2-4 are not League, Node and Sequence with numbers in range, or no "
                   "result follows";
    return false;
  }
  out.Packet.League = int(league);
  out.Packet.Node = int(node);
  out.Packet.Sequence = uint32_t(sequence);
  out.Packet.Follows = follows;
  for (size_t i = firstResult; i + 1 < lines.size(); ++i) {
    const KeywordLine words = WrittenWords(lines[i].Text);
    const std::string where = "line " + std::to_string(lines[i].Number) + ": ";
    if (words.Keyword != "Result") {
      reason = where + "not a Result line";
      return false;
    }
    if (out.Packet.Results.size() == PacketResultLimit) {
      reason = where + "more than " + std::to_string(PacketResultLimit) + " results";
      return false;
    }
    LeagueResult result;
    std::string why;
    if (!(ids ? ParseIdResultText(words.Rest, result, why)
              : ParseResultText(words.Rest, result, why))) {
      reason = where + why;
      return false;
    }
    // Identities rise as the board queued the results, above Follows.
    const uint64_t before =
        out.Packet.Results.empty() ? follows : out.Packet.Results.back().Id;
    if (ids && result.Id <= before) {
      reason = where + "the result's identity is not above the one before it";
      return false;
    }
    out.Packet.Results.push_back(std::move(result));
  }
  out.Body = text.substr(0, last.Begin);
  return true;
}

}  // namespace tarv
