// The game driver's whole session through the in-process harness: the
// screen check, the display-mode menu, the title with the instructions, the
// games and the end of game after each, in that order, and what the driver
// hands to the end of game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/Session.h"
#include "game/Driver.h"
#include "game/GameState.h"
#include "league/LeagueScreen.h"
#include "shell/EndGame.h"
#include "term/Output.h"
#include "tests/league_fixture.h"
#include "tests/support/Harness.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

// The text a caller was sent, ANSI sequences taken out.
std::string SentText() {
  const std::string& bytes = test::CallerBytes();
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      continue;
    }
    text.push_back(bytes[i]);
  }
  return text;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// "" when every part occurs in `text` in the order given; otherwise the
// first one that does not.
std::string MissingInOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& part : parts) {
    const size_t found = text.find(part, at);
    if (found == std::string::npos) return part;
    at = found + part.size();
  }
  return "";
}

// Keys from the caller, a tenth of a second apart: the prompts flush what is
// typed ahead of them.
void Keys(const std::string& keys) {
  for (char key : keys) test::Type(std::string(1, key), 100);
}

// Keys of a game played without trading for `years` years, then quit.
std::string QuitAfter(int years) {
  std::string keys;
  for (int year = 0; year < years; ++year) keys += "nx";  // next year, dismiss the report
  return keys + "qyx";  // quit, yes, dismiss the report
}

constexpr const char* Menu = "Before we get started, please pick a display mode:";
constexpr const char* Title = "Tarvoline version 1.07.";
constexpr const char* Board = "Tarvoline Big Board";
constexpr const char* Replay = "Would you like to play again? [Y/N] ";

class Driver : public ::testing::Test {
 protected:
  // A caller on the line; the program's directory is a fresh one of the
  // test's own with a short instructions document, where the Hall of Fame
  // file is written.
  void Start(test::SessionOptions options = {}) {
    dir_ = fs::temp_directory_path() /
           ("tarv-driver-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "TARVOL.INS", std::ios::binary)
        << "C 07 7\r\n+ 0E F HOW TO PLAY\r\nE\r\n";
    options.ProgramDir = dir_.string() + "/";
    options.Color = false;  // the display state at start-up: monochrome
    test::StartSession(options);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(Driver, SessionRunsInItsOrder) {
  Start();
  Keys("1");            // menu: ANSI colour
  Keys("i");            // title: the instructions
  Keys("x");            // end of the instructions
  Keys(QuitAfter(0));   // one game, quit in the first year
  Keys("x");            // to the Hall of Fame
  Keys("x");            // goodbye
  const test::RunResult r = test::Run(RunGame);
  ASSERT_TRUE(r.Returned) << "ended " << r.Ended << " ran out " << r.ScriptRanOut;

  const std::string text = SentText();
  EXPECT_EQ(MissingInOrder(text, {Menu, "Thank you.  Please enjoy the game.", Title,
                                  "Press \"I\" for instructions", "HOW TO PLAY", Board,
                                  "Enter move >", "Your game has ended. Your final score is " +
                                                      std::to_string(Game.PlayerCash) + " points.",
                                  "Hall Of Fame", "Please wait.  Returning to the BBS.\r\n"}),
            "");
  EXPECT_EQ(Count(text, Menu), 1);
  EXPECT_EQ(Count(text, Title), 1);
  // Another game is not allowed by the session: exactly one is played.
  EXPECT_EQ(Count(text, "Your game has ended."), 1);
  EXPECT_EQ(Count(text, Replay), 0);
  // Nothing after the goodbye; the menu's colour choice is in force.
  EXPECT_TRUE(text.ends_with("Please wait.  Returning to the BBS.\r\n"));
  EXPECT_TRUE(Display.RemoteColor);
  EXPECT_TRUE(Display.LocalColor);
  EXPECT_FALSE(DoorSession.PlayAgainAllowed);
}

TEST_F(Driver, ScreenCheckOnlyForShortScreens) {
  struct Case {
    uint8_t Lines;
    bool Checked;
  };
  for (const Case& c : {Case{22, true}, Case{23, false}, Case{24, false}}) {
    SCOPED_TRACE(int(c.Lines));
    test::SessionOptions options;
    options.ScreenLines = c.Lines;
    Start(options);
    Keys("q");  // the screen check's key, or the menu's Q
    const test::RunResult r = test::Run(RunGame);
    EXPECT_TRUE(r.Ended);
    EXPECT_EQ(r.ExitCode, 0);
    const std::string text = SentText();
    EXPECT_EQ(Count(text, "your screen only displays 22 lines."), c.Checked ? 1 : 0);
    // The game does not start after the check; the menu's Q ends it there.
    EXPECT_EQ(Count(text, Menu), c.Checked ? 0 : 1);
    EXPECT_EQ(Count(text, Title), 0);
  }
}

TEST_F(Driver, AvatarChoicesOnlyWhenAllowed) {
  for (bool avatar : {false, true}) {
    SCOPED_TRACE(avatar);
    Start();
    DoorSession.AvatarAllowed = avatar;
    Keys("3");  // ignored unless offered
    Keys("q");
    const test::RunResult r = test::Run(RunGame);
    const std::string text = SentText();
    EXPECT_EQ(Count(text, "\"3\" AVATAR/1 Color"), avatar ? 1 : 0);
    EXPECT_EQ(Count(text, "\"4\" AVATAR/1 Monochrome"), avatar ? 1 : 0);
    EXPECT_EQ(Count(text, "\"0\""), 0);  // plain ASCII is never offered
    // With AVATAR allowed the 3 is taken and the title follows (in AVATAR
    // codes); otherwise Q at the menu ends the program.
    EXPECT_EQ(Count(text, "Drovik"), avatar ? 1 : 0);
    EXPECT_EQ(Display.RemoteDisplay, avatar ? DisplayAvatar : DisplayAnsi);
    EXPECT_TRUE(r.Ended);
  }
}

TEST_F(Driver, AnotherGameWhileTheCallerWantsOne) {
  test::SessionOptions options;
  options.TimeLimitMinutes = 60;
  Start(options);
  DoorSession.PlayAgainAllowed = true;
  Keys("1x");
  Keys(QuitAfter(1) + "x" + "y");  // game, Hall of Fame, another one
  Keys(QuitAfter(0) + "x" + "n");  // game, Hall of Fame, no more
  Keys("x");                       // goodbye
  const test::RunResult r = test::Run(RunGame);
  ASSERT_TRUE(r.Returned) << "ended " << r.Ended << " ran out " << r.ScriptRanOut;

  const std::string text = SentText();
  EXPECT_EQ(Count(text, Menu), 1);
  EXPECT_EQ(Count(text, Title), 1);
  EXPECT_EQ(Count(text, "Your game has ended."), 2);
  EXPECT_EQ(Count(text, Replay), 2);
  EXPECT_EQ(MissingInOrder(text, {Replay, "Yes", Board, Replay, "No", "Returning to the BBS."}),
            "");
  // The second game started afresh: it was quit in its first year.
  EXPECT_EQ(Game.Year, 1);
  EXPECT_FALSE(DoorSession.PlayAgainAllowed);
}

TEST_F(Driver, OnlyAGameThatReachedItsTenthYearEntersTheHallOfFame) {
  struct Case {
    int YearsBeforeQuit;
    bool Enters;
  };
  // A quit at the tenth year's prompt still completes the tenth year.
  for (const Case& c : {Case{9, true}, Case{4, false}}) {
    SCOPED_TRACE(c.YearsBeforeQuit);
    Start();
    Keys("1x" + QuitAfter(c.YearsBeforeQuit));
    if (c.Enters) Keys("Ann\r");  // the name, asked for: none came from a drop file
    Keys("xx");
    const test::RunResult r = test::Run(RunGame);
    ASSERT_TRUE(r.Returned) << "ended " << r.Ended << " ran out " << r.ScriptRanOut;
    const std::string text = SentText();
    EXPECT_GT(Game.PlayerCash, 0);
    EXPECT_EQ(Count(text, "please enter your name:"), c.Enters ? 1 : 0);
    EXPECT_EQ(Count(text, " <--"), c.Enters ? 1 : 0);
    EXPECT_EQ(Count(text, "Ann"), c.Enters ? 2 : 0);  // typed, then listed
    EXPECT_EQ(fs::exists(dir_ / "TARV.HOF") && fs::file_size(dir_ / "TARV.HOF") == 1224,
              c.Enters);
  }
}

TEST_F(Driver, NoOtherGameAfterTheCallersTimeRanOut) {
  // The time-out the move loop records reaches the end of game: with time
  // enough left otherwise, another game is offered only without it.
  for (bool timedOut : {false, true}) {
    SCOPED_TRACE(timedOut);
    test::SessionOptions options;
    options.TimeLimitMinutes = 60;
    Start(options);
    DoorSession.PlayAgainAllowed = true;
    Game.GameTimedOut = timedOut;
    // A timed-out game skips every move prompt: one market year is shown.
    Keys(timedOut ? "1xx" : "1x" + QuitAfter(0));
    Keys("x");
    if (!timedOut) Keys("n");
    Keys("x");
    const test::RunResult r = test::Run(RunGame);
    ASSERT_TRUE(r.Returned) << "ended " << r.Ended << " ran out " << r.ScriptRanOut;
    EXPECT_EQ(Count(SentText(), Replay), timedOut ? 0 : 1);
    EXPECT_FALSE(DoorSession.PlayAgainAllowed);
  }
}

TEST_F(Driver, OnlyABoardInALeagueShowsTheLeaguesScreenAfterTheHallOfFame) {
  for (bool inLeague : {false, true}) {
    SCOPED_TRACE(inLeague);
    Start();
    if (inLeague) {
      // Node 2 of league 7, with its mailer's directories.
      for (const char* sub : {"in", "out", "bad"}) fs::create_directory(dir_ / sub);
      std::ofstream(dir_ / "TARVLEAG.CFG")
          << "Node 2\nLeague 7\nInbound " << (dir_ / "in").string() << "\nOutbound "
          << (dir_ / "out").string() << "\nQuarantine " << (dir_ / "bad").string() << "\n";
      std::ofstream(dir_ / "TARVLEAG.ROS") << test::RosterText({1, 2});
      std::ofstream(dir_ / "TARVLEAG.KEY") << EncodeLeagueKeyFile(test::KeyOf(2));
      fs::permissions(dir_ / "TARVLEAG.KEY", fs::perms::owner_read | fs::perms::owner_write);
    }
    Keys("1x" + QuitAfter(0) + "x");  // to the Hall of Fame
    if (inLeague) Keys("x");          // to the league's
    Keys("x");                        // goodbye
    const test::RunResult r = test::Run(RunGame);
    ASSERT_TRUE(r.Returned) << "ended " << r.Ended << " ran out " << r.ScriptRanOut;
    const std::string text = SentText();
    EXPECT_EQ(AfterHallOfFame == LeagueAfterHallOfFame, inLeague);
    EXPECT_EQ(Count(text, "League"), inLeague ? 2 : 0);  // the prompt and the title
    EXPECT_EQ(MissingInOrder(text, {"Tarvoline Hall Of Fame", "Your final amount was",
                                    "Tarvoline League Hall Of Fame", "Returning to the BBS."}),
              inLeague ? "" : "Tarvoline League Hall Of Fame");
    // A board in no league has no file of the league's.
    if (!inLeague) {
      for (const auto& file : fs::directory_iterator(dir_)) {
        EXPECT_FALSE(file.path().filename().string().starts_with("TARVLEAG")) << file.path();
      }
    }
  }
}

}  // namespace
}  // namespace tarv
