// What the league's plain-text files have in common: lines that may end in
// CR LF, LF or CR, a keyword and its value, whole numbers in a range, the
// dates results carry, and the names a caller or a sysop gives.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/HallOfFame.h"

namespace tarv {

// One line of a text, without its line end.
struct TextLine {
  int Number = 0;          // 1 for the first line
  std::string_view Text;
  size_t Begin = 0;        // offset of the line's first byte in the text
  size_t End = 0;          // offset just behind its line end
};

// A reason about one line: "line 3: what".
std::string AtLine(const TextLine& line, const std::string& what);

// The lines of `text`; a last line without a line end counts as a line.
std::vector<TextLine> SplitLines(std::string_view text);

// A text a sysop wrote without the UTF-8 byte order mark an editor may put
// at its start.
std::string_view WithoutByteOrderMark(std::string_view text);

// A line that says nothing: empty, blanks only, or a comment starting
// with ";" or "#".
bool IsCommentLine(std::string_view line);

// `line` split at its first blank: the keyword and the rest (which keeps
// its own blanks; leading blanks of the rest are dropped when `trimRest`).
struct KeywordLine {
  std::string_view Keyword;
  std::string_view Rest;
};
KeywordLine SplitKeyword(std::string_view line, bool trimRest);

// A whole number of decimal digits only (no sign), within [low, high].
bool ParseNumber(std::string_view text, uint64_t low, uint64_t high, uint64_t& value);
// Blanks removed at both ends.
std::string_view Trimmed(std::string_view text);
bool SameLetters(std::string_view a, std::string_view b);  // case ignored

// A date written YYYY-MM-DD, a real day of the calendar, years 1980-2999.
bool ParseIsoDate(std::string_view text, HofDate& date);
std::string IsoDate(const HofDate& date);
// Months counted from year 0, so that months of two years compare.
int MonthIndex(const HofDate& date);
// Days counted from a fixed day, so that dates compare and differ in days.
int64_t DayIndex(const HofDate& date);

// A name as players and boards have them: shown as it is (VisibleText
// changes nothing in it), so no control bytes; bytes 80h-FFh are letters of
// the PC's code page and stay.
bool NameIsClean(std::string_view name);

// Lowercase hexadecimal of bytes, and back (false unless `text` is exactly
// 2 x `bytes` hex digits).
std::string HexText(const uint8_t* bytes, size_t count);
bool ParseHex(std::string_view text, uint8_t* bytes, size_t count);

// --- the door's own spelling, in the files it signs ---------------------------
// A signed file is read only as the door writes it, so that its signed bytes
// have one spelling.

// A whole number with no leading zeros, within [low, high].
bool ParseWrittenNumber(std::string_view text, uint64_t low, uint64_t high, uint64_t& value);
// `line` split at its first blank, which must be one space.
KeywordLine WrittenWords(std::string_view line);
// "Keyword value" with the value a written number in [low, high].
bool WrittenNumberLine(std::string_view line, std::string_view keyword, uint64_t low,
                       uint64_t high, uint64_t& value);
// A signature in 128 lower-case hexadecimal digits.
bool ParseSignatureText(std::string_view text, std::array<uint8_t, 64>& signature);
// `value` in `digits` base-36 digits (0-9, A-Z), as file names carry numbers.
std::string Base36Text(uint64_t value, int digits);

}  // namespace tarv
