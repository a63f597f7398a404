#include "game/Portfolio.h"

#include <string>

#include "session/Session.h"
#include "game/GameState.h"
#include "term/Input.h"
#include "term/Output.h"

namespace tarv {

namespace {

const std::string Rule(65, '-');

void Write(const std::string& text) { WriteText(text, false); }
void WriteLine(const std::string& text) { WriteText(text, true); }

// Value columns end at column 63.
void CompanyLine(const Company& c, int32_t holdings, int32_t value) {
  SetColorPair(11, 15);
  const int fill = 29 - static_cast<int>(c.Name.size());
  Write(" " + c.Name + std::string(fill > 0 ? fill : 0, ' '));
  SetColorPair(10, 7);
  Write(RealToText(c.Yield * 100.0, 5, 2));
  SetColorPair(3, 7);
  Write("%");
  SetColorPair(14, 7);
  Write(IntToText(c.Price, 6));
  SetColorPair(9, 7);
  Write(IntToText(holdings, 9));
  SetColor(15);
  WriteLine(IntToText(value, 12));
}

}  // namespace

double PortfolioScore(int64_t totalAssets, double computerAssets) {
  // A benchmark that lost everything cannot be divided by: the score is 0.
  if (!(computerAssets > 0.0)) return 0.0;
  return static_cast<double>(totalAssets) / computerAssets * 10000.0;
}

void ShowPortfolio() {
  SetWindow(1, 1, 80, DoorSession.ScreenLines);
  ClearScreen();
  // Sums in 64 bits: holdings grown by many splits can be worth more than
  // int32 holds; what is shown stops at its limit.
  int64_t stockValue = 0;

  SetColor(15);
  WriteLine("Player Stock Portfolio");
  WriteLine("");
  WriteLine("Company                        Yield  Price Holdings  Cash Value");
  SetColor(7);
  WriteLine(Rule);

  for (int i = 0; i < CompanyCount; ++i) {
    const Company& c = CompanyTable[i];
    const int32_t holdings = Game.Holdings[i];
    if (!c.Active || holdings <= 0) continue;
    const int64_t value = int64_t{holdings} * c.Price;
    CompanyLine(c, holdings, ClampToInt32(value));
    stockValue += value;
  }

  SetColor(7);
  WriteLine(Rule);
  Write("Player Stock Value");
  SetColor(15);
  WriteLine(IntToText(ClampToInt32(stockValue), 45));

  SetColor(7);
  Write("Current Cash Holdings");
  SetColor(15);
  WriteLine(IntToText(Game.PlayerCash, 42));

  const int64_t total = stockValue + Game.PlayerCash;
  SetColor(7);
  WriteLine(Rule);
  Write("Total Assets");
  SetColor(15);
  WriteLine(IntToText(ClampToInt32(total), 51));

  WriteLine("");

  SetColor(7);
  Write("Computer Assets");
  SetColor(15);
  WriteLine(RealToText(Game.ComputerAssets, 48, 0));

  SetColor(7);
  Write("Player Score");
  SetColor(15);
  WriteLine(RealToText(PortfolioScore(total, Game.ComputerAssets), 51, 0));

  GotoXY(1, 24);
  SetColor(7);
  Write("Press almost any key to continue. ");
  FlushInput();
  Game.LastKey = GetKey();
}

}  // namespace tarv
