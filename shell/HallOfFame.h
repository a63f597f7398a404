// The Hall of Fame: the best results of all callers of the BBS in one small
// binary file shared by every node, "TARV.HOF" in the program's directory
// (this month's best twenty, last month's top three, the best ever), and the
// text bulletin the BBS shows its callers. Nothing here writes to the screen:
// the end of game does all talking to the caller.
//
// The file is one record of 1224 bytes: 24 entries of 51 bytes, numbered
// 1-24, little-endian:
//
//   entry:  offset 0   1 byte   name length (0-40)
//           offset 1  40 bytes  name text (bytes behind the length are kept
//                               as they were, never cleaned)
//           offset 41  4 bytes  amount, signed (not above 0: an empty entry)
//           offset 45  2 bytes  month   offset 47  2 bytes  day
//           offset 49  2 bytes  year (full, such as 1994)
//   record: entries 1-20 this month's list, best first; 21-23 last month's
//           top three; 24 the best result ever.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/Bulletin.h"

namespace tarv {

inline constexpr size_t HofEntrySize = 51;
inline constexpr size_t HofEntryCount = 24;
inline constexpr size_t HofRecordSize = HofEntrySize * HofEntryCount;  // 1224
inline constexpr size_t HofNameLimit = 40;
inline constexpr int HofListPlaces = 20;       // this month's list: places 1-20
inline constexpr int HofLastMonthFirst = 21;   // last month's top three: 21-23
inline constexpr int HofAllTimeBest = 24;
// LimitPlace when the caller holds no place that uses up the per-caller limit.
inline constexpr int NoLimitPlace = 21;
// The companion file every save locks (see HallOfFame.cpp): it sits beside
// the record and is never renamed nor written.
inline constexpr const char* HofLockFileName = "TARV.HOF.LCK";

struct HallOfFameEntry {
  uint8_t NameLength = 0;              // 0-40
  std::array<char, HofNameLimit> NameText{};
  int32_t Amount = 0;                  // not above 0: empty, never shown
  uint16_t DateMonth = 0;
  uint16_t DateDay = 0;
  uint16_t DateYear = 0;
};

struct HallOfFameRecord {
  std::array<HallOfFameEntry, HofEntryCount> Entries{};
  // Entry `place`, 1-24.
  HallOfFameEntry& At(int place) { return Entries[size_t(place - 1)]; }
  const HallOfFameEntry& At(int place) const { return Entries[size_t(place - 1)]; }
};

struct HofDate {
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Year = 0;
};

// A day that is on the calendar (a damaged record may hold 2/30).
bool IsCalendarDay(const HofDate& date);

// --- the record and its bytes -------------------------------------------------

// The entry's name (its first NameLength characters).
std::string EntryName(const HallOfFameEntry& entry);
// Stores `name` cut to 40 characters; the bytes behind it stay as they were.
void SetEntryName(HallOfFameEntry& entry, const std::string& name);
// Name length 0, amount 0, the date given; the name's bytes stay as they were.
void ClearEntry(HallOfFameEntry& entry, const HofDate& date);
// A record as a missing file gives it: 1224 zero bytes with every entry
// cleared on `date`.
HallOfFameRecord EmptyHallOfFame(const HofDate& date);

// The 1224 bytes of the file.
std::string EncodeHallOfFame(const HallOfFameRecord& record);
// Reads a record from the file's bytes; false (and `record` untouched) unless
// there are exactly 1224 of them. A name length above 40 is read as 40.
bool DecodeHallOfFame(std::string_view bytes, HallOfFameRecord& record);

// --- ranking -------------------------------------------------------------------
// All comparisons are strict: an equal amount never moves above an existing
// entry. With `higherIsBetter` false a smaller amount places higher and an
// empty (0) entry is beaten by anything.

// `result` ranks above an entry of amount `amount` (the insertion's test).
bool RanksAbove(int32_t result, int32_t amount, bool higherIsBetter);
// `result` would place above entry 20.
bool BeatsLastPlace(const HallOfFameRecord& record, int32_t result, bool higherIsBetter);
// Whether the caller may take another place, and `limitPlace`: the place of
// the caller's own entry that uses up `maxEntries` (21 when none). A name not
// known from the drop file (`nameKnown` false) is never counted. Names are
// compared exactly; empty entries are no one's places.
bool WithinPlayerLimit(const HallOfFameRecord& record, int32_t result, bool higherIsBetter,
                       bool nameKnown, const std::string& userName, uint8_t maxEntries,
                       int& limitPlace);
// Enters a result that qualified: returns its place (1-20). Entries from the
// place on move down by one as far as min(limitPlace, 20), which is dropped.
// The name is stored as it is shown (VisibleText: no control bytes).
int InsertHallOfFameEntry(HallOfFameRecord& record, const std::string& name, int32_t result,
                          bool higherIsBetter, int limitPlace, const HofDate& date);
// The new entry at `place` beats the best ever (entry 24). The caller then
// copies it over entry 24.
bool IsNewAllTimeBest(const HallOfFameRecord& record, int32_t result, int place,
                      bool higherIsBetter);

// The monthly rollover is due: entry 1 holds a result and its month is not
// `month` (the month number alone counts, not the year).
bool RolloverDue(const HallOfFameRecord& record, uint16_t month);
// Entries 1-3 become last month's top three; entries 1-20 are cleared on `date`.
void RollOver(HallOfFameRecord& record, const HofDate& date);

// --- the bulletin ----------------------------------------------------------------

// What the bulletin says: the title ("<board> - <product> - Hall Of Fame"),
// the best ever (shown with an empty line after it, also when there is
// none), last month's top three (only when entry 21 holds a result; an empty
// line after them), and this month's list under "- This Month's Top <label>
// -" (the heading also when the list is empty; the text forms show places
// 1-10, JSON all twenty). Entries not above 0 are left out. `month` is the
// month the list is of. `entryBoards`, when given, names the board of each
// entry (by its place 1-24 in the record: index place - 1), for a ranking
// of several boards.
BulletinModel HallOfFameBulletin(const HallOfFameRecord& record, const std::string& label,
                                 const std::string& boardName, const std::string& productName,
                                 HofDate month, const std::vector<std::string>& entryBoards = {});
// The whole bulletin text, lines ending in CR LF.
std::string BulletinText(const HallOfFameRecord& record, const std::string& label,
                         const std::string& boardName, const std::string& productName);

// --- the files (paths from the session: ProgramDir, BulletinPath) --------------

// The start-up date (the date the rollover and cleared entries take).
HofDate StartDate();
// The date of this moment (a new entry's date).
HofDate TodayDate();
// Paths of the record, its lock file and the bulletin.
std::string HallOfFamePath();
std::string HallOfFameLockPath();
std::string BulletinFilePath();

struct HallOfFameLoad {
  HallOfFameRecord Record;
  bool BulletinDue = false;  // the monthly rollover happened
};
// Reads the record (an empty one when there is no usable file) and does the
// monthly rollover, which is saved at once when the lock can be had. The
// lock never stops the reading; a failure to read the file ends the program
// with the run-time I/O error.
HallOfFameLoad LoadHallOfFame();

// This game's entry, to be made at the save.
struct NewHallOfFameEntry {
  std::string Name;
  int32_t Amount = 0;
  HofDate Date;
  bool NameKnown = false;  // the caller's name came from the drop file
  std::string UserName;    // counted against the limit when NameKnown
  uint8_t MaxEntries = 20;
};

struct HallOfFameSaved {
  HallOfFameRecord Record;  // the record as it now is on disk
  int Place = 0;            // the new entry's place, 0 when it did not enter
  bool NewBest = false;     // it also became the best ever
  bool BulletinDue = false;  // the bulletin was due
  bool BulletinWritten = false;
};
// One read-change-replace cycle under the exclusive lock: removes what saves
// killed half-way left behind, re-reads the current record, applies the
// rollover if it is still due, enters `entry` (when given) by the ranking
// rules if it still qualifies, replaces the record (keeping one that was not
// 1224 bytes long as TARV.HOF.BAD, or a dated .BAD name when that is taken,
// with an entry in the error log naming both), and rewrites the bulletin
// when `bulletinDue` or the change calls for it (the score files beside it
// follow every change of the record). A failure ends the program with the
// run-time I/O error (its path and reason on the standard error); so does a lock another node still holds
// after the wait, but only when there is an entry to save: without one the
// cycle then writes nothing and gives the record as read (rolled over in
// memory when due).
HallOfFameSaved SaveHallOfFameEntry(const NewHallOfFameEntry* entry, bool higherIsBetter,
                                    bool bulletinDue, const std::string& label);

// What the daily upkeep of the Hall of Fame found and did.
struct HallOfFameUpkeep {
  bool RecordFound = false;     // there was a record (whole or damaged)
  bool RolledOver = false;      // the month's rollover was made
  std::string SetAsideAs;       // a damaged record was kept under this name
  int LeftoversRemoved = 0;     // temporary files of killed saves removed
  std::vector<std::string> Written;  // bulletin files written (they were out of date)
  std::vector<std::string> LeftAlone;  // score files in the way that the door did not write
};
// The Hall of Fame's daily upkeep, in one cycle under the exclusive lock
// (waited for as a save waits): removes what killed saves left behind, sets
// a damaged record aside as a save does (the record starts afresh, empty),
// makes the month's rollover when it is due, and writes each bulletin file
// whose content is not what the record gives (a bulletin sent to a device is
// left alone). Running it again at once finds nothing to do. Where no record
// and no lock file exist, nothing was ever saved: nothing is done and
// nothing created. A failure ends the program with the run-time I/O error,
// and so does, first of all, what a save would refuse: something that is no
// file where the record, its lock file or a bulletin file goes, or their
// directory missing.
HallOfFameUpkeep KeepHallOfFame(const std::string& label);

// Writes `record` whole to the record file (a temporary file renamed over
// it). Returns 0 or the DOS-style error. Call with the exclusive lock held.
int SaveHallOfFame(const HallOfFameRecord& record);
// The bulletin files and what each is to hold: the text bulletin at
// BulletinPath and its companions beside it (BulletinFilesAt).
std::vector<BulletinFile> BulletinFiles(const HallOfFameRecord& record, const std::string& label);

// Rewrites the bulletin and its companions from `record` the same way the
// record is written. Returns 0 or the error of the first file that failed
// (its path in `failedPath` when given). Call with the exclusive lock held.
int WriteBulletin(const HallOfFameRecord& record, const std::string& label,
                  std::string* failedPath = nullptr);

}  // namespace tarv
