/*
 * Splits, reads and writes the small pieces of text that the league's files are made of. Lines,
 * keywords and values are views into the caller's text, so that text must outlive them. There are
 * two manners of reading: a forgiving one for what a sysop types (any case, extra blanks, leading
 * zeros) and a strict one, built on the same number and hex readers, for signed files. The readers
 * answer false on bad input, and those of numbers and dates then leave the output untouched.
 */
#include "league/LeagueText.h"

#include <cctype>
#include <cstdio>

#include "session/Session.h"

namespace tarv {

namespace {

constexpr int FirstYear = 1980;
constexpr int LastYear = 2999;

// The value 0-15 in either case, or -1, which ParseHex tests for before it joins two digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string AtLine(const TextLine& line, const std::string& what) {
  return "line " + std::to_string(line.Number) + ": " + what;
}

// "a\r\n\nb" gives "a" (bytes 0-3), an empty line (3-4) and "b" (4-5): each End is the next Begin,
// so the lines cover the text without gaps. A line end at the very end adds no empty line, and an
// empty text has no lines.
std::vector<TextLine> SplitLines(std::string_view text) {
  std::vector<TextLine> lines;
  size_t at = 0;
  while (at < text.size()) {
    TextLine line;
    line.Number = int(lines.size()) + 1;
    line.Begin = at;
    size_t end = at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    line.Text = text.substr(at, end - at);
    if (end < text.size()) {
      // CR LF is one line end; a lone CR or LF is one too.
      end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    }
    line.End = end;
    lines.push_back(line);
    at = end;
  }
  return lines;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view Mark = "\xEF\xBB\xBF";
  return text.substr(0, Mark.size()) == Mark ? text.substr(Mark.size()) : text;
}

bool IsCommentLine(std::string_view line) {
  const std::string_view text = Trimmed(line);
  // The test for empty must come first, as front() may not be called on an empty view.
  return text.empty() || text.front() == ';' || text.front() == '#';
}

// Without `trimRest` only the one blank at the split is dropped, so "a  b" leaves " b", and a line
// that starts with a blank has an empty keyword.
KeywordLine SplitKeyword(std::string_view line, bool trimRest) {
  KeywordLine out;
  const std::string_view text = trimRest ? Trimmed(line) : line;
  size_t blank = 0;
  while (blank < text.size() && !IsBlank(text[blank])) ++blank;
  out.Keyword = text.substr(0, blank);
  if (blank < text.size()) {
    out.Rest = text.substr(blank + 1);
    if (trimRest) out.Rest = Trimmed(out.Rest);
  }
  return out;
}

bool ParseNumber(std::string_view text, uint64_t low, uint64_t high, uint64_t& value) {
  // Eighteen digits always fit in 64 bits, so the sum below cannot overflow. Leading zeros are
  // allowed ("007" is 7) but count towards the eighteen.
  if (text.empty() || text.size() > 18) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + uint64_t(c - '0');
  }
  if (number < low || number > high) return false;
  value = number;
  return true;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts are needed because toupper is undefined for negative values, which bytes from 80h up
  // are where char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool ParseIsoDate(std::string_view text, HofDate& date) {
  // The exact length makes the fixed offsets below valid.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  uint64_t year = 0, month = 0, day = 0;
  if (!ParseNumber(text.substr(0, 4), FirstYear, LastYear, year) ||
      !ParseNumber(text.substr(5, 2), 1, 12, month) || !ParseNumber(text.substr(8, 2), 1, 31, day))
    return false;
  const HofDate read{uint16_t(month), uint16_t(day), uint16_t(year)};
  // The ranges above let 31 February through; this check is for such days. `date` is written only
  // after it.
  if (!IsCalendarDay(read)) return false;
  date = read;
  return true;
}

std::string IsoDate(const HofDate& date) {
  char text[16];
  // The remainders keep each field to its width, so the text is ten characters even for a date out
  // of range, and the buffer is large enough.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(date.Year) % 10000u,
                unsigned(date.Month) % 100u, unsigned(date.Day) % 100u);
  return text;
}

// December 1999 is 23999 and January 2000 is 24000, so neighbouring months differ by 1 across a
// new year.
int MonthIndex(const HofDate& date) { return int(date.Year) * 12 + int(date.Month) - 1; }

int64_t DayIndex(const HofDate& date) {
  // Days from 1 March of year 0 (the civil-calendar count): February's
  // leap day falls at the end of the counted year.
  const int64_t year = int64_t(date.Year) - (date.Month <= 2 ? 1 : 0);
  // March is 0 and February 11; January and February belong to the year before.
  const int64_t monthFromMarch = (int64_t(date.Month) + 9) % 12;
  // 153 is the days of five months from March (31, 30, 31, 30, 31), and the division spreads them:
  // April starts at day 31, February at 337. So 29 February 2000 gives 730484 and 1 March 730485.
  const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + int64_t(date.Day) - 1;
  return year * 365 + year / 4 - year / 100 + year / 400 + dayOfYear;
}

bool NameIsClean(std::string_view name) {
  const std::string text(name);
  return VisibleText(text) == text;
}

std::string HexText(const uint8_t* bytes, size_t count) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(Digits[bytes[i] >> 4]);
    out.push_back(Digits[bytes[i] & 0x0F]);
  }
  return out;
}

// Takes both cases of letters. On a bad digit the bytes before it have already been written, so
// the output is not to be used after false.
bool ParseHex(std::string_view text, uint8_t* bytes, size_t count) {
  if (text.size() != count * 2) return false;
  for (size_t i = 0; i < count; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = uint8_t(high * 16 + low);
  }
  return true;
}

bool ParseWrittenNumber(std::string_view text, uint64_t low, uint64_t high, uint64_t& value) {
  // A single digit may be "0"; anything longer must not start with it, so "05" is refused.
  return (text.size() == 1 || (!text.empty() && text[0] != '0')) &&
         ParseNumber(text, low, high, value);
}

// A tab does not split, and a second space stays at the front of Rest, where the number reader
// refuses it.
KeywordLine WrittenWords(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return {line, {}};
  return {line.substr(0, space), line.substr(space + 1)};
}

bool WrittenNumberLine(std::string_view line, std::string_view keyword, uint64_t low,
                       uint64_t high, uint64_t& value) {
  const KeywordLine words = WrittenWords(line);
  return words.Keyword == keyword && ParseWrittenNumber(words.Rest, low, high, value);
}

bool ParseSignatureText(std::string_view text, std::array<uint8_t, 64>& signature) {
  // ParseHex would take capitals too, which would give one signature several spellings.
  return text.find_first_of("ABCDEF") == std::string_view::npos &&
         ParseHex(text, signature.data(), signature.size());
}

// Filled from the right: 12 in two digits is "0C" and 1295 is "ZZ". Higher digits are dropped
// without notice (1296 gives "00"), so the caller must keep `value` within the width.
std::string Base36Text(uint64_t value, int digits) {
  static constexpr char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[size_t(i)] = Digits[value % 36];
    value /= 36;
  }
  return out;
}

}  // namespace tarv
