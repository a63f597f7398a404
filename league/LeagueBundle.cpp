#include "league/LeagueBundle.h"

#include "league/LeaguePacket.h"
#include "league/LeagueSettings.h"
#include "league/LeagueText.h"

namespace tarv {

namespace {

constexpr int BundleDigits = 8;
constexpr std::string_view LineEnd = "\r\n";

// The next line of `text` from `at`, which must end in CR LF; `at` moves
// behind it. False when no CR LF follows.
bool NextLine(std::string_view text, size_t& at, std::string_view& line) {
  const size_t end = text.find(LineEnd, at);
  if (end == std::string_view::npos) return false;
  line = text.substr(at, end - at);
  at = end + LineEnd.size();
  return true;
}

}  // namespace

bool LooksLikeBundle(std::string_view text) {
  return text.substr(0, std::string_view(BundleMagic).size() + LineEnd.size()) ==
         std::string(BundleMagic) + "\r\n";
}

std::string BundleHead(int league, uint64_t number) {
  return std::string(BundleMagic) + "\r\nLeague " + std::to_string(league) + "\r\nNode " +
         std::to_string(HubNode) + "\r\nBundle " + std::to_string(number) + "\r\n";
}

std::string BundleEntry(const std::string& name, std::string_view packet) {
  std::string entry = "Packet " + name + " " + std::to_string(packet.size()) + "\r\n";
  entry += packet;
  return entry;
}

std::string SignedBundle(const std::string& body, const LeagueSecretKey& key) {
  const LeagueSignature signature = SignLeagueBytes(key, body);
  return body + "Signature " + HexText(signature.data(), signature.size()) + "\r\n";
}

std::string BundleFileName(uint64_t number) { return Base36Text(number, BundleDigits) + ".TLB"; }

bool SplitSignature(std::string_view text, std::string_view& body, LeagueSignature& signature,
                    std::string& reason) {
  const bool ended = text.size() >= LineEnd.size() &&
                     text.substr(text.size() - LineEnd.size()) == LineEnd;
  const std::string_view lines = text.substr(0, ended ? text.size() - LineEnd.size() : 0);
  const size_t before = lines.rfind(LineEnd);
  const size_t start = before == std::string_view::npos ? 0 : before + LineEnd.size();
  const KeywordLine last = WrittenWords(lines.substr(start));
  if (!ended || last.Keyword != "Signature") {
    reason = "cut short: it does not end with its Signature line";
    return false;
  }
  if (!ParseSignatureText(last.Rest, signature)) {
    reason = "the signature is not 128 lower-case hexadecimal digits";
    return false;
  }
  body = text.substr(0, start);
  return true;
}

bool ParseBundleBody(std::string_view body, ReadBundle& out, std::string& reason) {
  out = ReadBundle{};
  size_t at = 0;
  std::string_view line;
  uint64_t league = 0, node = 0, number = 0;
  if (!NextLine(body, at, line) || line != BundleMagic || !NextLine(body, at, line) ||
      !WrittenNumberLine(line, "League", 1, MaxLeagueNumber, league) ||
      !NextLine(body, at, line) || !WrittenNumberLine(line, "Node", HubNode, HubNode, node) ||
      !NextLine(body, at, line) || !WrittenNumberLine(line, "Bundle", 1, MaxBundleNumber, number)) {
    reason = "it does not begin with \"" + std::string(BundleMagic) +
             "\" and its League, Node (1) and Bundle lines";
    return false;
  }
  out.League = int(league);
  out.Number = number;
  while (at < body.size()) {
    const std::string where = "packet " + std::to_string(out.Packets.size() + 1) + ": ";
    if (!NextLine(body, at, line)) {
      reason = where + "its Packet line does not end in CR LF";
      return false;
    }
    const KeywordLine words = WrittenWords(line);
    const KeywordLine sized = WrittenWords(words.Rest);
    uint64_t size = 0;
    if (words.Keyword != "Packet" || sized.Keyword.size() != 12 ||
        !LooksLikeLeagueFile(sized.Keyword) || !PacketNameFault(sized.Keyword).empty() ||
        !ParseWrittenNumber(sized.Rest, 1, PacketSizeLimit, size)) {
      reason = where + "not a Packet line with a packet's name and its length";
      return false;
    }
    if (size > body.size() - at) {
      reason = where + "cut short: fewer bytes follow than its Packet line gives";
      return false;
    }
    out.Packets.push_back({std::string(sized.Keyword), body.substr(at, size_t(size))});
    at += size_t(size);
  }
  if (out.Packets.empty()) {
    reason = "it holds no packet";
    return false;
  }
  return true;
}

}  // namespace tarv
