#include "league/LeagueRecord.h"

#include <algorithm>

#include "league/LeagueBundle.h"
#include "league/LeagueSettings.h"
#include "league/LeagueText.h"

namespace tarv {

namespace {

constexpr const char* RecordMagic = "TARVOLINE LEAGUE RECORD 1";
constexpr const char* OutboxMagic = "TARVOLINE LEAGUE OUTBOX 2";
constexpr const char* FirstOutboxMagic = "TARVOLINE LEAGUE OUTBOX 1";
constexpr const char* PendingMagic = "TARVOLINE LEAGUE PENDING 1";
constexpr uint64_t BatchLimit = 4294967295u;
constexpr size_t FingerprintDigits = 32;

// The rest of a line as blank-separated numbers, each in [low, high].
bool NumberList(std::string_view text, uint64_t low, uint64_t high, std::vector<uint64_t>& out) {
  out.clear();
  while (!(text = Trimmed(text)).empty()) {
    const KeywordLine words = SplitKeyword(text, false);
    uint64_t value = 0;
    if (!ParseNumber(words.Keyword, low, high, value)) return false;
    out.push_back(value);
    text = words.Rest;
  }
  return true;
}

void PutEntry(HallOfFameEntry& entry, const LeagueResult& result) {
  SetEntryName(entry, result.Name);
  entry.Amount = result.Amount;
  entry.DateMonth = result.Date.Month;
  entry.DateDay = result.Date.Day;
  entry.DateYear = result.Date.Year;
}

void CopyToBest(LeagueRecord& record, int place) {
  record.Standings.At(HofAllTimeBest) = record.Standings.At(place);
  record.EntryNodes[HofAllTimeBest - 1] = record.EntryNodes[size_t(place - 1)];
}

// Last month's top three as a little list of its own: `result` goes in
// above the first of them it beats, the rest move down, the third drops.
int EnterLastMonth(LeagueRecord& record, const LeagueResult& result, int node,
                   const HofDate& today) {
  HallOfFameRecord& standings = record.Standings;
  const HallOfFameEntry& first = standings.At(HofLastMonthFirst);
  if (first.Amount > 0 &&
      MonthIndex({first.DateMonth, first.DateDay, first.DateYear}) != MonthIndex(result.Date)) {
    // The three are of an older month (nobody entered last month before
    // this result): last month's top three begin with it.
    for (int place = HofLastMonthFirst; place < HofAllTimeBest; ++place) {
      ClearEntry(standings.At(place), today);
      record.EntryNodes[size_t(place - 1)] = 0;
    }
  }
  int place = HofAllTimeBest;
  while (place > HofLastMonthFirst && RanksAbove(result.Amount, standings.At(place - 1).Amount, true))
    --place;
  if (place == HofAllTimeBest) return 0;
  for (int p = HofAllTimeBest - 1; p > place; --p) {
    standings.At(p) = standings.At(p - 1);
    record.EntryNodes[size_t(p - 1)] = record.EntryNodes[size_t(p - 2)];
  }
  PutEntry(standings.At(place), result);
  record.EntryNodes[size_t(place - 1)] = node;
  return place;
}

}  // namespace

LeagueResult ResultOfEntry(const HallOfFameEntry& entry) {
  return {EntryName(entry), entry.Amount, {entry.DateMonth, entry.DateDay, entry.DateYear}};
}

std::string LeagueRecord::BoardOf(int place) const {
  const int node = EntryNodes[size_t(place - 1)];
  if (node == 0) return "";
  const auto named = BoardNames.find(node);
  return named != BoardNames.end() ? named->second : "Node " + std::to_string(node);
}

LeagueRecord EmptyLeagueRecord(int league, const HofDate& date) {
  LeagueRecord record;
  record.League = league;
  record.Standings = EmptyHallOfFame(date);
  return record;
}

std::string EncodeLeagueRecord(const LeagueRecord& record) {
  std::string out = std::string(RecordMagic) + "\r\n";
  out += "League " + std::to_string(record.League) + "\r\n";
  for (const auto& [node, name] : record.BoardNames)
    out += "Board " + std::to_string(node) + " " + name + "\r\n";
  for (int place = 1; place <= int(HofEntryCount); ++place) {
    const HallOfFameEntry& entry = record.Standings.At(place);
    if (entry.Amount <= 0) continue;
    out += "Entry " + std::to_string(place) + " " +
           std::to_string(record.EntryNodes[size_t(place - 1)]) + " " +
           ResultText(ResultOfEntry(entry)) + "\r\n";
  }
  for (const auto& [node, seen] : record.Seen) {
    out += "Seen " + std::to_string(node) + " " + std::to_string(seen.Floor);
    for (uint32_t sequence : seen.Above) out += " " + std::to_string(sequence);
    out += "\r\n";
  }
  for (const auto& [node, results] : record.Results) {
    out += "Results " + std::to_string(node) + " " + std::to_string(results.Floor);
    for (const auto& [id, follows] : results.Above)
      out += " " + std::to_string(id) + ":" + std::to_string(follows);
    out += "\r\n";
  }
  if (record.NextBundle != 1) out += "Bundle " + std::to_string(record.NextBundle) + "\r\n";
  if (record.Swept.Year != 0) out += "Swept " + IsoDate(record.Swept) + "\r\n";
  for (const TakenPacket& taken : record.Taken)
    out += "Taken " + taken.Fingerprint + " " + taken.FileName + "\r\n";
  return out;
}

namespace {

// A "Results" line's rest: the node, the floor, then "id:follows" pairs
// with each identity above the floor and above what it follows.
bool ParseResultsTaken(std::string_view text, int& node, LeagueResultsTaken& taken) {
  const KeywordLine first = SplitKeyword(Trimmed(text), false);
  const KeywordLine second = SplitKeyword(Trimmed(first.Rest), false);
  uint64_t number = 0;
  if (!ParseNumber(first.Keyword, 1, MaxLeagueNode, number) ||
      !ParseNumber(second.Keyword, 0, MaxResultId, taken.Floor))
    return false;
  node = int(number);
  text = second.Rest;
  while (!(text = Trimmed(text)).empty()) {
    const KeywordLine pair = SplitKeyword(text, false);
    const size_t colon = pair.Keyword.find(':');
    uint64_t id = 0, follows = 0;
    if (colon == std::string_view::npos ||
        !ParseNumber(pair.Keyword.substr(0, colon), taken.Floor + 1, MaxResultId, id) ||
        !ParseNumber(pair.Keyword.substr(colon + 1), 0, id - 1, follows))
      return false;
    taken.Above[id] = follows;
    text = pair.Rest;
  }
  return true;
}

}  // namespace

bool DecodeLeagueRecord(std::string_view text, const HofDate& date, LeagueRecord& record,
                        std::string& reason) {
  const std::vector<TextLine> lines = SplitLines(text);
  uint64_t league = 0;
  if (lines.size() < 2 || lines[0].Text != RecordMagic ||
      SplitKeyword(lines[1].Text, false).Keyword != "League" ||
      !ParseNumber(SplitKeyword(lines[1].Text, false).Rest, 1, MaxLeagueNumber, league)) {
    reason = "it does not begin with \"" + std::string(RecordMagic) + "\" and its League line";
    return false;
  }
  LeagueRecord read = EmptyLeagueRecord(int(league), date);
  std::array<bool, HofEntryCount> given{};
  for (size_t i = 2; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    const KeywordLine words = SplitKeyword(line.Text, false);
    const KeywordLine second = SplitKeyword(words.Rest, false);
    uint64_t first = 0;
    if (words.Keyword == "Board") {
      if (!ParseNumber(second.Keyword, 1, MaxLeagueNode, first) ||
          second.Rest.size() > BoardNameLimit || !NameIsClean(second.Rest)) {
        reason = AtLine(line, "not a board's number and name");
        return false;
      }
      read.BoardNames[int(first)] = std::string(second.Rest);
    } else if (words.Keyword == "Entry") {
      const KeywordLine third = SplitKeyword(second.Rest, false);
      uint64_t node = 0;
      LeagueResult result;
      std::string why;
      if (!ParseNumber(second.Keyword, 1, HofEntryCount, first) ||
          !ParseNumber(third.Keyword, 0, MaxLeagueNode, node) ||
          !ParseResultText(third.Rest, result, why) || given[first - 1]) {
        reason = AtLine(line, "not an entry's place, board and result" +
                                  (why.empty() ? std::string() : " (" + why + ")"));
        return false;
      }
      given[first - 1] = true;
      PutEntry(read.Standings.At(int(first)), result);
      read.EntryNodes[first - 1] = int(node);
    } else if (words.Keyword == "Seen") {
      std::vector<uint64_t> numbers;
      if (!NumberList(words.Rest, 0, MaxPacketSequence, numbers) || numbers.size() < 2 ||
          numbers[0] < 1 || numbers[0] > uint64_t(MaxLeagueNode) ||
          read.Seen.count(int(numbers[0])) != 0) {
        reason = AtLine(line, "not a node and the sequences taken from it");
        return false;
      }
      LeagueSeen& seen = read.Seen[int(numbers[0])];
      seen.Floor = uint32_t(numbers[1]);
      for (size_t n = 2; n < numbers.size(); ++n)
        if (numbers[n] > seen.Floor) seen.Above.insert(uint32_t(numbers[n]));
    } else if (words.Keyword == "Results") {
      int node = 0;
      LeagueResultsTaken taken;
      if (!ParseResultsTaken(words.Rest, node, taken) || read.Results.count(node) != 0) {
        reason = AtLine(line, "not a node and the results taken from it");
        return false;
      }
      read.Results[node] = std::move(taken);
    } else if (words.Keyword == "Bundle") {
      if (!ParseNumber(words.Rest, 1, MaxBundleNumber, read.NextBundle)) {
        reason = AtLine(line, "not the number of the hub's next bundle");
        return false;
      }
    } else if (words.Keyword == "Swept") {
      if (!ParseIsoDate(words.Rest, read.Swept)) {
        reason = AtLine(line, "not the day the boxes were last swept");
        return false;
      }
    } else if (words.Keyword == "Taken") {
      uint8_t digits[FingerprintDigits / 2];
      if (!ParseHex(second.Keyword, digits, sizeof digits) || second.Rest.empty()) {
        reason = AtLine(line, "not a packet's fingerprint and file name");
        return false;
      }
      read.Taken.push_back({std::string(second.Keyword), std::string(second.Rest)});
    } else {
      reason = AtLine(line, "not a line of the league record");
      return false;
    }
  }
  record = std::move(read);
  return true;
}

bool LeagueSequenceSeen(const LeagueRecord& record, int node, uint32_t sequence) {
  const auto found = record.Seen.find(node);
  if (found == record.Seen.end()) return false;
  return sequence <= found->second.Floor || found->second.Above.count(sequence) != 0;
}

void MarkLeagueSequenceSeen(LeagueRecord& record, int node, uint32_t sequence) {
  LeagueSeen& seen = record.Seen[node];
  if (sequence <= seen.Floor) return;
  seen.Above.insert(sequence);
  for (;;) {
    if (!seen.Above.empty() && *seen.Above.begin() == seen.Floor + 1) {
      seen.Floor = *seen.Above.begin();
      seen.Above.erase(seen.Above.begin());
    } else if (seen.Above.size() > SeenAboveLimit) {
      // The oldest gap is given up: the floor moves over it.
      seen.Floor = *seen.Above.begin();
      seen.Above.erase(seen.Above.begin());
    } else {
      break;
    }
  }
}

bool LeagueResultTaken(const LeagueRecord& record, int node, uint64_t id) {
  const auto found = record.Results.find(node);
  return found != record.Results.end() &&
         (id <= found->second.Floor || found->second.Above.count(id) != 0);
}

void MarkLeagueResultTaken(LeagueRecord& record, int node, uint64_t id, uint64_t follows) {
  if (LeagueResultTaken(record, node, id)) return;
  const bool known = record.Results.count(node) != 0;
  LeagueResultsTaken& taken = record.Results[node];
  if (!known && follows < id) taken.Floor = follows;
  taken.Above[id] = follows;
  for (;;) {
    // The result that follows the floor moves it up; past the limit the
    // oldest gap is given up. What falls below the floor goes.
    auto next = std::find_if(taken.Above.begin(), taken.Above.end(),
                             [&](const auto& entry) { return entry.second == taken.Floor; });
    if (next == taken.Above.end() && taken.Above.size() > ResultsAboveLimit)
      next = taken.Above.begin();
    if (next == taken.Above.end()) break;
    taken.Floor = next->first;
    taken.Above.erase(taken.Above.begin(), taken.Above.upper_bound(taken.Floor));
  }
}

bool RollOverLeague(LeagueRecord& record, const HofDate& today) {
  if (!RolloverDue(record.Standings, today.Month)) return false;
  RollOver(record.Standings, today);
  for (int i = 0; i < 3; ++i)
    record.EntryNodes[size_t(HofLastMonthFirst - 1 + i)] = record.EntryNodes[size_t(i)];
  for (int place = 1; place <= HofListPlaces; ++place) record.EntryNodes[size_t(place - 1)] = 0;
  return true;
}

ResultMonth MonthOfResult(const HofDate& date, const HofDate& today) {
  const int month = MonthIndex(date);
  const int current = MonthIndex(today);
  if (month == current) return ResultMonth::ThisMonth;
  if (month == current - 1) return ResultMonth::LastMonth;
  return month < current ? ResultMonth::Earlier : ResultMonth::Later;
}

int EnterLeagueResult(LeagueRecord& record, const LeagueResult& result, int node,
                      const HofDate& today) {
  HallOfFameRecord& standings = record.Standings;
  int place = 0;
  switch (MonthOfResult(result.Date, today)) {
    case ResultMonth::ThisMonth:
      if (!BeatsLastPlace(standings, result.Amount, true)) return 0;
      place = InsertHallOfFameEntry(standings, result.Name, result.Amount, true, NoLimitPlace,
                                    result.Date);
      if (place == 0) return 0;
      for (int p = HofListPlaces; p > place; --p)
        record.EntryNodes[size_t(p - 1)] = record.EntryNodes[size_t(p - 2)];
      record.EntryNodes[size_t(place - 1)] = node;
      if (IsNewAllTimeBest(standings, result.Amount, place, true)) CopyToBest(record, place);
      return place;
    case ResultMonth::LastMonth:
      place = EnterLastMonth(record, result, node, today);
      break;
    case ResultMonth::Earlier:
    case ResultMonth::Later:
      break;
  }
  if (result.Amount > standings.At(HofAllTimeBest).Amount) {
    PutEntry(standings.At(HofAllTimeBest), result);
    record.EntryNodes[HofAllTimeBest - 1] = node;
    if (place == 0) place = HofAllTimeBest;
  }
  return place;
}

std::string EncodeLeagueOutbox(const LeagueOutbox& outbox) {
  std::string out = std::string(OutboxMagic) + "\r\n";
  out += "Next " + std::to_string(outbox.NextSequence) + "\r\n";
  if (outbox.Follows != 0) out += "Follows " + std::to_string(outbox.Follows) + "\r\n";
  if (outbox.PlacingSequence != 0)
    out += "Placing " + std::to_string(outbox.PlacingSequence) + " " +
           std::to_string(outbox.PlacingCount) + "\r\n";
  if (outbox.PendingBatch != 0) out += "Pending " + std::to_string(outbox.PendingBatch) + "\r\n";
  for (const LeagueResult& result : outbox.Queue)
    out += "Result " + (result.Id != 0 ? IdResultText(result) : "0 " + ResultText(result)) +
           "\r\n";
  return out;
}

uint64_t HighestResultTaken(const LeagueRecord& record, int node) {
  const auto found = record.Results.find(node);
  if (found == record.Results.end()) return 0;
  const LeagueResultsTaken& taken = found->second;
  return taken.Above.empty() ? taken.Floor : std::max(taken.Floor, taken.Above.rbegin()->first);
}

bool GiveResultsIds(LeagueOutbox& outbox, int64_t nowMs, uint64_t usedUpTo) {
  bool gave = false;
  uint64_t before = std::max(outbox.Follows, usedUpTo);
  for (size_t i = 0; i < outbox.Queue.size(); ++i) {
    LeagueResult& result = outbox.Queue[i];
    const bool placing = outbox.PlacingSequence != 0 && i < outbox.PlacingCount;
    if (result.Id == 0 && !placing) {
      result.Id = std::min(std::max(before + 1, uint64_t(std::max<int64_t>(nowMs, 1))),
                           MaxResultId);
      gave = true;
    }
    before = std::max(before, result.Id);
  }
  return gave;
}

namespace {

// A "Result" line of the outgoing state or the pending results; with
// `ids`, the result's identity first (0 for none).
bool ResultLine(const TextLine& line, bool ids, std::vector<LeagueResult>& results,
                std::string& reason) {
  const KeywordLine words = SplitKeyword(line.Text, false);
  LeagueResult result;
  std::string why = "not a Result line";
  const bool none = ids && words.Rest.substr(0, 2) == "0 ";
  const bool read = words.Keyword == "Result" &&
                    (ids && !none ? ParseIdResultText(words.Rest, result, why)
                                  : ParseResultText(words.Rest.substr(none ? 2 : 0), result, why));
  if (!read) {
    reason = AtLine(line, why);
    return false;
  }
  results.push_back(std::move(result));
  return true;
}

// The first two lines of the outgoing state or the pending results: the
// file's own first line (`magic`, or `older`, the first version's, when
// given), then `keyword` and a number from 1 to `high`.
bool HeadLines(const std::vector<TextLine>& lines, const char* magic, const char* keyword,
               uint64_t high, uint64_t& value, std::string& reason, const char* older = nullptr) {
  if (lines.size() < 2 || (lines[0].Text != magic && (older == nullptr || lines[0].Text != older)) ||
      SplitKeyword(lines[1].Text, false).Keyword != keyword ||
      !ParseNumber(SplitKeyword(lines[1].Text, false).Rest, 1, high, value)) {
    reason = "it does not begin with \"" + std::string(magic) + "\" and its " + keyword + " line";
    return false;
  }
  return true;
}

}  // namespace

bool DecodeLeagueOutbox(std::string_view text, LeagueOutbox& outbox, std::string& reason) {
  const std::vector<TextLine> lines = SplitLines(text);
  LeagueOutbox read;
  uint64_t next = 0;
  if (!HeadLines(lines, OutboxMagic, "Next", uint64_t(MaxPacketSequence) + 1, next, reason,
                 FirstOutboxMagic))
    return false;
  const bool ids = lines[0].Text == OutboxMagic;
  read.NextSequence = uint32_t(next);
  size_t placingLine = 2;
  for (size_t i = 2; i < lines.size(); ++i) {
    const KeywordLine words = SplitKeyword(lines[i].Text, false);
    if (words.Keyword == "Follows" && ids && i == 2) {
      if (!ParseNumber(words.Rest, 1, MaxResultId, read.Follows)) {
        reason = AtLine(lines[i], "not the identity of the last result sent");
        return false;
      }
      placingLine = 3;
      continue;
    }
    if (words.Keyword == "Placing" && i == placingLine) {
      std::vector<uint64_t> numbers;
      if (!NumberList(words.Rest, 1, MaxPacketSequence, numbers) || numbers.size() != 2 ||
          numbers[1] > PacketResultLimit || numbers[0] >= next) {
        reason = AtLine(lines[i], "not the sequence and result count of a packet being placed");
        return false;
      }
      read.PlacingSequence = uint32_t(numbers[0]);
      read.PlacingCount = size_t(numbers[1]);
      continue;
    }
    if (words.Keyword == "Pending" && read.PendingBatch == 0 && read.Queue.empty()) {
      uint64_t batch = 0;
      if (!ParseNumber(words.Rest, 1, BatchLimit, batch)) {
        reason = AtLine(lines[i], "not the number of a batch of pending results");
        return false;
      }
      read.PendingBatch = uint32_t(batch);
      continue;
    }
    if (!ResultLine(lines[i], ids, read.Queue, reason)) return false;
    // Identities rise in the queue's order, above the last one sent; only
    // results of a packet being placed since the first version have none.
    const LeagueResult& result = read.Queue.back();
    const uint64_t before = read.Queue.size() == 1 ? read.Follows : read.Queue.end()[-2].Id;
    if (ids && (result.Id == 0 ? read.Queue.size() > read.PlacingCount || before != 0
                               : result.Id <= before)) {
      reason = AtLine(lines[i], "the result's identity is not above the one before it");
      return false;
    }
  }
  if (read.PlacingCount > read.Queue.size()) {
    reason = "the packet being placed holds more results than are queued";
    return false;
  }
  outbox = std::move(read);
  return true;
}

std::string EncodeLeaguePending(const LeaguePending& pending) {
  std::string out = std::string(PendingMagic) + "\r\nBatch " + std::to_string(pending.Batch) + "\r\n";
  for (const LeagueResult& result : pending.Results) out += "Result " + ResultText(result) + "\r\n";
  return out;
}

bool DecodeLeaguePending(std::string_view text, LeaguePending& pending, std::string& reason) {
  const std::vector<TextLine> lines = SplitLines(text);
  LeaguePending read;
  uint64_t batch = 0;
  if (!HeadLines(lines, PendingMagic, "Batch", BatchLimit, batch, reason)) return false;
  read.Batch = uint32_t(batch);
  for (size_t i = 2; i < lines.size(); ++i)
    if (!ResultLine(lines[i], false, read.Results, reason)) return false;
  pending = std::move(read);
  return true;
}

}  // namespace tarv
