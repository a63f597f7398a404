#include "shell/HallOfFame.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "door/FatalError.h"
#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Exit.h"
#include "platform/Files.h"
#include "term/FileAccess.h"
#include "term/Output.h"
#include "term/Tasker.h"

// How nodes share the record without losing each other's entries
// ---------------------------------------------------------------
// Several nodes end games against the same directory at the same time. A
// record read at the start of one node's end of game and written back whole
// minutes later would wipe whatever another node entered in between, and a
// record rewritten in place (truncated, then written) is short or mixed for
// anyone who reads it meanwhile, and stays so when the writer dies half-way.
// So no score is ever lost:
//
// - The record file is never rewritten in place. A save writes the whole new
//   record to a temporary file in the same directory, syncs it, renames it
//   over TARV.HOF and syncs the directory. A reader sees the old record or
//   the new one, never a mixture; a node killed at any moment leaves the old
//   file or the new one, always 1224 bytes. The bulletin is replaced the
//   same way, so the BBS never shows a half-written one.
// - A lock on TARV.HOF itself would not survive the rename (the next node
//   would lock the new file while the old lock still guards the old one), so
//   the lock is taken on a companion file, TARV.HOF.LCK beside the record,
//   which is created when first needed and never renamed nor written.
// - Every save (the month's rollover, a new entry) is one read-change-replace
//   cycle under the exclusive lock: it re-reads the record as it now is,
//   applies this game's change to that (the rollover if it is still due, the
//   new entry by the ranking rules if it still qualifies, the best ever) and
//   replaces the file. An entry another node saved in the meantime is kept.
//   Holding the lock, it also removes the temporary files that saves killed
//   half-way left behind (no other save can be under way then).
//
// Lock states of one node on TARV.HOF.LCK:
//
//   UNLOCKED  --read the record: shared lock, waited for a moment--> SHARED
//   SHARED    --record read, lock file closed-->                   UNLOCKED
//   UNLOCKED  --shared lock still held by a writer after the
//               moment, or no lock file to be had-->               read without the lock
//   UNLOCKED  --save: exclusive lock, waited for-->                EXCLUSIVE
//   EXCLUSIVE --re-read, change, replace the record, replace
//               the bulletin, lock file closed-->                  UNLOCKED
//   UNLOCKED  --exclusive lock still held after the wait-->        program ends (error 5)
//   UNLOCKED  --lock file cannot be opened (no right to create
//               it, read-only file system, a directory)-->         program ends at once
//
// Readers of SHARED exclude only EXCLUSIVE: any number of nodes may read at
// once, and a reader never sees a save half-way.
// A node never holds the lock between two cycles and never turns a shared
// lock into an exclusive one (it lets go and re-reads under the exclusive
// lock), so no two nodes ever wait on each other in a circle.
//
// Waiting. A node waits for the lock in the kernel, which wakes it the moment
// the holder lets go, for up to HofLockWaitMs. Polling at fixed pauses made
// every waiting node retry at the same instants, and with a dozen nodes
// ending games at once (a save takes 10-20 ms, far longer on a busy disk)
// some of them ran out of tries and lost their callers' entries. Thirty
// seconds is about as long as a caller looks at a "Press almost any key"
// prompt before thinking the board hung; a lock held longer than that means
// a node is stuck, and only then does a save end with error 5.
//
// A result that does not qualify never needs the lock to be had, nor waits
// for it longer than a moment (HofShortWaitMs): the record is only ever
// replaced by rename, so reading it without the lock still gives a whole
// record (the old one or the new), and a reader that cannot get the lock at
// once, or within a save's usual time, reads it so. The month's rollover is
// written only when the lock can be had within that moment too; otherwise it
// stays due and the next save (or the daily event) makes it. So a node stuck
// holding the lock stalls only the callers whose entries must be saved.

namespace tarv {

bool IsCalendarDay(const HofDate& date) {
  static constexpr uint8_t DaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned year = date.Year, month = date.Month, day = date.Day;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= DaysIn[month - 1] + (month == 2 && leap ? 1u : 0u);
}

namespace {

constexpr int FileNotFound = 2;
constexpr int FileAlreadyThere = 80;
constexpr uint8_t ReadDenyNone = 0x40;
constexpr uint8_t OpenExisting = 0;
constexpr int BulletinPlaces = 10;  // this month's places the bulletin lists
// How long a node waits for another node's lock (see above): a save of a
// caller's entry the full time, a reader and a save that can be left for
// later (the rollover alone) only a moment.
constexpr int64_t HofLockWaitMs = 30000;
constexpr int64_t HofShortWaitMs = 1000;

// Field offsets inside one entry.
constexpr size_t NameLengthAt = 0;
constexpr size_t NameTextAt = 1;
constexpr size_t AmountAt = 41;
constexpr size_t MonthAt = 45;
constexpr size_t DayAt = 47;
constexpr size_t YearAt = 49;

void PutU16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutI32(std::string& out, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

uint16_t GetU16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

int32_t GetI32(std::string_view bytes, size_t at) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) bits |= uint32_t(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(bits);
}

// Ends the program with the run-time I/O error of a failed Hall of Fame file:
// its path and the system's reason on the standard error.
[[noreturn]] void FailHallOfFame(int code, const std::string& path) {
  EndWithIoError(code, FailedPath(path));
}

// Takes `kind` on the companion lock file, creating it when missing, waiting
// up to `waitMs` while another node holds it. Returns 0, 5 when it was
// held throughout, or the failure of the lock file (at once; its reason in
// LastFileFailure). The lock is let go when `hold` goes, also when a failure
// ends the program from inside the cycle.
int TakeHofLock(LockKind kind, HeldLock& hold, int64_t waitMs = HofLockWaitMs) {
  return HoldLock(HallOfFameLockPath(), kind, waitMs, hold);
}

// The record as it is on disk now.
struct CurrentRecord {
  HallOfFameRecord Record;
  std::string Path;     // the file's name on disk ("tarv.hof" serves)
  bool Exists = false;
  bool Damaged = false;  // there, but not exactly 1224 bytes long
  int64_t Size = 0;      // its size in bytes when it exists
};

// Reads the record as it now is (with a lock held, or without one when it
// could not be had). A missing file, or one that is not exactly 1224 bytes
// long, gives the empty record of the start-up date: a file of the wrong
// size is not ours (no save of ours ever leaves one); the next save keeps it
// beside the new one (SetDamagedRecordAside) rather than stopping every
// caller of the BBS at the end of every game. Another failure ends the
// program.
CurrentRecord ReadCurrentRecord() {
  CurrentRecord current;
  current.Record = EmptyHallOfFame(StartDate());
  FoundFile found;
  current.Exists = FindFirstFile(HallOfFamePath(), found) == 0;
  current.Path = current.Exists ? found.Path : LinuxPath(HallOfFamePath());
  current.Size = found.Size;
  if (!current.Exists) return current;
  // The companion lock guards the record: the record itself is opened
  // without a lock of its own (read, deny none).
  BoundFile file{current.Path, {}};
  int result = OpenRecordRetry(file, uint16_t(HofRecordSize), ReadDenyNone, OpenExisting);
  if (result == FileNotFound) {  // removed by hand since
    current.Exists = false;
    return current;
  }
  if (result != 0) FailHallOfFame(result, current.Path);
  // One byte more than a record is enough to know a file is not one: a
  // damaged file of any size costs no more memory than that.
  std::string bytes;
  result = ReadFileUpTo(file.Handle, HofRecordSize + 1, bytes);
  CloseBoundFile(file);
  if (result != 0) FailHallOfFame(result, current.Path);
  current.Damaged = !DecodeHallOfFame(bytes, current.Record);
  return current;
}

// A name for keeping the damaged record `path`: "TARV.HOF.BAD", or when
// that is taken already "TARV.HOF.20261216.BAD", "TARV.HOF.20261216-2.BAD"
// and so on.
std::string SetAsideName(const std::string& path, int attempt) {
  if (attempt == 0) return path + ".BAD";
  const HofDate today = TodayDate();
  char date[16];
  std::snprintf(date, sizeof date, "%04u%02u%02u", today.Year, today.Month, today.Day);
  std::string name = path + "." + date;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".BAD";
}

// Keeps a record that is not 1224 bytes long beside it before it is
// replaced, and tells the sysop in the error log: whatever it was (a file
// cut short by a full disk, a record of some other program's), it is the
// only copy of somebody's scores. Gives the name it was kept under.
std::string SetDamagedRecordAside(const CurrentRecord& current) {
  constexpr int MostNames = 100;
  int result = 0;
  std::string kept;
  for (int attempt = 0; attempt < MostNames; ++attempt) {
    kept = SetAsideName(current.Path, attempt);
    result = KeepCopy(current.Path, kept);
    if (result != FileAlreadyThere) break;
  }
  if (result != 0) FailHallOfFame(result, kept);
  // The save goes on whether or not the log can be written: the caller's
  // entry matters more than the note.
  LogNotice("Damaged Hall of Fame record set aside",
            current.Path + " was " + std::to_string(current.Size) + " bytes long, not 1224; kept as " +
                kept + ".");
  return kept;
}

// Removes what saves killed half-way left of the record and the bulletin
// files (call with the exclusive lock held: no other save is under way then).
int RemoveTempsOfKilledSaves(const std::string& recordPath) {
  return RemoveLeftoverTemps(recordPath) + RemoveBulletinLeftovers(BulletinFilePath());
}

// One read-change-replace cycle under the exclusive lock. Without an entry
// (only the rollover or the bulletin to write) a lock that cannot be had
// leaves everything for a later save: nothing of this caller's is lost.
HallOfFameSaved SaveCycle(const NewHallOfFameEntry* entry, bool higherIsBetter, bool bulletinDue,
                          const std::string* label) {
  HallOfFameSaved saved;
  HeldLock lock;
  const int locked =
      TakeHofLock(LockKind::Exclusive, lock, entry != nullptr ? HofLockWaitMs : HofShortWaitMs);
  if (locked != 0) {
    if (entry != nullptr) FailHallOfFame(locked, HallOfFameLockPath());
    saved.Record = ReadCurrentRecord().Record;
    if (RolloverDue(saved.Record, StartDate().Month)) RollOver(saved.Record, StartDate());
    return saved;
  }

  const CurrentRecord current = ReadCurrentRecord();
  RemoveTempsOfKilledSaves(current.Path);
  saved.Record = current.Record;
  HallOfFameRecord& record = saved.Record;
  bool changed = false;
  const HofDate start = StartDate();
  if (RolloverDue(record, start.Month)) {
    RollOver(record, start);
    changed = true;
    bulletinDue = true;
  }
  if (entry != nullptr) {
    // Tested again on the record as it now is: entries saved by other nodes
    // since this game's record was read may have pushed this result out.
    int limitPlace = NoLimitPlace;
    if (BeatsLastPlace(record, entry->Amount, higherIsBetter) &&
        WithinPlayerLimit(record, entry->Amount, higherIsBetter, entry->NameKnown,
                          entry->UserName, entry->MaxEntries, limitPlace)) {
      saved.Place = InsertHallOfFameEntry(record, entry->Name, entry->Amount, higherIsBetter,
                                          limitPlace, entry->Date);
      changed = changed || saved.Place != 0;  // a rollover above stays a change
      if (saved.Place != 0 &&
          IsNewAllTimeBest(record, entry->Amount, saved.Place, higherIsBetter)) {
        saved.NewBest = true;
        record.At(HofAllTimeBest) = record.At(saved.Place);
        bulletinDue = true;
      } else if (saved.Place >= 1 && saved.Place <= BulletinPlaces) {
        bulletinDue = true;
      }
    }
  }
  if (changed) {
    if (current.Damaged) SetDamagedRecordAside(current);
    const int result = SaveHallOfFame(record);
    if (result != 0) FailHallOfFame(result, HallOfFamePath());
  }
  saved.BulletinDue = bulletinDue;
  if (bulletinDue && label != nullptr) {
    std::string failed;
    const int result = WriteBulletin(record, *label, &failed);
    if (result != 0) FailHallOfFame(result, failed);
    saved.BulletinWritten = true;
  } else if (changed && label != nullptr) {
    // The text bulletin shows the top ten and waits for a change there; the
    // score files show all twenty and follow every change of the record.
    std::vector<BulletinFile> companions = BulletinFiles(record, *label);
    companions.erase(companions.begin());
    std::string failed;
    const int result = WriteBulletinFiles(companions, true, nullptr, &failed);
    if (result != 0) FailHallOfFame(result, failed);
  }
  return saved;
}

}  // namespace

// --- the record and its bytes -------------------------------------------------

std::string EntryName(const HallOfFameEntry& entry) {
  const size_t length = std::min<size_t>(entry.NameLength, HofNameLimit);
  return std::string(entry.NameText.data(), length);
}

void SetEntryName(HallOfFameEntry& entry, const std::string& name) {
  const size_t length = std::min(name.size(), HofNameLimit);
  std::copy_n(name.begin(), length, entry.NameText.begin());
  entry.NameLength = static_cast<uint8_t>(length);
}

void ClearEntry(HallOfFameEntry& entry, const HofDate& date) {
  entry.NameLength = 0;
  entry.Amount = 0;
  entry.DateMonth = date.Month;
  entry.DateDay = date.Day;
  entry.DateYear = date.Year;
}

HallOfFameRecord EmptyHallOfFame(const HofDate& date) {
  HallOfFameRecord record;
  for (HallOfFameEntry& entry : record.Entries) ClearEntry(entry, date);
  return record;
}

std::string EncodeHallOfFame(const HallOfFameRecord& record) {
  std::string out;
  out.reserve(HofRecordSize);
  for (const HallOfFameEntry& entry : record.Entries) {
    out.push_back(static_cast<char>(entry.NameLength));
    out.append(entry.NameText.data(), entry.NameText.size());
    PutI32(out, entry.Amount);
    PutU16(out, entry.DateMonth);
    PutU16(out, entry.DateDay);
    PutU16(out, entry.DateYear);
  }
  return out;
}

bool DecodeHallOfFame(std::string_view bytes, HallOfFameRecord& record) {
  if (bytes.size() != HofRecordSize) return false;
  for (size_t i = 0; i < HofEntryCount; ++i) {
    const std::string_view at = bytes.substr(i * HofEntrySize, HofEntrySize);
    HallOfFameEntry& entry = record.Entries[i];
    // A length beyond the 40 characters there is room for comes from a
    // damaged file: the name is taken as all 40.
    entry.NameLength = std::min<uint8_t>(static_cast<uint8_t>(at[NameLengthAt]), HofNameLimit);
    std::copy_n(at.begin() + NameTextAt, HofNameLimit, entry.NameText.begin());
    entry.Amount = GetI32(at, AmountAt);
    entry.DateMonth = GetU16(at, MonthAt);
    entry.DateDay = GetU16(at, DayAt);
    entry.DateYear = GetU16(at, YearAt);
  }
  return true;
}

// --- ranking -------------------------------------------------------------------

bool RanksAbove(int32_t result, int32_t amount, bool higherIsBetter) {
  return higherIsBetter ? result > amount : (result < amount || amount == 0);
}

bool BeatsLastPlace(const HallOfFameRecord& record, int32_t result, bool higherIsBetter) {
  return RanksAbove(result, record.At(HofListPlaces).Amount, higherIsBetter);
}

bool WithinPlayerLimit(const HallOfFameRecord& record, int32_t result, bool higherIsBetter,
                       bool nameKnown, const std::string& userName, uint8_t maxEntries,
                       int& limitPlace) {
  limitPlace = NoLimitPlace;
  if (!nameKnown) return true;  // a typed-in name is never counted
  int count = 0;
  for (int place = 1; place <= HofListPlaces; ++place) {
    const HallOfFameEntry& entry = record.At(place);
    // An empty entry is no one's place, whatever bytes its name holds. Names
    // are compared as shown: an entry made before names were cleaned still
    // counts as its caller's.
    if (entry.Amount <= 0 || VisibleText(EntryName(entry)) != VisibleText(userName)) continue;
    if (++count == maxEntries) {
      limitPlace = place;
      break;
    }
  }
  if (limitPlace == NoLimitPlace) return true;
  const int32_t own = record.At(limitPlace).Amount;
  // Against the caller's own entry an empty amount is no free place.
  return higherIsBetter ? result > own : result < own;
}

int InsertHallOfFameEntry(HallOfFameRecord& record, const std::string& name, int32_t result,
                          bool higherIsBetter, int limitPlace, const HofDate& date) {
  int place = HofListPlaces + 1;
  while (place > 1 && RanksAbove(result, record.At(place - 1).Amount, higherIsBetter)) --place;
  if (place > HofListPlaces) return 0;  // did not qualify after all
  const int last = std::min(limitPlace, HofListPlaces);
  for (int p = last; p > place; --p) record.At(p) = record.At(p - 1);
  HallOfFameEntry& entry = record.At(place);
  // Stored as it is shown: no control byte ever reaches the file.
  SetEntryName(entry, VisibleText(name));
  entry.Amount = result;
  entry.DateMonth = date.Month;
  entry.DateDay = date.Day;
  entry.DateYear = date.Year;
  return place;
}

bool IsNewAllTimeBest(const HallOfFameRecord& record, int32_t result, int place,
                      bool higherIsBetter) {
  const int32_t best = record.At(HofAllTimeBest).Amount;
  if (higherIsBetter) return result > best && place == 1;
  return result < best || best == 0;
}

bool RolloverDue(const HallOfFameRecord& record, uint16_t month) {
  return record.At(1).Amount > 0 && record.At(1).DateMonth != month;
}

void RollOver(HallOfFameRecord& record, const HofDate& date) {
  for (int i = 0; i < 3; ++i) record.At(HofLastMonthFirst + i) = record.At(1 + i);
  for (int place = 1; place <= HofListPlaces; ++place) ClearEntry(record.At(place), date);
}

// --- the bulletin ----------------------------------------------------------------

namespace {

// The row of the record's entry `recordPlace`, listed at `place`.
BulletinRow RowOf(const HallOfFameRecord& record, int recordPlace, int place,
                  const std::vector<std::string>& entryBoards) {
  const HallOfFameEntry& entry = record.At(recordPlace);
  BulletinRow row;
  row.Place = place;
  if (size_t(recordPlace) <= entryBoards.size()) row.Board = entryBoards[size_t(recordPlace - 1)];
  row.Name = EntryName(entry);
  row.Amount = entry.Amount;
  row.Month = entry.DateMonth;
  row.Day = entry.DateDay;
  row.Year = entry.DateYear;
  return row;
}

}  // namespace

BulletinModel HallOfFameBulletin(const HallOfFameRecord& record, const std::string& label,
                                 const std::string& boardName, const std::string& productName,
                                 HofDate month, const std::vector<std::string>& entryBoards) {
  BulletinModel model;
  model.Title = boardName + " - " + productName + " - Hall Of Fame";
  model.Product = productName;
  model.Board = boardName;
  model.Month = month.Month;
  model.Year = month.Year;
  model.Label = label;

  BulletinSection best;
  best.Key = "allTimeBest";
  best.Heading = "- All Time Best Score -";
  best.Single = true;
  best.Spacing = BlankAfter::Always;
  if (record.At(HofAllTimeBest).Amount > 0)
    best.Rows.push_back(RowOf(record, HofAllTimeBest, 1, entryBoards));

  BulletinSection lastMonth;
  lastMonth.Key = "lastMonth";
  lastMonth.Heading = "- Last Month's Top Three -";
  lastMonth.Spacing = BlankAfter::WhenShown;
  // Without a first place last month there is no block at all.
  if (record.At(HofLastMonthFirst).Amount > 0) {
    for (int place = HofLastMonthFirst; place < HofAllTimeBest; ++place)
      if (record.At(place).Amount > 0)
        lastMonth.Rows.push_back(RowOf(record, place, place - HofLastMonthFirst + 1, entryBoards));
  }

  BulletinSection thisMonth;
  thisMonth.Key = "thisMonth";
  thisMonth.Heading = "- This Month's Top " + label + " -";
  thisMonth.HeadingWhenEmpty = true;
  thisMonth.LastPlaceShown = BulletinPlaces;
  for (int place = 1; place <= HofListPlaces; ++place)
    if (record.At(place).Amount > 0)
      thisMonth.Rows.push_back(RowOf(record, place, place, entryBoards));

  model.Sections = {best, lastMonth, thisMonth};
  return model;
}

std::string BulletinText(const HallOfFameRecord& record, const std::string& label,
                         const std::string& boardName, const std::string& productName) {
  return BulletinToText(HallOfFameBulletin(record, label, boardName, productName, StartDate()));
}

// --- the files -------------------------------------------------------------------

HofDate StartDate() { return {Tasker.StartMonth, Tasker.StartDay, Tasker.StartYear}; }

HofDate TodayDate() {
  const LocalDateTime now = LocalNow();
  return {uint16_t(now.Month), uint16_t(now.Day), uint16_t(now.Year)};
}

std::string HallOfFamePath() { return Tasker.ProgramDir + HofFileName(); }

std::string HallOfFameLockPath() { return Tasker.ProgramDir + HofLockFileName; }

std::string BulletinFilePath() {
  // Before the command line has set it, the bulletin goes where it goes by
  // default.
  if (DoorSession.BulletinPath.empty()) return Tasker.ProgramDir + HofBulletinName();
  return DoorSession.BulletinPath;
}

HallOfFameLoad LoadHallOfFame() {
  HallOfFameLoad load;
  load.Record = EmptyHallOfFame(StartDate());
  // No file yet: nothing is read, and nothing (not even the lock file) is
  // created until a result enters the list.
  bool exists = false;
  NameOnDisk(HallOfFamePath(), &exists);
  if (!exists) return load;
  {
    // A lock that cannot be had stops no one here: the record is read
    // without it (see above).
    HeldLock lock;
    TakeHofLock(LockKind::Shared, lock, HofShortWaitMs);
    load.Record = ReadCurrentRecord().Record;
  }
  if (RolloverDue(load.Record, StartDate().Month)) {
    // Written at once, in a cycle of its own; the bulletin waits for the end
    // of game's own moment.
    load.Record = SaveCycle(nullptr, true, false, nullptr).Record;
    load.BulletinDue = true;
  }
  return load;
}

HallOfFameSaved SaveHallOfFameEntry(const NewHallOfFameEntry* entry, bool higherIsBetter,
                                    bool bulletinDue, const std::string& label) {
  return SaveCycle(entry, higherIsBetter, bulletinDue, &label);
}

namespace {

// The daily event finds what would make the next save fail before any
// caller meets it: something that is no file where the record, its lock
// file, the bulletin or a score file goes, or a directory that is missing.
// The first such path ends the program with the run-time I/O error, as
// that save would.
void CheckSavePaths(const std::string& label) {
  std::vector<std::pair<std::string, bool>> paths = {{NameOnDisk(HallOfFamePath()), false},
                                                     {NameOnDisk(HallOfFameLockPath()), false}};
  for (const BulletinFile& file : BulletinFiles(EmptyHallOfFame(StartDate()), label))
    paths.push_back({file.Path, true});
  for (const auto& [path, deviceAllowed] : paths) {
    const int result = CheckReplaceable(path, deviceAllowed);
    if (result != 0) FailHallOfFame(result, path);
  }
}

}  // namespace

HallOfFameUpkeep KeepHallOfFame(const std::string& label) {
  CheckSavePaths(label);
  HallOfFameUpkeep upkeep;
  bool recordThere = false, lockThere = false;
  NameOnDisk(HallOfFamePath(), &recordThere);
  NameOnDisk(HallOfFameLockPath(), &lockThere);
  // The lock file is made before the first save writes anything, so without
  // it no save has ever left anything behind.
  if (!recordThere && !lockThere) return upkeep;

  HeldLock lock;
  const int locked = TakeHofLock(LockKind::Exclusive, lock);
  if (locked != 0) FailHallOfFame(locked, HallOfFameLockPath());
  const CurrentRecord current = ReadCurrentRecord();
  upkeep.LeftoversRemoved = RemoveTempsOfKilledSaves(current.Path);
  if (!current.Exists) return upkeep;
  upkeep.RecordFound = true;

  HallOfFameRecord record = current.Record;
  bool changed = false;
  if (current.Damaged) {
    upkeep.SetAsideAs = SetDamagedRecordAside(current);
    changed = true;
  }
  const HofDate start = StartDate();
  if (RolloverDue(record, start.Month)) {
    RollOver(record, start);
    upkeep.RolledOver = changed = true;
  }
  if (changed) {
    const int result = SaveHallOfFame(record);
    if (result != 0) FailHallOfFame(result, current.Path);
  }
  std::string failed;
  const int result = WriteBulletinFiles(BulletinFiles(record, label), true, &upkeep.Written,
                                        &failed, &upkeep.LeftAlone);
  if (result != 0) FailHallOfFame(result, failed);
  return upkeep;
}

int SaveHallOfFame(const HallOfFameRecord& record) {
  return ReplaceFile(NameOnDisk(HallOfFamePath()), EncodeHallOfFame(record));
}

std::vector<BulletinFile> BulletinFiles(const HallOfFameRecord& record, const std::string& label) {
  return BulletinFilesAt(
      NameOnDisk(BulletinFilePath()),
      HallOfFameBulletin(record, label, DoorSession.BoardName, ProductName(), StartDate()));
}

int WriteBulletin(const HallOfFameRecord& record, const std::string& label,
                  std::string* failedPath) {
  return WriteBulletinFiles(BulletinFiles(record, label), false, nullptr, failedPath);
}

}  // namespace tarv
