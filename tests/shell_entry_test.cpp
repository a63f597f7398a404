// The screens a session opens with: the screen-height check, the
// display-mode menu and the title screen, as the caller (through a real
// terminal emulator) and the sysop (the local direct-video screen) see them,
// and the display state the menu leaves.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Line.h"
#include "platform/Wait.h"
#include "shell/EntryScreens.h"
#include "shell/ShellState.h"
#include "term/Comm.h"
#include "term/Input.h"
#include "term/LocalVideo.h"
#include "term/Output.h"
#include "term/StatusLine.h"
#include "term/Tasker.h"
#include "tests/support/VtermScreen.h"
#include "tests/support/VtermSetup.h"

namespace tarv {
namespace {

struct ProgramEnded {
  int Code;
};
struct ScriptRanOut {};

[[noreturn]] void ThrowProgramEnded(int code) { throw ProgramEnded{code}; }
[[noreturn]] void ThrowScriptRanOut() { throw ScriptRanOut{}; }

// Exit routines that ran (the end of the program runs the chain first).
int ExitRoutinesRun = 0;
void CountExitRoutine() { ++ExitRoutinesRun; }

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

struct Outcome {
  bool Returned = false;
  bool Ended = false;
  int ExitCode = -1;
  bool RanOut = false;
  // The program ended before a minute of silence had passed, so by its own
  // choice and not by the caller's inactivity watchdog.
  bool EndedAtOnce() const { return Ended && ExitCode == 0 && EndedAtMs < 60'000; }
  int64_t EndedAtMs = 0;
};

class EntryScreensTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetEndHook(nullptr);
    SetScriptEndHook(nullptr);
    SetLine(nullptr);
    ClearFakeInput();
    TakeFakeConsoleOutput();
    ResetExitChain();
  }

  // A session as door setup leaves it: a caller with an ANSI terminal on the
  // (fake) line, mirrored on the local screen, or a local player; the display
  // state at its start-up values (remote ANSI, local direct video, both
  // monochrome).
  void Start(bool remote, uint8_t screenLines = 24) {
    test::ResetTerminalForTest();
    ResetShellState();
    SetEndHook(ThrowProgramEnded);
    SetScriptEndHook(ThrowScriptRanOut);
    ExitRoutinesRun = 0;
    ChainExitRoutine(CountExitRoutine);

    remote_ = remote;
    DoorSession.ScreenLines = screenLines;
    if (remote) {
      DoorSession.LocalMode = false;
      DoorSession.LocalEcho = true;
      OpenCommPort();
    }
    caller_ = std::make_unique<test::VtermScreen>(screenLines, 80);
    sent_.clear();
    TakeFakeLineOutput();
    TakeFakeConsoleOutput();
  }

  // Keys from the caller, or from the local keyboard in a local session, a
  // tenth of a second apart, each after the program waits for it.
  void Keys(const std::string& keys) {
    for (char key : keys)
      FakeInput(remote_ ? FakeSource::Line : FakeSource::Keyboard, std::string(1, key), 100);
  }

  Outcome Run(const std::function<void()>& fn) {
    Outcome outcome;
    try {
      fn();
      outcome.Returned = true;
    } catch (const ProgramEnded& e) {
      outcome.Ended = true;
      outcome.ExitCode = e.Code;
      outcome.EndedAtMs = NowMs();
    } catch (const ScriptRanOut&) {
      outcome.RanOut = true;
    }
    CatchUp();
    return outcome;
  }

  void CatchUp() {
    FlushOutput();
    const std::string bytes = TakeFakeLineOutput();
    sent_ += bytes;
    caller_->Feed(bytes);
  }

  std::string CallerRow(int row) { return TrimRight(caller_->RowText(row)); }
  static std::string LocalRow(int row) { return TrimRight(ScreenRowText(VideoScreen(), row)); }
  static uint8_t LocalFg(int row, int column) {
    return VideoScreen().Cells[size_t(row - 1)][size_t(column - 1)].Attr & 0x0F;
  }

  // Rows first..first+n-1 of the screen that shows the session: the
  // caller's, else the local one.
  std::vector<std::string> Rows(int first, int count) {
    std::vector<std::string> rows;
    for (int row = first; row < first + count; ++row)
      rows.push_back(remote_ ? CallerRow(row) : LocalRow(row));
    return rows;
  }

  // The row reads `text` and columns first..last are in `fg`, on the
  // caller's screen (in a remote session) and on the local one.
  void ExpectRow(int row, const std::string& text) {
    if (remote_) {
      EXPECT_EQ(CallerRow(row), text) << "caller's row " << row;
    }
    EXPECT_EQ(LocalRow(row), text) << "local row " << row;
  }
  void ExpectFg(int row, int first, int last, uint8_t fg) {
    for (int column = first; column <= last; ++column) {
      if (remote_) {
        EXPECT_EQ(caller_->Cell(row, column).Foreground, fg)
            << "caller's row " << row << " column " << column;
      }
      EXPECT_EQ(LocalFg(row, column), fg) << "local row " << row << " column " << column;
    }
  }
  void ExpectSameScreens() {
    CatchUp();
    EXPECT_EQ(test::CompareScreens(*caller_, VideoScreen(), caller_->Rows()), "");
  }

  bool remote_ = true;
  std::string sent_;  // every byte sent to the caller
  std::unique_ptr<test::VtermScreen> caller_;
};

// --- screen check ----------------------------------------------------------------

TEST_F(EntryScreensTest, ShortScreenIsToldTheNumbersAndSentBack) {
  for (bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "caller" : "local");
    Start(remote, 22);
    Keys("x");
    const Outcome r = Run([] { CheckScreenLines(23); });
    EXPECT_TRUE(r.EndedAtOnce());
    EXPECT_EQ(ExitRoutinesRun, 1);
    EXPECT_EQ(ShellLastKey, 'x');
    EXPECT_EQ(Rows(1, 8), (std::vector<std::string>{
                              "",
                              "Your setup shows that your screen only displays 22 lines.",
                              "This game requires a minimum of 23 lines.",
                              "Check your BBS settings and make the needed changes before trying "
                              "again.",
                              "Thank you.  Please press almost any key to return to your BBS.",
                              "",
                              "Please wait... returning to the BBS.",
                              ""}));
    if (remote) {
      ExpectSameScreens();
    }
  }
}

TEST_F(EntryScreensTest, ScreenCheckFlushesKeysTypedAhead) {
  Start(true, 20);
  FakeInput(FakeSource::Line, "a", 0);  // waiting before the prompt
  const Outcome r = Run([] { CheckScreenLines(23); });
  // Nobody answered the prompt itself: the watchdog ended the session.
  EXPECT_TRUE(r.Ended);
  EXPECT_FALSE(r.EndedAtOnce());
  EXPECT_EQ(CallerRow(2), "Your setup shows that your screen only displays 20 lines.");
}

// --- display-mode menu --------------------------------------------------------------

constexpr const char* MenuTitle = "Before we get started, please pick a display mode:";
const std::string QLine = "       \"Q\" None - Exit game now";
const std::string ZeroLine = "       \"0\" ASCII text";
const std::string OneLine = "       \"1\" ANSI Color";
const std::string TwoLine = "       \"2\" ANSI Monochrome";
const std::string ThreeLine = "       \"3\" AVATAR/1 Color";
const std::string FourLine = "       \"4\" AVATAR/1 Monochrome";
const std::string CLine = "       \"C\" Direct Video Color";
const std::string MLine = "       \"M\" Direct Video Monochrome";

TEST_F(EntryScreensTest, MenuOffersTheAllowedChoicesInTheirOrder) {
  struct Case {
    const char* Name;
    bool Remote;
    MenuKeys Allowed;
    std::vector<std::string> Choices;
  };
  const std::vector<Case> cases = {
      {"caller, ANSI only", true, "12Q", {QLine, OneLine, TwoLine}},
      {"caller, AVATAR allowed", true, "1234Q", {QLine, OneLine, TwoLine, ThreeLine, FourLine}},
      {"caller never sees direct video", true, "MC0Q21", {QLine, ZeroLine, OneLine, TwoLine}},
      {"local, ANSI only", false, "12Q", {QLine, OneLine, TwoLine, CLine, MLine}},
      {"local, AVATAR allowed",
       false,
       "1234Q",
       {QLine, OneLine, TwoLine, ThreeLine, FourLine, CLine, MLine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(c.Remote);
    Keys(c.Remote ? "2" : "m");  // a choice that keeps both screens readable
    const MenuKeys allowed = c.Allowed;
    ASSERT_TRUE(Run([allowed] { ChooseDisplayMode(allowed); }).Returned);

    std::vector<std::string> expected = {"", MenuTitle, ""};
    expected.insert(expected.end(), c.Choices.begin(), c.Choices.end());
    expected.insert(expected.end(), {"", "", "Thank you.  Please enjoy the game.", ""});
    EXPECT_EQ(Rows(1, int(expected.size())), expected);
    // Drawn in the start-up colours (monochrome), the thanks in (10, 15).
    const int thanks = int(expected.size()) - 1;
    ExpectFg(4, 8, 10, 7);
    ExpectFg(thanks, 1, 34, 15);
    if (c.Remote) {
      ExpectSameScreens();
    }
  }
}

// What the display state reads after a choice.
struct DisplayChoice {
  uint8_t RemoteDisplay, LocalDisplay;
  bool RemoteColor, LocalColor;
  bool operator==(const DisplayChoice&) const = default;
};
std::ostream& operator<<(std::ostream& out, const DisplayChoice& d) {
  return out << "remote " << int(d.RemoteDisplay) << (d.RemoteColor ? " colour" : " mono")
             << ", local " << int(d.LocalDisplay) << (d.LocalColor ? " colour" : " mono");
}
DisplayChoice DisplayNow() {
  return {Display.RemoteDisplay, Display.LocalDisplay, Display.RemoteColor, Display.LocalColor};
}

TEST_F(EntryScreensTest, ChoiceSetsTheDisplayState) {
  struct Case {
    const char* Name;
    bool Remote;
    MenuKeys Allowed;
    std::string Keys;      // ignored keys, then the choice
    bool StartInColour;    // both colour flags set before the menu
    DisplayChoice After;
  };
  const std::vector<Case> cases = {
      {"caller 1: ANSI colour on both", true, "12Q", "1", false, {2, 4, true, true}},
      {"caller 2: monochrome on both", true, "12Q", "2", true, {2, 4, false, false}},
      {"caller 3: AVATAR colour", true, "1234Q", "3", false, {3, 4, true, true}},
      {"caller 4: AVATAR mono", true, "1234Q", "4", true, {3, 4, false, false}},
      {"caller 0: ASCII, colour kept", true, "012Q", "0", true, {1, 4, true, true}},
      {"caller: keys outside the menu do nothing",
       true,
       "12Q",
       "0345cmMCxI \x1b\r1",
       false,
       {2, 4, true, true}},
      {"local c: direct video colour", false, "12Q", "c", false, {0, 4, false, true}},
      {"local M: direct video mono", false, "12Q", "M", true, {0, 4, true, false}},
      {"local m after ignored 3 and 0", false, "12Q", "30m", true, {0, 4, true, false}},
      {"local 0: plain text locally", false, "0Q", "0", false, {2, 1, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(c.Remote);
    Display.RemoteColor = Display.LocalColor = c.StartInColour;
    Keys(c.Keys);
    const MenuKeys allowed = c.Allowed;
    ASSERT_TRUE(Run([allowed] { ChooseDisplayMode(allowed); }).Returned);
    EXPECT_EQ(DisplayNow(), c.After);
    EXPECT_EQ(ShellLastKey, std::toupper(c.Keys.back()));
    EXPECT_FALSE(FakeInputPending());
    if (c.Remote) {
      // Nothing echoed and no bell for the ignored keys.
      EXPECT_EQ(caller_->Bells(), 0);
    }
    if (c.Remote && c.After.RemoteDisplay != DisplayAvatar) {
      const int thanks = 6 + int(c.Allowed.size());
      EXPECT_EQ(CallerRow(thanks - 2), "");
      EXPECT_EQ(CallerRow(thanks - 1), "");
      EXPECT_EQ(CallerRow(thanks), "Thank you.  Please enjoy the game.");
    }
  }
}

TEST_F(EntryScreensTest, ThanksAreInTheChosenColours) {
  Start(true);
  Keys("1");
  ASSERT_TRUE(Run([] { ChooseDisplayMode("12Q"); }).Returned);
  ExpectFg(9, 1, 34, 10);
  ExpectSameScreens();
}

TEST_F(EntryScreensTest, QuitEndsTheProgramAtOnce) {
  for (bool remote : {true, false}) {
    for (const char* keys : {"Q", "7q"}) {
      SCOPED_TRACE(std::string(remote ? "caller " : "local ") + keys);
      Start(remote);
      Keys(keys);
      const Outcome r = Run([] { ChooseDisplayMode("1234Q"); });
      EXPECT_TRUE(r.EndedAtOnce());
      EXPECT_EQ(ExitRoutinesRun, 1);
      EXPECT_EQ(ShellLastKey, 'Q');
      // Nothing more was written after the menu and its empty line.
      const int after = remote ? 10 : 12;
      EXPECT_EQ(Rows(after - 1, 3), (std::vector<std::string>{"", "", ""}));
      EXPECT_EQ(Rows(after - 2, 1)[0], remote ? FourLine : MLine);
      EXPECT_EQ(DisplayNow(), (DisplayChoice{2, 4, false, false}));
    }
  }
}

TEST_F(EntryScreensTest, LocalAnsiOrAvatarChoiceTurnsTheLocalConsoleToThatKind) {
  struct Case {
    char Key;
    uint8_t Kind;
    bool Colour;
    std::string Thanks;  // the thanks' colour as the local console gets it
  };
  for (const Case& c : {Case{'1', DisplayAnsi, true, "\x1b[00;32;01m"},
                        Case{'2', DisplayAnsi, false, "\x1b[00;37;01m"},
                        Case{'3', DisplayAvatar, true, "\x16\x01\x0a"},
                        Case{'4', DisplayAvatar, false, "\x16\x01\x0f"}}) {
    SCOPED_TRACE(c.Key);
    Start(false);
    Keys(std::string(1, c.Key));
    ASSERT_TRUE(Run([] { ChooseDisplayMode("1234Q"); }).Returned);
    // The caller's display is left as it was.
    EXPECT_EQ(DisplayNow(), (DisplayChoice{DisplayAnsi, c.Kind, false, c.Colour}));
    const std::string console = TakeFakeConsoleOutput();
    EXPECT_NE(console.find(c.Thanks + "Thank you.  Please enjoy the game.\r\n"), std::string::npos)
        << console;
    EXPECT_EQ(TakeFakeLineOutput(), "");
  }
}

TEST_F(EntryScreensTest, CallerChoiceKeepsTheLocalDirectVideo) {
  Start(true);
  Keys("3");
  ASSERT_TRUE(Run([] { ChooseDisplayMode("1234Q"); }).Returned);
  // The thanks reach the caller in AVATAR, the sysop's direct-video screen
  // shows them in light green.
  EXPECT_NE(sent_.find("\x16\x01\x0aThank you.  Please enjoy the game.\r\n"), std::string::npos);
  EXPECT_EQ(LocalRow(11), "Thank you.  Please enjoy the game.");
  EXPECT_EQ(LocalFg(11, 1), 10);
}

// --- title screen ----------------------------------------------------------------------

const std::string LongPrompt = "Press \"I\" for instructions, or almost any other key to begin.";
const std::string ShortPrompt = "Press almost any key to begin.";

TEST_F(EntryScreensTest, TitleScreenInColour) {
  Start(true);
  Display.RemoteColor = Display.LocalColor = true;
  // Something on the screen before, that the title clears.
  WriteText("left over", true);
  Keys("x");
  bool asked = true;
  ASSERT_TRUE(Run([&asked] { asked = ShowTitleScreen(true); }).Returned);
  EXPECT_FALSE(asked);

  ExpectRow(1, "Tarvoline version 1.07.");
  ExpectFg(1, 1, 9, 14);
  ExpectFg(1, 11, 23, 3);
  ExpectRow(2, "");
  ExpectRow(3, "Drovik version 2.06.");
  ExpectFg(3, 1, 6, 15);
  ExpectFg(3, 8, 20, 3);
  for (int row = 4; row <= 23; ++row) ExpectRow(row, "");
  ExpectRow(24, LongPrompt);
  ExpectFg(24, 1, int(LongPrompt.size()), 13);
  // The prompt stays; the cursor after its closing blank.
  EXPECT_EQ(caller_->CursorRow(), 24);
  EXPECT_EQ(caller_->CursorColumn(), int(LongPrompt.size()) + 2);
  ExpectSameScreens();
}

TEST_F(EntryScreensTest, TitleScreenInMonochrome) {
  Start(true);
  Keys("x");
  ASSERT_TRUE(Run([] { ShowTitleScreen(true); }).Returned);
  ExpectFg(1, 1, 9, 15);
  ExpectFg(1, 11, 23, 7);
  ExpectFg(3, 1, 6, 15);
  ExpectFg(3, 8, 20, 7);
  ExpectFg(24, 1, int(LongPrompt.size()), 7);
  ExpectSameScreens();
}

TEST_F(EntryScreensTest, TitleKeyAndPrompt) {
  struct Case {
    bool Offer;
    std::string Key;
    bool Result;
  };
  for (const Case& c : {Case{true, "i", true}, Case{true, "I", true}, Case{true, "x", false},
                        Case{true, "\x1b", false}, Case{true, "j", false},
                        Case{true, "\r", false}, Case{false, "I", true},
                        Case{false, "i", true}, Case{false, "n", false}}) {
    SCOPED_TRACE(c.Key + (c.Offer ? " offered" : " not offered"));
    for (bool remote : {true, false}) {
      Start(remote);
      Keys(c.Key);
      bool result = !c.Result;
      const bool offer = c.Offer;
      ASSERT_TRUE(Run([&result, offer] { result = ShowTitleScreen(offer); }).Returned);
      EXPECT_EQ(result, c.Result);
      const std::vector<std::string> prompt = Rows(24, 1);
      EXPECT_EQ(prompt[0], c.Offer ? LongPrompt : ShortPrompt);
    }
  }
}

TEST_F(EntryScreensTest, TitleIgnoresKeysTypedAhead) {
  Start(true);
  FakeInput(FakeSource::Line, "i", 0);  // waiting before the prompt
  Keys("x");
  bool asked = true;
  ASSERT_TRUE(Run([&asked] { asked = ShowTitleScreen(true); }).Returned);
  EXPECT_FALSE(asked);
  EXPECT_EQ(ShellLastKey, 'X');
}

TEST_F(EntryScreensTest, TitlePromptOnTheLastLineOfAShortScreen) {
  Start(true, 23);
  Keys("x");
  ASSERT_TRUE(Run([] { ShowTitleScreen(true); }).Returned);
  EXPECT_EQ(CallerRow(23), LongPrompt);
  EXPECT_EQ(LocalRow(23), LongPrompt);
  EXPECT_EQ(LocalRow(24), "");
  ExpectSameScreens();
}

TEST_F(EntryScreensTest, TitleShownLocallyWhileTheMirrorIsOffAndTheMirrorKept) {
  // A caller's title reaches the local screen even with the sysop's mirror
  // off; a local player's mirror setting is not touched. Either way the
  // setting is what it was afterwards.
  for (bool remote : {true, false}) {
    for (bool echo : {false, true}) {
      SCOPED_TRACE(std::string(remote ? "caller" : "local") + (echo ? ", mirror on" : ""));
      Start(remote);
      DoorSession.LocalEcho = echo;
      Keys("x");
      ASSERT_TRUE(Run([] { ShowTitleScreen(true); }).Returned);
      EXPECT_EQ(DoorSession.LocalEcho, echo);
      EXPECT_EQ(LocalRow(1), "Tarvoline version 1.07.");
      EXPECT_EQ(LocalRow(24), LongPrompt);
      if (remote) {
        EXPECT_EQ(CallerRow(1), "Tarvoline version 1.07.");
        EXPECT_EQ(CallerRow(24), LongPrompt);
      }
    }
  }
}

}  // namespace
}  // namespace tarv
