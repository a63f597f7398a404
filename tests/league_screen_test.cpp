// The league at a game's end, as the caller sees it through the in-process
// harness: the result that entered the local Hall of Fame leaves in a packet
// at once, the other boards' packets are taken, and after a key the League
// Hall of Fame screen shows the league with this caller's entry marked, in
// the local screen's style, fitting the screen; then the game goes on as
// before. A failure of the league's files costs the caller nothing: it goes
// to the error log, and the screen shows the record as it is or is left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "league/LeagueScreen.h"
#include "platform/Files.h"
#include "shell/EndGame.h"
#include "shell/ShellState.h"
#include "tests/league_fixture.h"
#include "tests/support/Harness.h"

namespace tarv {
namespace {

using test::CallerScreen;
using test::PacketOf;
using test::ReadBytes;
using test::Result;
using test::WriteBytes;
namespace fs = std::filesystem;

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Row(int row) { return TrimRight(CallerScreen().RowText(row)); }
uint8_t Fg(int row, int column) { return CallerScreen().Cell(row, column).Foreground; }

// Keys one at a time, a tenth of a second apart, as a caller types them.
void Keys(const std::string& keys) {
  for (char key : keys) test::Type(std::string(1, key), 100);
}

// A line of the league's list as the screen shows it.
std::string ListRow(const std::string& name, int place, int32_t amount, const std::string& date,
                    const std::string& board) {
  return RightAligned(name, 24) + RightAligned(std::to_string(place), 6) +
         RightAligned(std::to_string(amount), 11) + date + "  " + board;
}

const std::string Title = std::string(25, ' ') + "Tarvoline League Hall Of Fame";
const std::string Heading = std::string(18, ' ') + "Player  Rank     Amount   Date       Board";

// Board 2 of league 7 (LeagueDirTest) with a caller on the line, at the end
// of a game on 10 March 2026, the league's routine following the Hall of
// Fame as the game sets it on a board in a league.
class LeagueEndGame : public test::LeagueDirTest {
 protected:
  void TearDown() override {
    ResetShellState();
    LeagueDirTest::TearDown();
  }
  void Start(uint8_t lines = 24, int timeLimitMinutes = -1) {
    test::SessionOptions options;
    options.ProgramDir = (Dir / "door").string() + "/";
    options.ScreenLines = lines;
    options.TimeLimitMinutes = timeLimitMinutes;
    test::StartSession(options);
    SetDate(test::March10);
    Tasker.StartYear = 2026;
    Tasker.StartMonth = 3;
    Tasker.StartDay = 10;
    DoorSession.BulletinPath = Door("TARVHOF.TXT").string();
    SetNameString(4, (Dir / "DVK.LOG").string());
    DoorSession.UserName = "Ann Two";
    DoorSession.UserNameKnown = true;
    AfterHallOfFame = LeagueAfterHallOfFame;
  }
  test::RunResult End(int32_t amount, bool completed = true) {
    return test::Run([&] { EndGame("Investors", completed, false, true, amount, false); });
  }
};

TEST_F(LeagueEndGame, TheResultIsQueuedAndTheLeagueScreenMarksIt) {
  Join(2);
  WriteBytes(In("03000001.TLP"),
             PacketOf(3, 1, {Result("Bea Three", 9000, {3, 9, 2026}), Result("Cy Three", 3000)}));
  WriteBytes(In("04000001.TLP"), PacketOf(4, 1, {Result("Di Four", 5000)}));
  Start();
  Keys("xxq");  // the Hall of Fame, the league's, the goodbye
  ASSERT_TRUE(End(7000).Returned);

  // The result was queued at the end of the game (it leaves with the daily
  // event, or with a game's end once it has waited an hour), and the others
  // taken.
  EXPECT_TRUE(Files("out").empty());
  EXPECT_NE(ReadBytes(Door("TARVLEAG.OUT")).find(" 2026-03-10 7000 Ann Two\r\n"),
            std::string::npos);
  EXPECT_TRUE(Files("in").empty());
  EXPECT_FALSE(fs::exists(Dir / "DVK.LOG"));
  // So is the league's bulletin, beside the Hall of Fame's.
  EXPECT_NE(ReadBytes(Door("TARVLEAG.TXT"))
                .find(RightAligned("Ann Two", 30) + "       7000  3/10/2026  Board 2\r\n"),
            std::string::npos);

  // The local screen came first, the league's after a key of its own.
  const std::string& sent = test::CallerBytes();
  const size_t local = sent.find("Your final amount was");
  const size_t prompt = sent.find("Press almost any key to see the League Hall of Fame. ");
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(local, prompt);

  EXPECT_EQ(Row(1), Title);
  EXPECT_EQ(Fg(1, 26), 11);
  EXPECT_EQ(Fg(1, 43), 10);
  EXPECT_EQ(Row(2), Heading);
  EXPECT_EQ(Fg(2, 19), 6);
  EXPECT_EQ(Row(3), ListRow("Bea Three", 1, 9000, "   3/9/2026 ", "Board 3"));
  EXPECT_EQ(Fg(3, 16), 15);
  EXPECT_EQ(Row(4), ListRow("Ann Two", 2, 7000, "   3/10/2026", "Board 2") + " <--");
  EXPECT_EQ(Fg(4, 18), 9);
  EXPECT_EQ(Fg(4, 64), 9);
  EXPECT_EQ(Row(5), ListRow("Di Four", 3, 5000, "   3/10/2026", "Board 4"));
  EXPECT_EQ(Fg(5, 18), 2);
  EXPECT_EQ(Row(6), ListRow("Cy Three", 4, 3000, "   3/10/2026", "Board 3"));
  EXPECT_EQ(Row(7), "");
  // Then the game goes on as before.
  EXPECT_EQ(Row(8), "Press almost any key to return to your BBS.");
  EXPECT_EQ(Row(10), "Please wait.  Returning to the BBS.");
  EXPECT_EQ(test::CompareCallerWithLocal(), "");
}

TEST_F(LeagueEndGame, TheScreenFitsWithTheCallersPlaceAlwaysShown) {
  // A full list of other boards' results; this caller's lands at place 19.
  LeagueRecord record = EmptyLeagueRecord(7, test::March10);
  record.BoardNames = {{3, "Board 3"}, {4, "Board 4"}};
  for (int n = 1; n <= HofListPlaces; ++n)
    EnterLeagueResult(record, Result("Player " + std::to_string(n), 1000 * (21 - n) + 100),
                      3 + n % 2, test::March10);
  for (uint8_t lines : {uint8_t(23), uint8_t(24)}) {
    SCOPED_TRACE(int(lines));
    Join(2);
    WriteBytes(Door("TARVLEAG.HOF"), EncodeLeagueRecord(record));
    fs::remove(Door("TARV.HOF"));
    Start(lines, 60);
    DoorSession.PlayAgainAllowed = true;
    Keys("xxnq");  // the Hall of Fame, the league's, no other game, the goodbye
    ASSERT_TRUE(End(3050).Returned);

    // Every line the end of game still writes fits below the list: the
    // title stays on the first row.
    const int shown = LeaguePlacesShown(lines);
    EXPECT_EQ(shown, lines - 9);
    EXPECT_EQ(Row(1), Title);
    EXPECT_EQ(Row(3), ListRow("Player 1", 1, 20100, "   3/10/2026", "Board 4"));
    EXPECT_EQ(Row(1 + shown), ListRow("Player " + std::to_string(shown - 1), shown - 1,
                                      1000 * (22 - shown) + 100, "   3/10/2026",
                                      shown % 2 == 0 ? "Board 4" : "Board 3"));
    EXPECT_EQ(Row(2 + shown), ListRow("Ann Two", 19, 3050, "   3/10/2026", "Board 2") + " <--");
    EXPECT_EQ(Fg(2 + shown, 18), 9);
    EXPECT_EQ(Row(lines - 5), "You have less than 60 minutes remaining.");
    EXPECT_EQ(Row(lines - 4), "Would you like to play again? [Y/N] No");
    EXPECT_EQ(Row(lines - 1), "Please wait.  Returning to the BBS.");
    EXPECT_EQ(test::CompareCallerWithLocal(lines), "");
  }
}

TEST_F(LeagueEndGame, AResultThatDidNotEnterStaysHomeButTheLeagueIsShown) {
  Join(2);
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("Bea Three", 9000)}));
  Start();
  Keys("xxq");
  ASSERT_TRUE(End(99999, false).Returned);  // the game did not run its course
  EXPECT_TRUE(Files("out").empty());
  EXPECT_FALSE(fs::exists(Door("TARVLEAG.OUT")));
  EXPECT_EQ(Row(1), Title);
  EXPECT_EQ(Row(3), ListRow("Bea Three", 1, 9000, "   3/10/2026", "Board 3"));
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(CallerScreen().RowText(3).find("<--"), std::string::npos);
}

TEST_F(LeagueEndGame, WhenTheLeaguesWorkFailsTheScreenShowsTheRecordAsTheMonthMakesIt) {
  // Without the roster neither the send nor the import runs. With no record
  // either, the screen is left out; a record of last month shows this
  // month's list empty, as the next import will make it, the file unchanged.
  Join(2);
  fs::remove(Door("TARVLEAG.ROS"));
  Start();
  Keys("xq");
  ASSERT_TRUE(End(7000).Returned);
  EXPECT_EQ(test::CallerBytes().find("League"), std::string::npos);
  EXPECT_EQ(Row(7), "Press almost any key to return to your BBS.");

  LeagueRecord record = EmptyLeagueRecord(7, {2, 20, 2026});
  record.BoardNames[3] = "Board 3";
  EnterLeagueResult(record, Result("Bea Three", 9000, {2, 20, 2026}), 3, {2, 20, 2026});
  const std::string february = EncodeLeagueRecord(record);
  WriteBytes(Door("TARVLEAG.HOF"), february);
  fs::remove(Door("TARV.HOF"));
  Start();
  Keys("xxq");
  ASSERT_TRUE(End(7000).Returned);
  EXPECT_EQ(Row(1), Title);
  EXPECT_EQ(Row(2), Heading);
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(ReadBytes(Door("TARVLEAG.HOF")), february);
}

TEST_F(LeagueEndGame, ALeagueFailureCostsTheCallerNothing) {
  // Settings that cannot be read: the result waits in the outgoing state,
  // the error log says why, and the game goes on without the league's
  // screen, exactly as on a board in no league.
  Join(2);
  WriteBytes(Door("TARVLEAG.CFG"), "Node two\r\n");
  Start();
  Keys("xq");
  ASSERT_TRUE(End(7000).Returned);
  EXPECT_EQ(test::CallerBytes().find("League"), std::string::npos);
  EXPECT_EQ(Row(3), std::string(33, ' ') + "Ann Two    1          7000    3/10/2026 <--");
  EXPECT_EQ(Row(7), "Press almost any key to return to your BBS.");
  EXPECT_EQ(fs::file_size(Door("TARV.HOF")), 1224u);
  EXPECT_NE(ReadBytes(Door("TARVLEAG.OUT")).find(" 2026-03-10 7000 Ann Two\r\n"),
            std::string::npos);
  const std::string settingsFault = Door("TARVLEAG.CFG").string() +
                                    " line 1: \"Node\" must be a number from 1 to 1295";
  EXPECT_NE(Log().find("League work left for later at 12:0:0  3/10/2026.\r\n" + settingsFault +
                       " (the next game's end or the daily event tries again)\r\n\r\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find(settingsFault, Log().find(settingsFault) + 1), std::string::npos);

  // A lock held by another node: the league's record, or its queue. The
  // caller waits a second for them in all; the screen shows the record as it
  // is, and the result leaves with the next send: queued, or set pending
  // when the queue's lock was held.
  struct Held {
    const char* LockFile;
    std::vector<std::string> Logged;
  };
  const std::string afterASecond = ": still locked by another process after 1 s";
  const std::string later = " (the next game's end or the daily event tries again)";
  const Held helds[] = {
      {"TARVLEAG.LCK",
       {Door("TARVLEAG.LCK").string() + afterASecond + later,
        Door("TARVLEAG.LCK").string() + ": locked by another process" + later}},
      {"TARVLEAG.OLK",
       {Door("TARVLEAG.OLK").string() + afterASecond + "; the result waits in " +
            Door("TARVLEAG.PND").string() + " for the next send" + later,
        Door("TARVLEAG.OLK").string() + ": locked by another process" + later}},
  };
  for (const Held& held : helds) {
    SCOPED_TRACE(held.LockFile);
    Join(2);
    for (const char* old : {"DVK.LOG", "door/TARV.HOF", "door/TARVLEAG.OUT"}) fs::remove(Dir / old);
    for (const std::string& sent : Files("out")) fs::remove(Dir / "out" / sent);
    LeagueRecord record = EmptyLeagueRecord(7, test::March10);
    record.BoardNames[3] = "Board 3";
    EnterLeagueResult(record, Result("Bea Three", 9000), 3, test::March10);
    WriteBytes(Door("TARVLEAG.HOF"), EncodeLeagueRecord(record));
    Start();
    FileHandle other;
    ASSERT_EQ(OpenFile(Door(held.LockFile).string(), OpenHow::Create, LockKind::Exclusive, other),
              0);
    // Typed a moment after the wait: a longer wait would lose it to the
    // flush before the league's key.
    Keys("x");
    test::Type("x", LeagueShortWaitMs + 500);
    Keys("q");
    ASSERT_TRUE(End(8000).Returned);
    CloseFile(other);
    EXPECT_EQ(Row(1), Title);
    EXPECT_EQ(Row(3), ListRow("Bea Three", 1, 9000, "   3/10/2026", "Board 3"));
    EXPECT_EQ(Row(4), "");
    for (const std::string& logged : held.Logged)
      EXPECT_NE(Log().find(logged), std::string::npos) << logged << "\n" << Log();
    EXPECT_EQ(Log().find("League result not sent"), std::string::npos);
    EXPECT_TRUE(Files("out").empty());
    EXPECT_EQ(SendPendingLeagueResults().Results, 1);
    EXPECT_FALSE(fs::exists(Door("TARVLEAG.PND")));
  }
}

}  // namespace
}  // namespace tarv
