// Terminal output: the bytes each display kind receives, the text helpers,
// and the caller's screen against the local console's.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/VtermScreen.h"
#include "tests/support/VtermSetup.h"

namespace tarv {
namespace {

using test::StartRemoteForTest;
using test::TakeConsole;
using test::TakeLine;

// Takes numbers rather than a string literal, so a zero byte is kept and no hex escape can swallow
// the digit that follows it.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(uint8_t(b));
  return s;
}

// The bytes as short readable text, so that a failure diffs cleanly.
std::string Readable(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    // Through uint8_t first: where char is signed, a byte such as 0xB3 would be negative, pass for
    // a control character and print as more than two hex digits.
    uint8_t b = uint8_t(c);
    if (b == 0x1B) {
      out += "ESC";
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// --- colours -----------------------------------------------------------------

struct ColourCase {
  const char* Name;
  uint8_t Kind;                  // remote display kind
  // Brings the display into a state for Act to start from. It may be nullptr, which makes an empty
  // function that the test skips; Act has no such check and must be set.
  std::function<void()> Before;  // not checked
  std::function<void()> Act;
  std::string Expected;          // what the caller receives for Act
};
// googletest finds this by the argument's type and prints the case name on a failure, in place of
// the raw bytes of the struct.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.Name; }


class RemoteColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(RemoteColourTest, SendsOnlyWhatChanges) {
  const ColourCase& c = GetParam();
  StartRemoteForTest(false);
  Display.RemoteDisplay = c.Kind;
  if (c.Before) c.Before();
  // Throws away what Before sent, so that Expected holds the bytes of Act alone.
  TakeLine();
  c.Act();
  EXPECT_EQ(Readable(TakeLine()), Readable(c.Expected));
  EXPECT_EQ(TakeConsole(), "");  // nothing local without a local display
}

// A colour is a PC attribute: bits 0 to 2 the hue, bit 3 bright, bits 4 to 6 the background, bit 7
// blink. Colour 14 is hue 6 plus bright, and PC hue 6 is ANSI 33, hence "33;01". 0x7E loses its
// background bits and is 14 again. SetBackground(9) keeps only 9 & 7 = 1, so the 1 after it sends
// nothing. A leading 00 also resets the background, which is why a background of 1 has to follow
// it again as 44.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteColourTest,
    ::testing::Values(
        ColourCase{"YellowTwiceOnce", DisplayAnsi, nullptr, [] { SetColor(14); SetColor(14); },
                   "\x1b[00;33;01m"},
        ColourCase{"StartColourSendsNothing", DisplayAnsi, nullptr, [] { SetColor(7); }, ""},
        ColourCase{"DarkRed", DisplayAnsi, nullptr, [] { SetColor(4); }, "\x1b[00;31m"},
        ColourCase{"BitsFourToSixIgnored", DisplayAnsi, nullptr, [] { SetColor(0x7E); },
                   "\x1b[00;33;01m"},
        ColourCase{"BlinkingRed", DisplayAnsi, nullptr, [] { SetColor(0x84); }, "\x1b[00;31;05m"},
        ColourCase{"BlinkingYellowNoReset", DisplayAnsi, nullptr, [] { SetColor(0x8E); },
                   "\x1b[33;01;05m"},
        ColourCase{"BackgroundSentAgainAfterReset", DisplayAnsi, [] { SetBackground(1); },
                   [] { SetColor(14); }, "\x1b[00;33;01m\x1b[44m"},
        ColourCase{"BackgroundOnlyWhenChanged", DisplayAnsi, nullptr,
                   [] { SetBackground(9); SetBackground(1); SetBackground(0); }, "\x1b[44m\x1b[40m"},
        ColourCase{"PairMonochrome", DisplayAnsi, nullptr, [] { SetColorPair(14, 15); },
                   "\x1b[00;37;01m"},
        ColourCase{"PairColour", DisplayAnsi, [] { Display.RemoteColor = true; },
                   [] { SetColorPair(14, 15); }, "\x1b[00;33;01m"},
        ColourCase{"AvatarBlinkEveryTime", DisplayAvatar, nullptr,
                   [] { SetColor(0x8C); SetColor(0x8C); }, B({0x16, 2, 0x16, 1, 0x0C, 0x16, 2, 0x16, 1, 0x0C})},
        ColourCase{"AvatarBackgroundKeepsForeground", DisplayAvatar, [] { SetColor(14); },
                   [] { SetBackground(1); }, B({0x16, 1, 0x1E})},
        ColourCase{"AvatarForegroundOnce", DisplayAvatar, nullptr,
                   [] { SetColor(10); SetColor(10); }, B({0x16, 1, 0x0A})},
        ColourCase{"AsciiNoColour", DisplayAscii, nullptr, [] { SetColor(14); SetBackground(2); }, ""},
        ColourCase{"NoneNoColour", DisplayNone, nullptr, [] { SetColor(14); SetBackground(2); }, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LocalColourTest, LocalForegroundRecordsWithoutLocalDisplay) {
  StartRemoteForTest(false);
  Display.LocalDisplay = DisplayAnsi;
  // The attribute is recorded although this session has no local screen to show it on, and no byte
  // may go to the console.
  LocalForeground(0x0C);
  EXPECT_EQ(Display.LocalAttr, 0x0C);
  EXPECT_EQ(TakeConsole(), "");
}

TEST(LocalColourTest, DirectVideoTakesColourAndBackground) {
  StartRemoteForTest(true);
  Display.LocalColor = true;
  SetColorPair(0x8B, 3);
  SetBackground(4);
  // The local side has colour and takes the first of the pair: 0x8B with background 4 in bits 4 to
  // 6 is 0x8B | 0x40 = 0xCB. The monochrome caller takes the second, 3 | 0x40 = 0x43.
  EXPECT_EQ(VideoAttr(), 0xCB);
  EXPECT_EQ(Display.LocalAttr, 0xCB);
  // The caller's display is monochrome.
  EXPECT_EQ(Display.RemoteAttr, 0x43);
}

// --- clears, window, cursor ----------------------------------------------------

std::string RowsBottomUp(int bottom, int top, bool local) {
  std::string s;
  // From the bottom up, so the last row cleared is the top one and the cursor ends at its start.
  for (int r = bottom; r >= top; --r) {
    s += "\x1b[" + std::to_string(r) + ";1H";
    // The 79 spaces stop one short of the row's width: the cursor comes to rest in column 80 and
    // cannot wrap and scroll the screen.
    s += (local && r >= 24) ? std::string(79, ' ') : "\x1b[K";
  }
  return s;
}

// ScreenLines is the caller's row count, which decides how an ANSI clear is sent: one code for the
// whole screen at 24, row by row at 25.
struct ControlCase {
  const char* Name;
  uint8_t Kind;
  uint8_t ScreenLines;
  std::function<void()> Act;
  std::string Expected;
};
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.Name; }


class RemoteControlTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(RemoteControlTest, Bytes) {
  const ControlCase& c = GetParam();
  StartRemoteForTest(false);
  Display.RemoteDisplay = c.Kind;
  DoorSession.ScreenLines = c.ScreenLines;
  // Nothing is taken before Act, so the setup a row does inside it shows in Expected too:
  // SetWindow(1, 16, 80, 24) puts "\x1b[16;1H" in front of the clear.
  c.Act();
  EXPECT_EQ(Readable(TakeLine()), Readable(c.Expected));
}

// Positions are relative to the window: row 3 in a window from row 16 is 16 + 3 - 1 = 18. In
// AvatarClear the bottom edge 30 is cut to 24, which leaves 24 - 16 + 1 = 9 rows of 80 columns;
// the position 16, 1 comes twice, from SetWindow and from the clear. The clear drops the blink
// bit, so 0x9E is sent as 0x1E. The AVATAR line start repeats a two-byte cursor-left code 0x4F =
// 79 times, matching the 79 of the ANSI form.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteControlTest,
    ::testing::Values(
        ControlCase{"ClearWholeScreen", DisplayAnsi, 24, [] { ClearScreen(); }, "\x1b[2J\x1b[H"},
        ControlCase{"ClearRowByRowWhenScreenHas25", DisplayAnsi, 25, [] { ClearScreen(); },
                    RowsBottomUp(24, 1, false)},
        ControlCase{"ClearLowerWindow", DisplayAnsi, 24,
                    [] { SetWindow(1, 16, 80, 24); ClearScreen(); },
                    "\x1b[16;1H" + RowsBottomUp(24, 16, false)},
        ControlCase{"GotoInWindow", DisplayAnsi, 24, [] { SetWindow(1, 16, 80, 24); GotoXY(5, 3); },
                    "\x1b[16;1H\x1b[18;5H"},
        ControlCase{"GotoNotChecked", DisplayAnsi, 24, [] { GotoXY(90, 30); }, "\x1b[30;90H"},
        ControlCase{"ClearLineAndLineStart", DisplayAnsi, 24,
                    [] { ClearToEndOfLine(); CursorToLineStart(); }, "\x1b[K\x1b[79D"},
        ControlCase{"AvatarClear", DisplayAvatar, 24,
                    [] { SetColor(14); SetBackground(1); SetWindow(1, 16, 80, 30); ClearScreen(); },
                    B({0x16, 1, 0x0E, 0x16, 1, 0x1E, 0x16, 8, 16, 1, 0x16, 8, 16, 1, 0x16, 0x0C,
                       0x1E, 9, 80})},
        ControlCase{"AvatarClearDropsBlink", DisplayAvatar, 24,
                    [] { Display.RemoteAttr = 0x9E; ClearScreen(); },
                    B({0x16, 8, 1, 1, 0x16, 0x0C, 0x1E, 24, 80})},
        ControlCase{"AvatarGotoClearLineLineStart", DisplayAvatar, 24,
                    [] { GotoXY(5, 3); ClearToEndOfLine(); CursorToLineStart(); },
                    B({0x16, 8, 3, 5, 0x16, 7, 0x16, 0x19, 2, 0x16, 5, 0x4F})},
        ControlCase{"AsciiClearIsFormFeed", DisplayAscii, 24,
                    [] { ClearScreen(); GotoXY(2, 2); ClearToEndOfLine(); CursorToLineStart(); },
                    "\f"},
        ControlCase{"NoneSendsNoClear", DisplayNone, 24, [] { ClearScreen(); WriteText("x", false); },
                    "x"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WindowTest, TrackedWindowStopsAtRow24ConsoleWindowAt25) {
  StartRemoteForTest(true);
  // Asks for one row more than the caller's 24. The tracked window, which the remote codes go by,
  // is cut, while the console keeps its 25th row.
  SetWindow(1, 1, 80, 25);
  EXPECT_EQ(Display.WindowBottom, 24);
  int l, t, r, b;
  VideoGetWindow(l, t, r, b);
  EXPECT_EQ(b, 25);
}

TEST(WindowTest, OutOfRangeEdgesAreCut) {
  StartRemoteForTest(false);
  // The right edge 200 is cut to 80, and the bottom edge 2, above the top, is raised to the top
  // row 5. A window thus has at least one row and, as the next call shows, one column.
  SetWindow(10, 5, 200, 2);
  EXPECT_EQ(Display.WindowLeft, 10);
  EXPECT_EQ(Display.WindowTop, 5);
  EXPECT_EQ(Display.WindowRight, 80);
  EXPECT_EQ(Display.WindowBottom, 5);
  SetWindow(30, 1, 20, 24);
  EXPECT_EQ(Display.WindowRight, 30);
}

TEST(WindowTest, KeptWhenNoDisplayUsesCodes) {
  // Remote ASCII and local direct video: the tracked window stays.
  StartRemoteForTest(true);
  Display.RemoteDisplay = DisplayAscii;
  SetWindow(1, 16, 80, 24);
  // The two windows part here: the tracked one keeps its top at 1, while the console's own moves
  // to 16.
  EXPECT_EQ(Display.WindowTop, 1);
  int l, t, r, b;
  VideoGetWindow(l, t, r, b);
  EXPECT_EQ(t, 16);
}

TEST(LocalClearTest, AnsiRowsFromStatusRowOnGetSpaces) {
  StartRemoteForTest(true);
  Display.LocalDisplay = DisplayAnsi;
  // 25 lines rule out the single clear code, so both sides are cleared row by row and their bytes
  // differ only in row 24.
  DoorSession.ScreenLines = 25;
  ClearScreen();
  EXPECT_EQ(Readable(TakeConsole()), Readable(RowsBottomUp(24, 1, true)));
  EXPECT_EQ(Readable(TakeLine()), Readable(RowsBottomUp(24, 1, false)));
}

TEST(LocalClearTest, StatusLineRedrawnWhenClearReachesIt) {
  struct Case {
    uint8_t LocalKind;
    uint8_t Bottom;
    bool NameKnown;
    bool Redrawn;
  };
  // Direct video redraws from bottom row 25 and ANSI already from 24, in both cases only with a
  // known user name; AVATAR does not redraw even when asked for 25.
  const Case cases[] = {
      {DisplayDirect, 25, true, true},  {DisplayDirect, 24, true, false},
      {DisplayDirect, 25, false, false}, {DisplayAnsi, 24, true, true},
      {DisplayAnsi, 23, true, false},    {DisplayAvatar, 25, true, false},
  };
  for (const Case& c : cases) {
    StartRemoteForTest(true);
    Display.LocalDisplay = c.LocalKind;
    DoorSession.UserNameKnown = c.NameKnown;
    DoorSession.UserName = "Ann";
    SetWindow(1, 1, 80, c.Bottom);
    TimerTick();
    // Moves the clock off zero before the clear, since the check below takes a StatusDrawnAt of 0
    // to mean that the line was not drawn.
    AdvanceFakeClock(1000);
    ClearScreen();
    bool redrawn = Status.StatusDrawnAt != 0;
    EXPECT_EQ(redrawn, c.Redrawn) << int(c.LocalKind) << " bottom " << int(c.Bottom);
  }
}

// --- text ---------------------------------------------------------------------

TEST(WriteTextTest, NewlineWithinTheCut) {
  StartRemoteForTest(false);
  // Text and line end share a limit of 255 bytes: 254 letters leave room for the CR, and the LF is
  // cut off.
  WriteText(std::string(254, 'a'), true);
  EXPECT_EQ(TakeLine(), std::string(254, 'a') + "\r");
  WriteText(std::string(300, 'b'), false);
  EXPECT_EQ(TakeLine(), std::string(255, 'b'));
  WriteText("", true);
  EXPECT_EQ(TakeLine(), "\r\n");
  WriteText("", false);
  EXPECT_EQ(TakeLine(), "");
}

TEST(WriteTextTest, QuietModeSilencesOnlyTheLocalBell) {
  StartRemoteForTest(true);
  DoorSession.QuietMode = true;
  WriteText("a\ab", false);
  EXPECT_EQ(TakeLine(), "a\ab");
  EXPECT_EQ(VideoScreen().Bells, 0);
  // The bell leaves no gap and no symbol on the screen: "b" stands right after "a".
  EXPECT_EQ(ScreenRowText(VideoScreen(), 1).substr(0, 3), "ab ");

  // Clears away what direct video has written so far, so that the next take holds only the output
  // of the ANSI display.
  TakeFakeConsoleOutput();
  Display.LocalDisplay = DisplayAnsi;
  WriteText("c\a", false);
  EXPECT_EQ(TakeConsole(), "c");

  DoorSession.QuietMode = false;
  WriteText("\a", false);
  std::string local = TakeConsole();
  // Only the last byte is compared. Empty output fails as well, because substr throws when its
  // start lies beyond the end.
  EXPECT_EQ(local.substr(local.size() - 1), "\a");
}

TEST(WriteTextTest, LocalSessionSendsNothingToTheLine) {
  test::ResetTerminalForTest();
  // Even with the port opened, a local session must keep its text, colour and clear off the line.
  OpenCommPort();
  WriteText("hello", true);
  SetColor(14);
  ClearScreen();
  EXPECT_EQ(TakeLine(), "");
  EXPECT_EQ(ScreenRowText(VideoScreen(), 1).substr(0, 5), "     ");  // cleared after
}

TEST(WriteTextTest, LocalStandardOutputKinds) {
  test::ResetTerminalForTest();
  SetLocalDisplay(DisplayAscii);
  WriteText("plain", true);
  ClearScreen();
  SetColor(14);
  // SetColor adds nothing here: a plain ASCII display gets text, line ends and a form feed for the
  // clear, but no colour codes.
  EXPECT_EQ(TakeConsole(), "plain\r\n\f");

  SetLocalDisplay(DisplayAnsi);
  SetColor(12);
  GotoXY(3, 4);
  WriteText("x", false);
  EXPECT_EQ(Readable(TakeConsole()), "ESC[00;31;01mESC[4;3Hx");

  SetLocalDisplay(DisplayAvatar);
  // Changing to AVATAR sends these bytes by itself, before any text. The change to ANSI above sent
  // none: its output began with the colour code.
  EXPECT_EQ(TakeConsole(), B({0x16, 0x3D, 0x52, 0x16, 0x16, 0xFF, 0x03, 0x19, 0x01, 0x19, 0x50}));
}

TEST(WriteTextTest, RemoteOnlySessionNeverTouchesTheConsole) {
  StartRemoteForTest(false);
  WriteText("hi", true);
  SetColor(12);
  ClearScreen();
  DrawStatusLine();
  EXPECT_EQ(TakeLine(), "hi\r\n\x1b[00;31;01m\x1b[2J\x1b[H");
  EXPECT_EQ(TakeConsole(), "");
  // The status line and the clear would need the console; that it is still closed shows that they
  // did not open it.
  EXPECT_FALSE(VideoIsOpen());
}

TEST(WriteTextTest, AbsentConsoleGetsNothingEvenWithEcho) {
  StartRemoteForTest(true);
  // Set after the start, which turned local echo on: a missing console has to win over the echo,
  // and choosing another local display must not bring it back.
  SetLocalConsolePresent(false);
  WriteText("hi", true);
  SetLocalDisplay(DisplayAnsi);
  WriteText("there", true);
  EXPECT_EQ(TakeLine(), "hi\r\nthere\r\n");
  EXPECT_EQ(TakeConsole(), "");
}

struct TextCase {
  std::string Got;
  std::string Expected;
};

TEST(TextHelpersTest, Table) {
  // TrimSpaces changes its argument in place; working on a copy and returning it lets the table
  // pass literals.
  auto trimmed = [](std::string s) {
    TrimSpaces(s);
    return s;
  };
  // A width is a minimum: shorter text is filled on the left and longer text is never cut. Halves
  // round away from zero, so 0.25 with one place is 2.5 tenths, then 3, "0.3", and -45.25 gives
  // "-45.3". A negative value that rounds to zero loses its sign, as -0.04 shows. INT32_MIN is
  // there because its positive counterpart does not fit in 32 bits.
  const TextCase cases[] = {
      {PadLeft("abc", 5), "  abc"},
      {PadLeft("abc", 2), "abc"},
      {PadLeft("abc", 3), "abc"},
      {PadLeft("", 79), std::string(79, ' ')},
      {trimmed("    "), ""},
      {trimmed("  a b  "), "a b"},
      {trimmed(""), ""},
      {trimmed("\tx "), "\tx"},
      {IntToText(42, 5), "   42"},
      {IntToText(-7, 0), "-7"},
      {IntToText(123456, 3), "123456"},
      {IntToText(INT32_MIN, 0), "-2147483648"},
      {RealToText(45.5, 6, 1), "  45.5"},
      {RealToText(1440.0, 6, 1), "1440.0"},
      {RealToText(2.5, 0, 0), "3"},
      {RealToText(-2.5, 0, 0), "-3"},
      {RealToText(2.4999, 4, 0), "   2"},
      {RealToText(0.25, 0, 1), "0.3"},
      {RealToText(1234.567, 3, 2), "1234.57"},
      {RealToText(-45.25, 8, 1), "   -45.3"},
      {RealToText(-0.04, 5, 1), "  0.0"},
      {RealToText(7, 0, 2), "7.00"},
      {RealToText(49686.0 / 1092, 6, 1), "  45.5"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.Got, c.Expected);
}

TEST(TextHelpersTest, RoundHalfAwayIsTheCLibrarysRound) {
  // Halves, the doubles next to them, signs and zeros, and values too large
  // to have a fraction; bit for bit, -0.0 included.
  const double values[] = {0.0,     -0.0,  0.3,   -0.3,   0.5,   -0.5,  2.5,  -2.5,
                           2.4999,  1.5,   -1.5,  0.49999999999999994,
                           2.5000000000000004,    4503599627370495.5,  4503599627370497.0,
                           -4503599627370495.5,   1e300, -1e300, 123.456 * 100.0,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (const double x : values) {
    const double got = RoundHalfAway(x);
    const double want = std::round(x);
    // Compared as bytes because == holds 0.0 and -0.0 to be equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << ": " << got << " for " << want;
  }
  // Apart from the table, since the bits of a NaN may differ between two correct results.
  EXPECT_TRUE(std::isnan(RoundHalfAway(std::numeric_limits<double>::quiet_NaN())));
}

// --- start-up and end ------------------------------------------------------------

TEST(TerminalExitTest, RestoresConsoleAndErasesStatusRow) {
  test::ResetTerminalForTest();
  DoorSession.LocalMode = false;
  DoorSession.LocalEcho = true;
  TerminalStartup();
  DoorSession.UserNameKnown = true;
  DoorSession.UserName = "Ann";
  SetColor(14);
  SetBackground(1);
  // Colour, background and window are all moved away from their defaults, so that the checks after
  // the end can tell a real reset from values that never changed.
  SetWindow(1, 16, 80, 24);
  WriteText("text", false);
  DrawStatusLine();
  // This take draws the pending screen and so opens the console; without it there would be nothing
  // for the exit to restore.
  TakeConsole();
  ASSERT_TRUE(VideoIsOpen());
  ASSERT_EQ(ScreenRowText(VideoScreen(), 25).substr(0, 15), "[F2] toggle Ann");

  // The hook throws in place of ending the process, which carries the exit code back here and lets
  // the test look at what the exit routines left.
  SetEndHook(test::ThrowOnEnd);
  try {
    EndProgram(0);
    FAIL() << "EndProgram returned";
  } catch (const test::ProgramEnded& ended) {
    EXPECT_EQ(ended.Code, 0);
  }
  const PcScreen& screen = VideoScreen();
  EXPECT_EQ(ScreenRowText(screen, 25), std::string(80, ' '));
  // Cells counts from zero, so index 24 is row 25, the status row; 0x07 is light grey on black.
  EXPECT_EQ(screen.Cells[24][0].Attr, 0x07);
  EXPECT_EQ(screen.Attr, 0x07);
  EXPECT_EQ(screen.Top, 1);
  EXPECT_EQ(screen.Bottom, 25);
  EXPECT_FALSE(VideoIsOpen());
  // Takes only what the exit has already written. The first code switches line wrapping on again,
  // the second leaves the alternate screen.
  std::string out = TakeFakeConsoleOutput();
  EXPECT_NE(out.find("\x1b[?7h"), std::string::npos) << Readable(out);
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << Readable(out);
}

TEST(TerminalExitTest, UnopenedConsoleStaysUntouched) {
  StartRemoteForTest(false);
  TerminalStartup();
  WriteText("hi", false);
  SetEndHook(test::ThrowOnEnd);
  EXPECT_THROW(EndProgram(0), test::ProgramEnded);
  // The text went to the caller alone, so the exit must not send restoring codes to a console that
  // was never opened.
  EXPECT_EQ(TakeFakeConsoleOutput(), "");
}

TEST(TerminalExitTest, PendingStandardOutputIsWritten) {
  test::ResetTerminalForTest();
  TerminalStartup();
  SetLocalDisplay(DisplayAnsi);
  WriteText("bye", true);
  SetEndHook(test::ThrowOnEnd);
  // Nothing is taken between the write and the end, so the text can only come out through the
  // exit. The exact match also rules out restoring codes, as direct video was never opened.
  EXPECT_THROW(EndProgram(0), test::ProgramEnded);
  EXPECT_EQ(TakeFakeConsoleOutput(), "bye\r\n");
}

// --- the local console drawn on the real terminal ------------------------------

TEST(LocalVideoTest, OpensOnFirstFlushAndDrawsOnlyChanges) {
  test::ResetTerminalForTest();
  EXPECT_EQ(TakeConsole(), "");  // nothing written, nothing opened
  EXPECT_FALSE(VideoIsOpen());

  Display.LocalColor = true;
  SetColorPair(11, 7);
  WriteText("Hello \x01\xB3\xDB", true);
  std::string first = TakeConsole();
  EXPECT_TRUE(VideoIsOpen());
  // Position 0 means that the output starts with these codes in this order: alternate screen,
  // plain attribute, clear, wrapping off.
  EXPECT_EQ(first.find("\x1b[?1049h\x1b[0m\x1b[2J\x1b[?7l"), 0u) << Readable(first);
  test::VtermScreen terminal;
  terminal.FeedUtf8(first);
  EXPECT_EQ(test::CompareScreens(terminal, VideoScreen(), 25), "");
  EXPECT_EQ(terminal.CursorRow(), 2);
  EXPECT_EQ(terminal.CursorColumn(), 1);

  EXPECT_EQ(TakeConsole(), "");  // nothing changed

  GotoXY(2, 1);
  WriteText("a", false);
  std::string second = TakeConsole();
  // "Hello" becomes "Hallo" in one cell, so one letter is sent: the cursor is hidden, moved to
  // column 2, colour 11 set as 96, and the cursor placed after the letter and shown again.
  EXPECT_EQ(Readable(second), "ESC[?25lESC[1;2HESC[0;96;40maESC[1;3HESC[?25h");
  terminal.FeedUtf8(second);
  EXPECT_EQ(test::CompareScreens(terminal, VideoScreen(), 25), "");
}

TEST(LocalVideoTest, BellsRingOncePerFlush) {
  test::ResetTerminalForTest();
  WriteText("\a\a", false);
  std::string out = TakeConsole();
  // Two bells before one flush ring once, and the empty take after it shows that the request is
  // not kept for the next flush.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
  EXPECT_EQ(TakeConsole(), "");
}

TEST(LocalVideoTest, LeavingDirectVideoHandsTheTerminalBack) {
  test::ResetTerminalForTest();
  WriteText("menu", true);
  TakeConsole();
  SetLocalDisplay(DisplayAnsi);
  // Written by the change of display itself: plain attribute and line wrapping on, which undo what
  // direct video had set for its own drawing.
  EXPECT_EQ(Readable(TakeFakeConsoleOutput()), "ESC[0mESC[?7h");
  WriteText("ansi", false);
  EXPECT_EQ(TakeConsole(), "ansi");
}

// --- the caller's screen against the local console ---------------------------------

TEST(DifferentialTest, CallerSeesWhatTheLocalConsoleShows) {
  StartRemoteForTest(true);
  Display.RemoteColor = true;
  Display.LocalColor = true;
  DoorSession.ScreenLines = 24;

  // Each step starts from the colours, window and cursor left by the one before, so their order
  // matters. The first sets a window of 24 rows, which makes the console scroll at the same row as
  // the caller's screen.
  const std::vector<std::function<void()>> steps = {
      [] { SetWindow(1, 1, 80, 24); },
      [] { SetBackground(0); ClearScreen(); },
      [] { SetColorPair(14, 15); WriteText("Tarvoline Big Board", true); },
      [] { SetColor(9); WriteText("\xC9\xCD\xCD\xBB \x80\x81 \xB0\xB1\xB2\xDB", true); },
      [] { GotoXY(10, 5); SetColorPair(11, 7); WriteText("Cash: ", false); },
      [] { SetBackground(1); SetColor(15); WriteText(IntToText(12345, 8), false); },
      [] { SetColor(0x8C); WriteText(" blink", true); },
      [] { SetBackground(4); SetColor(0x8E); WriteText("bright blink", false); },
      [] { SetBackground(0); SetColor(7); GotoXY(1, 8); WriteText("overwritten line", false); },
      [] { CursorToLineStart(); WriteText("OVER", false); ClearToEndOfLine(); },
      [] { GotoXY(30, 10); SetBackground(2); ClearToEndOfLine(); SetBackground(0); },
      [] { SetWindow(1, 16, 80, 24); SetBackground(6); ClearScreen(); },
      [] { SetColor(10); WriteText("lower window", true); WriteText("second\bX", true); },
      [] { SetBackground(0); SetColor(3); GotoXY(5, 5); WriteText("in window", false); },
      [] { SetWindow(1, 1, 80, 24); GotoXY(70, 3); SetColor(13); WriteText("right edge", false); },
      // Both scroll the whole screen at its bottom row.
      [] { GotoXY(1, 23); for (int i = 0; i < 4; ++i) WriteText("scroll " + IntToText(i, 2), true); },
  };
  test::VtermScreen caller(24, 80);
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i]();
    caller.Feed(TakeLine());
    // Stops at the first difference, as later steps would only build on a screen that is already
    // wrong. 24 rows are compared because the caller has no row 25.
    ASSERT_EQ(test::CompareScreens(caller, VideoScreen(), 24), "") << "after step " << i;
  }
  // And the sysop's real terminal shows the same.
  test::VtermScreen console(25, 80);
  // The console's output is fed in one piece after the last step, as UTF-8, while the caller's
  // terminal was given the bytes of the line as they were.
  console.FeedUtf8(TakeConsole());
  EXPECT_EQ(test::CompareScreens(console, VideoScreen(), 25), "");
}

}  // namespace
}  // namespace tarv
