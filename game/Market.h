// The market year: after the player has traded, the computer's benchmark
// portfolio is rebalanced, every active company draws this year's yield rate,
// pays yields, moves its price and may fold or split, and the benchmark is
// valued at the new prices.
#pragma once

namespace tarv {

// RebalanceComputer, UpdateCompanies, ValueComputer, in that order. The
// driver has already counted the year (Game.Year is 1..10).
void MarketYear();

void RebalanceComputer();
void UpdateCompanies();
void ValueComputer();
// The 2-for-1 split of company i: shares doubled, price halved.
void SplitStock(int i);

}  // namespace tarv
