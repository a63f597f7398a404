// A bundle: what the hub forwards to a member at one run of its event, the
// packets it took in that run (the members' and its own) byte for byte as
// their senders signed them, signed as a whole by the hub:
//
//   TARVOLINE LEAGUE BUNDLE 1
//   League 7
//   Node 1
//   Bundle 345
//   Packet 0C00009L.TLP 312
//   TARVOLINE LEAGUE PACKET 2          the packet's 312 bytes, its own
//   ...                                Signature line (its sender's) last
//   Packet 0D00001A.TLP 290
//   ...
//   Signature 9e1b...(128 hexadecimal digits)
//
// The bundle's own lines end in CR LF; each Packet line gives the packet's
// file name and its length in bytes, and the packet's bytes follow it. The
// last line is the hub's Ed25519 signature over every byte before it: a
// member checks it with the hub's key before it reads anything else of the
// bundle, and then each packet inside as if it had come alone (its own
// sender's signature included: the hub cannot forge a member's result).
//
// A bundle is at most BundleSizeLimit bytes; a run whose packets do not fit
// in one makes a second (never leaving a packet out). Its file name is its
// number, which the hub counts up (a run killed before it was done is made
// again under the same numbers), in eight base-36 digits and ".TLB", such
// as 0000009L.TLB for bundle 345.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/LeagueKeys.h"

namespace tarv {

inline constexpr size_t BundleSizeLimit = 1048576;  // bytes
inline constexpr uint64_t MaxBundleNumber = 2821109907455;  // 36^8 - 1
inline constexpr const char* BundleMagic = "TARVOLINE LEAGUE BUNDLE 1";

// The text is a bundle's (its first line), not a packet's.
bool LooksLikeBundle(std::string_view text);

// The bundle's first lines: its form, League, Node (the hub) and Bundle.
std::string BundleHead(int league, uint64_t number);
// A packet's part of a bundle: its Packet line and its bytes.
std::string BundleEntry(const std::string& name, std::string_view packet);
// The bytes of a Signature line (the hub's, or a packet's): "Signature ",
// 128 digits, CR LF.
inline constexpr size_t SignatureLineSize = 10 + 2 * LeagueSignatureSize + 2;
// The whole bundle file: the head and the entries (`body`) and the hub's
// Signature line over them.
std::string SignedBundle(const std::string& body, const LeagueSecretKey& key);
// The bundle's file name, such as 0000009L.TLB.
std::string BundleFileName(uint64_t number);

// A signed text's last line, its Signature line, split from the bytes it
// signs: the text ends in CR LF, and its last line is "Signature " and 128
// lower-case hexadecimal digits. False with the reason otherwise.
bool SplitSignature(std::string_view text, std::string_view& body, LeagueSignature& signature,
                    std::string& reason);

struct BundledPacket {
  std::string Name;        // its file name, as the Packet line gives it
  std::string_view Bytes;  // inside the text read
};

struct ReadBundle {
  int League = 0;
  uint64_t Number = 0;
  std::vector<BundledPacket> Packets;
};

// Reads the signed part of a bundle (its signature checked already): its
// head and each packet's line and bytes, to its very end. False with the
// reason when it is not whole and well-formed; what the packets say is the
// packet reader's to judge.
bool ParseBundleBody(std::string_view body, ReadBundle& out, std::string& reason);

}  // namespace tarv
