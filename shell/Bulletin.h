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

// A moment of the local clock, to the minute.
struct BulletinMoment {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
};

struct BulletinModel {
  std::string Title;      // the text forms' first line, centred on 80 columns
  std::string Product;    // JSON's "product"
  std::string Board;      // JSON's "board": the BBS's name, may be empty
  int League = 0;         // JSON's "league", after "board" (0: none, not written)
  uint16_t Month = 0, Year = 0;  // the month the current list is of
  std::string Label;      // the players' word ("Investors")
  std::vector<BulletinSection> Sections;
  // When the files are written (the ANSI form's SAUCE date); BulletinFilesAt
  // fills it from the clock when it is left unset.
  BulletinMoment Written;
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
// After the colours come an end-of-file byte (1Ah) and a SAUCE record with
// one comment line, as ANSI art files carry them (BBSes show a file up to
// that byte): its title the bulletin's title, its author the product, its
// group the board, its date `model.Written`; the comment line is the mark by
// which the door knows the file for its own (AnsiBulletinIsOwn).
std::string BulletinToAnsi(const BulletinModel& model);
// Where the SAUCE date (8 bytes, CCYYMMDD) stands in BulletinToAnsi's bytes.
size_t AnsiBulletinDateAt(const std::string& ansi);

// JSON, UTF-8 (names converted from CP437): "product", "board", "league"
// (when there is one), "title", "label", "month" ("2026-12"), then one
// member per section: a list of entries, or for a single-entry section the
// entry or null. An entry: "place", "name", "amount", "date" (ISO 8601
// "2026-12-16", null when the stored date is no date), and "board" when it
// has one. Names are whole (the text forms may cut them).
std::string BulletinToJson(const BulletinModel& model);

// A web page of its own, HTML5 in UTF-8 with its style inline and no script,
// fonts or images from anywhere: the title (as a heading and the page's
// title), the month ("December 2026"), then each section as a heading and a
// table of all its rows (place, name, amount, ISO date, and the board when
// entries name boards) or "None yet.", in the ANSI form's colours on black,
// and a last line with `model.Written` ("Written 2026-12-18 05:03 by
// Tarvoline 1.07."). Every text is escaped for HTML, control bytes shown
// as "?", CP437 as the Unicode characters it stands for. A generator meta
// element in the head marks the page as the door's own (HtmlBulletinIsOwn).
std::string BulletinToHtml(const BulletinModel& model);
// Where the written moment (34 bytes, the time element's value and text)
// stands in BulletinToHtml's bytes.
size_t HtmlBulletinMomentAt(const std::string& html);

// --- the files ---------------------------------------------------------------------

enum class BulletinForm { Text, Ansi, Json, Html };

struct BulletinFile {
  std::string Path;
  std::string Content;
  BulletinForm Form = BulletinForm::Text;
  // The bytes of Content that say when it was written: a file that differs
  // from Content only there holds the same bulletin already.
  size_t StampAt = 0, StampSize = 0;
};

// A bulletin's files: the text form at `textPath`, and beside it (same
// name, the extension .ANS, .JSON or .HTM in place of .TXT, or added; an
// existing file of the name in another case serves) the ANSI, JSON and HTML
// forms that the sysop turned on with the environment variable
// DVKSCOREFILES (a list of them: "ANS", "JSON", "HTML"; unset, empty or
// "NONE", none), unless the text goes to a device (/Y:/dev/null), which has
// no "beside".
std::vector<BulletinFile> BulletinFilesAt(const std::string& textPath, const BulletinModel& model);

// Whether `existing`, the bytes of a file where a companion is to go, is one
// the door wrote (so that it may be replaced): an ANSI form ends in the
// door's SAUCE mark, a JSON form is an object whose "product" is this
// program's name, an HTML form has the door's generator element in its head.
bool AnsiBulletinIsOwn(const std::string& existing);
bool JsonBulletinIsOwn(const std::string& existing);
bool HtmlBulletinIsOwn(const std::string& existing);

// Replaces each file whole (a temporary file renamed over it; links are
// followed, a device is written as a stream), in order. With `onlyChanged`
// a file that already holds its content is left alone, and so is a device.
// A companion (any form but the text) never replaces a file the door did
// not write: that file is left as it is, its path added to `leftAlone` when
// given, and the error log names it (once, not at every save). Returns 0 or
// the DOS-style error of the first file that failed (its path in
// `failedPath` when given); the paths written are added to `written` when
// given. Call with the lock that guards the ranking held.
int WriteBulletinFiles(const std::vector<BulletinFile>& files, bool onlyChanged,
                       std::vector<std::string>* written, std::string* failedPath,
                       std::vector<std::string>* leftAlone = nullptr);

// Removes the temporary files that writes killed half-way left beside the
// bulletin at `textPath` and both its companions (whether or not they are
// written now: they may have been once). Returns how many. Call with the lock
// that guards the bulletin held.
int RemoveBulletinLeftovers(const std::string& textPath);

}  // namespace tarv
