#include "term/StatusLine.h"

#include "session/Session.h"
#include "term/Comm.h"
#include "term/Input.h"
#include "term/LocalVideo.h"
#include "term/Output.h"

namespace tarv {

StatusState Status;

namespace {

constexpr size_t LineWidth = 79;  // column 80 of row 25 is never written
constexpr uint8_t StatusColor = 0x0E;  // yellow on black

// Puts `tail` at the end of the line so that its last character is in
// column 79.
void PutAtEnd(std::string& line, const std::string& tail) {
  if (tail.size() >= LineWidth) {
    line = tail.substr(0, LineWidth);
    return;
  }
  line = line.substr(0, LineWidth - tail.size()) + tail;
}

std::string MinutesText() {
  return RealToText(double(DoorSession.TicksLeft) / TicksPerMinute, 6, 1);
}

std::string BuildLine() {
  std::string line = "[F2] toggle ";
  line += DoorSession.UserNameKnown ? DoorSession.UserName : "Player Name Unknown";
  if (DoorSession.CallerInfoKnown) line += ", " + DoorSession.CallerInfo;
  line.resize(LineWidth, ' ');

  switch (Status.StatusMode) {
    case 1:
      if (DoorSession.TimeLimitActive) {
        line = line.substr(0, 67) + "Time: " + MinutesText();
        // Minutes that need more than six columns must not reach column 80.
        line.resize(LineWidth, ' ');
      }
      break;
    case 0:
      // 73 + 6 columns; longer only when the minutes need more than six.
      line = "[F2] toggle   [F7] less time   [F8] more time   [F9] hang up   [F10] exit" +
             MinutesText();
      break;
    case 2:
      PutAtEnd(line, Comm.CommStateText);
      break;
    case 3: {
      const char* kind = "Unknown";
      if (Display.RemoteDisplay == DisplayAscii) kind = "ASCII";
      if (Display.RemoteDisplay == DisplayAnsi) kind = "ANSI";
      if (Display.RemoteDisplay == DisplayAvatar) kind = "AVATAR";
      PutAtEnd(line, std::string(" Remote Video: ") + kind);
      break;
    }
    default:
      break;
  }
  return line;
}

void WriteLine(const std::string& line) {
  switch (Display.LocalDisplay) {
    case DisplayAnsi:
      WriteLocal("\x1b[s\x1b[25;1H" + line + "\x1b[u");
      break;
    case DisplayAvatar:
      WriteLocal(std::string("\x16\x17\xFF\x0C", 4) + line + std::string("\x16\x17\x00", 3));
      break;
    case DisplayDirect: {
      int left = 0, top = 0, right = 0, bottom = 0;
      VideoGetWindow(left, top, right, bottom);
      int x = VideoWhereX();
      int y = VideoWhereY();
      VideoSetWindow(1, 1, 80, 25);
      VideoGotoXY(1, 25);
      // Column 80 stays untouched: writing it would scroll the screen.
      WriteLocal(line.substr(0, LineWidth));
      VideoSetWindow(left, top, right, bottom);
      VideoGotoXY(x, y);
      break;
    }
    default:
      break;  // the plain display shows no status line
  }
}

}  // namespace

void DrawStatusLine() {
  if (!DoorSession.LocalMode && Status.StatusMode != 4) {
    Status.StatusLine = BuildLine();
    bool coloured = Display.LocalDisplay == DisplayAnsi || Display.LocalDisplay == DisplayDirect;
    uint8_t saved[2] = {0, 0};
    if (coloured) {
      GetAttrPair(saved);
      SetAttrPair(uint16_t(Display.RemoteAttr | (StatusColor << 8)));
    }
    WriteLine(Status.StatusLine);
    if (coloured) SetAttrPair(uint16_t(saved[0] | (saved[1] << 8)));
  }
  TimerTick();
  Status.StatusDrawnAt = Timer.TickCount;
}

void GetAttrPair(uint8_t pair[2]) {
  pair[0] = Display.RemoteAttr;
  pair[1] = Display.LocalAttr;
}

void SetAttrPair(uint16_t value) {
  uint8_t remote = uint8_t(value & 0xFF);
  uint8_t local = uint8_t(value >> 8);
  if (!DoorSession.LocalMode) {
    RemoteForeground(remote);
    VideoSetBackground((remote >> 4) & 7);
  }
  LocalForeground(local);
  if (DoorSession.LocalMode || DoorSession.LocalEcho) VideoSetBackground((local >> 4) & 7);
}

void ResetStatusState() { Status = StatusState{}; }

}  // namespace tarv
