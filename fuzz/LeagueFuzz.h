// What the league's fuzz targets share: a failed check ends the run as a
// crash (with the input saved), and the order a Hall of Fame list keeps.
#pragma once
#include <cstdlib>

#include "shell/HallOfFame.h"

namespace tarv::fuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// Places first..last hold their amounts best first.
inline bool Ordered(const HallOfFameRecord& record, int first, int last) {
  for (int place = first; place < last; ++place)
    if (record.At(place + 1).Amount > record.At(place).Amount) return false;
  return true;
}

}  // namespace tarv::fuzz
