#include "term/Output.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "session/Session.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "term/Comm.h"
#include "term/LocalVideo.h"
#include "term/StatusLine.h"

namespace tarv {

DisplayState Display;

const uint8_t ColorCodeTable[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                    30, 34, 32, 36, 31, 35, 33, 37};

namespace {

constexpr size_t MaxText = 255;
constexpr int WriteFault = 101;  // the run-time error of a failed write
// Local standard-output bytes are handed over in writes of about this size.
constexpr size_t LocalChunk = 4096;

constexpr char Esc = '\x1b';

struct OutputState {
  std::string LocalBuffer;  // local output for kinds 1-3, not yet written
  bool ConsolePresent = true;
  bool ExitChained = false;
};
OutputState Out;

bool RemoteOn() { return !DoorSession.LocalMode; }
bool LocalOn() { return DoorSession.LocalMode || DoorSession.LocalEcho; }

std::string Number(int value) { return std::to_string(value); }

std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += char(uint8_t(b));
  return text;
}

std::string AnsiBackground(uint8_t background) {
  return std::string(1, Esc) + "[" + Number(ColorCodeTable[background & 7] + 10) + "m";
}

// Writes the gathered standard-output bytes; a failed write ends the
// program with the run-time I/O error (the bytes are dropped first, so the
// exit routines do not try them again).
void FlushLocalBuffer() {
  if (Out.LocalBuffer.empty()) return;
  std::string bytes;
  bytes.swap(Out.LocalBuffer);
  if (!ConsoleWrite(bytes)) EndProgram(WriteFault);
}

using Sink = void (*)(std::string_view);

// One display's foreground change: sends what the kind needs when the
// colour or blink changed, and records the new attribute.
void ForegroundChange(uint8_t& attr, uint8_t kind, bool local, Sink send, uint8_t value) {
  uint8_t f = value & 0x8F;
  if (f != (attr & 0x8F)) {
    if (kind == DisplayAnsi) {
      std::string c = Number(ColorCodeTable[f & 0x0F]);
      std::string seq(1, Esc);
      if (f <= 0x07) {
        seq += "[00;" + c + "m";
      } else if (f <= 0x0F) {
        seq += "[00;" + c + ";01m";
      } else if (f <= 0x87) {
        seq += "[00;" + c + ";05m";
      } else {
        seq += "[" + c + ";01;05m";  // no reset
      }
      // The reset cleared the background: send it again if it is not black.
      if ((attr & 0x70) != 0) seq += AnsiBackground(uint8_t(attr >> 4));
      send(seq);
    } else if (kind == DisplayAvatar) {
      std::string seq;
      if ((f & 0x80) != 0) seq += Bytes({0x16, 0x02});  // blink on
      // The attribute byte carries no blink, so the next request for a
      // blinking colour is sent again.
      f &= 0x7F;
      seq += Bytes({0x16, 0x01, f});
      send(seq);
    } else if (kind == DisplayDirect && local) {
      VideoSetForeground(f);
    }
  }
  attr = uint8_t((attr & 0x70) | f);
}

void BackgroundChange(uint8_t& attr, uint8_t kind, bool local, Sink send, uint8_t b) {
  if (b * 16 != (attr & 0x70)) {
    if (kind == DisplayAnsi) {
      send(AnsiBackground(b));
    } else if (kind == DisplayAvatar) {
      send(Bytes({0x16, 0x01, (b * 16) | (attr & 0x0F)}));
    }
  }
  if (kind == DisplayDirect && local) VideoSetBackground(b);
  attr = uint8_t((attr & 0x8F) | b * 16);
}

std::string PositionBytes(uint8_t kind, int row, int column) {
  if (kind == DisplayAnsi) {
    return std::string(1, Esc) + "[" + Number(row) + ";" + Number(column) + "H";
  }
  if (kind == DisplayAvatar) return Bytes({0x16, 0x08, row & 0xFF, column & 0xFF});
  return {};
}

// The clear of the text window for an ANSI or AVATAR display, or a form feed.
std::string ClearBytes(uint8_t kind, uint8_t attr, bool local) {
  const DisplayState& d = Display;
  if (kind == DisplayAscii) return "\f";
  if (kind == DisplayAnsi) {
    if (d.WindowTop == 1 && d.WindowBottom >= DoorSession.ScreenLines) {
      // A PC's ANSI driver homes the cursor on ESC[2J; the xterm family of
      // terminals (most callers today, and the local terminal) leaves it where
      // it was. ESC[H after it puts the next text at the top on both.
      return std::string(1, Esc) + "[2J" + std::string(1, Esc) + "[H";
    }
    std::string seq;
    for (int i = 0; i <= d.WindowBottom - d.WindowTop; ++i) {
      int row = d.WindowBottom - i;
      seq += std::string(1, Esc) + "[" + Number(row) + ";1H";
      // The local status line may sit below: spaces instead of a clear that
      // a console driver might carry to the end of the screen row.
      if (local && row >= 24) {
        seq += PadLeft("", 79);
      } else {
        seq += std::string(1, Esc) + "[K";
      }
    }
    return seq;
  }
  if (kind == DisplayAvatar) {
    return Bytes({0x16, 0x08, d.WindowTop, d.WindowLeft, 0x16, 0x0C, attr & 0x7F,
                  d.WindowBottom - d.WindowTop + 1, d.WindowRight - d.WindowLeft + 1});
  }
  return {};
}

std::string ClearLineBytes(uint8_t kind) {
  if (kind == DisplayAnsi) return std::string(1, Esc) + "[K";
  if (kind == DisplayAvatar) return Bytes({0x16, 0x07});
  return {};
}

std::string LineStartBytes(uint8_t kind) {
  if (kind == DisplayAnsi) return std::string(1, Esc) + "[79D";
  // Repeat the two bytes 16h 05h (cursor left) 79 times.
  if (kind == DisplayAvatar) return Bytes({0x16, 0x19, 0x02, 0x16, 0x05, 0x4F});
  return {};
}

// The terminal's exit routine: the console back to its start-up colour, the
// whole screen as window, the status line erased, the real terminal given
// back and the last local bytes written.
void TerminalExit() {
  VideoSetAttr(Display.StartupAttr);
  VideoSetWindow(1, 1, 80, 25);
  VideoGotoXY(1, 25);
  VideoClearToEndOfLine();
  if (Out.ConsolePresent && !Out.LocalBuffer.empty()) {
    std::string bytes;
    bytes.swap(Out.LocalBuffer);
    ConsoleWrite(bytes);  // the program is ending: a failure changes nothing
  }
  VideoClose();
}

}  // namespace

// --- text ------------------------------------------------------------------

void WriteText(std::string_view text, bool newline) {
  std::string copy(text.substr(0, MaxText));
  if (newline) {
    copy += "\r\n";
    if (copy.size() > MaxText) copy.resize(MaxText);
  }
  if (RemoteOn()) SendRemote(copy);
  if (LocalOn()) {
    if (DoorSession.QuietMode) std::erase(copy, '\a');
    WriteLocal(copy);
  }
}

void SendRemote(std::string_view text) {
  for (char c : text) SendByte(uint8_t(c));
}

void WriteLocal(std::string_view text) {
  if (Display.LocalDisplay == DisplayDirect) {
    VideoWrite(text);
    return;
  }
  if (!Out.ConsolePresent) return;
  Out.LocalBuffer.append(text);
  if (Out.LocalBuffer.size() >= LocalChunk) FlushLocalBuffer();
}

std::string IntToText(int32_t value, uint8_t width) {
  return PadLeft(std::to_string(value), width);
}

std::string RealToText(double value, uint8_t width, uint8_t decimals) {
  // The powers of ten a value is scaled by, each exact.
  constexpr std::array<double, 16> Scales = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  int places = std::min<int>(decimals, 15);
  double scale = Scales[size_t(places)];
  double scaled = value * scale;
  // Halves go away from zero; a value too large to scale is printed as it is.
  if (std::isfinite(scaled) && std::fabs(scaled) < 1e15) {
    scaled = RoundHalfAway(scaled);
    if (scaled == 0) scaled = 0;  // no "-0.0"
    value = scaled / scale;
  }
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
  std::string text = buffer;
  if (decimals > places) text.append(size_t(decimals - places), '0');
  return PadLeft(text, width);
}

std::string PadLeft(const std::string& text, uint8_t width) {
  if (text.size() > width) return text;
  return std::string(width - text.size(), ' ') + text;
}

void TrimSpaces(std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(0, first);
  text.erase(text.find_last_not_of(' ') + 1);
}

// --- display control --------------------------------------------------------

void SetLocalDisplay(uint8_t kind) {
  Display.LocalDisplay = kind;
  // Choosing direct video or not is all there is to "direct writes" here:
  // the emulated screen is drawn the same way whatever the environment.
  if (kind == DisplayDirect) return;
  // The local output goes to the standard output from now on: the emulated
  // screen lets go of the terminal (its pen and line wrapping back to normal).
  if (Out.ConsolePresent) VideoRelease();
  if (kind == DisplayAvatar && LocalOn()) {
    // Prepare the AVATAR console for the status line, which writes into
    // area FFh (row 25, width 80).
    WriteLocal(Bytes({0x16, 0x3D, 0x52}));
    WriteLocal(Bytes({0x16, 0x16, 0xFF, 0x03, 0x19, 0x01, 0x19, 0x50}));
  }
}

void GotoXY(uint8_t x, uint8_t y) {
  int row = Display.WindowTop + y - 1;
  int column = Display.WindowLeft + x - 1;
  if (RemoteOn()) SendRemote(PositionBytes(Display.RemoteDisplay, row, column));
  if (LocalOn()) {
    if (Display.LocalDisplay == DisplayDirect) {
      VideoGotoXY(x, y);
    } else {
      WriteLocal(PositionBytes(Display.LocalDisplay, row, column));
    }
  }
}

void RemoteForeground(uint8_t value) {
  ForegroundChange(Display.RemoteAttr, Display.RemoteDisplay, false, SendRemote, value);
}

void LocalForeground(uint8_t value) {
  if (LocalOn()) {
    ForegroundChange(Display.LocalAttr, Display.LocalDisplay, true, WriteLocal, value);
  } else {
    // Nothing is written, yet the new foreground is recorded (and the
    // emulated console keeps the same colour, which shows nothing).
    ForegroundChange(Display.LocalAttr, Display.LocalDisplay, true, [](std::string_view) {},
                     value);
  }
}

void SetColorPair(uint8_t colour, uint8_t mono) {
  if (RemoteOn()) RemoteForeground(Display.RemoteColor ? colour : mono);
  if (LocalOn()) LocalForeground(Display.LocalColor ? colour : mono);
}

void SetColor(uint8_t value) {
  if (RemoteOn()) RemoteForeground(value);
  if (LocalOn()) LocalForeground(value);
}

void SetBackground(uint8_t value) {
  uint8_t b = value & 7;
  if (RemoteOn()) BackgroundChange(Display.RemoteAttr, Display.RemoteDisplay, false, SendRemote, b);
  if (LocalOn()) BackgroundChange(Display.LocalAttr, Display.LocalDisplay, true, WriteLocal, b);
}

void ClearScreen() {
  if (RemoteOn()) SendRemote(ClearBytes(Display.RemoteDisplay, Display.RemoteAttr, false));
  if (LocalOn()) {
    if (Display.LocalDisplay == DisplayDirect) {
      VideoClearWindow();
    } else {
      WriteLocal(ClearBytes(Display.LocalDisplay, Display.LocalAttr, true));
    }
  }
  // A clear that reached row 25 took the status line with it.
  int left = 0, top = 0, right = 0, bottom = 0;
  VideoGetWindow(left, top, right, bottom);
  bool reachedStatusRow =
      (Display.LocalDisplay == DisplayAnsi && Display.WindowBottom >= DoorSession.ScreenLines) ||
      (Display.LocalDisplay == DisplayDirect && bottom > DoorSession.ScreenLines);
  if (DoorSession.UserNameKnown && !DoorSession.LocalMode && reachedStatusRow) DrawStatusLine();
}

void ClearToEndOfLine() {
  if (RemoteOn()) SendRemote(ClearLineBytes(Display.RemoteDisplay));
  if (LocalOn()) {
    if (Display.LocalDisplay == DisplayDirect) {
      VideoClearToEndOfLine();
    } else {
      WriteLocal(ClearLineBytes(Display.LocalDisplay));
    }
  }
}

void CursorToLineStart() {
  if (RemoteOn()) SendRemote(LineStartBytes(Display.RemoteDisplay));
  if (LocalOn()) {
    if (Display.LocalDisplay == DisplayDirect) {
      VideoGotoXY(1, VideoWhereY());
    } else {
      WriteLocal(LineStartBytes(Display.LocalDisplay));
    }
  }
}

void SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  auto codes = [](uint8_t kind) { return kind == DisplayAnsi || kind == DisplayAvatar; };
  if ((LocalOn() && codes(Display.LocalDisplay)) || (RemoteOn() && codes(Display.RemoteDisplay))) {
    Display.WindowLeft = left;
    Display.WindowTop = top;
    Display.WindowRight = std::max(left, std::min<uint8_t>(80, right));
    Display.WindowBottom = std::max(top, std::min<uint8_t>(24, bottom));
  }
  // The console's own window may reach row 25, where the status line is.
  if (LocalOn() && Display.LocalDisplay == DisplayDirect) {
    VideoSetWindow(left, top, right, std::min<int>(25, bottom));
  }
  GotoXY(1, 1);
}

// --- start-up, flushing, tests ----------------------------------------------

void TerminalStartup() {
  // What standard input and output are, noted while they are as the program
  // found them.
  ConsoleStartup();
  // The console of a terminal starts in light grey on black.
  Display.StartupAttr = 0x07;
  Display.LocalAttr = 0x07;
  Display.RemoteAttr = 0x07;
  VideoSetAttr(Display.StartupAttr);
  if (!Out.ExitChained) {
    ChainExitRoutine(TerminalExit);
    Out.ExitChained = true;
  }
}

void FlushOutput() {
  if (Out.ConsolePresent) {
    // The real terminal is taken over only once something was written to
    // the local display while it is shown; a session without a local
    // display never touches it.
    if (Display.LocalDisplay == DisplayDirect &&
        (VideoIsOpen() || (VideoHasContent() && LocalOn()))) {
      VideoFlush();
    }
    FlushLocalBuffer();
  }
  FlushLine();
}

void ResetDisplayState() {
  Display = DisplayState{};
  Out = OutputState{};
}

void SetLocalConsolePresent(bool present) {
  Out.ConsolePresent = present;
  ConsoleWatchKeyboard(present);
  if (!present) Out.LocalBuffer.clear();
}

bool LocalConsolePresent() { return Out.ConsolePresent; }

}  // namespace tarv
