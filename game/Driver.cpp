#include "game/Driver.h"

#include "session/Session.h"
#include "game/Board.h"
#include "game/GameState.h"
#include "game/Market.h"
#include "game/MoveLoop.h"
#include "game/YearEnd.h"
#include "league/League.h"
#include "league/LeagueEvent.h"
#include "league/LeagueScreen.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Random.h"
#include "shell/DailyEvent.h"
#include "shell/EndGame.h"
#include "shell/EntryScreens.h"
#include "term/Output.h"

namespace tarv {

void NewGame() {
  Game.Year = 0;
  Game.QuitFlag = false;
  Game.HeldCount = 0;
  Game.PlayerCash = StartingCash;
  Game.SplitFlags.fill(false);
  Game.FoldFlags.fill(false);
  Game.Holdings.fill(0);
  Game.ComputerShares.fill(0.0);
  for (Company& c : CompanyTable) {
    c.Price = StartingPrice;
    c.Change = 0;
    c.History.fill(0);
    c.History[0] = StartingPrice;
    c.Active = true;
    c.Yield = c.BaseYield;
  }
  Game.ComputerAssets = StartingCash;
  // A fresh sequence for every game, a replay included.
  SeedRandom(TimeOfDaySeed());
}

int32_t FinalScore(int32_t totalAssets, double computerAssets) {
  // A benchmark worth nothing (every company folded and no yields left)
  // cannot be divided by: the score is 0. A benchmark that has all but
  // collapsed gives a score beyond 32 bits: it stops at the limit.
  if (!(computerAssets > 0.0)) return 0;
  return ClampToInt32(totalAssets * (10000.0 / computerAssets));
}

void FinalValuation() {
  // Only active companies count; the sum is kept in 64 bits since holdings
  // grown by many splits can be worth more than int32 holds.
  int64_t total = Game.PlayerCash;
  for (int i = 0; i < CompanyCount; ++i)
    if (CompanyTable[i].Active && Game.Holdings[i] > 0)
      total += int64_t{Game.Holdings[i]} * CompanyTable[i].Price;
  Game.PlayerCash = FinalScore(ClampToInt32(total), Game.ComputerAssets);
}

void PlayGame() {
  DrawBoard(MoveKeys, true);
  do {
    if (!Game.GameTimedOut) MoveLoop(MoveKeys);
    // A quit or a time-out does not skip the market: this year still counts.
    ++Game.Year;
    MarketYear();
    const bool over = Game.QuitFlag || Game.GameTimedOut || Game.Year == 10;
    DrawBoard(over ? FinalKeys : MoveKeys, false);
    YearEndReport();
  } while (Game.Year != 10 && !Game.QuitFlag && !Game.GameTimedOut);

  // The caller may look at the final board and portfolio; Q ends the game.
  if (!Game.QuitFlag && !Game.GameTimedOut) MoveLoop(FinalKeys);
  WriteText("", true);
  FinalValuation();
}

int PerformDailyEvent() {
  const DailyEventReport report = RunDailyEvent(PlayersLabel);
  const LeagueEventReport league = RunLeagueEvent();
  std::string line = ProductName() + " daily event: " + DailyEventSummary(report);
  if (league.InLeague) line += ". " + LeagueEventSummary(league);
  // Nothing is left to do when the line cannot be written (cron's own mail
  // goes too).
  ConsoleWrite(line + ".\n");
  if (league.Error.empty()) return 0;
  ErrorWrite(ProductName() + " daily event: league: " + league.Error + "\n");
  return LeagueEventFailed;
}

void RunGame() {
  // A board in a league shows the league's screen after the local Hall of
  // Fame; one look for the settings file tells (a board in no league reads
  // nothing else and writes nothing of the league's).
  AfterHallOfFame = LeagueConfigured() ? LeagueAfterHallOfFame : nullptr;
  if (DoorSession.ScreenLines < 23) CheckScreenLines(23);
  ChooseDisplayMode(DoorSession.AvatarAllowed ? AvatarMenuKeys : AnsiMenuKeys);
  if (ShowTitleScreen(true)) ShowInstructions();
  do {
    NewGame();
    PlayGame();
    EndGame(PlayersLabel, Game.Year == 10, false, true, Game.PlayerCash, Game.GameTimedOut);
  } while (DoorSession.PlayAgainAllowed);
}

void ReadBoardName() {
  // No drop file and no option carries the board's name: the sysop sets it
  // in the door's environment. It is shown as callers' names are: a control
  // byte in it (an escape sequence, a bell) would otherwise reach every
  // caller's terminal and every bulletin as a command.
  DoorSession.BoardName = VisibleText(CutText(EnvironmentValue("DVKBOARD"), 255));
}

}  // namespace tarv
