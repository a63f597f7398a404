// The emulated PC text screen and its drawing on a real terminal.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "term/PcScreen.h"
#include "tests/support/VtermScreen.h"

namespace tarv {
namespace {

// Row and from are 1-based, as in the screen's own coordinates, so from must be at least 1. A
// count that runs past the end of the row is simply clipped by substr.
std::string Row(const PcScreen& s, int row, int from = 1, int count = 80) {
  return ScreenRowText(s, row).substr(size_t(from - 1), size_t(count));
}

// Act runs on a fresh PcScreen, and then the listed texts, the cursor and the scroll count are
// compared. An empty Texts list still checks the cursor and the scrolls.
struct ScreenCase {
  const char* Name;
  std::function<void(PcScreen&)> Act;
  // row, first column, expected text there
  std::vector<std::tuple<int, int, std::string>> Texts;
  // These stay absolute even when a window is set: column 5 of a window that starts at column 10
  // is expected here as 14.
  int CursorColumn, CursorRow;  // screen coordinates
  int Scrolls;
};
// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ScreenCase for failures to show the case name.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.Name; }


class PcScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(PcScreenTest, Behaves) {
  const ScreenCase& c = GetParam();
  PcScreen s;
  c.Act(s);
  for (const auto& [row, column, text] : c.Texts) {
    // The expected text sets the width compared, so blanks at its ends are real checks that
    // neighbouring cells were left alone. Comparing as std::string also covers zero bytes.
    EXPECT_EQ(Row(s, row, column, int(text.size())), text) << "row " << row << " col " << column;
  }
  EXPECT_EQ(s.CursorColumn, c.CursorColumn);
  EXPECT_EQ(s.CursorRow, c.CursorRow);
  EXPECT_EQ(s.Scrolls, c.Scrolls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PcScreenTest,
    ::testing::Values(
        ScreenCase{"WrapsAtOnceAtRightEdge",
                   [](PcScreen& s) { ScreenWrite(s, std::string(80, 'a')); },
                   {{1, 80, "a"}, {2, 1, " "}}, 1, 2, 0},
        ScreenCase{"WrapsInsideWindow",
                   [](PcScreen& s) {
                     // Columns 10 to 20 hold 11 characters, so 0 to A fill row 5 and BCDE goes to
                     // row 6, leaving the cursor at 10 + 4 = 14. Setting the window also puts the
                     // cursor in its top-left corner, which is why no goto is needed.
                     ScreenSetWindow(s, 10, 5, 20, 8);
                     ScreenWrite(s, "0123456789ABCDE");
                   },
                   {{5, 9, " 0123456789A "}, {6, 9, " BCDE "}}, 14, 6, 0},
        ScreenCase{"LineFeedScrollsWindowOnly",
                   [](PcScreen& s) {
                     ScreenWrite(s, "top");
                     ScreenSetWindow(s, 1, 2, 80, 4);
                     // The window has three rows, so the third line feed, sent from row 4, scrolls
                     // it once: "a" is lost, b, c and d fill rows 2 to 4, and "top" above the
                     // window stays.
                     ScreenWrite(s, "a\r\nb\r\nc\r\nd");
                   },
                   {{1, 1, "top"}, {2, 1, "b "}, {3, 1, "c "}, {4, 1, "d "}, {5, 1, " "}}, 2, 4, 1},
        ScreenCase{"BottomRightCellScrolls",
                   [](PcScreen& s) {
                     ScreenWrite(s, "first");
                     // Filling the last cell wraps at once and so scrolls the whole screen: "z"
                     // ends on row 24, "first" is pushed off the top, and the cursor waits on the
                     // blank row 25.
                     ScreenGotoXY(s, 80, 25);
                     ScreenWrite(s, "z");
                   },
                   {{1, 1, "     "}, {24, 80, "z"}, {25, 1, std::string(80, ' ')}}, 1, 25, 1},
        ScreenCase{"LineFeedKeepsColumn",
                   [](PcScreen& s) { ScreenWrite(s, "abc\ndef"); },
                   {{1, 1, "abc "}, {2, 1, "   def"}}, 7, 2, 0},
        ScreenCase{"CarriageReturnToWindowLeft",
                   [](PcScreen& s) {
                     ScreenSetWindow(s, 5, 1, 80, 25);
                     // The carriage return goes to column 5, the window's left edge, so X replaces
                     // only the "a".
                     ScreenWrite(s, "abc\rX");
                   },
                   {{1, 5, "Xbc"}}, 6, 1, 0},
        ScreenCase{"BackspaceStopsAtLeftAndDoesNotErase",
                   [](PcScreen& s) {
                     ScreenSetWindow(s, 5, 1, 80, 25);
                     // The cursor stands at column 7 after "ab"; two backspaces bring it to column
                     // 5 and the other two have no effect.
                     ScreenWrite(s, "ab\b\b\b\b");
                   },
                   {{1, 5, "ab"}}, 5, 1, 0},
        ScreenCase{"BellDrawsNothing",
                   [](PcScreen& s) { ScreenWrite(s, "a\a\ab"); },
                   {{1, 1, "ab "}}, 3, 1, 0},
        ScreenCase{"OtherControlsAreGlyphs",
                   [](PcScreen& s) { ScreenWrite(s, std::string("\x01\t\x1b\x0c\x00", 5)); },
                   {{1, 1, std::string("\x01\t\x1b\x0c\x00", 5)}}, 6, 1, 0},
        ScreenCase{"GotoRelativeOutsideIgnored",
                   [](PcScreen& s) {
                     ScreenSetWindow(s, 1, 16, 80, 24);
                     // Coordinates count from the window's corner, so row 3 is screen row 16 + 2 =
                     // 18. The three calls after it are out of range (column 81 of 80, row 10 of
                     // 9, column 0) and must not move the cursor, not even to the nearest edge.
                     ScreenGotoXY(s, 5, 3);
                     ScreenGotoXY(s, 81, 1);
                     ScreenGotoXY(s, 1, 10);
                     ScreenGotoXY(s, 0, 1);
                   },
                   {}, 5, 18, 0},
        ScreenCase{"InvalidWindowIgnored",
                   [](PcScreen& s) {
                     ScreenGotoXY(s, 3, 3);
                     // One bad edge per call: left beyond right, right 81, top 0, bottom 26. An
                     // accepted window would move the cursor to its corner, so a cursor still at
                     // 3,3 shows that all four were refused.
                     ScreenSetWindow(s, 10, 1, 9, 25);
                     ScreenSetWindow(s, 1, 1, 81, 25);
                     ScreenSetWindow(s, 1, 0, 80, 25);
                     ScreenSetWindow(s, 1, 5, 80, 26);
                   },
                   {}, 3, 3, 0},
        ScreenCase{"ClearWindowOnlyWindowAndHome",
                   [](PcScreen& s) {
                     // The 25th full row wraps past the last cell and scrolls once, which is the
                     // single scroll expected; rows 1 to 24 remain full of x.
                     for (int i = 0; i < 25; ++i) ScreenWrite(s, std::string(80, 'x'));
                     ScreenSetWindow(s, 3, 2, 5, 3);
                     ScreenClearWindow(s);
                   },
                   {{1, 1, "xxxxxx"}, {2, 1, "xx   xx"}, {3, 1, "xx   xx"}, {4, 1, "xxxxxx"}},
                   3, 2, 1},
        ScreenCase{"ClearToEndOfLineStopsAtWindowRight",
                   [](PcScreen& s) {
                     ScreenWrite(s, std::string(30, 'x'));
                     ScreenSetWindow(s, 1, 1, 20, 25);
                     ScreenGotoXY(s, 5, 1);
                     // Columns 5 to 20 are blanked, 16 cells, while the x's in columns 21 to 30
                     // lie beyond the window and survive.
                     ScreenClearToEndOfLine(s);
                   },
                   {{1, 1, "xxxx                xxxxxxxxxx "}}, 5, 1, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PcScreenAttrTest, ClearsAndScrollsUseCurrentAttribute) {
  PcScreen s;
  s.Attr = 0x1E;
  ScreenWrite(s, "a");
  EXPECT_EQ(s.Cells[0][0], (PcCell{'a', 0x1E}));
  s.Attr = 0x40;
  ScreenSetWindow(s, 1, 1, 10, 2);
  // The first line feed goes from row 1 to row 2 and the second scrolls the 10 by 2 window. Only
  // the newly opened row takes attribute 0x40; the row moved up keeps its own.
  ScreenWrite(s, "\n\n");
  EXPECT_EQ(s.Cells[1][0], (PcCell{' ', 0x40}));
  EXPECT_EQ(s.Cells[1][10], (PcCell{' ', 0x07}));  // outside the window
  EXPECT_EQ(s.Cells[0][0], (PcCell{' ', 0x07}));   // moved up from row 2
  s.Attr = 0x2F;
  ScreenClearToEndOfLine(s);
  // Index 9 is column 10, the last cell of the window, so the clear includes the right edge.
  EXPECT_EQ(s.Cells[1][9].Attr, 0x2F);
  s.Attr = 0x71;
  ScreenClearAll(s);
  // This cell lies outside the 10 by 2 window, so ScreenClearAll must cover the whole screen.
  EXPECT_EQ(s.Cells[24][79], (PcCell{' ', 0x71}));
  EXPECT_EQ(ScreenWhereX(s), 1);
  EXPECT_EQ(ScreenWhereY(s), 1);
}

TEST(Cp437Test, KnownGlyphsAndOneToOne) {
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x1F), U'\u25BC');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0x80), U'\u00C7');
  EXPECT_EQ(Cp437ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
  std::set<char32_t> seen;
  // Byte 0 is left out because it is drawn as a blank and so could not map back to itself. The
  // other 255 bytes must give distinct codes; 0xFF stays apart from the space by mapping to
  // U+00A0.
  for (int b = 1; b < 256; ++b) {
    char32_t code = Cp437ToUnicode(uint8_t(b));
    EXPECT_TRUE(code >= 0x20 && code != 0x7F) << b;
    seen.insert(code);
    EXPECT_EQ(test::UnicodeToCp437(code), b);
  }
  EXPECT_EQ(seen.size(), 255u);
  std::string utf8;
  AppendUtf8(utf8, U'\u2502');
  AppendUtf8(utf8, U'\u00C7');
  EXPECT_EQ(utf8, "\xE2\x94\x82\xC3\x87");
}

// A screen with every byte value and all 256 attributes somewhere.
PcScreen BusyScreen() {
  PcScreen s;
  for (int i = 0; i < 256; ++i) {
    s.Attr = uint8_t(i);
    std::string cell(1, char(i));
    if (i == '\r' || i == '\n' || i == '\b' || i == '\a') cell = "#";
    ScreenWrite(s, cell);
  }
  s.Attr = 0x0E;
  ScreenGotoXY(s, 1, 25);
  // An 80th dash would scroll the screen, so the last cell is stored directly.
  ScreenWrite(s, std::string(79, '-'));
  s.Cells[24][79] = PcCell{'Z', 0x4F};  // the bottom-right cell
  ScreenGotoXY(s, 40, 12);
  return s;
}

// A shown copy where every cell differs from `target` (nothing known).
PcScreen Unknown(const PcScreen& target) {
  PcScreen shown = target;
  for (auto& row : shown.Cells) {
    // Flipping all bits changes any byte value, so each cell counts as changed even though its
    // attribute is kept.
    for (PcCell& cell : row) cell.Char = uint8_t(cell.Char ^ 0xFF);
  }
  // Row 0 matches no real position, so the cursor has to be sent as well.
  shown.CursorRow = 0;
  return shown;
}

TEST(RenderTest, FullDrawReproducesTheScreen) {
  PcScreen target = BusyScreen();
  PcScreen shown = Unknown(target);
  // RenderChanges also updates shown to what the terminal now displays, which is why the same call
  // gives an empty string at the end of this test.
  std::string bytes = RenderChanges(shown, target, true, 25);
  test::VtermScreen terminal;
  terminal.FeedUtf8(bytes);
  EXPECT_EQ(test::CompareScreens(terminal, target, 25), "");
  EXPECT_EQ(terminal.CursorRow(), 12);
  EXPECT_EQ(terminal.CursorColumn(), 40);
  EXPECT_EQ(terminal.Cell(1, 1).Char, ' ');  // byte 00h: a blank
  // rfind with position 0 is a starts-with test: the cursor is hidden before drawing and shown
  // again by the last six bytes.
  EXPECT_EQ(bytes.rfind("\x1b[?25l", 0), 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "\x1b[?25h");
  // No raw control byte reaches the terminal.
  for (char c : bytes) {
    uint8_t b = uint8_t(c);
    EXPECT_FALSE(b < 0x20 && b != 0x1B) << int(b);
  }
  // Nothing changed: nothing to send.
  EXPECT_EQ(RenderChanges(shown, target, true, 25), "");
}

TEST(RenderTest, OneChangedCellSendsOnlyThatCell) {
  PcScreen target = BusyScreen();
  PcScreen shown = Unknown(target);
  test::VtermScreen terminal;
  terminal.FeedUtf8(RenderChanges(shown, target, true, 25));

  target.Attr = 0x9B;
  ScreenGotoXY(target, 10, 5);
  ScreenWrite(target, "\xB3");
  std::string bytes = RenderChanges(shown, target, true, 25);
  // Attribute 0x9B splits into blink (5), blue background (44) and bright cyan text (96). The
  // closing move to column 11 is where the write left the cursor.
  EXPECT_EQ(bytes, "\x1b[?25l\x1b[5;10H\x1b[0;96;44;5m\xE2\x94\x82\x1b[5;11H\x1b[?25h");
  terminal.FeedUtf8(bytes);
  EXPECT_EQ(test::CompareScreens(terminal, target, 25), "");

  // Only the cursor moved.
  ScreenGotoXY(target, 1, 1);
  EXPECT_EQ(RenderChanges(shown, target, true, 25), "\x1b[1;1H");
}

TEST(RenderTest, CursorPlacedAfterLastColumn) {
  // Cells at the end of one row and inside the next: the second must not
  // land where a wrapping terminal would put it.
  PcScreen target;
  PcScreen shown = target;
  target.Cells[23][79] = PcCell{'A', 0x07};
  target.Cells[24][4] = PcCell{'B', 0x07};
  target.Cells[24][79] = PcCell{'C', 0x07};
  std::string bytes = RenderChanges(shown, target, true, 25);
  test::VtermScreen terminal;
  // This marks row 1, which would be lost if drawing the bottom-right cell scrolled the terminal.
  terminal.FeedUtf8("top");
  terminal.FeedUtf8(bytes);
  EXPECT_EQ(terminal.Cell(24, 80).Char, 'A');
  EXPECT_EQ(terminal.Cell(25, 5).Char, 'B');
  EXPECT_EQ(terminal.Cell(25, 80).Char, 'C');
  EXPECT_EQ(terminal.RowText(1).substr(0, 3), "top");  // nothing scrolled
  EXPECT_NE(bytes.find("\x1b[25;5H"), std::string::npos);
}

TEST(RenderTest, EightBitTerminalGetsNoControls) {
  PcScreen target;
  ScreenWrite(target, std::string("\x01\x7f\x00\x81\x9b\xb3\xdb", 7));
  PcScreen shown = Unknown(target);
  std::string bytes = RenderChanges(shown, target, false, 25);
  // Without UTF-8, 01h and 7Fh become dots, 00h a space, and 81h and 9Bh the plain letters u and
  // c, since 80h to 9Fh can act as controls on an 8-bit terminal. B3h and DBh pass through
  // unchanged.
  EXPECT_NE(bytes.find(std::string("..\x20u\x63\xb3\xdb", 7)), std::string::npos);
  for (char c : bytes) {
    uint8_t b = uint8_t(c);
    EXPECT_FALSE((b < 0x20 && b != 0x1B) || (b >= 0x80 && b <= 0x9F) || b == 0x7F) << int(b);
  }
}

TEST(RenderTest, ShorterTerminalKeepsTheRowsItLacks) {
  PcScreen target;
  ScreenGotoXY(target, 1, 25);
  ScreenWrite(target, "status");
  PcScreen shown;
  std::string bytes = RenderChanges(shown, target, true, 24);
  EXPECT_EQ(bytes, "\x1b[24;7H");  // the cursor as near as the terminal allows
  // The undrawn row must stay blank in shown; if it were recorded as sent, the later call with 25
  // rows would find no difference and never draw it.
  EXPECT_EQ(Row(shown, 25, 1, 6), "      ");
  // The terminal grew: the row is drawn now.
  bytes = RenderChanges(shown, target, true, 25);
  EXPECT_NE(bytes.find("\x1b[25;1H\x1b[0;37;40mstatus"), std::string::npos);
}

}  // namespace
}  // namespace tarv
