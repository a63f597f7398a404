#include "shell/EndGame.h"

#include <algorithm>

#include "session/Session.h"
#include "platform/Random.h"
#include "shell/HallOfFame.h"
#include "shell/ShellState.h"
#include "term/Input.h"
#include "term/Output.h"

namespace tarv {

AfterHallOfFameRoutine AfterHallOfFame = nullptr;

void SetHallOfFameLineColour(int place, bool isNew) {
  if (isNew) {
    SetColorPair(9, 15);
  } else if (place == 1) {
    SetColor(15);
  } else {
    SetColorPair(2, 7);
  }
}

namespace {

// The result as the caller is told it: a sum of dollars ("$" in light green
// in front, "." behind) or a score (" points." behind), in decimal without
// padding.
void WriteAmount(int32_t amount, bool showDollars) {
  if (showDollars) {
    WriteText("$", false);
    SetColorPair(10, 15);
    WriteText(std::to_string(amount), false);
    SetColorPair(6, 7);
    WriteText(".", true);
  } else {
    WriteText(std::to_string(amount), false);
    SetColorPair(6, 7);
    WriteText(" points.", true);
  }
}

void WriteFinalResult(int32_t amount, bool showDollars) {
  SetColorPair(6, 7);
  if (showDollars) {
    WriteText("Your game has ended.  Your final holdings are worth ", false);
    SetColorPair(14, 15);
  } else {
    WriteText("Your game has ended. Your final score is ", false);
    SetColorPair(14, 15);
  }
  WriteAmount(amount, showDollars);
}

// The name the new entry takes: the caller's own when the drop file gave it,
// otherwise whatever the caller types (also nothing).
std::string AskForEntryName() {
  SetColorPair(4, 7);
  WriteText("You have qualified for the ", false);
  SetColorPair(12, 15);
  WriteText("Hall of Fame", false);
  SetColorPair(4, 7);
  if (DoorSession.UserNameKnown) {
    WriteText(".", true);
    return DoorSession.UserName;
  }
  WriteText(", please enter your name:", true);
  SetColorPair(11, 15);
  std::string name;
  ReadLine(name);
  return name;
}

// This month's list, the new entry (at `newPlace`, 0 for none) marked.
void ShowHallOfFame(const HallOfFameRecord& record, int newPlace) {
  SetColorPair(11, 15);
  WriteText(RightAligned(ProductName(), 50), false);
  SetColorPair(10, 15);
  WriteText(" Hall Of Fame", true);
  SetColorPair(6, 7);
  WriteText(RightAligned("Player  Rank       Amount    Date", 67), true);
  for (int place = 1; place <= HofListPlaces; ++place) {
    const HallOfFameEntry& entry = record.At(place);
    if (entry.Amount <= 0) continue;
    const bool isNew = place == newPlace;
    SetHallOfFameLineColour(place, isNew);
    // A damaged record's names may hold control bytes: shown as "?".
    WriteText(RightAligned(VisibleText(EntryName(entry)), 40) +
                  RightAligned(std::to_string(place), 5) +
                  RightAligned(std::to_string(entry.Amount), 14) +
                  RightAligned(std::to_string(entry.DateMonth), 5) + "/" +
                  std::to_string(entry.DateDay) + "/" + std::to_string(entry.DateYear),
              false);
    WriteText(isNew ? " <--" : "", true);
  }
  WriteText("", true);
}

// Whether another game may be offered: only while the session allows replays
// and, with a time limit in force, the game did not time out and more than
// ReplayMinMinutes remain (time used up gives -1, which is not more).
bool ReplayOffered(bool gameTimedOut, int16_t& minutesLeft) {
  if (!DoorSession.PlayAgainAllowed) return false;
  if (!DoorSession.TimeLimitActive) return true;
  if (gameTimedOut) return false;
  minutesLeft = MinutesLeft();
  return minutesLeft > int32_t(DoorSession.ReplayMinMinutes);
}

// Asks for another game; true on Y.
bool AskForReplay(int16_t minutesLeft) {
  SetColorPair(6, 7);
  if (DoorSession.TimeLimitActive) {
    WriteText("You have less than ", false);
    SetColorPair(14, 15);
    WriteText(std::to_string(minutesLeft + 1), false);
    SetColorPair(6, 7);
    WriteText(" minutes remaining.", true);
  }
  WriteText("Would you like to play again? [Y/N] ", false);
  FlushInput();
  SetColor(15);
  uint8_t key = 0;
  do {
    key = GetKey();
    ShellLastKey = key;
    if (key >= 'a' && key <= 'z') key = uint8_t(key - 'a' + 'A');
  } while (key != 'Y' && key != 'N');
  WriteText(key == 'Y' ? "Yes" : "No", true);
  return key == 'Y';
}

// The board's name in a colour drawn at random (colour displays 1-7,
// monochrome bright white), then the full stop in brown.
void WriteBoardName() {
  SetColorPair(uint8_t(1 + RandomBelow(7)), 15);
  WriteText(DoorSession.BoardName, false);
  SetColorPair(6, 7);
}

void SayGoodbye() {
  const bool named = !DoorSession.BoardName.empty();
  SetColorPair(6, 7);
  if (named) {
    WriteText("Press almost any key to return to ", false);
    WriteBoardName();
    WriteText(".", false);
  } else {
    WriteText("Press almost any key to return to your BBS.", false);
  }
  FlushInput();
  ShellLastKey = GetKey();
  WriteText("", true);
  WriteText("", true);
  SetColorPair(6, 7);
  if (named) {
    WriteText("Please wait.  Returning to ", false);
    WriteBoardName();
    WriteText(".", true);
  } else {
    WriteText("Please wait.  Returning to the BBS.", true);
  }
}

}  // namespace

void EndGame(const std::string& label, bool completed, bool showDollars, bool higherIsBetter,
             int32_t finalAmount, bool gameTimedOut) {
  // 1. The record as it is now; the month may roll over here (saved at once).
  const bool nameKnownAtEntry = DoorSession.UserNameKnown;
  const HallOfFameLoad load = LoadHallOfFame();

  // 2. The final result.
  WriteFinalResult(finalAmount, showDollars);

  // 3. Whether it enters the Hall of Fame, tested in this order and no
  // further than the first that fails.
  int limitPlace = NoLimitPlace;
  const bool qualified =
      BeatsLastPlace(load.Record, finalAmount, higherIsBetter) && completed &&
      WithinPlayerLimit(load.Record, finalAmount, higherIsBetter, DoorSession.UserNameKnown,
                        DoorSession.UserName, DoorSession.MaxEntriesPerPlayer, limitPlace);

  // 4. The name of the new entry. The entry itself is made at the save
  // below, on the record as it is then (see HallOfFame.cpp).
  NewHallOfFameEntry entry;
  if (qualified) {
    entry.Name = CutText(AskForEntryName(), HofNameLimit);
    entry.Amount = finalAmount;
    entry.Date = TodayDate();
    entry.NameKnown = nameKnownAtEntry;
    entry.UserName = DoorSession.UserName;
    entry.MaxEntries = DoorSession.MaxEntriesPerPlayer;
  }

  // 5. The caller sees the list only after a key.
  SetWindow(1, 1, 80, DoorSession.ScreenLines);
  GotoXY(1, std::min<uint8_t>(24, DoorSession.ScreenLines));
  SetColorPair(6, 7);
  WriteText("Press almost any key to see the Hall of Fame. ", false);
  FlushInput();
  ShellLastKey = GetKey();

  // 6. From here on the caller's name counts as unknown.
  DoorSession.UserNameKnown = false;
  ClearScreen();

  // 8 and 9 come before the screen: the new entry is saved (only now that
  // the caller has pressed the key, so a session lost before it keeps only
  // the rollover) and the bulletin rewritten, in one cycle under the lock,
  // so that the screen shows the record as it was saved, with whatever
  // other nodes entered meanwhile. The caller sees nothing of either.
  HallOfFameRecord record = load.Record;
  int newPlace = 0;
  bool newBest = false;
  if (qualified || load.BulletinDue) {
    const HallOfFameSaved saved =
        SaveHallOfFameEntry(qualified ? &entry : nullptr, higherIsBetter, load.BulletinDue, label);
    record = saved.Record;
    newPlace = saved.Place;
    newBest = saved.NewBest;
  }

  // 7. The Hall of Fame screen.
  ShowHallOfFame(record, newPlace);

  // 10. The result once more.
  WriteText("", true);
  SetColorPair(6, 7);
  if (newBest) {
    WriteText("Your final amount was the ", false);
    SetColorPair(14, 15);
    WriteText("ALL-TIME BEST!!!", true);
  } else {
    WriteText("Your final amount was ", false);
    SetColorPair(14, 15);
    WriteAmount(finalAmount, showDollars);
  }

  // What follows the Hall of Fame (a league's screen), when anything does.
  if (AfterHallOfFame != nullptr)
    AfterHallOfFame(newPlace != 0 ? &record.At(newPlace) : nullptr);

  // 11. Another game?
  int16_t minutesLeft = 0;
  if (!ReplayOffered(gameTimedOut, minutesLeft)) {
    DoorSession.PlayAgainAllowed = false;
  } else if (AskForReplay(minutesLeft)) {
    DoorSession.UserNameKnown = nameKnownAtEntry;
  } else {
    DoorSession.PlayAgainAllowed = false;
  }

  // 12. Goodbye; the game driver then ends the program.
  if (!DoorSession.PlayAgainAllowed) SayGoodbye();
}

}  // namespace tarv
