#include "game/Board.h"

#include <cstdlib>
#include <string>

#include "session/Session.h"
#include "term/Output.h"

namespace tarv {

namespace {

// " 1990" .. " 1999": the heading of history column k (0..9).
std::string YearHeading(int k) { return std::string(" 199") + static_cast<char>('0' + k); }

void Write(std::string_view text) { WriteText(text, false); }
void LineEnd() { WriteText("", true); }

void DrawHeadings(int year) {
  ClearScreen();
  SetColor(7);
  Write(PadLeft("********", 17));
  SetColor(15);
  Write("  Tarvoline Big Board  ");
  SetColor(7);
  Write("********");
  LineEnd();

  SetColor(15);
  Write("  Stock  cur chg ");
  for (int k = 0; k < 10; ++k) {
    // Years already past keep the white of the heading; the current one is
    // light cyan, the future light grey.
    if (k > year) SetColor(7);
    else if (k == year) SetColorPair(11, 15);
    Write(YearHeading(k));
    if (k == 4) Write(" ");  // the blank column 43
  }
  if (year >= 10) SetColorPair(11, 15);
  else SetColor(7);
  Write("  final");
  LineEnd();
}

// After market year `year` (1..10): the previous heading turns white, the new
// one light cyan.
void UpdateHeadings(int year) {
  GotoXY(static_cast<uint8_t>(5 * year + 14), 2);
  if (year > 5) Write(" ");
  SetColor(15);
  Write(std::string("199") + static_cast<char>('0' + year - 1));
  if (year == 5) Write(" ");
  SetColorPair(11, 15);
  Write(year < 10 ? YearHeading(year) : std::string("  final"));
  LineEnd();
}

void DrawCompanyRow(int i, int year, bool full) {
  const Company& c = CompanyTable[i];
  const uint8_t row = static_cast<uint8_t>(i + 3);
  if (full) {
    SetColor(15);
    Write(IntToText(i, 2));
    SetColorPair(11, 15);
    Write(PadLeft(c.Ticker, 4));
  } else {
    GotoXY(7, row);
  }
  SetColor(15);
  Write(IntToText(c.Price, 6));

  if (c.Change == 0) {
    SetColor(7);
    Write(PadLeft("N/C ", 5));
  } else {
    if (c.Change > 0) SetColorPair(10, 15);
    else SetColorPair(12, 7);
    Write(IntToText(std::abs(int32_t{c.Change}), 4) + (c.Change > 0 ? "+" : "-"));
  }

  SetColor(15);
  if (full) {
    for (int k = 0; k < year && k < 10; ++k) {
      Write(IntToText(c.History[k], 5));
      if (k == 4) Write(" ");
    }
  } else {
    // Repaint the previous year's value white, where its column starts.
    GotoXY(static_cast<uint8_t>(year < 6 ? 5 * year + 13 : 5 * year + 14), row);
    Write(IntToText(c.History[year - 1], 5));
    if (year == 5) Write(" ");
  }

  // The newest value in light blue; the final column sits after column 69.
  SetColorPair(9, 15);
  if (year == 10) Write(" ");
  Write(IntToText(c.History[year], 5));
  LineEnd();
}

void DrawLegend(CommandKeys keys) {
  auto item = [keys](std::string_view text) {
    WriteMenuItem(text, 6, 7, KeyInSet(keys, static_cast<uint8_t>(text[1])));
  };
  Write("   ");
  item("[B]uy or ");
  item("[S]ell Stock, ");
  item("[R]edraw Board, ");
  item("[P]layer portfolio, ");
  item("[N]ext year,");
  LineEnd();
  Write("       ");
  item("[I]nstructions, ");
  item("[L]ist profiles, ");
  item("[T]ime remaining, ");
  item("[Q]uit game.");
}

}  // namespace

void WriteMenuItem(std::string_view text, uint8_t colour, uint8_t mono, bool allowed) {
  SetColorPair(colour, mono);
  Write(text.substr(0, 1));
  if (allowed) SetColor(15);
  Write(text.substr(1, 1));
  if (allowed) SetColorPair(colour, mono);
  Write(text.substr(2));
}

void DrawBoard(CommandKeys keys, bool full) {
  const int year = Game.Year > 10 ? 10 : Game.Year;
  // An update in place needs a year just played; without one (never in a
  // game) the board is drawn in full.
  if (year == 0) full = true;

  SetWindow(1, 1, 80, DoorSession.ScreenLines);
  if (full) DrawHeadings(year);
  else UpdateHeadings(year);

  for (int i = 0; i < CompanyCount; ++i) DrawCompanyRow(i, year, full);
  SetColor(7);

  if (!full && year != 10) return;
  DrawLegend(keys);
}

}  // namespace tarv
