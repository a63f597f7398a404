#include "term/PcScreen.h"

#include <algorithm>
#include <cstring>

namespace tarv {

namespace {

PcCell& CellAt(PcScreen& screen, int row, int column) {
  return screen.Cells[size_t(row - 1)][size_t(column - 1)];
}

// Moves the window's rows up by one and blanks its bottom row in the
// current attribute, as the PC does when a line feed meets the bottom.
void ScrollWindowUp(PcScreen& screen) {
  for (int row = screen.Top; row < screen.Bottom; ++row) {
    for (int column = screen.Left; column <= screen.Right; ++column) {
      CellAt(screen, row, column) = CellAt(screen, row + 1, column);
    }
  }
  for (int column = screen.Left; column <= screen.Right; ++column) {
    CellAt(screen, screen.Bottom, column) = PcCell{' ', screen.Attr};
  }
  ++screen.Scrolls;
}

void LineFeed(PcScreen& screen) {
  if (screen.CursorRow < screen.Bottom) {
    ++screen.CursorRow;
  } else {
    ScrollWindowUp(screen);
  }
}

void Home(PcScreen& screen) {
  screen.CursorColumn = screen.Left;
  screen.CursorRow = screen.Top;
}

// CP437 as Unicode. Byte 00h is a blank cell on the PC; it is drawn as a
// space so that no NUL ever reaches a terminal.
constexpr char32_t Cp437Table[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// For a terminal that does not speak UTF-8 the bytes 80h-FFh are sent as
// they are (a PC-font console shows them right), except 80h-9Fh: an 8-bit
// terminal takes those as C1 controls (9Bh starts a control sequence), so the
// accented letters there are shown as their plain letter.
constexpr char Latin8Plain[33] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";

// ANSI colour number offset (0-7) of each PC colour index 0-7.
constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

void AppendCursorMove(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

// A full pen: reset, foreground (30-37, bright 90-97), background 40-47,
// and 5 for blink.
void AppendPen(std::string& out, uint8_t attr) {
  int foreground = attr & 0x0F;
  int background = (attr >> 4) & 0x07;
  out += "\x1b[0;";
  AppendNumber(out, foreground < 8 ? 30 + AnsiOfPc[foreground] : 90 + AnsiOfPc[foreground - 8]);
  out += ';';
  AppendNumber(out, 40 + AnsiOfPc[background]);
  if ((attr & 0x80) != 0) out += ";5";
  out += 'm';
}

void AppendGlyph(std::string& out, uint8_t byte, bool utf8) {
  if (utf8) {
    AppendUtf8(out, Cp437ToUnicode(byte));
    return;
  }
  if (byte == 0x00) {
    out += ' ';
  } else if (byte < 0x20 || byte == 0x7F) {
    out += '.';  // never a raw control byte
  } else if (byte >= 0x80 && byte <= 0x9F) {
    out += Latin8Plain[byte - 0x80];
  } else {
    out += char(byte);
  }
}

}  // namespace

void ScreenWrite(PcScreen& screen, std::string_view bytes) {
  for (char c : bytes) {
    uint8_t byte = uint8_t(c);
    switch (byte) {
      case 0x0D:
        screen.CursorColumn = screen.Left;
        break;
      case 0x0A:
        LineFeed(screen);
        break;
      case 0x08:
        if (screen.CursorColumn > screen.Left) --screen.CursorColumn;
        break;
      case 0x07:
        ++screen.Bells;
        break;
      default:
        CellAt(screen, screen.CursorRow, screen.CursorColumn) = PcCell{byte, screen.Attr};
        // The PC moves on at once: a character in the right column puts the
        // cursor on the next row (scrolling at the bottom).
        if (screen.CursorColumn < screen.Right) {
          ++screen.CursorColumn;
        } else {
          screen.CursorColumn = screen.Left;
          LineFeed(screen);
        }
        break;
    }
  }
}

void ScreenGotoXY(PcScreen& screen, int x, int y) {
  int column = screen.Left + x - 1;
  int row = screen.Top + y - 1;
  // A position outside the window is ignored, as the console library does.
  if (x < 1 || y < 1 || column > screen.Right || row > screen.Bottom) return;
  screen.CursorColumn = column;
  screen.CursorRow = row;
}

int ScreenWhereX(const PcScreen& screen) { return screen.CursorColumn - screen.Left + 1; }

int ScreenWhereY(const PcScreen& screen) { return screen.CursorRow - screen.Top + 1; }

void ScreenSetWindow(PcScreen& screen, int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > PcColumns) return;
  if (top < 1 || top > bottom || bottom > PcRows) return;
  screen.Left = left;
  screen.Top = top;
  screen.Right = right;
  screen.Bottom = bottom;
  Home(screen);
}

void ScreenClearWindow(PcScreen& screen) {
  for (int row = screen.Top; row <= screen.Bottom; ++row) {
    for (int column = screen.Left; column <= screen.Right; ++column) {
      CellAt(screen, row, column) = PcCell{' ', screen.Attr};
    }
  }
  Home(screen);
}

void ScreenClearToEndOfLine(PcScreen& screen) {
  for (int column = screen.CursorColumn; column <= screen.Right; ++column) {
    CellAt(screen, screen.CursorRow, column) = PcCell{' ', screen.Attr};
  }
}

void ScreenClearAll(PcScreen& screen) {
  for (auto& row : screen.Cells) row.fill(PcCell{' ', screen.Attr});
  Home(screen);
}

std::string ScreenRowText(const PcScreen& screen, int row) {
  std::string text;
  if (row < 1 || row > PcRows) return text;
  for (const PcCell& cell : screen.Cells[size_t(row - 1)]) text += char(cell.Char);
  return text;
}

char32_t Cp437ToUnicode(uint8_t byte) { return Cp437Table[byte]; }

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

std::string RenderChanges(PcScreen& shown, const PcScreen& target, bool utf8, int rows) {
  rows = std::clamp(rows, 1, PcRows);
  std::string out;
  bool drawing = false;
  int pen = -1;  // the terminal's pen is not known at the start
  // Where the terminal's cursor is; row 0 when not known (after the last
  // column, where terminals differ in what they do).
  int atRow = 0, atColumn = 0;

  for (int row = 1; row <= rows; ++row) {
    // Most rows have not changed since the last flush: a row as a whole
    // first (the cells are plain bytes, compared at once).
    const auto& targetRow = target.Cells[size_t(row - 1)];
    if (std::memcmp(targetRow.data(), shown.Cells[size_t(row - 1)].data(), sizeof targetRow) == 0)
      continue;
    for (int column = 1; column <= PcColumns; ++column) {
      const PcCell& want = targetRow[size_t(column - 1)];
      PcCell& have = CellAt(shown, row, column);
      if (have == want) continue;
      if (!drawing) {
        out += "\x1b[?25l";
        drawing = true;
      }
      if (atRow != row || atColumn != column) AppendCursorMove(out, row, column);
      if (pen != want.Attr) {
        AppendPen(out, want.Attr);
        pen = want.Attr;
      }
      AppendGlyph(out, want.Char, utf8);
      have = want;
      // After the last column the cursor is placed anew before anything else
      // is written, so a terminal that wraps on the next character never
      // wraps (and the bottom-right cell never scrolls the screen).
      if (column < PcColumns) {
        atRow = row;
        atColumn = column + 1;
      } else {
        atRow = 0;
      }
    }
  }

  int cursorRow = std::min(target.CursorRow, rows);
  int cursorColumn = target.CursorColumn;
  if (drawing || cursorRow != std::min(shown.CursorRow, rows) ||
      cursorColumn != shown.CursorColumn) {
    AppendCursorMove(out, cursorRow, cursorColumn);
  }
  if (drawing) out += "\x1b[?25h";

  // The shown copy takes everything from the target except the rows the
  // terminal does not have, which stay as they were (still to be drawn).
  auto kept = shown.Cells;
  shown = target;
  for (int row = rows + 1; row <= PcRows; ++row) shown.Cells[size_t(row - 1)] = kept[size_t(row - 1)];
  return out;
}

}  // namespace tarv
