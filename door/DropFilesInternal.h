// What the text and record drop-file readers share besides their public
// steps.
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

// Minutes as a 16-bit count: truncated toward zero, held at the ends of the
// range.
int16_t MinutesFromReal(double minutes);
// First and last name with one blank between (cut to 39 characters); an
// empty last name adds nothing.
std::string JoinNames(const std::string& first, const std::string& last);
// Ends the program for a file that was found but could not be read: a
// one-line message on the standard error and the DOS-style number as the
// exit code.
[[noreturn]] void EndWithIoError(int code, const std::string& path);

}  // namespace tarv
