// What the text and record drop-file readers share besides their public
// steps.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Exit.h"  // EndWithIoError

namespace tarv {

// Minutes as a 16-bit count: truncated toward zero, held at the ends of the
// range.
int16_t MinutesFromReal(double minutes);
// First and last name with one blank between (cut to 39 characters); an
// empty last name adds nothing.
std::string JoinNames(const std::string& first, const std::string& last);

}  // namespace tarv
