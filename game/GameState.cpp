#include "game/GameState.h"

#include <cmath>
#include <limits>

namespace tarv {

namespace {

Company MakeCompany(const char* name, const char* ticker, double baseYield, double drift,
                    double volatility, double fallBias) {
  Company c;
  c.Name = name;
  c.Ticker = ticker;
  c.BaseYield = baseYield;
  c.Yield = baseYield;
  c.Drift = drift;
  c.Volatility = volatility;
  c.FallBias = fallBias;
  return c;
}

std::array<Company, CompanyCount> InitialTable() {
  return {
      MakeCompany("Allied Gas and Oil Co.", "AlG", 0.09, 0.00, 0.40, 0.10),
      MakeCompany("Brothers Arms, Inc.", "BoA", 0.03, 0.02, 0.05, -0.05),
      MakeCompany("Computers 'R' You", "CRY", 0.05, 0.02, 0.07, 0.10),
      MakeCompany("Dali Import Co.", "DaI", 0.00, 0.04, 0.03, 0.00),
      MakeCompany("Enderman Banking", "EBa", 0.03, 0.00, 0.15, 0.15),
      MakeCompany("Feelgood Retirement Homes", "FRm", 0.00, 0.04, 0.01, 0.04),
      MakeCompany("Good'n'Quick Foods", "GnQ", 0.02, 0.03, 0.10, 0.15),
      MakeCompany("Halls Conglomerate", "HCg", 0.06, 0.01, 0.25, -0.10),
      MakeCompany("Instant Insurers Corp.", "Ins", 0.08, 0.00, 0.20, -0.05),
      MakeCompany("Junk-Bond Mutuals, Inc.", "JuB", 0.10, 0.00, 0.50, -0.20),
  };
}

}  // namespace

std::array<Company, CompanyCount> CompanyTable = InitialTable();
GameState Game;

uint8_t UpperKey(uint8_t key) {
  return (key >= 'a' && key <= 'z') ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

bool KeyInSet(CommandKeys keys, uint8_t key) {
  const uint8_t upper = UpperKey(key);
  return upper != 0 && keys.find(static_cast<char>(upper)) != CommandKeys::npos;
}

int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t ClampToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

void ResetGameState() {
  CompanyTable = InitialTable();
  Game = GameState{};
}

}  // namespace tarv
