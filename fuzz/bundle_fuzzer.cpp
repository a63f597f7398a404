// The league's bundle reader with any bytes, two ways. The bytes read as a
// bundle's signed part: no crash, no sanitizer report, no loop without end;
// a refusal says why, and what is taken is exactly what the hub writes of
// it (its head and each packet's line and bytes). Then the bytes signed by
// the hub's key, as a bundle in a member's inbound taken by a real import
// (on a tmpfs when scripts/fuzz runs it): the hub signs, but only a packet
// its own sender signed counts; every result in the member's record after
// the import is one of a packet inside that its sender's key verifies, and
// the bundle leaves inbound (taken, waiting for next month, or set aside).
// Head byte: bit 0 keeps the bundle's own bytes (a signature split off
// them); the rest is the signed part.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "fuzz/DoorFuzz.h"
#include "fuzz/LeagueFuzz.h"
#include "league/League.h"
#include "league/LeagueBundle.h"
#include "league/LeagueText.h"
#include "session/Session.h"
#include "term/Tasker.h"

namespace {

using tarv::fuzz::Check;
using tarv::fuzz::KeyOf;
using tarv::fuzz::DropDir;
using tarv::fuzz::LogPath;
namespace fs = std::filesystem;

// The bytes as a bundle's signed part, read alone.
void CheckBody(std::string_view body) {
  using namespace tarv;
  ReadBundle bundle;
  std::string reason;
  if (!ParseBundleBody(body, bundle, reason)) {
    Check(!reason.empty());
    return;
  }
  Check(bundle.League >= 1 && bundle.League <= MaxLeagueNumber);
  Check(bundle.Number >= 1 && bundle.Number <= MaxBundleNumber);
  Check(!bundle.Packets.empty());
  std::string again = BundleHead(bundle.League, bundle.Number);
  for (const BundledPacket& packet : bundle.Packets) {
    Check(!packet.Bytes.empty() && packet.Bytes.size() <= PacketSizeLimit);
    Check(LooksLikeLeagueFile(packet.Name) && PacketNameFault(packet.Name).empty());
    again += BundleEntry(packet.Name, packet.Bytes);
  }
  Check(again == body);
}

// The results inside that their own senders' keys verify: (node, name,
// amount) of each.
std::set<std::tuple<int, std::string, int32_t>> SignedResults(std::string_view body) {
  using namespace tarv;
  std::set<std::tuple<int, std::string, int32_t>> results;
  ReadBundle bundle;
  std::string reason;
  if (!ParseBundleBody(body, bundle, reason)) return results;
  for (const BundledPacket& packet : bundle.Packets) {
    ReadPacket read;
    if (!ParsePacket(packet.Bytes, read, reason) || read.Packet.Node < 1 || read.Packet.Node > 4 ||
        !LeagueSignatureValid(PublicKeyOf(KeyOf(read.Packet.Node)), read.Body, read.Signature))
      continue;
    for (const LeagueResult& result : read.Packet.Results)
      results.emplace(read.Packet.Node, result.Name, result.Amount);
  }
  return results;
}

// The bytes signed by the hub, taken by a real import.
void ImportSigned(std::string_view body) {
  using namespace tarv;
  std::ofstream(DropDir / "in" / "00000001.TLB", std::ios::binary)
      << SignedBundle(std::string(body), KeyOf(HubNode));
  const LeagueImportCounts counts = ImportLeaguePackets();
  Check(counts.Error.empty());
  Check(counts.Deferred > 0 || fs::is_empty(DropDir / "in"));
  const LeagueRecordLoad load = LoadLeagueRecord();
  Check(load.Ok);
  const auto signedResults = SignedResults(body);
  for (int place = 1; place <= int(HofEntryCount); ++place) {
    const HallOfFameEntry& entry = load.Record.Standings.At(place);
    if (entry.Amount <= 0) continue;
    Check(signedResults.count({load.Record.EntryNodes[size_t(place - 1)], EntryName(entry),
                               entry.Amount}) == 1);
  }
  for (const char* sub : {"in", "bad"})
    for (const auto& entry : fs::directory_iterator(DropDir / sub)) fs::remove(entry.path());
  for (const char* name : {"TARVLEAG.HOF", "TARVLEAG.TXT", "TARVLEAG.ANS", "TARVLEAG.JSON"})
    fs::remove(DropDir / "door" / name);
  fs::remove(LogPath);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!tarv::LeagueCryptoReady()) std::abort();
  tarv::fuzz::PrepareMemberBoard("bundle", 4);
  tarv::SetFakeDateTime({2026, 3, 10, 12, 0, 0, 0});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarv;
  if (size < 1 || size > BundleSizeLimit) return 0;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) != 0) {
    // A whole bundle's bytes: its signature split off first.
    LeagueSignature signature{};
    std::string reason;
    std::string_view signedPart;
    if (!SplitSignature(body, signedPart, signature, reason)) {
      Check(!reason.empty());
      return 0;
    }
    Check(body.substr(0, signedPart.size()) == signedPart);
    body = signedPart;
  }
  CheckBody(body);
  ImportSigned(body);
  return 0;
}
