// The sysop's status line: its text in each mode and its bytes on each kind
// of local display.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/VtermSetup.h"

namespace tarv {
namespace {

using test::StartRemoteForTest;
using test::TakeConsole;
using test::TakeLine;

// These 73 characters plus a six-character minutes field fill exactly the 79 columns of the line.
const std::string Keys =
    "[F2] toggle   [F7] less time   [F8] more time   [F9] hang up   [F10] exit";

// The line is 79 characters wide, one short of the screen, because writing column 80 of row 25
// would scroll. Longer text is cut by the same resize.
std::string Padded(const std::string& text) {
  std::string s = text;
  s.resize(79, ' ');
  return s;
}

// A caller with a name and 45.5 minutes left; the clock at 182 ticks.
void StartCaller() {
  StartRemoteForTest(true);
  DoorSession.UserName = "Ann Smith";
  DoorSession.UserNameKnown = true;
  DoorSession.TimeLimitActive = true;
  TimerTick();
  // 10000 ms at about 18.2 ticks a second gives the 182 ticks that StatusDrawnAt is compared with.
  AdvanceFakeClock(10000);
  TimerTick();
  // 45.5 minutes x 60 seconds x 18.2 ticks = 49686. It is set after the timer calls so that the
  // expected minutes are exact.
  DoorSession.TicksLeft = 49686;  // 45.5 minutes
  // Both outputs are emptied so that a test sees only what it causes itself.
  TakeLine();
  TakeConsole();
}

// Setup may be null. It runs after the caller, display kind and mode are in place, so it can
// override any of them.
struct LineCase {
  const char* Name;
  uint8_t Mode;
  std::function<void()> Setup;
  std::string Expected;  // "" when nothing is drawn
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.Name; }


class StatusTextTest : public ::testing::TestWithParam<LineCase> {};

// Each case on each local display kind.
TEST_P(StatusTextTest, OnEveryLocalKind) {
  const LineCase& c = GetParam();
  for (uint8_t kind : {DisplayAscii, DisplayAnsi, DisplayAvatar, DisplayDirect}) {
    SCOPED_TRACE("local kind " + std::to_string(kind));
    // Each display kind starts from a new session, because Setup and the drawing change global
    // state.
    StartCaller();
    Display.LocalDisplay = kind;
    Status.StatusMode = c.Mode;
    if (c.Setup) c.Setup();
    // A position away from the corner makes a failure to restore the cursor visible. What the move
    // itself sends is discarded before the line is drawn.
    GotoXY(3, 4);
    TakeLine();
    TakeConsole();
    DrawStatusLine();

    // The time is recorded even when the mode or the display shows nothing, so this check stands
    // before the early continue.
    EXPECT_EQ(Status.StatusDrawnAt, 182);
    EXPECT_EQ(TakeLine(), "");  // the caller gets nothing of it
    const PcScreen& screen = VideoScreen();
    std::string local = TakeConsole();
    if (c.Expected.empty() || kind == DisplayAscii) {
      EXPECT_EQ(local, "");
      EXPECT_EQ(ScreenRowText(screen, 25), std::string(80, ' '));
      continue;
    }
    EXPECT_EQ(Status.StatusLine, c.Expected);
    switch (kind) {
      case DisplayAnsi:
        // The cursor is saved and restored around the jump to row 25, and the final colour code
        // brings back the grey text used before.
        EXPECT_EQ(local, "\x1b[00;33;01m\x1b[s\x1b[25;1H" + c.Expected + "\x1b[u\x1b[00;37m");
        break;
      case DisplayAvatar:
        // The explicit lengths matter: the closing sequence ends in a zero byte, which a plain C
        // string would drop.
        EXPECT_EQ(local, std::string("\x16\x17\xFF\x0C", 4) + c.Expected +
                             std::string("\x16\x17\x00", 3));
        break;
      case DisplayDirect:
        EXPECT_EQ(ScreenRowText(screen, 25), c.Expected.substr(0, 79) + " ");
        EXPECT_EQ(screen.Cells[24][0].Attr, 0x0E);
        EXPECT_EQ(screen.Cells[24][78].Attr, 0x0E);
        EXPECT_EQ(screen.Cells[24][79].Attr, 0x07);  // column 80 untouched
        EXPECT_EQ(screen.Attr, 0x07);
        EXPECT_EQ(screen.Scrolls, 0);
        EXPECT_EQ(ScreenWhereX(screen), 3);
        EXPECT_EQ(ScreenWhereY(screen), 4);
        break;
    }
    EXPECT_EQ(Display.LocalAttr, 0x07);
    EXPECT_EQ(Display.RemoteAttr, 0x07);
  }
}

// Right-hand fields end at column 79, and the left part is cut to make room: 67 + 12 for the time,
// 58 + 21 for the driver text, 57 + 22 for the unknown remote video.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusTextTest,
    ::testing::Values(
        LineCase{"NameAndTime", 1, nullptr,
                 Padded("[F2] toggle Ann Smith").substr(0, 67) + "Time:   45.5"},
        LineCase{"NoTimeLimit", 1, [] { DoorSession.TimeLimitActive = false; },
                 Padded("[F2] toggle Ann Smith")},
        LineCase{"NameUnknown", 1,
                 [] {
                   // UserName still holds "Ann Smith" here, so the flag alone decides which text
                   // appears.
                   DoorSession.UserNameKnown = false;
                   DoorSession.TimeLimitActive = false;
                 },
                 Padded("[F2] toggle Player Name Unknown")},
        LineCase{"CallerInfo", 1,
                 [] {
                   DoorSession.CallerInfo = "Boston, MA";
                   DoorSession.CallerInfoKnown = true;
                   DoorSession.TimeLimitActive = false;
                 },
                 Padded("[F2] toggle Ann Smith, Boston, MA")},
        LineCase{"LongNameCut", 1,
                 [] {
                   // The prefix (12), the name (39) and the comma with its space (2) use 53
                   // columns, leaving 26 of the 39 C's.
                   DoorSession.UserName = std::string(39, 'N');
                   DoorSession.CallerInfo = std::string(39, 'C');
                   DoorSession.CallerInfoKnown = true;
                   DoorSession.TimeLimitActive = false;
                 },
                 "[F2] toggle " + std::string(39, 'N') + ", " + std::string(26, 'C')},
        LineCase{"KeysWithMinutes", 0, nullptr, Keys + "  45.5"},
        LineCase{"KeysWithoutLimit", 0,
                 [] {
                   DoorSession.TimeLimitActive = false;
                   // Unlimited time is shown as 1440.0, the minutes in a day, and fills the
                   // six-character field with no leading blank.
                   DoorSession.TicksLeft = UnlimitedTicks;
                 },
                 Keys + "1440.0"},
        LineCase{"Driver", 2, [] { Comm.CommStateText = " Internal Comm Active"; },
                 Padded("[F2] toggle Ann Smith").substr(0, 58) + " Internal Comm Active"},
        LineCase{"RemoteVideoUnknown", 3, [] { Display.RemoteDisplay = DisplayNone; },
                 Padded("[F2] toggle Ann Smith").substr(0, 57) + " Remote Video: Unknown"},
        LineCase{"RemoteVideoAvatar", 3, [] { Display.RemoteDisplay = DisplayAvatar; },
                 Padded("[F2] toggle Ann Smith").substr(0, 58) + " Remote Video: AVATAR"},
        LineCase{"Nothing", 4, nullptr, ""},
        LineCase{"LocalModeNothing", 1, [] { DoorSession.LocalMode = true; }, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(StatusLineTest, AnsiKeepsTheLocalBackground) {
  StartCaller();
  Display.LocalDisplay = DisplayAnsi;
  SetBackground(1);
  TakeLine();
  TakeConsole();
  DrawStatusLine();
  std::string local = TakeConsole();
  // The 00 in each colour code resets the background too, so blue (44) has to be sent again both
  // before the text and after it.
  EXPECT_EQ(local.substr(0, 16), "\x1b[00;33;01m\x1b[44m");
  EXPECT_EQ(local.substr(local.size() - 13), "\x1b[00;37m\x1b[44m");
  EXPECT_EQ(TakeLine(), "");
}

TEST(StatusLineTest, DirectVideoRestoresWindowCursorAndColour) {
  StartCaller();
  Display.LocalColor = true;
  // Row 25 lies outside this window, so the drawing has to leave it and then put back the window,
  // the cursor within it and the colour.
  SetWindow(1, 16, 80, 24);
  SetColorPair(0x8B, 7);
  SetBackground(2);
  GotoXY(7, 3);
  DrawStatusLine();
  const PcScreen& screen = VideoScreen();
  EXPECT_EQ(screen.Cells[24][0], (PcCell{'[', 0x0E}));
  // 0x8B with background 2 placed in bits 4 to 6 gives 0xAB; the high bit and the foreground stay.
  EXPECT_EQ(screen.Attr, 0xAB);
  EXPECT_EQ(Display.LocalAttr, 0xAB);
  EXPECT_EQ(screen.Top, 16);
  EXPECT_EQ(screen.Bottom, 24);
  EXPECT_EQ(ScreenWhereX(screen), 7);
  EXPECT_EQ(ScreenWhereY(screen), 3);
}

TEST(StatusLineTest, AttrPairRoundTrip) {
  StartCaller();
  Display.RemoteAttr = 0x1E;
  Display.LocalAttr = 0x2C;
  uint8_t pair[2];
  GetAttrPair(pair);
  EXPECT_EQ(pair[0], 0x1E);
  EXPECT_EQ(pair[1], 0x2C);

  // The high byte is local and the low byte remote. Each stored attribute keeps its own
  // background, so 0x1E becomes 0x1A and 0x2C becomes 0x2F.
  SetAttrPair(0x4F0A);  // remote 0Ah, local 4Fh
  EXPECT_EQ(Display.RemoteAttr, 0x1A);  // the foreground only
  EXPECT_EQ(Display.LocalAttr, 0x2F);
  EXPECT_EQ(VideoAttr(), 0x4F);         // the console takes the background too
  // The remote side gets bright green (32 with 01), then its kept blue background again, because
  // 00 cleared it.
  EXPECT_EQ(TakeLine(), "\x1b[00;32;01m\x1b[44m");
}

}  // namespace
}  // namespace tarv
