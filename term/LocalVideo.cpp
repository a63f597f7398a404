#include "term/LocalVideo.h"

#include <algorithm>
#include <string>

#include "platform/Console.h"
#include "platform/Exit.h"

namespace tarv {

namespace {

// The run-time error number of a failed write.
constexpr int WriteFault = 101;

struct VideoState {
  PcScreen Screen;      // as the program has written it
  PcScreen Shown;       // as the real terminal shows it (when ShownKnown)
  bool Opened = false;  // the real terminal is ours (raw mode, alternate screen)
  bool ShownKnown = false;
  bool Content = false;  // something visible has been written
  bool Failed = false;   // a write to the terminal failed: never write again
  int BellsRung = 0;     // bells of Screen already sounded
};
VideoState Video;

// A write to the terminal failed: it is never written again. While the
// program runs that is the run-time's write fault; once the program is
// ending (the sysop's or local player's terminal gone, say), the end goes on
// with its own exit code.
void FailVideo() {
  Video.Failed = true;
  Video.Opened = false;
  ConsoleRestore();
  if (!EndUnderWay()) EndProgram(WriteFault);
}

void WriteConsole(const std::string& bytes) {
  if (!bytes.empty() && !ConsoleWrite(bytes)) FailVideo();
}

}  // namespace

void VideoWrite(std::string_view bytes) {
  if (bytes.empty()) return;
  ScreenWrite(Video.Screen, bytes);
  Video.Content = true;
}

void VideoGotoXY(int x, int y) { ScreenGotoXY(Video.Screen, x, y); }
int VideoWhereX() { return ScreenWhereX(Video.Screen); }
int VideoWhereY() { return ScreenWhereY(Video.Screen); }

void VideoSetWindow(int left, int top, int right, int bottom) {
  ScreenSetWindow(Video.Screen, left, top, right, bottom);
}

void VideoGetWindow(int& left, int& top, int& right, int& bottom) {
  left = Video.Screen.Left;
  top = Video.Screen.Top;
  right = Video.Screen.Right;
  bottom = Video.Screen.Bottom;
}

void VideoClearWindow() {
  ScreenClearWindow(Video.Screen);
  Video.Content = true;
}

void VideoClearToEndOfLine() {
  ScreenClearToEndOfLine(Video.Screen);
  Video.Content = true;
}

void VideoSetForeground(uint8_t value) {
  Video.Screen.Attr = uint8_t((Video.Screen.Attr & 0x70) | (value & 0x8F));
}

void VideoSetBackground(uint8_t value) {
  Video.Screen.Attr = uint8_t((Video.Screen.Attr & 0x8F) | ((value & 0x07) << 4));
}

uint8_t VideoAttr() { return Video.Screen.Attr; }
void VideoSetAttr(uint8_t attr) { Video.Screen.Attr = attr; }

void VideoOpen() {
  if (Video.Opened || Video.Failed) return;
  ConsoleOpen();
  Video.Opened = true;
  Video.ShownKnown = false;
  WriteConsole("\x1b[0m\x1b[2J");
}

void VideoFlush() {
  if (Video.Failed) return;
  if (!Video.Opened) {
    if (!Video.Content) return;
    VideoOpen();
  }
  std::string out;
  if (!Video.ShownKnown) {
    // What the terminal shows is not known: take every cell as different.
    // Line wrapping goes off, so that writing the bottom-right cell can
    // never scroll the terminal; VideoRelease and VideoClose put it back.
    out += "\x1b[?7l";
    Video.Shown = Video.Screen;
    for (auto& row : Video.Shown.Cells) {
      for (PcCell& cell : row) cell.Char = uint8_t(cell.Char ^ 0xFF);
    }
    Video.Shown.CursorRow = 0;
    Video.ShownKnown = true;
  }
  // The PC beeps for a BEL; one beep stands for all since the last flush.
  if (Video.Screen.Bells != Video.BellsRung) {
    out += '\a';
    Video.BellsRung = Video.Screen.Bells;
  }
  int rows = 0, columns = 0;
  ConsoleSize(rows, columns);
  out += RenderChanges(Video.Shown, Video.Screen, ConsoleUtf8(), std::min(rows, PcRows));
  WriteConsole(out);
}

void VideoRelease() {
  if (!Video.Opened) return;
  if (Video.ShownKnown) VideoFlush();
  Video.ShownKnown = false;
  WriteConsole("\x1b[0m\x1b[?7h");
}

void VideoClose() {
  if (!Video.Opened) return;
  if (Video.ShownKnown) VideoFlush();
  if (!Video.Opened) return;  // the flush failed and gave the terminal back
  WriteConsole("\x1b[0m\x1b[?7h");
  ConsoleRestore();
  Video.Opened = false;
  Video.ShownKnown = false;
}

bool VideoIsOpen() { return Video.Opened; }
bool VideoHasContent() { return Video.Content; }

const PcScreen& VideoScreen() { return Video.Screen; }

void ResetVideo() { Video = VideoState{}; }

}  // namespace tarv
