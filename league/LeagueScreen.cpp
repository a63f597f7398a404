#include "league/LeagueScreen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/FatalError.h"
#include "league/League.h"
#include "platform/Clock.h"
#include "session/Session.h"
#include "shell/Bulletin.h"
#include "shell/EndGame.h"
#include "shell/ShellState.h"
#include "term/Input.h"
#include "term/Output.h"

namespace tarv {

namespace {

// The columns of a line of the list: the player's name right-aligned (cut
// to fit), the place, the amount, the date with its month right-aligned and
// padded to one width (so that the boards line up), two blanks, the board's
// name (cut to fit), and " <--" for the caller's entry: 79 columns at most,
// so that no line wraps on an 80-column screen.
constexpr size_t NameWidth = 24;
constexpr size_t PlaceWidth = 6;
constexpr size_t AmountWidth = 11;
constexpr size_t MonthWidth = 4;
constexpr size_t DateWidth = 12;  // "  12/31/2026"
constexpr size_t BoardWidth = 20;
// Lines the end of game may still write below the list: the empty line
// after it, the minutes left and the replay question, the goodbye's two
// lines with an empty one between, and the line its last line break opens.
constexpr int LinesBelowList = 7;
constexpr int LinesAboveList = 2;  // the title and the heading

std::string ListLine(const LeagueRecord& record, int place) {
  const HallOfFameEntry& entry = record.Standings.At(place);
  std::string date = RightAligned(std::to_string(entry.DateMonth), MonthWidth) + "/" +
                     std::to_string(entry.DateDay) + "/" + std::to_string(entry.DateYear);
  date.resize(std::max(date.size(), DateWidth), ' ');
  return RightAligned(VisibleText(CutText(EntryName(entry), NameWidth)), NameWidth) +
         RightAligned(std::to_string(place), PlaceWidth) +
         RightAligned(std::to_string(entry.Amount), AmountWidth) + date + "  " +
         VisibleText(CutText(record.BoardOf(place), BoardWidth));
}

// The heading, each word over its column ("Date" ends over the day).
std::string HeadingLine() {
  return RightAligned("Player", NameWidth) + RightAligned("Rank", PlaceWidth) +
         RightAligned("Amount", AmountWidth) + RightAligned("Date", MonthWidth + 3) +
         std::string(DateWidth - MonthWidth - 3 + 2, ' ') + "Board";
}

// The places the screen lists: the first ones that fit, the caller's own
// (`marked`) in the last line when it is further down.
std::vector<int> ListedPlaces(const LeagueRecord& record, int marked) {
  std::vector<int> places;
  for (int place = 1; place <= HofListPlaces; ++place)
    if (record.Standings.At(place).Amount > 0) places.push_back(place);
  const size_t room = size_t(LeaguePlacesShown(DoorSession.ScreenLines));
  if (places.size() > room) {
    const bool markedShown =
        std::find(places.begin(), places.begin() + std::ptrdiff_t(room), marked) !=
        places.begin() + std::ptrdiff_t(room);
    places.resize(room);
    if (marked != 0 && !markedShown) places.back() = marked;
  }
  return places;
}

}  // namespace

int LeaguePlaceOf(const LeagueRecord& record, int node, const HallOfFameEntry& entry) {
  for (int place = 1; place <= HofListPlaces; ++place) {
    const HallOfFameEntry& listed = record.Standings.At(place);
    if (listed.Amount > 0 && record.EntryNodes[size_t(place - 1)] == node &&
        EntryName(listed) == EntryName(entry) && listed.Amount == entry.Amount &&
        listed.DateMonth == entry.DateMonth && listed.DateDay == entry.DateDay &&
        listed.DateYear == entry.DateYear)
      return place;
  }
  return 0;
}

int LeaguePlacesShown(uint8_t lines) {
  return std::clamp(int(lines) - LinesAboveList - LinesBelowList, 1, HofListPlaces);
}

void ShowLeagueHallOfFame(const LeagueRecord& record, int marked) {
  // The title centred on the screen, as the bulletin centres its own.
  const std::string name = ProductName() + " League";
  const std::string rest = " Hall Of Fame";
  SetColorPair(11, 15);
  WriteText(RightAligned(name, (name.size() + rest.size()) / 2 + 40 - rest.size()), false);
  SetColorPair(10, 15);
  WriteText(rest, true);
  SetColorPair(6, 7);
  WriteText(HeadingLine(), true);
  for (int place : ListedPlaces(record, marked)) {
    const bool isMarked = place == marked;
    SetHallOfFameLineColour(place, isMarked);
    WriteText(ListLine(record, place), false);
    WriteText(isMarked ? " <--" : "", true);
  }
  WriteText("", true);
}

void LeagueAfterHallOfFame(const HallOfFameEntry* newEntry) {
  // The caller reads the local Hall of Fame while the league's files are
  // done (a lock another node holds may take a while).
  FlushOutput();
  std::vector<std::string> faults;
  auto note = [&faults](const std::string& reason) {
    if (!reason.empty() && std::find(faults.begin(), faults.end(), reason) == faults.end())
      faults.push_back(reason);
  };
  // The result is queued the moment it entered (and shows on the league's
  // screen at once); it travels with the next send: this one when the
  // oldest queued result has waited long enough, otherwise the daily
  // event's or a later game's. Once queued (or set pending, when another
  // node holds the queue) it waits for the next send whatever befalls this
  // one; one that neither could take stays on this board alone, and the log
  // says so. The caller waits for other nodes' locks a moment in all.
  const int64_t deadline = NowMs() + LeagueShortWaitMs;
  auto waitLeft = [deadline] { return std::max<int64_t>(deadline - NowMs(), 0); };
  if (newEntry != nullptr) {
    const LeagueResult result = ResultOfEntry(*newEntry);
    std::string reason;
    if (!QueueLeagueResult(result, reason, waitLeft()))
      LogNotice("League result not sent",
                "Result " + ResultText(result) + " stays on this board: " + reason);
    else
      note(reason);
  }
  const LeagueExchange exchange = ExchangeLeaguePackets(LeagueSendWhen::WhenDue, waitLeft());
  note(exchange.Imported.Error);
  note(exchange.Sent.Error);
  const LeagueRecordLoad load = LoadLeagueRecord();
  if (!load.Ok) note(load.Reason);
  for (const std::string& fault : faults)
    LogNotice("League work left for later",
              fault + " (the next game's end or the daily event tries again)");
  // With no record to be read the screen is left out: an empty list would
  // say the league has no results when its work failed.
  if (!load.Ok || (!load.Exists && !faults.empty())) return;

  const int marked = newEntry != nullptr ? LeaguePlaceOf(load.Record, load.Node, *newEntry) : 0;
  // On the line after the final amount, where the replay question would be.
  SetColorPair(6, 7);
  WriteText("Press almost any key to see the League Hall of Fame. ", false);
  FlushInput();
  ShellLastKey = GetKey();
  ClearScreen();
  ShowLeagueHallOfFame(load.Record, marked);
}

}  // namespace tarv
