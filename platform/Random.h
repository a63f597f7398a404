// The random numbers of the market and the sysop's line noise.
#pragma once
#include <cstdint>
#include <vector>

namespace tarv {

void SeedRandom(uint64_t seed);
// A uniform real r with 0 <= r < 1.
double RandomReal();
// A uniform whole number from 0 to n - 1 (0 when n is 0): floor(RandomReal() * n).
uint32_t RandomBelow(uint32_t n);

// --- test double ---------------------------------------------------------
// Reals handed out before the generator's own, in order (each 0 <= r < 1).
// RandomBelow takes its value from the same queue.
void ScriptRandom(const std::vector<double>& reals);
// When set, SeedRandom is ignored (a test's seed survives the game's reseeding).
void PinRandomSeed(bool pinned);
// Back to the state at program load: seed 1, nothing scripted, not pinned.
void ResetRandom();

}  // namespace tarv
