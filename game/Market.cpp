#include "game/Market.h"

#include <algorithm>
#include <cmath>

#include "game/GameState.h"
#include "platform/Random.h"
#include "session/Session.h"

namespace tarv {

namespace {

constexpr double YieldFloorFactor = 0.29;
constexpr double YieldSpreadFactor = 1.42;
constexpr double HalfDollar = 0.5;
constexpr int32_t RandomPartBase = 11;
constexpr double DirectionThreshold = 0.5;
constexpr int16_t DirectionPriceLevel = 100;
constexpr int16_t SplitThreshold = 180;

// The integer part of price x rate. The rates of the table are whole
// hundredths, so this is price x hundredths / 100 with the fraction dropped;
// working in hundredths keeps it exact where the binary form of a rate such
// as 0.15 would land just under the whole number.
int32_t WholePart(int32_t price, double rate) {
  const int32_t hundredths = static_cast<int32_t>(RoundHalfAway(rate * 100.0));
  return price * hundredths / 100;
}

// The history entry of the year being played (Game.Year is 1..10 here).
int YearIndex() {
  const int year = Game.Year;
  if (year < 1) return 1;
  if (year > HistoryLength - 1) return HistoryLength - 1;
  return year;
}

}  // namespace

void RebalanceComputer() {
  uint16_t total = 0;  // at most 10 x 180
  for (const Company& c : CompanyTable)
    if (c.Active) total = static_cast<uint16_t>(total + c.Price);
  if (total == 0) {
    // Every company has folded: there is nothing left to buy, so the
    // benchmark keeps its whole value as cash (no shares, assets unchanged)
    // instead of dividing by zero.
    Game.ComputerShares.fill(0.0);
    return;
  }
  for (int i = 0; i < CompanyCount; ++i) Game.ComputerShares[i] = Game.ComputerAssets / total;
  Game.ComputerAssets = 0.0;
}

void SplitStock(int i) {
  Company& c = CompanyTable[i];
  // Holdings double with every split; after very many splits they stop at
  // the int32 limit instead of wrapping.
  Game.Holdings[i] = ClampToInt32(int64_t{Game.Holdings[i]} * 2);
  Game.ComputerShares[i] = 2.0 * Game.ComputerShares[i];
  Game.SplitFlags[i] = true;
  c.Price = static_cast<int16_t>(c.Price / 2);
}

void UpdateCompanies() {
  const int year = YearIndex();
  int64_t yieldTotal = 0;
  Game.YieldTotal = 0;
  for (int i = 0; i < CompanyCount; ++i) {
    Company& c = CompanyTable[i];
    if (!c.Active) {
      c.Change = 0;  // a folded company draws no random numbers
      continue;
    }

    // This year's yield rate, between 0.29 and 1.71 times the base rate.
    const double r1 = RandomReal();
    c.Yield = c.BaseYield * YieldFloorFactor + c.BaseYield * YieldSpreadFactor * r1;

    // Yields are paid at the price before the change, on the holdings before
    // a split; the player's to the nearest dollar per company, the
    // benchmark's exactly. The sum is kept in 64 bits (huge holdings after
    // many splits) and stops at the int32 limit.
    const double payment = (c.Price * c.Yield) * Game.Holdings[i] + HalfDollar;
    yieldTotal += std::isfinite(payment) ? static_cast<int64_t>(std::min(payment, 4.0e18)) : 0;
    yieldTotal = ClampToInt32(yieldTotal);
    Game.YieldTotal = static_cast<int32_t>(yieldTotal);
    Game.ComputerAssets += (c.Price * c.Yield) * Game.ComputerShares[i];

    // Random part: 0 .. integer part of Price x Volatility + 10.
    const uint32_t n = static_cast<uint32_t>(WholePart(c.Price, c.Volatility) + RandomPartBase);
    int32_t change = static_cast<int32_t>(RandomBelow(n));

    // Direction: a fall with probability 0.5 + FallBias either way.
    const double r2 = RandomReal();
    if (c.Price < DirectionPriceLevel) {
      if (r2 + c.FallBias > DirectionThreshold) change = -change;
    } else {
      if (r2 - c.FallBias < DirectionThreshold) change = -change;
    }

    // Fixed part; the change is stored as its low byte.
    change += WholePart(c.Price, c.Drift);
    c.Change = static_cast<int8_t>(static_cast<uint8_t>(change & 0xFF));

    if (c.Price + c.Change <= 0) {
      // Folded: price 0, the change that sank it stays; holdings and the
      // benchmark's shares stay in place but count nowhere any more.
      c.Active = false;
      Game.FoldFlags[i] = true;
      c.Price = 0;
      continue;
    }
    c.Price = static_cast<int16_t>(c.History[year - 1] + c.Change);
    if (c.Price > SplitThreshold) SplitStock(i);
    c.History[year] = static_cast<uint8_t>(c.Price);
  }
  Game.PlayerCash = ClampToInt32(int64_t{Game.PlayerCash} + Game.YieldTotal);
}

void ValueComputer() {
  for (int i = 0; i < CompanyCount; ++i)
    if (CompanyTable[i].Active) Game.ComputerAssets += CompanyTable[i].Price * Game.ComputerShares[i];
}

void MarketYear() {
  RebalanceComputer();
  UpdateCompanies();
  ValueComputer();
}

}  // namespace tarv
