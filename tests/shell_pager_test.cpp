// The document pager: its command column, colours, pauses and keys, seen on
// the local direct-video screen and in the bytes a remote ANSI caller gets;
// and the game's two documents paged on a 24-line screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Files.h"
#include "platform/Line.h"
#include "platform/Wait.h"
#include "shell/Pager.h"
#include "shell/ShellState.h"
#include "term/Comm.h"
#include "term/Input.h"
#include "term/LocalVideo.h"
#include "term/Output.h"
#include "term/StatusLine.h"
#include "term/Tasker.h"
#include "tests/support/VtermSetup.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

struct ProgramEnded {
  int Code;
};
struct ScriptRanOut {};

[[noreturn]] void ThrowProgramEnded(int code) { throw ProgramEnded{code}; }
[[noreturn]] void ThrowScriptRanOut() { throw ScriptRanOut{}; }

constexpr char Esc = '\x1b';
constexpr const char* Prompt = "Press almost any key to continue.";
constexpr const char* EndPrompt = "Press almost any key to continue game.";
// Keys answering pauses arrive this long after each other, so that none is
// waiting while text goes out.
constexpr int64_t KeyGapMs = 1000;

// Attribute of the character at column x, row y of the local screen.
uint8_t AttrAt(int x, int y) {
  return VideoScreen().Cells[static_cast<size_t>(y - 1)][static_cast<size_t>(x - 1)].Attr;
}

std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The text of an ANSI byte stream without its escape sequences.
std::string WithoutEscapes(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == Esc && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      continue;
    }
    text.push_back(bytes[i]);
  }
  return text;
}

class ShellPagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No caller: the pager is shown on the local screen.
    test::ResetTerminalForTest();
    ResetShellState();
    SetLine(nullptr);
    SetEndHook(ThrowProgramEnded);
    SetScriptEndHook(ThrowScriptRanOut);
    Display.LocalDisplay = DisplayDirect;
    Display.LocalColor = true;
    dir_ = fs::temp_directory_path() /
           ("tarv-pager-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  void TearDown() override {
    SetEndHook(nullptr);
    SetScriptEndHook(nullptr);
    SetLine(nullptr);
    ClearFakeInput();
    TakeFakeConsoleOutput();
    fs::remove_all(dir_);
  }

  // A caller on the (fake) line with an ANSI terminal, mirrored on the local
  // screen; their keys come from the line.
  void UseRemoteCaller(bool colour = true) {
    DoorSession.LocalMode = false;
    DoorSession.LocalEcho = true;
    Display.RemoteDisplay = DisplayAnsi;
    Display.RemoteColor = colour;
    SetLine(FakeLine());
    OpenCommPort();
    TakeFakeLineOutput();
  }

  FakeSource KeySource() const {
    return DoorSession.LocalMode ? FakeSource::Keyboard : FakeSource::Line;
  }
  // Keys that are waiting at once: typed while the text goes out.
  void TypeNow(const std::string& keys) { FakeInput(KeySource(), keys, 0); }
  // Keys that arrive one by one, a second apart: each answers the next wait.
  void TypeLater(const std::string& keys) {
    for (char key : keys) FakeInput(KeySource(), std::string(1, key), KeyGapMs);
  }

  std::string WriteDocument(const std::string& content, const std::string& name = "DOC.TXT") {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Pages `content` from a file and sends what was gathered.
  void Page(const std::string& content) {
    ShowTextFile(WriteDocument(content));
    FlushOutput();
  }

  // Rows 1..count of the local screen, trailing blanks cut.
  static std::vector<std::string> Rows(int count) {
    std::vector<std::string> rows;
    for (int row = 1; row <= count; ++row)
      rows.push_back(TrimRight(ScreenRowText(VideoScreen(), row)));
    return rows;
  }

  static bool ScreenUntouched() {
    const PcScreen fresh;
    const PcScreen& screen = VideoScreen();
    return screen.Cells == fresh.Cells && screen.CursorColumn == 1 && screen.CursorRow == 1;
  }

  fs::path dir_;
};

// --- nothing to show ----------------------------------------------------------

TEST_F(ShellPagerTest, MissingEmptyOrHeldFileWritesNothing) {
  UseRemoteCaller();
  ShowTextFile((dir_ / "NOPE.TXT").string());
  Page("");

  // Another node holds the document for writing: every attempt is refused.
  const std::string held = WriteDocument("+ 0E F held\r\n", "HELD.TXT");
  FileHandle holder;
  ASSERT_EQ(OpenFile(held, OpenHow::ReadWrite, LockKind::Exclusive, holder), 0);
  ShowTextFile(held);
  CloseFile(holder);
  FlushOutput();

  EXPECT_TRUE(ScreenUntouched());
  EXPECT_EQ(TakeFakeLineOutput(), "");
  EXPECT_EQ(ShellLastKey, 0);
}

TEST_F(ShellPagerTest, CommentsAndEmptyLinesAloneWriteNothing) {
  Page("\r\n; a comment\r\n\r\n \r\nX 1F F text of a comment\r\nw\r\nWX\r\n\r\n");
  EXPECT_TRUE(ScreenUntouched());
}

// --- lines and their breaks ------------------------------------------------------

struct LayoutCase {
  const char* Name;
  std::string Document;
  std::vector<std::string> Rows;  // rows 1..n of the screen afterwards
  int CursorColumn, CursorRow;
};

TEST_F(ShellPagerTest, LinesBuildTheScreenAsTheirCommandsSay) {
  const std::string longText = std::string(248, 'a') + std::string(60, 'Z');
  const std::vector<LayoutCase> cases = {
      {"empty lines anywhere, also first and between joined parts",
       "\r\n\r\n+      one\r\n\r\n-      two\r\n\r\n\r\n+      three\r\n\r\n",
       {"one", "twothree", ""},
       1,
       3},
      {"short lines: a + line of 7 or fewer still breaks, a - line shows nothing",
       "+\r\n-      \r\n- 0E F\r\n+ 0E F\r\n+      x\r\n",
       {"", "", "x", ""},
       1,
       4},
      {"- lines are joined by the next + line",
       "-      Big-\r\n- 0F F Board \r\n+ 07 7 news\r\n",
       {"Big-Board news", ""},
       1,
       2},
      {"a - line at the end leaves the cursor behind it", "-      open end", {"open end"}, 9, 1},
      {"lower-case commands act like capitals",
       "-      a\r\nc 07 7\r\n+      b\r\n",
       {"b", ""},
       1,
       2},
      {"a line over 255 characters is cut and the rest skipped",
       "+      " + longText + "\r\n+      next\r\n",
       {std::string(80, 'a'), std::string(80, 'a'), std::string(80, 'a'), std::string(8, 'a'),
        "next"},
       1,
       6},
      {"CR alone ends lines",
       "+      one\r\r+      two\r-      three",
       {"one", "two", "three"},
       6,
       3},
      {"LF alone ends lines",
       "+      one\n\n+      two\n-      three",
       {"one", "two", "three"},
       6,
       3},
      {"mixed line ends",
       "+      one\r\n+      two\n+      three\r-      four\n",
       {"one", "two", "three", "four"},
       5,
       4},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetVideo();
    Page(c.Document);
    EXPECT_EQ(Rows(static_cast<int>(c.Rows.size())), c.Rows);
    EXPECT_EQ(VideoScreen().CursorColumn, c.CursorColumn);
    EXPECT_EQ(VideoScreen().CursorRow, c.CursorRow);
    EXPECT_EQ(VideoScreen().Scrolls, 0);
    for (int row = 1; row <= PcRows; ++row)
      EXPECT_EQ(ScreenRowText(VideoScreen(), row).find('Z'), std::string::npos);
  }
}

TEST_F(ShellPagerTest, DocumentLongerThanOneReadBufferIsPagedToItsEnd) {
  // Comment lines up to just before 65520 bytes, then a text line across that
  // mark, then more.
  std::string document;
  const std::string comment = "; " + std::string(97, '.') + "\r\n";  // 101 bytes
  while (document.size() + comment.size() < 65515) document += comment;
  document += "+      across the mark\r\n";
  while (document.size() < 70000) document += comment;
  document += "+      the last line\r\n";
  Page(document);
  EXPECT_EQ(Rows(3), (std::vector<std::string>{"across the mark", "the last line", ""}));
}

// --- colours -------------------------------------------------------------------

struct ColourCase {
  const char* Name;
  std::string Lines;  // ends with a + line whose first text character is checked
  bool LocalColour;
  uint8_t Attr;
};

TEST_F(ShellPagerTest, ColourColumnsSetWhatTheyHold) {
  // Every case starts from blue background, light red foreground (1Ch).
  const std::string start = "+ 1C C s\r\n";
  const std::vector<ColourCase> cases = {
      {"all columns", "+ 2E F x\r\n", true, 0x2E},
      {"monochrome display takes column 6", "+ 2E F x\r\n", false, 0x2F},
      {"lower-case hex digits", "+ 0a b x\r\n", true, 0x0A},
      {"background space keeps the background", "+  E F x\r\n", true, 0x1E},
      {"colour column space keeps both foregrounds", "+ 2  F x\r\n", true, 0x2C},
      {"mono column space keeps both foregrounds", "+ 3E   x\r\n", true, 0x3C},
      {"a line of 3 characters sets only the background", "+ 5\r\n+      x\r\n", true, 0x5C},
      {"a line of 5 characters sets no foreground", "+ 5E \r\n+      x\r\n", true, 0x5C},
      {"a W line never sets colours", "W 2E F\r\nWF2E F\r\n+      x\r\n", true, 0x1C},
      {"a comment line never sets colours", "; 2E F\r\n+      x\r\n", true, 0x1C},
      {"B sets its colours before its prompt", "B 6E F\r\n+      x\r\n", true, 0x6E},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetVideo();
    ResetDisplayState();
    Display.LocalDisplay = DisplayDirect;
    Display.LocalColor = c.LocalColour;
    ClearFakeInput();
    TypeLater("k");
    Page(start + c.Lines);
    EXPECT_EQ(AttrAt(1, 1), 0x1C);
    const int row = VideoScreen().CursorRow - 1;
    EXPECT_EQ(ScreenRowText(VideoScreen(), row)[0], 'x');
    EXPECT_EQ(AttrAt(1, row), c.Attr);
  }
}

TEST_F(ShellPagerTest, CallerGetsColourOrMonochromeForeground) {
  UseRemoteCaller(true);
  Page("+ 0E 7 yellow\r\n");
  std::string bytes = TakeFakeLineOutput();
  EXPECT_NE(bytes.find("\x1b[00;33;01m"), std::string::npos) << bytes;  // yellow
  EXPECT_EQ(WithoutEscapes(bytes), "yellow\r\n");

  Display.RemoteColor = false;
  Page("+ 1E F bright\r\n");
  bytes = TakeFakeLineOutput();
  EXPECT_NE(bytes.find("\x1b[44m"), std::string::npos) << bytes;        // blue background
  EXPECT_NE(bytes.find("\x1b[00;37;01m"), std::string::npos) << bytes;  // white, not yellow
  EXPECT_EQ(bytes.find(";33"), std::string::npos) << bytes;
  EXPECT_EQ(WithoutEscapes(bytes), "bright\r\n");
}

TEST_F(ShellPagerTest, ClearUsesTheColoursOfItsLine) {
  Page("+      before\r\nC 1E F\r\n+      after\r\n");
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"after", ""}));
  EXPECT_EQ(AttrAt(80, 24), 0x1E);
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
}

// --- window --------------------------------------------------------------------

TEST_F(ShellPagerTest, OnlyAWLineWithFSetsTheFullWindow) {
  DoorSession.ScreenLines = 23;
  const std::vector<std::pair<std::string, bool>> cases = {{"W\r\n", false},
                                                           {"WX\r\n", false},
                                                           {"W F\r\n", false},
                                                           {"WF\r\n", true},
                                                           {"wf 1E F\r\n", true}};
  for (const auto& [line, full] : cases) {
    SCOPED_TRACE(line);
    SetWindow(1, 16, 80, 20);
    Page(line);
    const PcScreen& screen = VideoScreen();
    EXPECT_EQ(screen.Top, full ? 1 : 16);
    EXPECT_EQ(screen.Bottom, full ? 23 : 20);
    EXPECT_EQ(screen.Attr, 0x07);
  }
}

// --- pauses and the end ----------------------------------------------------------

TEST_F(ShellPagerTest, KeyAtPauseErasesThePromptAndGoesOn) {
  UseRemoteCaller();
  TypeLater("x");
  Page("+      page one\r\nB\r\n+      page two\r\n");
  EXPECT_EQ(Rows(3), (std::vector<std::string>{"page one", "page two", ""}));
  EXPECT_EQ(ShellLastKey, 'x');
  EXPECT_EQ(TakeFakeLineOutput(),
            std::string("page one\r\n") + Prompt + "\x1b[79D\x1b[Kpage two\r\n");
}

TEST_F(ShellPagerTest, EscapeAtPauseEndsAfterErasingThePrompt) {
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote caller" : "local player");
    SetUp();
    if (remote) UseRemoteCaller();
    TypeLater(std::string(1, Esc) + "y");
    Page("+      page one\r\nB\r\n+      page two\r\nB\r\n");
    EXPECT_EQ(Rows(3), (std::vector<std::string>{"page one", "", ""}));
    EXPECT_EQ(VideoScreen().CursorRow, 2);
    EXPECT_EQ(VideoScreen().CursorColumn, 1);
    EXPECT_EQ(ShellLastKey, 27);
    EXPECT_TRUE(FakeInputPending());  // the second pause never came
    TearDown();
  }
}

TEST_F(ShellPagerTest, EndLineEndsEvenWithLinesAfterItAndItsPromptStays) {
  TypeLater("qz");
  Page("+      text\r\n-      half\r\ne 0E F\r\n+      after the end\r\nB\r\n");
  EXPECT_EQ(Rows(3), (std::vector<std::string>{"text", "half", EndPrompt}));
  EXPECT_EQ(AttrAt(1, 3), 0x0E);
  EXPECT_EQ(ShellLastKey, 'q');
  EXPECT_TRUE(FakeInputPending());
}

TEST_F(ShellPagerTest, PausesThrowAwayKeysTypedBeforeTheirPrompt) {
  // A key already waiting when a pause begins does not answer it.
  for (const char* document : {"B\r\n+      c\r\n", "E\r\n"}) {
    SCOPED_TRACE(document);
    ClearFakeInput();
    TypeNow("1");
    TypeLater("2");
    Page(document);
    EXPECT_EQ(ShellLastKey, '2');
    EXPECT_FALSE(FakeInputPending());
  }
}

// --- keys while text goes out -----------------------------------------------------

TEST_F(ShellPagerTest, EscapeWhileWritingStopsAtOnce) {
  UseRemoteCaller();
  TypeNow(std::string(1, Esc));
  TypeLater("z");
  Page("+      abcdef\r\n+      next\r\nB\r\n");
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(VideoScreen().CursorColumn, 2);
  EXPECT_EQ(VideoScreen().CursorRow, 1);
  EXPECT_EQ(TakeFakeLineOutput(), "a");  // no rest of the line, no line break
  EXPECT_EQ(ShellLastKey, 27);
  EXPECT_TRUE(FakeInputPending());  // no later pause asked for a key
}

TEST_F(ShellPagerTest, OtherKeysWhileWritingAreThrownAway) {
  UseRemoteCaller();
  TypeNow("xyz");
  Page("+      abcdef\r\n+      gh\r\n");
  EXPECT_EQ(Rows(3), (std::vector<std::string>{"abcdef", "gh", ""}));
  EXPECT_EQ(ShellLastKey, 'x');
  EXPECT_FALSE(FakeInputPending());
  EXPECT_EQ(NowMs(), 0);  // no wait
  EXPECT_EQ(TakeFakeLineOutput(), "abcdef\r\ngh\r\n");
}

TEST_F(ShellPagerTest, SpaceWhileWritingPausesUntilTheNextKey) {
  UseRemoteCaller();
  TypeNow(" ");
  TypeLater("k");
  Page("+      abc\r\n");
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"abc", ""}));
  EXPECT_EQ(ShellLastKey, 'k');
  EXPECT_GE(NowMs(), KeyGapMs);  // it waited for the key
  EXPECT_FALSE(FakeInputPending());
}

TEST_F(ShellPagerTest, EscapeAfterSpaceStops) {
  UseRemoteCaller();
  TypeNow(" ");
  TypeLater(std::string(1, Esc));
  Page("+      abc\r\n+      def\r\n");
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(ShellLastKey, 27);
}

TEST_F(ShellPagerTest, SpacePauseDoesNotOutliveASilentCaller) {
  UseRemoteCaller();
  TypeNow(" ");
  try {
    Page("+      abc\r\n");
    FAIL() << "the pager returned";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.Code, 0);
  } catch (const ScriptRanOut&) {
    FAIL() << "the pause waited for ever";
  }
  FlushOutput();
  const std::string shown = WithoutEscapes(TakeFakeLineOutput());
  EXPECT_EQ(shown.substr(0, 1), "a");
  EXPECT_EQ(shown.find("bc"), std::string::npos) << shown;
  EXPECT_GE(NowMs(), 2 * 60 * 1000);  // the usual two minutes of silence
}

// --- read error -------------------------------------------------------------------

TEST_F(ShellPagerTest, ReadErrorAfterOpenEndsTheProgram) {
  // Reading this file from its start fails (nothing is mapped at address 0),
  // though it is an ordinary file that opens.
  const std::string path = "/proc/self/mem";
  FileHandle probe;
  if (OpenFile(path, OpenHow::Read, LockKind::Shared, probe) != 0)
    GTEST_SKIP() << "cannot open " << path;
  std::string content;
  const int probeResult = ReadWholeFile(probe, content);
  CloseFile(probe);
  if (probeResult != 100) GTEST_SKIP() << path << " reads here";

  try {
    ShowTextFile(path);
    FAIL() << "the pager returned";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.Code, 100);
  }
  EXPECT_TRUE(ScreenUntouched());
}

}  // namespace
}  // namespace tarv
