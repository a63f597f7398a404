// The end of a game as the caller sees it, played through the in-process
// harness: the final result, the way into the Hall of Fame (the name known or
// typed), the Hall of Fame screen with the new entry marked, the offer of
// another game under the time rules, and the goodbye lines; with the files
// they leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "session/Session.h"
#include "platform/Random.h"
#include "shell/EndGame.h"
#include "shell/HallOfFame.h"
#include "term/PcScreen.h"
#include "tests/shell_hof_fixture.h"

namespace tarv {
namespace {

using test::CallerScreen;
using test::HofDirTest;
using test::MakeEntry;
using test::ReadBytes;
namespace fs = std::filesystem;

const HofDate Jan15{1, 15, 2026};

std::string GoldenBytes(const char* name) {
  return ReadBytes(fs::path(__FILE__).parent_path() / "golden" / name);
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The screen the checks read: the caller's after a run that returned; the
// sysop's (local) one after a local session was left waiting for a key
// nobody types (a remote one would be ended by the watchdog, which rings and
// scrolls the caller's screen first).
bool ReadLocal = false;

std::string Row(int row) {
  if (ReadLocal) return TrimRight(ScreenRowText(test::LocalScreen(), row));
  return TrimRight(CallerScreen().RowText(row));
}
uint8_t Fg(int row, int column) {
  if (ReadLocal) return test::LocalScreen().Cells[row - 1][column - 1].Attr & 0x0F;
  return CallerScreen().Cell(row, column).Foreground;
}

// Every row of the caller's screen, one line each.
std::string ScreenText() {
  std::string text;
  for (int row = 1; row <= CallerScreen().Rows(); ++row) text += Row(row) + "\n";
  return text;
}

// Keys one at a time, a tenth of a second apart, as a caller types them: the
// prompts flush whatever was typed ahead of them.
void Keys(const std::string& keys) {
  for (char key : keys) test::Type(std::string(1, key), 100);
}

// The game's call, with the result and the time-out given.
struct Game {
  bool Completed = true;
  bool ShowDollars = false;
  int32_t Amount = 0;
  bool TimedOut = false;
};

class EndGameTest : public HofDirTest {
 protected:
  void SetUp() override {
    HofDirTest::SetUp();
    ReadLocal = false;
  }
  // A local session on `date`, for a run left waiting at a prompt.
  void StartLocal(HofDate date, uint8_t lines = 24) {
    test::SessionOptions options;
    options.Remote = false;
    options.ScreenLines = lines;
    Start(date, options);
    ReadLocal = true;
  }
  void StartRemote(HofDate date) {
    Start(date);
    ReadLocal = false;
  }
  test::RunResult End(const Game& game) {
    return test::Run([&] {
      EndGame("Investors", game.Completed, game.ShowDollars, true, game.Amount, game.TimedOut);
    });
  }
  void KnownCaller(const std::string& name) {
    DoorSession.UserName = name;
    DoorSession.UserNameKnown = true;
  }
};

TEST_F(EndGameTest, AKnownCallerQualifiesAndWaitsForAKeyBeforeAnythingIsSaved) {
  for (uint8_t lines : {uint8_t(24), uint8_t(23)}) {
    SCOPED_TRACE(int(lines));
    StartLocal(Jan15, lines);
    KnownCaller("Ann Example");
    EXPECT_TRUE(End({true, false, 12345, false}).ScriptRanOut);  // nobody presses the key

    EXPECT_EQ(Row(1), "Your game has ended. Your final score is 12345 points.");
    EXPECT_EQ(Fg(1, 1), 6);
    EXPECT_EQ(Fg(1, 42), 14);
    EXPECT_EQ(Fg(1, 48), 6);
    // The qualifying line ends with a full stop right after "Hall of Fame".
    EXPECT_EQ(Row(2), "You have qualified for the Hall of Fame.");
    EXPECT_EQ(Fg(2, 1), 4);
    EXPECT_EQ(Fg(2, 28), 12);
    EXPECT_EQ(Fg(2, 40), 4);
    EXPECT_EQ(Row(lines), "Press almost any key to see the Hall of Fame.");
    EXPECT_EQ(Fg(lines, 1), 6);
    // The entry is saved only after the key.
    EXPECT_FALSE(fs::exists(HofPath()));
    EXPECT_FALSE(fs::exists(BulletinPath()));
  }
}

TEST_F(EndGameTest, TheFirstResultEverIsTheAllTimeBest) {
  Start(Jan15);
  KnownCaller("Ann Example");
  Keys("xq");
  ASSERT_TRUE(End({true, false, 12345, false}).Returned);

  EXPECT_EQ(Row(1), std::string(41, ' ') + "Tarvoline Hall Of Fame");
  EXPECT_EQ(Fg(1, 42), 11);
  EXPECT_EQ(Fg(1, 52), 10);
  EXPECT_EQ(Row(2), std::string(34, ' ') + "Player  Rank       Amount    Date");
  EXPECT_EQ(Fg(2, 35), 6);
  EXPECT_EQ(Row(3), std::string(29, ' ') + "Ann Example    1         12345    1/15/2026 <--");
  EXPECT_EQ(Fg(3, 30), 9);
  EXPECT_EQ(Fg(3, 76), 9);
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(Row(6), "Your final amount was the ALL-TIME BEST!!!");
  EXPECT_EQ(Fg(6, 1), 6);
  EXPECT_EQ(Fg(6, 27), 14);
  EXPECT_EQ(Row(7), "Press almost any key to return to your BBS.");
  EXPECT_EQ(Row(8), "");
  EXPECT_EQ(Row(9), "Please wait.  Returning to the BBS.");
  EXPECT_EQ(Fg(9, 1), 6);
  EXPECT_EQ(test::CompareCallerWithLocal(), "");

  EXPECT_EQ(fs::file_size(HofPath()), 1224u);
  EXPECT_EQ(ReadBytes(BulletinPath()), GoldenBytes("hof_first_result.txt"));
  EXPECT_FALSE(DoorSession.UserNameKnown);
  EXPECT_FALSE(DoorSession.PlayAgainAllowed);
}

TEST_F(EndGameTest, ACallerWithoutANameTypesOneCutTo40) {
  const std::string typed = "Zed of the Very Long Name That Goes On And On";  // 45
  StartLocal(Jan15);
  Keys(typed + "\r");
  EXPECT_TRUE(End({true, false, 500, false}).ScriptRanOut);  // nobody presses the key
  EXPECT_EQ(Row(2), "You have qualified for the Hall of Fame, please enter your name:");
  EXPECT_EQ(Fg(2, 40), 4);
  EXPECT_EQ(Row(3), typed);
  EXPECT_EQ(Fg(3, 1), 11);

  StartRemote(Jan15);
  Keys(typed + "\rxq");
  ASSERT_TRUE(End({true, false, 500, false}).Returned);
  EXPECT_EQ(Row(3), typed.substr(0, 40) + "    1           500    1/15/2026 <--");
  EXPECT_EQ(EntryName(ReadRecord().At(1)), typed.substr(0, 40));
}

TEST_F(EndGameTest, AnEmptyTypedNameIsStillAName) {
  Start(Jan15);
  Keys("\rxq");
  ASSERT_TRUE(End({true, false, 500, false}).Returned);
  EXPECT_EQ(Row(3), std::string(44, ' ') + "1           500    1/15/2026 <--");
  EXPECT_EQ(ReadRecord().At(1).Amount, 500);
}

TEST_F(EndGameTest, AResultThatDoesNotEnterStillSeesTheHallOfFame) {
  const Game games[] = {
      {false, false, 99999, false},  // not completed
      {true, false, 0, false},       // nothing won
      {true, false, -50, false},     // a loss
  };
  for (const Game& game : games) {
    SCOPED_TRACE(game.Amount);
    Start(Jan15);
    KnownCaller("Ann");
    Keys("xq");
    ASSERT_TRUE(End(game).Returned);
    EXPECT_EQ(Row(1), std::string(41, ' ') + "Tarvoline Hall Of Fame");
    EXPECT_EQ(Row(2), std::string(34, ' ') + "Player  Rank       Amount    Date");
    EXPECT_EQ(Row(3), "");
    EXPECT_EQ(Row(4), "");
    EXPECT_EQ(Row(5), "Your final amount was " + std::to_string(game.Amount) + " points.");
    EXPECT_EQ(Fg(5, 23), 14);
    EXPECT_EQ(Fg(5, 23 + int(std::to_string(game.Amount).size())), 6);
    EXPECT_EQ(ScreenText().find("qualified"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(Dir));  // no record, no bulletin, no lock file
  }
}

TEST_F(EndGameTest, TheNewEntryIsMarkedAmongTheOthers) {
  HallOfFameRecord record = EmptyHallOfFame(Jan15);
  record.At(1) = MakeEntry("Top", 5000, HofDate{1, 2, 2026});
  record.At(2) = MakeEntry("Mid", 3000, HofDate{1, 3, 2026});
  record.At(3) = MakeEntry("Low", 1000, HofDate{1, 4, 2026});
  record.At(24) = record.At(1);
  WriteRecord(record);
  Start(Jan15);
  KnownCaller("Ann");
  Keys("xq");
  ASSERT_TRUE(End({true, false, 3000, false}).Returned);  // equal to Mid: below it

  EXPECT_EQ(Row(3), std::string(37, ' ') + "Top    1          5000    1/2/2026");
  EXPECT_EQ(Fg(3, 38), 15);
  EXPECT_EQ(Row(4), std::string(37, ' ') + "Mid    2          3000    1/3/2026");
  EXPECT_EQ(Fg(4, 38), 2);
  EXPECT_EQ(Row(5), std::string(37, ' ') + "Ann    3          3000    1/15/2026 <--");
  EXPECT_EQ(Fg(5, 38), 9);
  EXPECT_EQ(Row(6), std::string(37, ' ') + "Low    4          1000    1/4/2026");
  EXPECT_EQ(Fg(6, 38), 2);
  EXPECT_EQ(Row(8), "");
  EXPECT_EQ(Row(9), "Your final amount was 3000 points.");
  EXPECT_EQ(test::CompareCallerWithLocal(), "");
  // Place 3: the bulletin is rewritten; the best ever stays.
  EXPECT_NE(ReadBytes(BulletinPath()).find("Ann       3000 1/15/2026"), std::string::npos);
  EXPECT_EQ(EntryName(ReadRecord().At(24)), "Top");
}

TEST_F(EndGameTest, ControlBytesInARecordsNamesReachNoCaller) {
  // A damaged record of the right size: a name that would clear the
  // caller's screen, reset the terminal and ring the bell.
  HallOfFameRecord record = EmptyHallOfFame(Jan15);
  record.At(1) = MakeEntry(std::string("EVIL\x1b[2J\x1b" "c\x07\x16\0", 13), 5000, Jan15);
  WriteRecord(record);
  Start(Jan15);
  KnownCaller("Ann");
  Keys("xq");
  ASSERT_TRUE(End({true, false, 3000, false}).Returned);
  EXPECT_EQ(Row(3), std::string(27, ' ') + "EVIL?[2J?c???    1          5000    1/15/2026");
  EXPECT_EQ(Row(4), std::string(37, ' ') + "Ann    2          3000    1/15/2026 <--");
  EXPECT_EQ(CallerScreen().Bells(), 0);
  EXPECT_EQ(test::CallerBytes().find("EVIL\x1b"), std::string::npos);
  EXPECT_EQ(test::CompareCallerWithLocal(), "");
}

TEST_F(EndGameTest, DollarsAreShownWithTheirSign) {
  HallOfFameRecord record = EmptyHallOfFame(Jan15);
  record.At(24) = MakeEntry("Zoe", 99999, Jan15);
  WriteRecord(record);
  StartLocal(Jan15);
  KnownCaller("Ann");
  EXPECT_TRUE(End({true, true, 12345, false}).ScriptRanOut);
  EXPECT_EQ(Row(1), "Your game has ended.  Your final holdings are worth $12345.");
  EXPECT_EQ(Fg(1, 53), 14);
  EXPECT_EQ(Fg(1, 54), 10);
  EXPECT_EQ(Fg(1, 59), 6);

  StartRemote(Jan15);
  KnownCaller("Ann");
  Keys("xq");
  ASSERT_TRUE(End({true, true, 12000, false}).Returned);
  EXPECT_NE(ScreenText().find("\nYour final amount was $12000.\n"), std::string::npos);
}

struct ReplayCase {
  const char* What;
  bool Allowed;
  bool TimeLimit;
  int32_t TicksLeft;
  bool TimedOut;
  char Answer;           // 0: no offer expected
  const char* Warning;   // the time line, "" for none
};

TEST_F(EndGameTest, AnotherGameIsOfferedOnlyWhileTimeAllows) {
  constexpr int32_t Minute = TicksPerMinute;
  const ReplayCase cases[] = {
      {"replays not allowed", false, false, 30 * Minute, false, 0, ""},
      {"no time limit: the minutes are not looked at", true, false, 0, false, 'Y', ""},
      {"no time limit, declined", true, false, 30 * Minute, false, 'N', ""},
      {"one minute more than the minimum", true, true, 11 * Minute + Minute / 2, false, 'Y',
       "You have less than 12 minutes remaining."},
      {"exactly the minimum", true, true, 10 * Minute + Minute / 2, false, 0, ""},
      {"time used up", true, true, 0, false, 0, ""},
      {"a game that timed out", true, true, 30 * Minute, true, 0, ""},
      {"plenty of time, declined", true, true, 30 * Minute + Minute / 2, false, 'N',
       "You have less than 31 minutes remaining."},
  };
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(c.What);
    Start(Jan15);
    KnownCaller("Ann");
    DoorSession.PlayAgainAllowed = c.Allowed;
    DoorSession.TimeLimitActive = c.TimeLimit;
    DoorSession.TicksLeft = c.TicksLeft;
    // Keys the offer ignores come before the answer.
    Keys(c.Answer ? std::string("x?") + char(c.Answer | 0x20) + "q" : std::string("xq"));
    ASSERT_TRUE(End({false, false, 700, c.TimedOut}).Returned);

    const std::string screen = ScreenText();
    const bool again = c.Answer == 'Y';
    EXPECT_EQ(screen.find("Would you like") != std::string::npos, c.Answer != 0);
    if (c.Answer != 0) {
      EXPECT_NE(screen.find(std::string("Would you like to play again? [Y/N] ") +
                            (again ? "Yes\n" : "No\n")),
                std::string::npos);
    }
    EXPECT_EQ(screen.find("minutes remaining") != std::string::npos, *c.Warning != '\0');
    if (*c.Warning != '\0') {
      EXPECT_NE(screen.find(std::string("\n") + c.Warning + "\n"), std::string::npos);
    }
    EXPECT_EQ(screen.find("Returning to the BBS.") != std::string::npos, !again);
    EXPECT_EQ(DoorSession.PlayAgainAllowed, again);
    // The name is known again only for the next game.
    EXPECT_EQ(DoorSession.UserNameKnown, again);
  }
}

TEST_F(EndGameTest, TheOfferWaitsForYOrNInWhiteAndATypedNameStaysUnknown) {
  Start(Jan15);
  DoorSession.PlayAgainAllowed = true;
  Keys("Zed\rxabcY");
  ASSERT_TRUE(End({true, false, 700, false}).Returned);
  const std::string screen = ScreenText();
  EXPECT_NE(screen.find("\nWould you like to play again? [Y/N] Yes\n"), std::string::npos);
  int row = 1;
  while (Row(row).rfind("Would you like", 0) != 0) ++row;
  EXPECT_EQ(Fg(row, 1), 6);
  EXPECT_EQ(Fg(row, 37), 15);
  EXPECT_TRUE(DoorSession.PlayAgainAllowed);
  EXPECT_FALSE(DoorSession.UserNameKnown);  // it was not known on entry
}

TEST_F(EndGameTest, GoodbyeNamesTheBoardInAColourDrawnAtRandom) {
  Start(Jan15);
  DoorSession.BoardName = "Night Owl BBS";
  ScriptRandom({0.5, 0.0});  // colours 1 + 3 and 1 + 0
  Keys("xq");
  ASSERT_TRUE(End({false, false, 700, false}).Returned);
  EXPECT_EQ(Row(6), "Press almost any key to return to Night Owl BBS.");
  EXPECT_EQ(Fg(6, 1), 6);
  EXPECT_EQ(Fg(6, 35), 4);
  EXPECT_EQ(Fg(6, 47), 4);
  EXPECT_EQ(Fg(6, 48), 6);
  EXPECT_EQ(Row(7), "");
  EXPECT_EQ(Row(8), "Please wait.  Returning to Night Owl BBS.");
  EXPECT_EQ(Fg(8, 28), 1);
  EXPECT_EQ(Fg(8, 41), 6);

  test::SessionOptions mono;
  mono.Color = false;
  Start(Jan15, mono);
  DoorSession.BoardName = "Night Owl BBS";
  Keys("xq");
  ASSERT_TRUE(End({false, false, 700, false}).Returned);
  EXPECT_EQ(Fg(6, 35), 15);
  EXPECT_EQ(Fg(8, 28), 15);
}

TEST_F(EndGameTest, FirstGameOfANewMonthRollsOverAndRewritesTheBulletinWithoutAnEntry) {
  HallOfFameRecord december = EmptyHallOfFame(HofDate{12, 1, 2025});
  december.At(1) = MakeEntry("Bob", 2000, HofDate{12, 3, 2025});
  december.At(2) = MakeEntry("Cy", 1500, HofDate{12, 9, 2025});
  december.At(24) = MakeEntry("Zoe", 30000, HofDate{12, 31, 2025});
  WriteRecord(december);

  // Lost before the key: the rollover is on disk, the bulletin not yet.
  StartLocal(HofDate{1, 4, 2026});
  KnownCaller("Ann");
  EXPECT_TRUE(End({false, false, 50, false}).ScriptRanOut);
  HallOfFameRecord rolled = ReadRecord();
  EXPECT_EQ(EntryName(rolled.At(21)), "Bob");
  EXPECT_EQ(rolled.At(1).Amount, 0);
  EXPECT_FALSE(fs::exists(BulletinPath()));

  // A whole end of game in the new month.
  WriteRecord(december);
  StartRemote(HofDate{1, 4, 2026});
  KnownCaller("Ann");
  DoorSession.BoardName = "Night Owl BBS";
  Keys("xq");
  ASSERT_TRUE(End({false, false, 50, false}).Returned);
  EXPECT_EQ(ReadBytes(BulletinPath()), GoldenBytes("hof_new_month_empty.txt"));
  EXPECT_EQ(Row(3), "");  // this month's list is empty
}

TEST_F(EndGameTest, ACallerAtTheLimitMustBeatTheirOwnWorstPlace) {
  HallOfFameRecord record = EmptyHallOfFame(Jan15);
  for (int place = 1; place <= 20; ++place)
    record.At(place) = MakeEntry("P" + std::to_string(place), 2100 - 100 * place, Jan15);
  record.At(3) = MakeEntry("Ann", 1800, Jan15);
  record.At(24) = MakeEntry("Zoe", 99999, Jan15);
  WriteRecord(record);
  Start(Jan15);
  KnownCaller("Ann");
  DoorSession.MaxEntriesPerPlayer = 1;
  Keys("xq");
  ASSERT_TRUE(End({true, false, 1500, false}).Returned);  // beats entry 20, not Ann's 1800
  EXPECT_EQ(ScreenText().find("<--"), std::string::npos);
  EXPECT_EQ(ReadRecord().At(3).Amount, 1800);

  Start(Jan15);
  KnownCaller("Ann");
  DoorSession.MaxEntriesPerPlayer = 1;
  Keys("xq");
  ASSERT_TRUE(End({true, false, 1950, false}).Returned);
  const HallOfFameRecord after = ReadRecord();
  EXPECT_EQ(EntryName(after.At(2)), "Ann");
  EXPECT_EQ(after.At(3).Amount, 1900);   // P2 moved down into Ann's old place
  EXPECT_EQ(after.At(20).Amount, 100);   // the last place kept
  // (A full list scrolls its top off the screen by the end: the bytes sent.)
  EXPECT_NE(test::CallerBytes().find("Ann    2          1950    1/15/2026 <--"), std::string::npos);
}

}  // namespace
}  // namespace tarv
