// The game driver: a new game, the ten market years, the final valuation and
// the score, and the program's game part.
#pragma once
#include <cstdint>

namespace tarv {

// The program's game part, run after start-up.
void RunGame();

// Sets the game state back for one game and seeds the market's random
// numbers from the time of day.
void NewGame();
// The ten-year loop, the final board, the valuation and the score (left in
// Game.PlayerCash).
void PlayGame();

// Adds the value of the holdings in active companies to the cash and turns
// the total into the score: trunc(total x (10000.0 / ComputerAssets)).
void FinalValuation();
// The score of `totalAssets` against the benchmark's value.
int32_t FinalScore(int32_t totalAssets, double computerAssets);

}  // namespace tarv
