// A result packet: a board's completed-game results that entered its own
// Hall of Fame, signed by the board, in plain text a sysop can read:
//
//   TARVOLINE LEAGUE PACKET 2
//   League 7
//   Node 12
//   Sequence 345
//   Follows 1773142799000
//   Result 1773142800123 2026-03-05 15234 Jane Doe
//   Result 1773145900456 2026-03-06 9876 Bob
//   Signature 1f0c...(128 hexadecimal digits)
//
// Lines end in CR LF. The signature is the Ed25519 signature, by the key of
// the board the Node line names, of every byte before the Signature line;
// the Signature line is the last. A result is its identity (a number its
// board never gives another result: the time it was queued, in milliseconds
// since 1970, or one more than the board's result before it when that is
// later), its date, its amount (1 to 2147483647) and the name as the
// board's Hall of Fame holds it (the rest of the line, up to 40 characters,
// no control bytes). The date's month is the month of the league's
// standings the result counts for. The results follow one another in the
// order their board queued them, their identities rising; Follows is the
// identity of the result the board sent just before the first of them (0
// for none), so that a board that takes the packets in order knows it has
// every result up to the last.
//
// Packets of the first version, as doors before bundles wrote them (a
// packet per game), have no Follows line and no identities:
//
//   TARVOLINE LEAGUE PACKET 1
//   ...
//   Sequence 345
//   Result 2026-03-05 15234 Jane Doe
//
// and are still taken: each counts once by its sequence alone.
//
// The file's name is unique per sender and sequence and suits FTN file
// transfer (8.3): the node in two base-36 digits, the sequence in six, and
// ".TLP", such as 0C00009L.TLP for node 12's packet 345.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/LeagueKeys.h"
#include "shell/HallOfFame.h"

namespace tarv {

inline constexpr size_t PacketSizeLimit = 20480;      // bytes
inline constexpr size_t PacketResultLimit = 200;      // results in one packet
inline constexpr uint32_t MaxPacketSequence = 999999999;
inline constexpr uint64_t MaxResultId = 999999999999999;  // 15 digits
inline constexpr const char* PacketMagic = "TARVOLINE LEAGUE PACKET 2";
inline constexpr const char* FirstPacketMagic = "TARVOLINE LEAGUE PACKET 1";

struct LeagueResult {
  std::string Name;  // up to 40 characters
  int32_t Amount = 0;
  HofDate Date;
  uint64_t Id = 0;   // its identity; 0 for none (a packet of the first version)
};

struct LeaguePacket {
  int League = 0;
  int Node = 0;
  uint32_t Sequence = 0;
  std::vector<LeagueResult> Results;
  uint64_t Follows = 0;  // the identity of the result sent before these
};

// The packet's results carry identities: it is written in the second
// version (otherwise in the first).
bool PacketHasIds(const LeaguePacket& packet);

// The bytes the signature covers: every line but the Signature line.
std::string PacketBody(const LeaguePacket& packet);
// The whole packet file: the body and its Signature line.
std::string SignedPacket(const LeaguePacket& packet, const LeagueSecretKey& key);
// The packet's file name, such as 0C00009L.TLP.
std::string PacketFileName(int node, uint32_t sequence);

// A name that the league reads as one of its files: a packet (*.TLP in any
// case), a bundle (*.TLB, LeagueBundle.h), and the names a mailer gives a
// second file of the same name (*.TLP.1, *.TLB.1, *.TL0).
bool LooksLikeLeagueFile(std::string_view name);
// Why a file name found in an inbound directory may not be used, or "" when
// it may: no directory part (no "/", "\" or ":", not starting with "."),
// no control bytes or blanks.
std::string PacketNameFault(std::string_view name);

struct ReadPacket {
  LeaguePacket Packet;
  std::string_view Body;  // the signed bytes, inside the text read
  LeagueSignature Signature{};
};
// Reads a packet's text: its form, its lines in order, and every field in
// range (dates as dates; how a date stands to today is for the import to
// judge). False with the reason when it is not a whole, well-formed packet.
bool ParsePacket(std::string_view text, ReadPacket& out, std::string& reason);

// The result line's text, "2026-03-05 15234 Jane Doe" (what follows
// "Result " in a packet of the first version), and back; the league record
// keeps its entries the same way.
std::string ResultText(const LeagueResult& result);
bool ParseResultText(std::string_view text, LeagueResult& result, std::string& reason);
// The same with the identity in front, "1773142800123 2026-03-05 15234 Jane
// Doe", as a packet of the second version and the outgoing state write it.
std::string IdResultText(const LeagueResult& result);
bool ParseIdResultText(std::string_view text, LeagueResult& result, std::string& reason);

}  // namespace tarv
