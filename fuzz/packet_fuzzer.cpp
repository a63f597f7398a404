// The league's packet reader with any bytes: no crash, no sanitizer report,
// no loop without end. A packet it accepts has every field in range, its
// signed body is the text before its last line, and that body is exactly
// what the packet's own fields write (the reader takes a packet only as the
// door writes it). Its results then
// go into a league record (dated against a month taken from the first byte),
// which must keep its lists in order and come back whole from its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/LeagueFuzz.h"
#include "league/LeaguePacket.h"
#include "league/LeagueRecord.h"
#include "league/LeagueSettings.h"

using tarv::fuzz::Check;
using tarv::fuzz::Ordered;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarv;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadPacket read;
  std::string reason;
  if (!ParsePacket(text, read, reason)) {
    Check(!reason.empty());
    return 0;
  }
  const LeaguePacket& packet = read.Packet;
  Check(size <= PacketSizeLimit);
  Check(packet.League >= 1 && packet.League <= MaxLeagueNumber);
  Check(packet.Node >= 1 && packet.Node <= MaxLeagueNode);
  Check(packet.Sequence >= 1 && packet.Sequence <= MaxPacketSequence);
  Check(!packet.Results.empty() && packet.Results.size() <= PacketResultLimit);
  Check(text.substr(0, read.Body.size()) == read.Body);
  Check(PacketBody(packet) == read.Body);

  const HofDate today{uint16_t(1 + data[0] % 12), 15, 2026};
  LeagueRecord record = EmptyLeagueRecord(packet.League, today);
  for (const LeagueResult& result : packet.Results) {
    Check(result.Amount > 0 && result.Name.size() <= HofNameLimit);
    EnterLeagueResult(record, result, packet.Node, today);
  }
  MarkLeagueSequenceSeen(record, packet.Node, packet.Sequence);
  Check(LeagueSequenceSeen(record, packet.Node, packet.Sequence));
  Check(Ordered(record.Standings, 1, HofListPlaces));
  Check(Ordered(record.Standings, HofLastMonthFirst, HofAllTimeBest - 1));
  const std::string encoded = EncodeLeagueRecord(record);
  LeagueRecord again;
  Check(DecodeLeagueRecord(encoded, today, again, reason));
  Check(EncodeLeagueRecord(again) == encoded);
  return 0;
}
