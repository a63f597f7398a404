// The player's stock portfolio: one line per company held, the totals, the
// computer benchmark's value and the score as it would stand now.
#pragma once
#include <cstdint>

namespace tarv {

// Full screen; returns after a key.
void ShowPortfolio();

// The score the portfolio screen shows: total / computer x 10000.0, first
// the quotient, then the product. A benchmark worth nothing gives 0.
double PortfolioScore(int64_t totalAssets, double computerAssets);

}  // namespace tarv
