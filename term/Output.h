// Terminal output: every screen of the program is written through here, to
// the remote caller's terminal and to the local console at once, each in its
// own display kind. Also the small text helpers the screens format with.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

// Display kinds (one byte).
inline constexpr uint8_t DisplayNone = 0;    // remote: only text is sent
inline constexpr uint8_t DisplayAscii = 1;   // remote ASCII / local plain text
inline constexpr uint8_t DisplayAnsi = 2;
inline constexpr uint8_t DisplayAvatar = 3;
inline constexpr uint8_t DisplayDirect = 4;  // local only: the emulated PC screen

struct DisplayState {
  uint8_t RemoteDisplay = DisplayAnsi;
  uint8_t LocalDisplay = DisplayDirect;
  bool RemoteColor = false;
  bool LocalColor = false;
  uint8_t RemoteAttr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
  uint8_t LocalAttr = 0x07;
  uint8_t StartupAttr = 0x07;
  uint8_t WindowLeft = 1, WindowTop = 1, WindowRight = 80, WindowBottom = 24;
};
extern DisplayState Display;

// The ANSI colour number of each PC colour index 0-15.
extern const uint8_t ColorCodeTable[16];

// Text
void WriteText(std::string_view text, bool newline);
void SendRemote(std::string_view text);
void WriteLocal(std::string_view text);
std::string IntToText(int32_t value, uint8_t width);
std::string RealToText(double value, uint8_t width, uint8_t decimals);
std::string PadLeft(const std::string& text, uint8_t width);
void TrimSpaces(std::string& text);

// Display control
void SetLocalDisplay(uint8_t kind);
void GotoXY(uint8_t x, uint8_t y);
void SetColorPair(uint8_t colour, uint8_t mono);
void SetColor(uint8_t value);
void SetBackground(uint8_t value);
void ClearScreen();
void ClearToEndOfLine();
void CursorToLineStart();
void SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);

// One display's foreground change (also used by the status line).
void RemoteForeground(uint8_t value);
void LocalForeground(uint8_t value);

// Start-up: takes the console's attribute, opens the local console when the
// session has one, chains the terminal's exit routine.
void TerminalStartup();
// Sends everything gathered for the local console (and the caller's line) now.
void FlushOutput();
// Back to the state at program load (tests).
void ResetDisplayState();

// Whether the program has a local console at all. Without one (standard I/O
// is the caller's line) nothing is ever written to the local display, even
// while LocalEcho is set: the display state is kept, the bytes are dropped.
// Present from program load.
void SetLocalConsolePresent(bool present);
bool LocalConsolePresent();

}  // namespace tarv
