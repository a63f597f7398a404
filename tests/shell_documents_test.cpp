// The game's two documents, the instructions and the company profiles, as
// installed beside the program: every line is one the pager understands, and
// paged on a 23-line screen no page scrolls and each shows whole before its
// pause.
#include <gtest/gtest.h>

#include <algorithm>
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

// The fewest lines a caller's screen may have for the game to start: every
// page must show whole on it.
constexpr int ScreenRows = 23;
constexpr const char* EndPrompt = "Press almost any key to continue game.";
const char* const Documents[] = {"TARVOL.INS", "TARVOL.PRO"};

// The documents are copied beside the program at build time, where the game
// looks for them; the test program is built into the same directory.
std::string DocumentPath(const char* name) { return ExecutableDir() + name; }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of a document whose every line ends in CR LF.
std::vector<std::string> LinesOf(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    const size_t end = content.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(content.substr(start));
      break;
    }
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool HexOrSpace(char ch) {
  return ch == ' ' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') ||
         (ch >= 'a' && ch <= 'f');
}

// What is wrong with the columns 2-7 of a line that is not a W line: they
// hold an unused blank, hex colour digits or blanks, and blank separators;
// the two foregrounds are given together or not at all. "" when nothing.
std::string ColumnFault(const std::string& line) {
  auto at = [&](size_t column) { return column <= line.size() ? line[column - 1] : ' '; };
  if (at(2) != ' ' || at(5) != ' ' || at(7) != ' ') return "a separator column is not blank";
  if (!HexOrSpace(at(3)) || !HexOrSpace(at(4)) || !HexOrSpace(at(6)))
    return "a colour is not a hex digit";
  if ((at(4) == ' ') != (at(6) == ' ')) return "only one foreground is given";
  return "";
}

// One page as its author laid it out: the screen rows from the C line that
// starts it to the pause (B) or end (E) that closes it.
struct Page {
  std::vector<std::string> Rows;
  bool IsEnd = false;
};

// The pages of a document; a + line ends a screen row, a - line adds to it.
std::vector<Page> PagesOf(const std::vector<std::string>& lines) {
  std::vector<Page> pages(1);
  std::string row;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    switch (line[0]) {
      case '+':
      case '-':
        if (line.size() > 7) row += line.substr(7);
        if (line[0] == '+') {
          pages.back().Rows.push_back(TrimRight(row));
          row.clear();
        }
        break;
      case 'C':
        pages.back().Rows.clear();
        break;
      case 'B':
        pages.emplace_back();
        break;
      case 'E':
        pages.back().IsEnd = true;
        return pages;
      default:
        break;
    }
  }
  return pages;
}

class ShellDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No caller: the pager is shown on the local screen.
    test::ResetTerminalForTest();
    ResetShellState();
    SetLine(nullptr);
    SetEndHook(ThrowProgramEnded);
    SetScriptEndHook(ThrowScriptRanOut);
    DoorSession.ScreenLines = ScreenRows;
    Display.LocalDisplay = DisplayDirect;
    Display.LocalColor = true;
  }
  void TearDown() override {
    SetEndHook(nullptr);
    SetScriptEndHook(nullptr);
    ClearFakeInput();
    TakeFakeConsoleOutput();
  }
};

TEST_F(ShellDocumentsTest, EveryLineIsAPagerLineThatFitsTheScreen) {
  for (const char* name : Documents) {
    SCOPED_TRACE(name);
    const std::string content = ReadBytes(DocumentPath(name));
    ASSERT_FALSE(content.empty());
    ASSERT_EQ(content.substr(content.size() - 2), "\r\n");
    const std::vector<std::string> lines = LinesOf(content);

    std::vector<std::string> commands;  // the lines that are not comments
    std::string row;
    for (size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      SCOPED_TRACE("line " + std::to_string(n + 1) + ": " + line);
      ASSERT_FALSE(line.empty());
      EXPECT_LE(line.size(), 80u);
      for (char ch : line)
        EXPECT_TRUE(ch >= ' ' && ch <= '~') << int(ch);  // no lone CR or LF either
      ASSERT_NE(std::string("+-BECW;").find(line[0]), std::string::npos);
      if (line[0] == ';') continue;
      commands.push_back(line);
      if (line[0] == 'W') {
        EXPECT_EQ(line, "WF");
        continue;
      }
      EXPECT_EQ(ColumnFault(line), "");
      if (line[0] == '+' || line[0] == '-') {
        if (line.size() > 7) row += line.substr(7);
        // A screen row of 80 characters would wrap before its line break.
        if (line[0] == '+') {
          EXPECT_LT(row.size(), 80u) << row;
          row.clear();
        }
      } else {
        EXPECT_LE(line.size(), 6u);  // B, E and C carry no text
        EXPECT_TRUE(row.empty()) << "a - line runs into a " << line[0] << " line";
      }
    }
    // The pager is called with whatever window the game had: the document
    // takes the whole screen and clears it first, and ends with its E line.
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "WF");
    EXPECT_EQ(commands[1][0], 'C');
    EXPECT_EQ(commands.back()[0], 'E');
    for (size_t i = 1; i + 1 < commands.size(); ++i) {
      if (commands[i][0] == 'B') {
        EXPECT_EQ(commands[i + 1][0], 'C') << "the page after pause " << i;
      }
    }
  }
}

// Every page, stopped with ESC at its own pause (or the last one at its end),
// shows all its rows where the author put them, and nothing scrolled: on the
// local screen, and for a caller on a 23-line ANSI terminal the same.
TEST_F(ShellDocumentsTest, EveryPageShowsWholeOnA23LineScreen) {
  for (bool remote : {false, true}) {
    for (const char* name : Documents) {
      const std::vector<Page> pages = PagesOf(LinesOf(ReadBytes(DocumentPath(name))));
      ASSERT_GE(pages.size(), 2u) << name;
      ASSERT_TRUE(pages.back().IsEnd) << name;
      for (size_t k = 0; k < pages.size(); ++k) {
        SCOPED_TRACE(std::string(remote ? "caller, " : "local, ") + name + " page " +
                     std::to_string(k + 1));
        SetUp();
        const FakeSource keys = remote ? FakeSource::Line : FakeSource::Keyboard;
        if (remote) {
          DoorSession.LocalMode = false;
          DoorSession.LocalEcho = true;
          Display.RemoteDisplay = DisplayAnsi;
          Display.RemoteColor = true;
          SetLine(FakeLine());
          OpenCommPort();
        }
        SetWindow(1, 16, 80, ScreenRows);  // as the move loop leaves it
        // A key a second apart answers each pause; ESC at this page's pause.
        for (size_t i = 0; i < k; ++i) FakeInput(keys, "x", 1000);
        FakeInput(keys, pages[k].IsEnd ? "x" : "\x1b", 1000);
        ShowTextFile(DocumentPath(name));
        FlushOutput();

        const Page& page = pages[k];
        const PcScreen& screen = VideoScreen();
        EXPECT_EQ(screen.Scrolls, 0);
        EXPECT_FALSE(FakeInputPending());
        const int used = static_cast<int>(page.Rows.size());
        ASSERT_LE(used, page.IsEnd ? ScreenRows - 2 : ScreenRows - 1);
        for (int r = 0; r < used; ++r) {
          EXPECT_EQ(TrimRight(ScreenRowText(screen, r + 1)), page.Rows[static_cast<size_t>(r)])
              << "row " << r + 1;
        }
        if (page.IsEnd) {
          EXPECT_EQ(TrimRight(ScreenRowText(screen, used + 1)), "");
          EXPECT_EQ(TrimRight(ScreenRowText(screen, used + 2)), EndPrompt);
        } else {
          for (int r = used + 1; r <= ScreenRows; ++r) {
            EXPECT_EQ(TrimRight(ScreenRowText(screen, r)), "") << "row " << r;
          }
        }
        if (remote) {
          test::VtermScreen caller(ScreenRows, 80);
          caller.Feed(TakeFakeLineOutput());
          EXPECT_EQ(test::CompareScreens(caller, screen, ScreenRows), "");
        }
        TearDown();
      }
    }
  }
}

TEST_F(ShellDocumentsTest, InstructionsListEveryCommand) {
  const std::vector<Page> pages = PagesOf(LinesOf(ReadBytes(DocumentPath("TARVOL.INS"))));
  std::string all;
  for (const Page& page : pages)
    for (const std::string& row : page.Rows) all += row + "\n";
  for (char command : std::string("BSRPNILTQ")) {
    EXPECT_NE(all.find(std::string("\n  ") + command + "  "), std::string::npos) << command;
  }
}

TEST_F(ShellDocumentsTest, ProfilesNameEveryCompanyAsTheBoardDoes) {
  const std::vector<Page> pages = PagesOf(LinesOf(ReadBytes(DocumentPath("TARVOL.PRO"))));
  std::vector<std::string> rows;
  for (const Page& page : pages) rows.insert(rows.end(), page.Rows.begin(), page.Rows.end());
  const std::vector<std::string> headings = {
      " 0  AlG  Allied Gas and Oil Co.", " 1  BoA  Brothers Arms, Inc.",
      " 2  CRY  Computers 'R' You",      " 3  DaI  Dali Import Co.",
      " 4  EBa  Enderman Banking",       " 5  FRm  Feelgood Retirement Homes",
      " 6  GnQ  Good'n'Quick Foods",     " 7  HCg  Halls Conglomerate",
      " 8  Ins  Instant Insurers Corp.", " 9  JuB  Junk-Bond Mutuals, Inc."};
  size_t at = 0;
  for (const std::string& heading : headings) {
    const auto found = std::find(rows.begin() + static_cast<long>(at), rows.end(), heading);
    ASSERT_NE(found, rows.end()) << heading;  // present, in board order
    at = static_cast<size_t>(found - rows.begin());
  }
}

}  // namespace
}  // namespace tarv
