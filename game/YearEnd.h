// The year-end report under the Big Board: the splits and folds of the
// market year just played and the player's yield payments.
#pragma once

namespace tarv {

// Returns after a key; clears the year's split and fold marks.
void YearEndReport();

}  // namespace tarv
