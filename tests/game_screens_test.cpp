// The game's screens as the caller and the sysop see them: the Big Board, the
// move prompt and its commands, the portfolio, the year-end report and whole
// games, played through the in-process harness.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "session/Session.h"
#include "game/Board.h"
#include "game/Driver.h"
#include "game/GameState.h"
#include "game/Market.h"
#include "game/MoveLoop.h"
#include "game/Portfolio.h"
#include "game/YearEnd.h"
#include "term/Output.h"
#include "term/StatusLine.h"
#include "tests/support/Harness.h"

namespace tarv {
namespace {

using test::CallerScreen;
using test::LocalScreen;
// (testing::Test has a Run of its own.)
test::RunResult Play(const std::function<void()>& fn) { return test::Run(fn); }
using test::SessionOptions;

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string LocalRow(int row) { return TrimRight(ScreenRowText(LocalScreen(), row)); }
std::string CallerRow(int row) { return TrimRight(CallerScreen().RowText(row)); }
uint8_t LocalFg(int row, int column) {
  return LocalScreen().Cells[row - 1][column - 1].Attr & 0x0F;
}
uint8_t CallerFg(int row, int column) { return CallerScreen().Cell(row, column).Foreground; }

// Types `keys` one at a time, a tenth of a second apart (the first `afterMs`
// after the previous one), as a caller does: the prompts flush input typed
// ahead of them.
void Keys(const std::string& keys, int64_t afterMs = 100) {
  for (char key : keys) {
    test::Type(std::string(1, key), afterMs);
    afterMs = 100;
  }
}

// Which screens stand for the checks. After a run that returned, both. A
// run left waiting for a key that nobody types shows one: in a local session
// the program waits for ever and the local screen stands; in a remote one the
// watchdog ends it after two minutes of silence, clearing the local console,
// and the caller's screen stands (with the watchdog's two bells added).
enum class Shows { Both, Local, Caller };
Shows Showing = Shows::Both;
bool RemoteSession = true;

std::string ShownRow(int row) { return Showing == Shows::Caller ? CallerRow(row) : LocalRow(row); }

// The row reads `text` (trailing blanks aside) on the screens that stand.
void ExpectRow(int row, const std::string& text) {
  if (Showing != Shows::Caller) {
    EXPECT_EQ(LocalRow(row), text) << "local row " << row;
  }
  if (Showing != Shows::Local) {
    EXPECT_EQ(CallerRow(row), text) << "caller's row " << row;
  }
}

// Columns first..last of the row are in foreground `fg` on the screens that stand.
void ExpectFg(int row, int first, int last, uint8_t fg) {
  for (int column = first; column <= last; ++column) {
    if (Showing != Shows::Caller) {
      EXPECT_EQ(LocalFg(row, column), fg) << "local row " << row << " column " << column;
    }
    if (Showing != Shows::Local) {
      EXPECT_EQ(CallerFg(row, column), fg) << "caller's row " << row << " column " << column;
    }
  }
}

// The first row, from `from` on, whose text begins with `prefix` (0: none).
int FindRow(const std::string& prefix, int from = 1) {
  for (int row = from; row <= 24; ++row)
    if (ShownRow(row).rfind(prefix, 0) == 0) return row;
  return 0;
}

SessionOptions LocalSession() {
  SessionOptions options;
  options.Remote = false;
  return options;
}

class GameScreens : public ::testing::Test {
 protected:
  static void Start(SessionOptions options = {}) {
    test::StartSession(options);  // the game state as at program load
    NewGame();
    Showing = Shows::Both;
    RemoteSession = options.Remote;
  }
  static void Start(bool remote) {
    SessionOptions options;
    options.Remote = remote;
    Start(options);
  }
  // Runs `fn` and expects it to wait for a key nobody types (a screen left
  // standing for the test to read).
  static void RunToWait(const std::function<void()>& fn) {
    test::RunResult r = Play(fn);
    if (RemoteSession) {
      EXPECT_TRUE(r.Ended && r.ExitCode == 0) << "returned " << r.Returned;
      Showing = Shows::Caller;
    } else {
      EXPECT_TRUE(r.ScriptRanOut) << "returned " << r.Returned << ", ended " << r.Ended;
      Showing = Shows::Local;
    }
  }
  // Runs `fn` to its end; both screens stand.
  static void RunToEnd(const std::function<void()>& fn) {
    test::RunResult r = Play(fn);
    EXPECT_TRUE(r.Returned) << "ended " << r.Ended << ", script ran out " << r.ScriptRanOut;
    Showing = Shows::Both;
  }
  // Bells the local console rang (QuietMode is off).
  static int LocalBells() { return LocalScreen().Bells; }
  static void ExpectSameScreens() { EXPECT_EQ(test::CompareCallerWithLocal(24), ""); }
};

// --- Big Board ----------------------------------------------------------------

TEST_F(GameScreens, BoardAtTheStartOfAGame) {
  Start();
  ASSERT_TRUE(Play([] { DrawBoard(MoveKeys, true); }).Returned);

  ExpectRow(1, "         ********  Tarvoline Big Board  ********");
  ExpectFg(1, 10, 17, 7);
  ExpectFg(1, 20, 38, 15);
  ExpectRow(2, "  Stock  cur chg  1990 1991 1992 1993 1994  1995 1996 1997 1998 1999  final");
  ExpectFg(2, 3, 15, 15);
  ExpectFg(2, 19, 22, 11);  // only this year's heading is lit
  ExpectFg(2, 24, 42, 7);
  ExpectFg(2, 45, 68, 7);
  ExpectFg(2, 71, 75, 7);

  const char* tickers[] = {"AlG", "BoA", "CRY", "DaI", "EBa", "FRm", "GnQ", "HCg", "Ins", "JuB"};
  for (int i = 0; i < 10; ++i) {
    const int row = i + 3;
    ExpectRow(row, " " + std::to_string(i) + " " + tickers[i] + "   100 N/C   100");
    ExpectFg(row, 2, 2, 15);
    ExpectFg(row, 4, 6, 11);
    ExpectFg(row, 10, 12, 15);
    ExpectFg(row, 14, 16, 7);
    ExpectFg(row, 20, 22, 9);  // the one history value, light blue, columns 18-22
  }

  ExpectRow(13, "   [B]uy or [S]ell Stock, [R]edraw Board, [P]layer portfolio, [N]ext year,");
  ExpectRow(14, "       [I]nstructions, [L]ist profiles, [T]ime remaining, [Q]uit game.");
  // Every command letter lit white, the rest brown.
  for (int row : {13, 14}) {
    const std::string text = LocalRow(row);
    for (size_t c = 0; c < text.size(); ++c) {
      if (text[c] == ' ') continue;
      const bool letter = c > 0 && text[c - 1] == '[';
      ExpectFg(row, int(c) + 1, int(c) + 1, letter ? 15 : 6);
    }
  }
  ExpectSameScreens();
}

TEST_F(GameScreens, MonochromeBoardUsesTheMonoValues) {
  SessionOptions options;
  options.Color = false;
  Start(options);
  ASSERT_TRUE(Play([] { DrawBoard(FinalKeys, true); }).Returned);
  ExpectFg(2, 19, 22, 15);  // this year's heading
  ExpectFg(3, 4, 6, 15);    // ticker
  ExpectFg(3, 20, 22, 15);  // newest history column
  ExpectFg(13, 4, 4, 7);    // "[" of the legend
  ExpectFg(13, 5, 5, 7);    // B: not in the final set, not lit
  ExpectFg(13, 28, 28, 15); // R: lit
  ExpectSameScreens();
}

// Plays `years` market years on the board, updating it in place after each
// as the driver does, with `quitAfter` the year after which the game ended
// early (0: played on).
void PlayYearsOnBoard(int years, int quitAfter = 0) {
  DrawBoard(MoveKeys, true);
  for (int y = 1; y <= years; ++y) {
    ++Game.Year;
    MarketYear();
    const bool over = Game.Year == 10 || (quitAfter && y >= quitAfter);
    DrawBoard(over ? FinalKeys : MoveKeys, false);
  }
}

// What the in-place update shows must equal a full board of the same state.
void ExpectUpdateEqualsFullBoard(int years, CommandKeys fullKeys) {
  std::vector<std::string> updated;
  std::vector<std::vector<uint8_t>> colours;
  for (int row = 1; row <= 14; ++row) {
    updated.push_back(LocalRow(row));
    std::vector<uint8_t> fg;
    for (int c = 1; c <= 80; ++c) fg.push_back(LocalFg(row, c));
    colours.push_back(fg);
  }
  ASSERT_TRUE(Play([fullKeys] { DrawBoard(fullKeys, true); }).Returned);
  for (int row = 1; row <= 14; ++row) {
    EXPECT_EQ(updated[row - 1], LocalRow(row)) << "row " << row << " after year " << years;
    // A blank's colour does not show.
    const std::string text = LocalRow(row);
    for (int c = 1; c <= int(text.size()); ++c) {
      if (text[c - 1] == ' ') continue;
      EXPECT_EQ(colours[row - 1][c - 1], LocalFg(row, c))
          << "row " << row << " column " << c << " after year " << years;
    }
  }
}

TEST_F(GameScreens, BoardUpdateAfterTheFirstYear) {
  Start();
  ASSERT_TRUE(Play([] { PlayYearsOnBoard(1); }).Returned);
  ExpectFg(2, 19, 22, 15);  // 1990 now white
  ExpectFg(2, 24, 27, 11);  // 1991 lit
  ExpectFg(2, 29, 32, 7);
  for (int i = 0; i < 10; ++i) {
    const std::string row = LocalRow(i + 3);
    EXPECT_EQ(row.substr(17, 5), "  100");
    ExpectFg(i + 3, 20, 22, 15);
    EXPECT_EQ(row.substr(22), IntToText(CompanyTable[i].History[1], 5));
    ExpectFg(i + 3, 27, 27, 9);
  }
  ExpectSameScreens();
  ExpectUpdateEqualsFullBoard(1, MoveKeys);
}

TEST_F(GameScreens, BoardUpdateAfterTheFifthYearOpensColumn43) {
  Start();
  ASSERT_TRUE(Play([] { PlayYearsOnBoard(5); }).Returned);
  const std::string headings = LocalRow(2);
  EXPECT_EQ(headings.substr(38, 4), "1994");
  EXPECT_EQ(headings[42], ' ');
  EXPECT_EQ(headings.substr(43, 5), " 1995");
  ExpectFg(2, 39, 42, 15);
  ExpectFg(2, 45, 48, 11);
  for (int i = 0; i < 10; ++i) {
    const Company& c = CompanyTable[i];
    const std::string row = LocalRow(i + 3);
    ASSERT_GE(row.size(), 48u);
    EXPECT_EQ(row.substr(37, 5), IntToText(c.History[4], 5));
    EXPECT_EQ(row[42], ' ') << "company " << i;
    EXPECT_EQ(row.substr(43, 5), IntToText(c.History[5], 5));
    ExpectFg(i + 3, 42, 42, 15);
    ExpectFg(i + 3, 48, 48, 9);
    EXPECT_EQ(row.substr(6, 6), IntToText(c.Price, 6));
  }
  ExpectSameScreens();
  ExpectUpdateEqualsFullBoard(5, MoveKeys);
}

TEST_F(GameScreens, BoardUpdateAfterTheTenthYearLightsFinal) {
  Start();
  ASSERT_TRUE(Play([] { PlayYearsOnBoard(10); }).Returned);
  const std::string headings = LocalRow(2);
  EXPECT_EQ(headings.substr(63, 5), " 1999");
  EXPECT_EQ(headings.substr(68, 7), "  final");
  ExpectFg(2, 65, 68, 15);
  ExpectFg(2, 71, 75, 11);
  for (int i = 0; i < 10; ++i) {
    const Company& c = CompanyTable[i];
    const std::string row = LocalRow(i + 3) + std::string(80, ' ');
    EXPECT_EQ(row.substr(63, 5), IntToText(c.History[9], 5));
    EXPECT_EQ(row[68], ' ');
    EXPECT_EQ(row.substr(69, 5), IntToText(c.History[10], 5));
    if (c.Active) {
      EXPECT_EQ(c.History[10], c.Price);
      ExpectFg(i + 3, 74, 74, 9);
    }
  }
  // The legend again, with only R, P and Q lit.
  ExpectRow(13, "   [B]uy or [S]ell Stock, [R]edraw Board, [P]layer portfolio, [N]ext year,");
  for (const auto& [row, column, lit] :
       std::vector<std::tuple<int, int, bool>>{{13, 5, false}, {13, 14, false}, {13, 28, true},
                                                {13, 44, true}, {13, 64, false}, {14, 9, false},
                                                {14, 25, false}, {14, 42, false}, {14, 60, true}}) {
    ExpectFg(row, column, column, lit ? 15 : 6);
  }
  ExpectSameScreens();
  ExpectUpdateEqualsFullBoard(10, FinalKeys);
}

TEST_F(GameScreens, BoardUpdateAfterAnEarlierQuitDrawsNoLegend) {
  Start();
  ASSERT_TRUE(Play([] { PlayYearsOnBoard(3, 3); }).Returned);
  // The legend of the full board stays as it was, B still lit.
  ExpectFg(13, 5, 5, 15);
  ExpectFg(14, 60, 60, 15);
  ExpectFg(2, 34, 37, 11);  // 1993 lit
  ExpectSameScreens();
}

TEST_F(GameScreens, FoldedCompanyShowsPriceZeroAndTheChangeThatSankIt) {
  Start();
  Game.Year = 1;
  CompanyTable[4].Price = 0;
  CompanyTable[4].Active = false;
  CompanyTable[4].Change = -23;
  CompanyTable[4].History[1] = 0;
  CompanyTable[1].Change = 11;
  CompanyTable[1].Price = 111;
  CompanyTable[1].History[1] = 111;
  ASSERT_TRUE(Play([] { DrawBoard(MoveKeys, true); }).Returned);
  ExpectRow(7, " 4 EBa     0  23-  100    0");
  ExpectFg(7, 15, 17, 12);
  ExpectRow(4, " 1 BoA   111  11+  100  111");
  ExpectFg(4, 15, 17, 10);
}

// --- Move prompt ----------------------------------------------------------------

// Runs `body` in a local session and in a remote one.
void InBothSessions(const std::function<void(bool remote)>& body) {
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote session" : "local session");
    body(remote);
  }
}

TEST_F(GameScreens, PromptShowsTheCash) {
  InBothSessions([](bool remote) {
    Start(remote);
    RunToWait([] { PlayGame(); });
    ExpectRow(16, "You have $10000 cash.  Enter move >");
    ExpectFg(16, 1, 8, 3);
    ExpectFg(16, 10, 15, 10);
    ExpectFg(16, 17, 35, 3);
  });
}

TEST_F(GameScreens, BuyAnswers) {
  struct Case {
    const char* answer;
    int32_t bought;
  };
  for (const Case& c : {Case{"m", 100}, Case{"M", 100}, Case{"Max", 100}, Case{"more", 100},
                        Case{" 25 ", 25}, Case{"25x", 0}, Case{"+25", 0}, Case{"2 5", 0},
                        Case{"", 0}, Case{"0", 0}, Case{"101", 0}}) {
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    InBothSessions([&c](bool remote) {
      Start(remote);
      Keys(std::string("b0") + c.answer + "\r");
      RunToWait([] { MoveLoop(MoveKeys); });

      EXPECT_EQ(Game.Holdings[0], c.bought);
      EXPECT_EQ(Game.PlayerCash, 10000 - 100 * c.bought);
      EXPECT_EQ(Game.HeldCount, c.bought > 0 ? 1 : 0);
      ExpectRow(16, "You have $10000 cash.  Enter move > Buy");
      ExpectRow(17, "  Please choose which company > 0");
      ExpectRow(18, TrimRight(std::string("Buy how many shares of Allied Gas and Oil Co.? [M=100] > ") +
                              c.answer));
      ExpectFg(18, 1, 3, 7);
      ExpectFg(18, 24, 45, 11);
      ExpectFg(18, 51, 53, 15);
      ExpectRow(19, "");
      if (c.bought == 100) {
        ExpectRow(20, "You spent $10000 in cash.");
        ExpectFg(20, 1, 10, 7);
        ExpectFg(20, 12, 16, 10);
        ExpectFg(20, 18, 25, 7);
      } else if (c.bought) {
        ExpectRow(20, "You spent $2500 in cash.");
      } else {
        ExpectRow(20, "No shares bought.");
      }
      ExpectRow(21, "");
      ExpectRow(22, "");
      ExpectRow(23, "Press almost any key to continue.");
    });
  }
}

TEST_F(GameScreens, BuyIgnoresFoldedCompaniesAndRefusesAPriceAboveTheCash) {
  InBothSessions([](bool remote) {
    Start(remote);
    CompanyTable[3].Active = false;
    CompanyTable[3].Price = 0;
    Game.PlayerCash = 99;
    Keys("bx30");
    RunToWait([] { MoveLoop(MoveKeys); });
    if (!remote) {
      EXPECT_EQ(LocalBells(), 0);  // wrong keys here are ignored silently
    }
    ExpectRow(16, "You have $99 cash.  Enter move > Buy");
    ExpectRow(17, "  Please choose which company > 0");
    ExpectRow(18, "");
    ExpectRow(19, "You do not have enough cash to buy any shares of this stock.");
    ExpectRow(20, "");
    ExpectRow(23, "Press almost any key to continue.");
    EXPECT_EQ(Game.PlayerCash, 99);
    EXPECT_EQ(Game.HeldCount, 0);
  });
}

TEST_F(GameScreens, BuyingMoreOfAHeldCompanyKeepsHeldCount) {
  Start();
  Keys("b1 10\rxb1 5\rxb2 0\rxn");
  RunToEnd([] { MoveLoop(MoveKeys); });
  EXPECT_EQ(Game.Holdings[1], 15);
  EXPECT_EQ(Game.Holdings[2], 0);
  EXPECT_EQ(Game.HeldCount, 1);
  EXPECT_EQ(Game.PlayerCash, 8500);
  ExpectRow(16, "You have $8500 cash.  Enter move >");
  ExpectSameScreens();
}

TEST_F(GameScreens, SellAnswers) {
  struct Case {
    const char* keys;
    const char* answer;  // as the amount question shows it
    int company;
    int32_t left;
    uint8_t held;
    const char* list;
    const char* result;
  };
  // Held: 10 of company 0, 5 of company 3, 4 of the folded company 5.
  const Case cases[] = {
      {"s3M\r", "M", 3, 0, 2, "Please choose which company (0,3) > 3", "You raised $500 in cash."},
      {"s0 10 \r", " 10", 0, 0, 2, "Please choose which company (0,3) > 0",
       "You raised $1000 in cash."},
      {"s04\r", "4", 0, 6, 3, "Please choose which company (0,3) > 0", "You raised $400 in cash."},
      {"s011\r", "11", 0, 10, 3, "Please choose which company (0,3) > 0", "No shares sold."},
      {"s9x3\r", "", 3, 5, 3, "Please choose which company (0,3) > 3", "No shares sold."},
      // Shares of a folded company can be sold, for nothing.
      {"s5m\r", "m", 5, 0, 2, "Please choose which company (0,3) > 5", "You raised $0 in cash."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    InBothSessions([&c](bool remote) {
      Start(remote);
      Game.Holdings[0] = 10;
      Game.Holdings[3] = 5;
      Game.Holdings[5] = 4;
      Game.HeldCount = 3;
      CompanyTable[5].Active = false;
      CompanyTable[5].Price = 0;
      Game.PlayerCash = 1000;
      const int32_t before = Game.Holdings[c.company];
      Keys(c.keys);
      RunToWait([] { MoveLoop(MoveKeys); });

      EXPECT_EQ(Game.Holdings[c.company], c.left);
      EXPECT_EQ(Game.HeldCount, c.held);
      EXPECT_EQ(Game.PlayerCash, 1000 + (before - c.left) * CompanyTable[c.company].Price);
      ExpectRow(16, "You have $1000 cash.  Enter move > Sell");
      ExpectRow(17, c.list);
      ExpectFg(17, 1, 28, 7);
      ExpectFg(17, 30, 30, 15);  // the company numbers white, the commas grey
      ExpectFg(17, 31, 31, 7);
      ExpectFg(17, 32, 32, 15);
      ExpectRow(18, "");
      ExpectRow(19, TrimRight("Sell how many shares of " + CompanyTable[c.company].Name +
                              "? [M=" + std::to_string(before) + "] > " + c.answer));
      ExpectRow(20, "");
      ExpectRow(21, c.result);
      ExpectRow(23, "Press almost any key to continue.");
    });
  }
}

TEST_F(GameScreens, SellWithNothingListedOrNothingHeld) {
  InBothSessions([](bool remote) {
    // Only shares of a folded company: the list is empty and the closing
    // bracket lands on the opening one.
    Start(remote);
    Game.Holdings[5] = 4;
    Game.HeldCount = 1;
    CompanyTable[5].Active = false;
    CompanyTable[5].Price = 0;
    Keys("s5");
    RunToWait([] { MoveLoop(MoveKeys); });
    ExpectRow(17, "Please choose which company ) > 5");

    Start(remote);
    Keys("s");
    RunToWait([] { MoveLoop(MoveKeys); });
    ExpectRow(16, "You have $10000 cash.  Enter move > Sell");
    ExpectRow(17, "");
    ExpectRow(18, "You have no shares of stock to sell.");
    ExpectRow(23, "Press almost any key to continue.");
  });
}

TEST_F(GameScreens, CommandKeysOutsideTheSetBeep) {
  Start();
  Keys("x!n");
  RunToEnd([] { MoveLoop(MoveKeys); });
  EXPECT_EQ(CallerScreen().Bells(), 2);
  EXPECT_EQ(LocalBells(), 2);

  // At the final board only P, Q and R work, and Q needs no answer.
  Start();
  Game.Year = 10;
  Keys("bsntilq");
  RunToEnd([] { MoveLoop(FinalKeys); });
  EXPECT_TRUE(Game.QuitFlag);
  EXPECT_EQ(CallerScreen().Bells(), 6);
  ExpectRow(16, "You have $10000 cash.  Enter move >");
  ExpectSameScreens();
}

TEST_F(GameScreens, TimeRemaining) {
  InBothSessions([](bool remote) {
    Start(remote);
    Keys("t");
    RunToWait([] { MoveLoop(MoveKeys); });
    ExpectRow(16, "This function is not operational.");
    ExpectFg(16, 1, 4, 14);
    ExpectRow(17, "Press almost any key to continue.");

    SessionOptions options;
    options.Remote = remote;
    options.TimeLimitMinutes = 30;
    Start(options);
    Keys("t");
    RunToWait([] { MoveLoop(MoveKeys); });
    // A tenth of a second gone: less than 30 minutes.
    ExpectRow(16, "You have less than 30 minutes remaining.");
    ExpectFg(16, 1, 18, 14);
    ExpectFg(16, 20, 21, 15);
    ExpectFg(16, 23, 29, 14);
    ExpectRow(17, "Press almost any key to continue.");
  });

  // After a key the window is cleared and the prompt comes back.
  Start();
  Keys("txn");
  RunToEnd([] { MoveLoop(MoveKeys); });
  ExpectRow(16, "You have $10000 cash.  Enter move >");
  ExpectRow(17, "");
}

// R (redraw) typed every half minute (a remote caller who waits a minute
// hears the watchdog's bell), the last one `seconds` from now.
void TypeAfterSeconds(int seconds) {
  for (; seconds > 30; seconds -= 30) Keys("r", 30 * 1000);
  Keys("r", seconds * 1000);
}

TEST_F(GameScreens, NoTimeWarningsWithoutALimit) {
  Start(LocalSession());
  TypeAfterSeconds(50 * 60);
  RunToWait([] { MoveLoop(MoveKeys); });
  ExpectRow(16, "You have $10000 cash.  Enter move >");
  EXPECT_EQ(LocalBells(), 0);
}

TEST_F(GameScreens, TimeWarnings) {
  SessionOptions options = LocalSession();
  options.TimeLimitMinutes = 5;

  // 4.5 minutes left: less than 5, the minute value warned of already.
  Start(options);
  TypeAfterSeconds(30);
  RunToWait([] { MoveLoop(MoveKeys); });
  ExpectRow(16, "You have less than 5 minutes left.");
  ExpectFg(16, 1, 18, 12);
  ExpectFg(16, 20, 20, 15);
  ExpectFg(16, 22, 34, 12);
  ExpectRow(17, "You have $10000 cash.  Enter move >");
  EXPECT_EQ(LocalBells(), 0);
  EXPECT_EQ(Game.WarnMinutes, 5);

  // Under four minutes: a beep, the status line back to the time, and 4.
  Start(options);
  Status.StatusMode = 0;
  TypeAfterSeconds(61);
  RunToWait([] { MoveLoop(MoveKeys); });
  ExpectRow(16, "You have less than 4 minutes left.");
  EXPECT_EQ(LocalBells(), 1);
  EXPECT_EQ(Game.WarnMinutes, 4);
  EXPECT_EQ(Status.StatusMode, 1);

  // The same minute again warns without a beep.
  Start(options);
  TypeAfterSeconds(61);
  Keys("r", 1000);
  RunToWait([] { MoveLoop(MoveKeys); });
  ExpectRow(16, "You have less than 4 minutes left.");
  EXPECT_EQ(LocalBells(), 1);

  // What the caller sees of it.
  options.Remote = true;
  Start(options);
  TypeAfterSeconds(30);
  Keys("n");
  RunToEnd([] { MoveLoop(MoveKeys); });
  ExpectRow(16, "You have less than 5 minutes left.");
  ExpectSameScreens();
}

TEST_F(GameScreens, TimeOutEndsTheGameAfterThatYear) {
  SessionOptions options = LocalSession();
  options.TimeLimitMinutes = 1;
  Start(options);
  TypeAfterSeconds(60);
  RunToWait([] { PlayGame(); });
  // The year is still moved, drawn and reported.
  EXPECT_TRUE(Game.GameTimedOut);
  EXPECT_EQ(Game.Year, 1);
  ExpectRow(16, "You made $0 in yield payments this year.");
  ExpectFg(2, 24, 27, 11);

  options.Remote = true;
  Start(options);
  TypeAfterSeconds(60);
  Keys("x");
  RunToEnd([] { PlayGame(); });
  EXPECT_TRUE(Game.GameTimedOut);
  EXPECT_EQ(Game.Year, 1);
  EXPECT_EQ(Game.PlayerCash, FinalScore(10000, Game.ComputerAssets));
  ExpectSameScreens();
}

TEST_F(GameScreens, TimeOutMessage) {
  SessionOptions options;
  options.TimeLimitMinutes = 1;
  Start(options);
  TypeAfterSeconds(60);
  RunToEnd([] { MoveLoop(MoveKeys); });
  EXPECT_TRUE(Game.GameTimedOut);
  ExpectRow(16, "Your time limit has expired.  Game is being exited.");
  ExpectFg(16, 1, 4, 12);
  ExpectSameScreens();
}

TEST_F(GameScreens, QuitQuestion) {
  InBothSessions([](bool remote) {
    Start(remote);
    Keys("q");
    RunToWait([] { MoveLoop(MoveKeys); });
    ExpectRow(16, "You have $10000 cash.  Enter move > Q");
    ExpectRow(17, "Do you really want to quit? [Y/N]");
    ExpectFg(17, 1, 28, 14);
    ExpectFg(17, 30, 30, 15);
    ExpectFg(17, 31, 31, 14);
    ExpectFg(17, 32, 32, 15);
  });

  // Other keys are ignored; N brings the prompt back.
  Start();
  Keys("qx\rNn");
  RunToEnd([] { MoveLoop(MoveKeys); });
  EXPECT_FALSE(Game.QuitFlag);
  EXPECT_EQ(CallerScreen().Bells(), 0);
  ExpectRow(16, "You have $10000 cash.  Enter move >");

  Start();
  Keys("qy");
  RunToEnd([] { MoveLoop(MoveKeys); });
  EXPECT_TRUE(Game.QuitFlag);
  ExpectRow(17, "Do you really want to quit? [Y/N] Yes");
  ExpectSameScreens();
}

TEST_F(GameScreens, QuittingInTheTenthYearStillCompletesTheGame) {
  struct Case {
    uint8_t year;  // years played before the quit
    uint8_t endYear;
  };
  for (const Case& c : {Case{9, 10}, Case{3, 4}, Case{0, 1}}) {
    SCOPED_TRACE(int(c.year));
    Start();
    Game.Year = c.year;
    for (Company& company : CompanyTable)
      for (int y = 1; y <= c.year; ++y) company.History[y] = 100;
    Keys("qy");  // quit
    Keys("x");   // dismiss the year-end report
    RunToEnd([] { PlayGame(); });
    EXPECT_TRUE(Game.QuitFlag);
    EXPECT_EQ(Game.Year, c.endYear);
    ExpectSameScreens();
  }
}

TEST_F(GameScreens, MissingDocumentsAreReported) {
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() /
      ("tarv-game-no-documents-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(empty);
  for (const char* key : {"i", "l"}) {
    SCOPED_TRACE(key);
    InBothSessions([&](bool remote) {
      SessionOptions options;
      options.Remote = remote;
      options.ProgramDir = empty.string() + "/";
      Start(options);
      Keys(key);
      RunToWait([] { MoveLoop(MoveKeys); });
      ExpectRow(1, std::string("Unable to find the file : ") +
                       (key[0] == 'i' ? "TARVOL.INS" : "TARVOL.PRO"));
      // After a key the board is back.
      Start(options);
      Keys(std::string(key) + "x");
      RunToWait([] { MoveLoop(MoveKeys); });
      ExpectRow(1, "         ********  Tarvoline Big Board  ********");
      ExpectRow(16, "You have $10000 cash.  Enter move >");
    });
  }
  std::filesystem::remove_all(empty);
}

TEST_F(GameScreens, DocumentsArePaged) {
  for (const char* key : {"i", "l"}) {
    SCOPED_TRACE(key);
    Start(LocalSession());
    Keys(key);
    RunToWait([] { MoveLoop(MoveKeys); });
    EXPECT_EQ(FindRow("Unable to find the file"), 0);
    EXPECT_NE(FindRow("         ********  Tarvoline Big Board"), 1);
  }
}

TEST_F(GameScreens, StatusLineRedrawnEveryTenSecondsAtThePrompt) {
  Start();
  Keys("r", 20 * 1000);
  Keys("n", 5 * 1000);
  RunToEnd([] { MoveLoop(MoveKeys); });
  // Drawn before the wait that began 20 seconds in, not before the one at 25.
  EXPECT_GE(Status.StatusDrawnAt, 20 * 182 / 10);
  EXPECT_LT(Status.StatusDrawnAt, 25 * 182 / 10);
}

// --- Portfolio and year-end report ------------------------------------------------

// A company line of the portfolio: name in columns 1-30, yield to 35, "%",
// price to 42, holdings to 51, value to 63.
std::string PortfolioLine(const char* name, const char* yield, int price, int holdings, int value) {
  char text[100];
  std::snprintf(text, sizeof text, " %-29s%5s%%%6d%9d%12d", name, yield, price, holdings, value);
  return text;
}

TEST_F(GameScreens, PortfolioAtTheStart) {
  Start();
  Keys("x");
  RunToEnd([] { ShowPortfolio(); });
  const std::string rule(65, '-');
  ExpectRow(1, "Player Stock Portfolio");
  ExpectRow(2, "");
  ExpectRow(3, "Company                        Yield  Price Holdings  Cash Value");
  ExpectRow(4, rule);
  ExpectRow(5, rule);
  ExpectRow(6, "Player Stock Value" + std::string(44, ' ') + "0");
  ExpectRow(7, "Current Cash Holdings" + std::string(37, ' ') + "10000");
  ExpectRow(8, rule);
  ExpectRow(9, "Total Assets" + std::string(46, ' ') + "10000");
  ExpectRow(10, "");
  ExpectRow(11, "Computer Assets" + std::string(43, ' ') + "10000");
  ExpectRow(12, "Player Score" + std::string(46, ' ') + "10000");
  for (int row = 13; row <= 23; ++row) ExpectRow(row, "");
  ExpectRow(24, "Press almost any key to continue.");
  ExpectFg(1, 1, 6, 15);
  ExpectFg(3, 1, 7, 15);
  ExpectFg(4, 1, 65, 7);
  ExpectFg(6, 1, 18, 7);
  ExpectFg(6, 63, 63, 15);
  ExpectFg(12, 59, 63, 15);
  ExpectFg(24, 1, 5, 7);
  ExpectSameScreens();
}

TEST_F(GameScreens, PortfolioListsActiveHoldingsAndTheScore) {
  Start();
  Game.Holdings[0] = 50;
  Game.Holdings[4] = 30;  // folded: neither listed nor counted
  Game.Holdings[9] = 1234;
  Game.HeldCount = 3;
  CompanyTable[4].Active = false;
  CompanyTable[4].Price = 0;
  CompanyTable[9].Price = 37;
  Game.PlayerCash = 2000;
  Game.ComputerAssets = 12345.6;
  Keys("x");
  RunToEnd([] { ShowPortfolio(); });
  ExpectRow(5, PortfolioLine("Allied Gas and Oil Co.", "9.00", 100, 50, 5000));
  ExpectRow(6, PortfolioLine("Junk-Bond Mutuals, Inc.", "10.00", 37, 1234, 45658));
  ExpectFg(5, 2, 23, 11);
  ExpectFg(5, 32, 35, 10);
  ExpectFg(5, 36, 36, 3);
  ExpectFg(5, 40, 42, 14);
  ExpectFg(5, 50, 51, 9);
  ExpectFg(5, 60, 63, 15);
  ExpectRow(7, std::string(65, '-'));
  ExpectRow(8, "Player Stock Value" + IntToText(50658, 45));
  ExpectRow(9, "Current Cash Holdings" + IntToText(2000, 42));
  ExpectRow(11, "Total Assets" + IntToText(52658, 51));
  ExpectRow(13, "Computer Assets" + IntToText(12346, 48));
  // 52658 / 12345.6 x 10000 = 42653.25..., to the nearest point.
  ExpectRow(14, "Player Score" + IntToText(42653, 51));
  ExpectSameScreens();
}

TEST_F(GameScreens, PortfolioShowsAZeroYieldAndAGoneBenchmark) {
  Start();
  Game.Holdings[3] = 2;
  Game.HeldCount = 1;
  CompanyTable[3].Yield = 0.0;
  Game.ComputerAssets = 0.0;
  Keys("x");
  RunToEnd([] { ShowPortfolio(); });
  ExpectRow(5, PortfolioLine("Dali Import Co.", "0.00", 100, 2, 200));
  ExpectRow(13, "Player Score" + IntToText(0, 51));
}

TEST_F(GameScreens, YearEndReport) {
  Start();
  Game.SplitFlags[2] = true;
  Game.FoldFlags[4] = true;
  Game.SplitFlags[7] = true;
  Game.YieldTotal = 450;
  Keys("x");
  RunToEnd([] { YearEndReport(); });
  ExpectRow(16, "Computers 'R' You has split 2 for 1 !!!");
  ExpectRow(17, "Enderman Banking has folded.");
  ExpectRow(18, "Halls Conglomerate has split 2 for 1 !!!");
  ExpectRow(19, "You made $450 in yield payments this year.");
  ExpectRow(20, "");
  ExpectRow(21, "Press almost any key to continue.");
  ExpectFg(16, 1, 17, 15);
  ExpectFg(16, 19, 39, 11);
  ExpectFg(17, 1, 16, 12);
  ExpectFg(17, 18, 28, 4);
  ExpectFg(19, 1, 8, 6);
  ExpectFg(19, 10, 10, 2);
  ExpectFg(19, 11, 13, 10);
  ExpectFg(19, 15, 42, 6);
  ExpectFg(21, 1, 5, 6);
  ExpectSameScreens();
  // The marks end with the report.
  for (int i = 0; i < CompanyCount; ++i) {
    EXPECT_FALSE(Game.SplitFlags[i]);
    EXPECT_FALSE(Game.FoldFlags[i]);
  }
}

TEST_F(GameScreens, YearEndReportOfAQuietYear) {
  Start();
  Game.YieldTotal = 0;
  Keys("x");
  RunToEnd([] { YearEndReport(); });
  ExpectRow(16, "You made $0 in yield payments this year.");
  ExpectRow(17, "");
  ExpectRow(18, "Press almost any key to continue.");
  ExpectRow(19, "");
}

// --- Whole games ------------------------------------------------------------------

// One game as the driver plays it, without the entry screens and the end of
// game around it.
void OneGame() {
  NewGame();
  PlayGame();
}

// A seeded game: each year buy as much of one company as the cash allows,
// look at the portfolio, end the year and sell it all again (but at the
// final board, where only P, Q and R work). `years` years, then `last`.
std::string GameScript(int years, const std::string& last) {
  std::string keys;
  for (int year = 0; year < years; ++year) {
    const std::string company(1, char('0' + year % 10));
    keys += "b" + company + "m\r" + "x";  // buy all, dismiss the pause
    keys += "px";                         // portfolio, back to the board
    keys += "nx";                         // next year, dismiss the report
    if (year < 9) keys += "s" + company + "m\r" + "x";  // sell it all again
  }
  return keys + last;
}

TEST_F(GameScreens, WholeSeededGamesLookTheSameToCallerAndSysop) {
  struct Case {
    int years;
    const char* last;
    uint8_t endYear;
    bool quit;
  };
  // Games that end after a quit in the first, the fifth and the tenth year,
  // and one played to the final board, portfolio and Q.
  for (const Case& c : {Case{0, "qyx", 1, true}, Case{4, "qyx", 5, true},
                        Case{9, "qyx", 10, true}, Case{10, "pxrq", 10, true}}) {
    SCOPED_TRACE(c.years);
    SessionOptions options;
    options.Seed = 20261216;
    Start(options);
    Keys(GameScript(c.years, c.last));
    RunToEnd(OneGame);
    EXPECT_EQ(Game.Year, c.endYear);
    EXPECT_EQ(Game.QuitFlag, c.quit);
    // The script kept in step with the prompts.
    EXPECT_EQ(Game.HeldCount, c.years == 10 ? 1 : 0);
    EXPECT_GT(Game.PlayerCash, 0);
    ExpectSameScreens();
  }

  // The same seed plays the same game.
  SessionOptions options;
  options.Seed = 20261216;
  Start(options);
  Keys(GameScript(10, "q"));
  RunToEnd(OneGame);
  const int32_t score = Game.PlayerCash;
  Start(options);
  Keys(GameScript(10, "q"));
  RunToEnd(OneGame);
  EXPECT_EQ(Game.PlayerCash, score);
  // The final board: every active price in the final column, the legend
  // with only R, P and Q lit.
  for (int i = 0; i < CompanyCount; ++i) {
    if (CompanyTable[i].Active) {
      EXPECT_EQ(CompanyTable[i].History[10], CompanyTable[i].Price);
    }
  }
  ExpectFg(13, 5, 5, 6);
  ExpectFg(13, 28, 28, 15);
}

TEST_F(GameScreens, WholeGameWithoutTradingScoresAgainstTheBenchmark) {
  SessionOptions options;
  options.Seed = 7;
  Start(options);
  std::string keys;
  for (int year = 0; year < 10; ++year) keys += "nx";
  keys += "q";
  Keys(keys);
  RunToEnd(OneGame);
  EXPECT_EQ(Game.Year, 10);
  EXPECT_EQ(Game.PlayerCash, FinalScore(10000, Game.ComputerAssets));
  ExpectSameScreens();
}

}  // namespace
}  // namespace tarv
