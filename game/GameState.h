// The data of the market game: the ten listed companies with their fixed
// character and their moving values, the player's holdings and cash, and the
// computer's benchmark portfolio the player is scored against. It lives in
// memory for one game; NewGame (Driver.h) sets the moving values back.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr int CompanyCount = 10;
inline constexpr int HistoryLength = 11;  // the starting price and ten years
inline constexpr int32_t StartingCash = 10000;
inline constexpr int16_t StartingPrice = 100;

struct Company {
  std::string Name;    // up to 40, as shown on screens
  std::string Ticker;  // up to 3, on the Big Board
  int16_t Price = StartingPrice;  // whole dollars: 1..180 while active, 0 once folded
  int8_t Change = 0;              // last market year's change (the low byte of it)
  // Entry 0 the starting price, entry y the price at the end of market year
  // y; years not yet played (and a folded company's fold year on) hold 0.
  std::array<uint8_t, HistoryLength> History{StartingPrice};
  bool Active = true;   // false from its fold to the end of the game
  double BaseYield = 0;   // long-run yield rate (0.09 = 9 % of the price a year)
  double Yield = 0;       // this year's yield rate
  double Drift = 0;       // fixed yearly growth rate (whole hundredths)
  double Volatility = 0;  // size of the random part of the change (whole hundredths)
  double FallBias = 0;    // the random part falls with probability 0.5 + FallBias
};

extern std::array<Company, CompanyCount> CompanyTable;

struct GameState {
  std::array<int32_t, CompanyCount> Holdings{};  // the player's shares
  // Whole dollars; after the final valuation it holds the score.
  int32_t PlayerCash = StartingCash;
  uint8_t HeldCount = 0;  // companies (folded ones too) with Holdings > 0
  std::array<double, CompanyCount> ComputerShares{};  // the benchmark's shares
  double ComputerAssets = StartingCash;               // the benchmark's value in dollars
  uint8_t Year = 0;       // market years completed, 0..10
  bool QuitFlag = false;
  std::array<bool, CompanyCount> SplitFlags{};  // split in the current market year
  std::array<bool, CompanyCount> FoldFlags{};   // folded in the current market year
  int32_t YieldTotal = 0;  // the player's yield payments of the current market year
  uint8_t LastKey = 0;     // the last key read by the game's prompts
  // Minute value of the last low-time warning; lasts across games.
  uint16_t WarnMinutes = 5;
  // The caller's time ran out during this game (the end of game reads it).
  bool GameTimedOut = false;
};

extern GameState Game;

// A set of command keys, upper case.
using CommandKeys = std::string_view;
// The commands of the ten trading years, and those left when the game is over.
inline constexpr CommandKeys MoveKeys = "BILNPQRST";
inline constexpr CommandKeys FinalKeys = "PQR";

// The upper-case form of `key` is in `keys`.
bool KeyInSet(CommandKeys keys, uint8_t key);
uint8_t UpperKey(uint8_t key);

// Money that outgrew 32 bits (after many splits) stops at the int32 limits.
int32_t ClampToInt32(int64_t value);
// The same for a real; NaN gives 0. The fraction is dropped (toward zero).
int32_t ClampToInt32(double value);

// The table and the game state as at program load (tests; WarnMinutes is 5
// again, which between games never happens).
void ResetGameState();

}  // namespace tarv
