// The league's handling of names with any bytes: the name of a file found
// in a member's inbound directory, a player's or board's name as the league
// keeps it, and the packet names the door makes. No crash, no sanitizer
// report. A name the import accepts has no directory part, blanks or
// control bytes; a kept name is clean and at most 40 characters; a made
// packet name is an 8.3 name the import reads as a packet. A file of any
// name that can be made in inbound is then left for a real import (on a
// tmpfs when scripts/fuzz runs it): a name that is no packet's is left
// alone; a packet's name with bytes that are no packet is moved to the
// quarantine under a plain name of its own, and named in the error log.
// Head bytes: a node and a sequence for a made name (3 bytes); the rest is
// the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/DoorFuzz.h"
#include "fuzz/LeagueFuzz.h"
#include "league/League.h"
#include "league/LeagueText.h"
#include "session/Session.h"
#include "term/Tasker.h"

namespace {

using tarv::fuzz::Check;

namespace fs = std::filesystem;
using tarv::fuzz::DropDir;
using tarv::fuzz::LogPath;

bool PlainName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
          c == '.' || c == '-' || c == '_'))
      return false;
  return true;
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

// The name as a file in inbound, then one import.
void ImportNamed(const std::string& name) {
  using namespace tarv;
  const bool creatable = !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
                         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
  if (!creatable) return;
  {
    std::ofstream file(DropDir / "in" / name, std::ios::binary);
    file << "not a packet\r\n";
    if (!file) return;
  }
  const LeagueImportCounts counts = ImportLeaguePackets();
  Check(counts.Error.empty());
  Check(counts.Taken == 0);
  const std::vector<std::string> inbound = Listing(DropDir / "in");
  const std::vector<std::string> quarantined = Listing(DropDir / "bad");
  if (LooksLikeLeagueFile(name)) {
    Check(counts.Quarantined == 1 && inbound.empty() && quarantined.size() == 1);
    Check(PlainName(quarantined[0]));
    std::ifstream log(LogPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    Check(text.find("League packet set aside") != std::string::npos);
  } else {
    Check(counts.Quarantined == 0 && inbound == std::vector<std::string>{name} &&
          quarantined.empty());
  }
  for (const char* sub : {"in", "bad"})
    for (const auto& entry : fs::directory_iterator(DropDir / sub)) fs::remove(entry.path());
  fs::remove(LogPath);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!tarv::LeagueCryptoReady()) std::abort();
  tarv::fuzz::PrepareMemberBoard("leaguename", 2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarv;
  if (size < 3) return 0;
  // A packet name the door makes.
  const int node = 1 + (data[0] | (data[1] & 3) << 8) % MaxLeagueNode;
  const uint32_t sequence = uint32_t(1 + uint64_t(data[2]) * 7919 * 7919 % MaxPacketSequence);
  const std::string made = PacketFileName(node, sequence);
  Check(made.size() == 12 && LooksLikeLeagueFile(made) && PacketNameFault(made).empty());

  const std::string name(reinterpret_cast<const char*>(data) + 3, size - 3);
  // A name kept for the league.
  const std::string kept = VisibleText(CutText(name, HofNameLimit));
  Check(kept.size() <= HofNameLimit && NameIsClean(kept));
  // A name the import accepts.
  if (PacketNameFault(name).empty()) {
    Check(!name.empty() && name[0] != '.');
    for (char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      Check(c != '/' && c != '\\' && c != ':' && byte > 0x20 && byte != 0x7F);
    }
  }
  ImportNamed(name);
  return 0;
}
