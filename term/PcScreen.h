// An emulated PC text screen of 80 x 25 cells (character and attribute) with
// a text window, a cursor relative to it, clears, writes that wrap at the
// window's right edge and scroll the window at its bottom. Pure data and
// functions; LocalVideo draws it on the real terminal.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr int PcColumns = 80;
inline constexpr int PcRows = 25;

struct PcCell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const PcCell&) const = default;
};
// Two plain bytes: rows of cells compare as memory.
static_assert(sizeof(PcCell) == 2);

struct PcScreen {
  std::array<std::array<PcCell, PcColumns>, PcRows> Cells{};
  // The window, 1-based screen coordinates, inclusive.
  int Left = 1, Top = 1, Right = PcColumns, Bottom = PcRows;
  // The cursor, 1-based screen coordinates.
  int CursorColumn = 1, CursorRow = 1;
  uint8_t Attr = 0x07;  // attribute of the next character written
  int Bells = 0;        // BEL characters written (the local beep)
  int Scrolls = 0;      // times the window scrolled up
};

// Writes bytes at the cursor in the current attribute: CR, LF, BS and BEL act
// as on a PC console, every other byte is a character (CP437).
void ScreenWrite(PcScreen& screen, std::string_view bytes);
// Cursor to column x, row y of the window (1-based, relative).
void ScreenGotoXY(PcScreen& screen, int x, int y);
int ScreenWhereX(const PcScreen& screen);  // relative to the window
int ScreenWhereY(const PcScreen& screen);
void ScreenSetWindow(PcScreen& screen, int left, int top, int right, int bottom);
void ScreenClearWindow(PcScreen& screen);  // blanks in the current attribute, cursor home
void ScreenClearToEndOfLine(PcScreen& screen);
void ScreenClearAll(PcScreen& screen);

// One row as text (CP437 bytes), for tests and debugging.
std::string ScreenRowText(const PcScreen& screen, int row);

// The Unicode code point of a CP437 byte.
char32_t Cp437ToUnicode(uint8_t byte);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code);

// The bytes that bring a real terminal showing `shown` to `target`: only the
// cells that differ, with ANSI/xterm cursor moves and colours (16 PC colours,
// blink), CP437 as UTF-8 when `utf8`, else as the bytes themselves; then the
// cursor placed where `target` has it. `shown` becomes `target`.
std::string RenderChanges(PcScreen& shown, const PcScreen& target, bool utf8, int rows);

}  // namespace tarv
