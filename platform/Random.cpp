#include "platform/Random.h"

#include <cmath>
#include <deque>
#include <random>

namespace tarv {

namespace {

struct RandomState {
  std::mt19937_64 Generator{1};
  std::deque<double> Scripted;
  bool Pinned = false;
};
RandomState Random;

}  // namespace

void SeedRandom(uint64_t seed) {
  if (!Random.Pinned) Random.Generator.seed(seed);
}

double RandomReal() {
  if (!Random.Scripted.empty()) {
    double r = Random.Scripted.front();
    Random.Scripted.pop_front();
    return r;
  }
  // The top 53 bits as a fraction: every double in [0, 1) on a 2^-53 grid,
  // never 1 itself.
  return double(Random.Generator() >> 11) * 0x1.0p-53;
}

uint32_t RandomBelow(uint32_t n) {
  // Nothing to choose from: 0, and no number is drawn.
  if (n == 0) return 0;
  double scaled = std::floor(RandomReal() * double(n));
  // A scripted real just below 1 can round up to n; keep the promise of n - 1.
  return scaled >= double(n) ? n - 1 : uint32_t(scaled);
}

void ScriptRandom(const std::vector<double>& reals) {
  Random.Scripted.assign(reals.begin(), reals.end());
}

void PinRandomSeed(bool pinned) { Random.Pinned = pinned; }

void ResetRandom() { Random = RandomState{}; }

}  // namespace tarv
