// The league record (TARVLEAG.HOF) and outgoing state (TARVLEAG.OUT)
// readers with any text: no crash, no sanitizer report, no loop without end;
// a refusal always says why. What is taken comes back the same from the
// text the door writes of it, and a record that was taken still reads back
// after the work an import does with it (the month rolled over, a result
// entered, a sequence and a result's identity marked taken), with this
// month's list still in order when it was; an outgoing state that was
// taken reads back the same once its queued results have their identities.
// Head bytes: bit 0 of the first picks the outgoing state; the month the
// record is read in (1-12 of 2026) from the second; the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/LeagueFuzz.h"
#include "league/LeaguePacket.h"
#include "league/LeagueRecord.h"
#include "league/LeagueSettings.h"

namespace {

using tarv::fuzz::Check;
using tarv::fuzz::Ordered;

void CheckRecord(std::string_view text, const tarv::HofDate& today) {
  using namespace tarv;
  LeagueRecord record;
  std::string reason;
  if (!DecodeLeagueRecord(text, today, record, reason)) {
    Check(!reason.empty());
    return;
  }
  Check(record.League >= 1 && record.League <= MaxLeagueNumber);
  const std::string encoded = EncodeLeagueRecord(record);
  LeagueRecord again;
  Check(DecodeLeagueRecord(encoded, today, again, reason));
  Check(EncodeLeagueRecord(again) == encoded);

  // An import's work on it.
  RollOverLeague(again, today);
  const int node = record.Seen.empty() ? 2 : record.Seen.begin()->first;
  EnterLeagueResult(again, {"Fuzz", int32_t(1 + text.size()), today}, node, today);
  const uint32_t sequence =
      record.Seen.empty() ? 1 : std::min<uint32_t>(record.Seen.begin()->second.Floor + 2,
                                                   MaxPacketSequence);
  MarkLeagueSequenceSeen(again, node, sequence);
  Check(LeagueSequenceSeen(again, node, sequence));
  // A result taken is taken, and the run of each sender stays below what
  // is kept above it.
  const uint64_t id = std::min<uint64_t>(HighestResultTaken(again, node) + 1 + text.size() % 3,
                                         MaxResultId);
  MarkLeagueResultTaken(again, node, id, id - 1);
  Check(LeagueResultTaken(again, node, id));
  for (const auto& [sender, taken] : again.Results) {
    Check(taken.Above.size() <= ResultsAboveLimit);
    Check(taken.Above.empty() || taken.Above.begin()->first > taken.Floor);
  }
  // The list is read as it stands (the door only ever writes it in order);
  // one that was in order stays so.
  if (Ordered(record.Standings, 1, HofListPlaces))
    Check(Ordered(again.Standings, 1, HofListPlaces));
  LeagueRecord after;
  Check(DecodeLeagueRecord(EncodeLeagueRecord(again), today, after, reason));
}

void CheckOutbox(std::string_view text) {
  using namespace tarv;
  LeagueOutbox outbox;
  std::string reason;
  if (!DecodeLeagueOutbox(text, outbox, reason)) {
    Check(!reason.empty());
    return;
  }
  Check(outbox.PlacingCount <= outbox.Queue.size());
  Check(outbox.PlacingSequence == 0 || outbox.PlacingCount > 0);
  for (const LeagueResult& result : outbox.Queue)
    Check(result.Amount > 0 && result.Name.size() <= HofNameLimit);
  // As the door writes it back: every queued result with its identity
  // (those of the first version's file get theirs, and one more queued at a
  // clock set back), the file readable again and the same once more.
  outbox.Queue.push_back({"Fuzz", 1, {3, 10, 2026}, 0});
  GiveResultsIds(outbox, int64_t(text.size()));
  if (outbox.Queue.back().Id == MaxResultId) return;  // no identity is left
  const std::string encoded = EncodeLeagueOutbox(outbox);
  LeagueOutbox again;
  Check(DecodeLeagueOutbox(encoded, again, reason));
  Check(EncodeLeagueOutbox(again) == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  if ((data[0] & 1) != 0) {
    CheckOutbox(text);
  } else {
    CheckRecord(text, {uint16_t(1 + data[1] % 12), 15, 2026});
  }
  return 0;
}
