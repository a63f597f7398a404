// Score bulletins: what a bulletin says (a title and sections of ranked
// entries) as a plain record, and three renderings of it: the text bulletin
// BBSes show as a text file, the same in ANSI colour for BBSes that show .ANS
// bulletins and login screens, and JSON for web pages and scripts. The Hall
// of Fame fills one model; any other ranking (a league of boards, with a
// board per entry) can fill another and use the same renderers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarv {

// One ranked entry. Text fields are as stored (CP437 bytes); the renderers
// show control bytes as "?".
struct BulletinRow {
  int Place = 0;          // 1-based, within its section
  std::string Name;
  int32_t Amount = 0;
  uint16_t Month = 0, Day = 0, Year = 0;  // the entry's date
  std::string Board;      // the board the entry comes from; "" for none
};

// What follows a section in the text forms: an empty line always, only when
// the section was shown, or none.
enum class BlankAfter { Always, WhenShown, Never };

struct BulletinSection {
  std::string Key;      // its name in JSON ("thisMonth")
  std::string Heading;  // the text forms' heading ("- This Month's Top Investors -")
  bool Single = false;  // JSON: one entry or null rather than a list
  bool HeadingWhenEmpty = false;  // the text forms show the heading without rows
  BlankAfter Spacing = BlankAfter::Never;
  int LastPlaceShown = INT32_MAX;  // the text forms show rows up to this place
                                   // (JSON gives them all)
  std::vector<BulletinRow> Rows;
};

struct BulletinModel {
  std::string Title;      // the text forms' first line, centred on 80 columns
  std::string Product;    // JSON's "product"
  std::string Board;      // JSON's "board": the BBS's name, may be empty
  int League = 0;         // JSON's "league", after "board" (0: none, not written)
  uint16_t Month = 0, Year = 0;  // the month the current list is of
  std::string Label;      // the players' word ("Investors")
  std::vector<BulletinSection> Sections;
};

// `text` with spaces in front so that it ends in column `width`; a longer
// text whole.
std::string RightAligned(const std::string& text, size_t width);

// The text bulletin, lines ending in CR LF: the title right-aligned in (its
// length div 2 + 40) columns, an empty line, then each section that has rows
// (or shows its heading when empty): its heading right-aligned in (length
// div 2 + 45), its rows (the name right-aligned in 40, the amount in 10, the
// date as m/d/yyyy), and the empty line its spacing asks for. When entries
// name their boards, a row keeps within 79 columns: the name right-aligned
// in 30 (cut to it), the amount in 10, the date right-aligned in 10, and
// the board after two blanks (cut to 25).
std::string BulletinToText(const BulletinModel& model);

// The same lines in ANSI colour, CP437 bytes as they are: the screen cleared
// first, the title in light cyan, headings in yellow, names in white, amounts
// in light green, dates and boards in cyan, the colours reset at the end.
// Shown on an 80-column ANSI terminal it reads exactly as the text bulletin.
std::string BulletinToAnsi(const BulletinModel& model);

// JSON, UTF-8 (names converted from CP437): "product", "board", "league"
// (when there is one), "title", "label", "month" ("2026-12"), then one
// member per section: a list of entries, or for a single-entry section the
// entry or null. An entry: "place", "name", "amount", "date" (ISO 8601
// "2026-12-16", null when the stored date is no date), and "board" when it
// has one. Names are whole (the text forms may cut them).
std::string BulletinToJson(const BulletinModel& model);

// --- the files ---------------------------------------------------------------------

struct BulletinFile {
  std::string Path;
  std::string Content;
};

// A bulletin's files: the text form at `textPath`, and beside it (same
// name, the extension .ANS or .JSON in place of .TXT, or added; an existing
// file of the name in another case serves) the ANSI and JSON forms, unless
// the environment variable DVKSCOREFILES leaves them out (a list of the
// companions wanted: "ANS", "JSON", or "NONE"; unset or empty, both) or the
// text goes to a device (/Y:/dev/null), which has no "beside".
std::vector<BulletinFile> BulletinFilesAt(const std::string& textPath, const BulletinModel& model);

// Replaces each file whole (a temporary file renamed over it; links are
// followed, a device is written as a stream), in order. With `onlyChanged`
// a file that already holds its content is left alone, and so is a device.
// Returns 0 or the DOS-style error of the first file that failed (its path
// in `failedPath` when given); the paths written are added to `written`
// when given. Call with the lock that guards the ranking held.
int WriteBulletinFiles(const std::vector<BulletinFile>& files, bool onlyChanged,
                       std::vector<std::string>* written, std::string* failedPath);

// Removes the temporary files that writes killed half-way left beside the
// bulletin at `textPath` and both its companions (whether or not they are
// written now: they may have been once). Returns how many. Call with the lock
// that guards the bulletin held.
int RemoveBulletinLeftovers(const std::string& textPath);

}  // namespace tarv
