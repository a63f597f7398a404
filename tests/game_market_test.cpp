// The market model: yields, price moves, splits, folds, the computer's
// benchmark portfolio, a new game and the score, with scripted random numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "game/Driver.h"
#include "game/GameState.h"
#include "game/Market.h"
#include "game/MoveLoop.h"
#include "platform/Random.h"

namespace tarv {
namespace {

constexpr double Sentinel = 0.123456789;

// The real that makes RandomBelow(n) give k.
double Below(int k, int n) { return (k + 0.5) / n; }

class MarketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    PinRandomSeed(true);
    ScriptRandom({});
    NewGame();
  }
  void TearDown() override {
    ScriptRandom({});
    PinRandomSeed(false);
  }
  // Leaves only the listed companies trading (the others folded earlier).
  static void OnlyActive(std::initializer_list<int> active) {
    for (int i = 0; i < CompanyCount; ++i) {
      CompanyTable[i].Active = false;
      CompanyTable[i].Price = 0;
    }
    for (int i : active) CompanyTable[i].Active = true;
  }
  static void SetPrice(int i, int16_t price) {
    CompanyTable[i].Price = price;
    CompanyTable[i].History[Game.Year - 1] = static_cast<uint8_t>(price);
  }
  // Runs the year with `draws` scripted and checks that exactly those were used.
  static void RunYear(std::vector<double> draws) {
    draws.push_back(Sentinel);
    ScriptRandom(draws);
    MarketYear();
    EXPECT_EQ(RandomReal(), Sentinel) << "the year drew a different count of random numbers";
  }
};

TEST_F(MarketTest, FirstYearWorkedExample) {
  Game.Year = 1;
  Game.Holdings[0] = 50;
  Game.PlayerCash = 5000;
  // Company 0: rate 0.09, random part 30 of 0..50, a fall. The others: rate
  // at its base, random part 0, so only their drift moves them.
  std::vector<double> draws = {0.5, Below(30, 51), 0.55};
  for (int i = 1; i < CompanyCount; ++i) draws.insert(draws.end(), {0.5, 0.0, 0.0});
  RunYear(draws);

  EXPECT_EQ(CompanyTable[0].Price, 70);
  EXPECT_EQ(CompanyTable[0].Change, -30);
  EXPECT_EQ(CompanyTable[0].History[1], 70);
  EXPECT_EQ(Game.YieldTotal, 450);
  EXPECT_EQ(Game.PlayerCash, 5450);

  const int expected[CompanyCount] = {70, 102, 102, 104, 100, 104, 103, 101, 100, 100};
  int priceSum = 0;
  double yieldRates = 0;
  for (int i = 0; i < CompanyCount; ++i) {
    EXPECT_EQ(CompanyTable[i].Price, expected[i]) << "company " << i;
    EXPECT_EQ(CompanyTable[i].History[1], expected[i]) << "company " << i;
    EXPECT_NEAR(CompanyTable[i].Yield, CompanyTable[i].BaseYield, 1e-12);
    EXPECT_DOUBLE_EQ(Game.ComputerShares[i], 10.0);
    priceSum += expected[i];
    yieldRates += CompanyTable[i].BaseYield;
  }
  EXPECT_EQ(CompanyTable[1].Change, 2);
  EXPECT_EQ(CompanyTable[4].Change, 0);
  // 10 shares of each: yields 10 x 100 x rate, then 10 x the new prices.
  EXPECT_NEAR(Game.ComputerAssets, 10 * 100 * yieldRates + 10.0 * priceSum, 1e-6);
  EXPECT_NEAR(Game.ComputerAssets, 460.0 + 9860.0, 1e-6);
}

TEST_F(MarketTest, PriceAbove180SplitsTwoForOne) {
  struct Case {
    int16_t start;
    int randomPart;
    int16_t price;
    bool split;
  };
  // Company 9: random part 0..85 at 150; r2 = 0.9 makes it a rise.
  for (const Case& c : {Case{150, 31, 90, true}, Case{150, 30, 180, false},
                        Case{150, 32, 91, true}, Case{179, 0, 179, false}}) {
    SCOPED_TRACE(c.start + c.randomPart);
    ResetGameState();
    NewGame();
    Game.Year = 1;
    OnlyActive({9});
    SetPrice(9, c.start);
    Game.Holdings[9] = 7;
    const int n = c.start / 2 + 11;
    RunYear({0.5, Below(c.randomPart, n), 0.9});

    EXPECT_EQ(CompanyTable[9].Price, c.price);
    EXPECT_EQ(CompanyTable[9].History[1], c.price);
    EXPECT_EQ(Game.SplitFlags[9], c.split);
    EXPECT_EQ(Game.Holdings[9], c.split ? 14 : 7);
    const double shares = 10000.0 / c.start;
    EXPECT_DOUBLE_EQ(Game.ComputerShares[9], c.split ? 2 * shares : shares);
    // The yield is paid on the 7 shares before the split, at the old price.
    EXPECT_EQ(Game.YieldTotal, static_cast<int32_t>(c.start * CompanyTable[9].Yield * 7 + 0.5));
  }
}

TEST_F(MarketTest, PriceFallingToZeroFoldsAndStopsDrawing) {
  Game.Year = 1;
  OnlyActive({3});
  SetPrice(3, 1);
  Game.Holdings[3] = 40;
  Game.HeldCount = 1;
  // Random part 1 of 0..10, r2 = 0.9 below 100 makes it a fall: 1 - 1 = 0.
  RunYear({0.5, Below(1, 11), 0.9});

  const Company& c = CompanyTable[3];
  EXPECT_FALSE(c.Active);
  EXPECT_TRUE(Game.FoldFlags[3]);
  EXPECT_EQ(c.Price, 0);
  EXPECT_EQ(c.Change, -1);
  EXPECT_EQ(c.History[1], 0);
  EXPECT_EQ(Game.Holdings[3], 40);  // left in place, worthless
  EXPECT_EQ(Game.HeldCount, 1);
  // All it had is gone from the benchmark as well: it held only this company.
  EXPECT_DOUBLE_EQ(Game.ComputerAssets, 0.0);

  // The next year: no draws for it, and no change shown any more.
  Game.Year = 2;
  Game.FoldFlags.fill(false);
  RunYear({});
  EXPECT_EQ(c.Change, 0);
  EXPECT_EQ(c.History[2], 0);
  EXPECT_FALSE(Game.FoldFlags[3]);
}

TEST_F(MarketTest, FoldedCompaniesDrawNothingAmongActiveOnes) {
  Game.Year = 1;
  CompanyTable[2].Active = false;
  CompanyTable[2].Price = 0;
  CompanyTable[7].Active = false;
  CompanyTable[7].Price = 0;
  std::vector<double> draws;
  for (int i = 0; i < 8; ++i) draws.insert(draws.end(), {0.5, 0.0, 0.0});
  RunYear(draws);
  // Rebalanced over the eight left: 10000 / 800 shares each.
  EXPECT_DOUBLE_EQ(Game.ComputerShares[2], 12.5);
}

TEST_F(MarketTest, PlayerYieldsRoundPerCompanyAndZeroRatePaysNothing) {
  Game.Year = 1;
  OnlyActive({0, 3, 5, 8});
  for (int i : {0, 3, 5, 8}) {
    SetPrice(i, 100);
    Game.Holdings[i] = 1;
  }
  // Rates that pay 9.4 and 8.4 on one share at 100: 9 + 8, not 17.8 rounded.
  auto rateDraw = [](double base, double rate) { return (rate / base - 0.29) / 1.42; };
  RunYear({rateDraw(0.09, 0.094), 0.0, 0.0,   // company 0
           0.99, 0.0, 0.0,                    // company 3, rate 0
           0.99, 0.0, 0.0,                    // company 5, rate 0
           rateDraw(0.08, 0.084), 0.0, 0.0}); // company 8
  EXPECT_EQ(CompanyTable[3].Yield, 0.0);
  EXPECT_EQ(CompanyTable[5].Yield, 0.0);
  EXPECT_EQ(Game.YieldTotal, 17);
  EXPECT_EQ(Game.PlayerCash, 10017);
  // The benchmark keeps its yields unrounded: 25 shares of each.
  const double computerYields = 25 * 100 * (CompanyTable[0].Yield + CompanyTable[8].Yield);
  double prices = 0;
  for (int i : {0, 3, 5, 8}) prices += 25.0 * CompanyTable[i].Price;
  EXPECT_NEAR(Game.ComputerAssets, computerYields + prices, 1e-9);
}

TEST_F(MarketTest, NewGameRestoresEverythingButWarnMinutesAndLastKey) {
  const auto freshTable = CompanyTable;
  Game.Year = 7;
  Game.QuitFlag = true;
  Game.HeldCount = 3;
  Game.PlayerCash = 123;
  Game.SplitFlags[4] = true;
  Game.FoldFlags[6] = true;
  Game.Holdings[1] = 99;
  Game.ComputerShares[8] = 1.5;
  Game.ComputerAssets = 777.0;
  Game.WarnMinutes = 3;
  Game.LastKey = 'Q';
  for (Company& c : CompanyTable) {
    c.Price = 0;
    c.Change = -7;
    c.History.fill(42);
    c.Active = false;
    c.Yield = 0.5;
  }
  NewGame();

  EXPECT_EQ(Game.Year, 0);
  EXPECT_FALSE(Game.QuitFlag);
  EXPECT_EQ(Game.HeldCount, 0);
  EXPECT_EQ(Game.PlayerCash, 10000);
  EXPECT_EQ(Game.ComputerAssets, 10000.0);
  for (int i = 0; i < CompanyCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(Game.SplitFlags[i]);
    EXPECT_FALSE(Game.FoldFlags[i]);
    EXPECT_EQ(Game.Holdings[i], 0);
    EXPECT_EQ(Game.ComputerShares[i], 0.0);
    const Company& c = CompanyTable[i];
    const Company& f = freshTable[i];
    EXPECT_EQ(c.Name, f.Name);
    EXPECT_EQ(c.Ticker, f.Ticker);
    EXPECT_EQ(c.Price, 100);
    EXPECT_EQ(c.Change, 0);
    EXPECT_EQ(c.History, (std::array<uint8_t, 11>{100}));
    EXPECT_TRUE(c.Active);
    EXPECT_EQ(c.Yield, c.BaseYield);
    EXPECT_EQ(c.BaseYield, f.BaseYield);
    EXPECT_EQ(c.Drift, f.Drift);
  }
  EXPECT_EQ(Game.WarnMinutes, 3);  // lasts across games
  EXPECT_EQ(Game.LastKey, 'Q');
}

TEST_F(MarketTest, EveryCompanyFoldedKeepsTheBenchmarkAsCash) {
  Game.Year = 4;
  OnlyActive({});
  Game.ComputerAssets = 12345.5;
  Game.ComputerShares.fill(3.0);
  Game.Holdings[2] = 500;
  RunYear({});
  EXPECT_EQ(Game.ComputerAssets, 12345.5);
  for (double s : Game.ComputerShares) EXPECT_EQ(s, 0.0);
  EXPECT_EQ(Game.YieldTotal, 0);

  // Folded holdings count for nothing; the cash alone is scored.
  Game.PlayerCash = 6000;
  FinalValuation();
  EXPECT_EQ(Game.PlayerCash, static_cast<int32_t>(6000 * (10000.0 / 12345.5)));

  // A benchmark worth nothing scores 0 instead of dividing by zero.
  Game.PlayerCash = 6000;
  Game.ComputerAssets = 0.0;
  FinalValuation();
  EXPECT_EQ(Game.PlayerCash, 0);
}

TEST_F(MarketTest, ScoreMeasuresTotalAssetsAgainstTheBenchmark) {
  struct Case {
    int32_t total;
    double computer;
    int32_t score;
  };
  constexpr int32_t Max = std::numeric_limits<int32_t>::max();
  for (const Case& c : {Case{15000, 12500.0, 12000}, Case{15000, 20000.0, 7500},
                        Case{10000, 10000.0, 10000}, Case{10000, 30000.0, 3333},
                        Case{10000, 0.001, Max}, Case{Max, 1.0, Max}, Case{5000, -1.0, 0}}) {
    EXPECT_EQ(FinalScore(c.total, c.computer), c.score) << c.total << " vs " << c.computer;
  }

  // Cash plus the holdings of active companies: 5000 + 100 x 100.
  Game.PlayerCash = 5000;
  Game.Holdings[1] = 100;
  Game.Holdings[4] = 30;
  CompanyTable[4].Active = false;
  CompanyTable[4].Price = 0;
  Game.ComputerAssets = 12500.0;
  FinalValuation();
  EXPECT_EQ(Game.PlayerCash, 12000);
}

TEST_F(MarketTest, HugeHoldingsStopAtTheInt32Limit) {
  constexpr int32_t Max = std::numeric_limits<int32_t>::max();
  Game.Year = 1;
  OnlyActive({9});
  SetPrice(9, 150);
  Game.Holdings[9] = 2000000000;
  Game.PlayerCash = 1000;
  RunYear({0.5, Below(40, 86), 0.9});  // 150 + 40: a split
  EXPECT_EQ(Game.Holdings[9], Max);
  EXPECT_EQ(Game.YieldTotal, Max);
  EXPECT_EQ(Game.PlayerCash, Max);

  FinalValuation();
  EXPECT_EQ(Game.PlayerCash, FinalScore(Max, Game.ComputerAssets));
}

TEST(AmountTest, ParsesTheAnswerToABuyOrSellQuestion) {
  struct Case {
    const char* line;
    int32_t max;
    int32_t n;
  };
  constexpr int32_t Max = std::numeric_limits<int32_t>::max();
  const Case cases[] = {
      {"25", 100, 25},       {" 25 ", 100, 25},     {"007", 100, 7},
      {"100", 100, 100},     {"101", 100, 0},       {"0", 100, 0},
      {"25x", 100, 0},       {"+25", 100, 0},       {"-5", 100, 0},
      {"2 5", 100, 0},       {"", 100, 0},          {"   ", 100, 0},
      {"m", 100, 100},       {"M", 100, 100},       {"Max", 100, 100},
      {"  more", 100, 100},  {"x", 100, 0},         {"2147483647", Max, Max},
      {"2147483648", Max, 0}, {"99999999999999999999", Max, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAmount(c.line, c.max), c.n) << '"' << c.line << '"';
}

TEST(KeySetTest, CommandSetsTakeEitherCase) {
  EXPECT_TRUE(KeyInSet(MoveKeys, 'b'));
  EXPECT_TRUE(KeyInSet(MoveKeys, 'T'));
  EXPECT_FALSE(KeyInSet(MoveKeys, 'x'));
  EXPECT_FALSE(KeyInSet(MoveKeys, 0));
  EXPECT_TRUE(KeyInSet(FinalKeys, 'q'));
  EXPECT_FALSE(KeyInSet(FinalKeys, 'B'));
  EXPECT_FALSE(KeyInSet(FinalKeys, 'N'));
}

}  // namespace
}  // namespace tarv
