// The Hall of Fame: the 1224-byte record byte by byte, the ranking rules, the
// monthly rollover, the bulletin against golden files, the files as nodes
// share them (locks, bad files, entries of other nodes kept), and several
// processes saving at once or killed while saving.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Files.h"
#include "platform/Wait.h"
#include "tests/shell_hof_fixture.h"

namespace tarv {
namespace {

using test::HofDirTest;
using test::MakeEntry;
using test::ReadBytes;
using test::WriteBytes;
namespace fs = std::filesystem;

const HofDate Jan15{1, 15, 2026};

std::filesystem::path GoldenDir() { return fs::path(__FILE__).parent_path() / "golden"; }

// A record whose places 1.. hold `amounts` (names "P1", "P2", ...), the rest
// cleared.
HallOfFameRecord ListOf(const std::vector<int32_t>& amounts) {
  HallOfFameRecord record = EmptyHallOfFame(Jan15);
  for (size_t i = 0; i < amounts.size(); ++i)
    record.At(int(i) + 1) = MakeEntry("P" + std::to_string(i + 1), amounts[i], Jan15);
  return record;
}

std::vector<int32_t> Amounts(const HallOfFameRecord& record) {
  std::vector<int32_t> out;
  for (int place = 1; place <= HofListPlaces; ++place) out.push_back(record.At(place).Amount);
  return out;
}

std::vector<int32_t> Descending(int32_t top, int32_t step, int count) {
  std::vector<int32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(top - step * i);
  return out;
}

// --- the record's bytes ----------------------------------------------------------

TEST(HallOfFameLayout, FileBuiltByHandReadsFieldByFieldAndWritesBackTheSameBytes) {
  std::string bytes(HofRecordSize, '\0');
  // Entry 1 at offset 0: "Ann", then bytes behind the name that are not
  // significant but must survive; amount 01020304h; 3/7/1994.
  bytes[0] = 3;
  bytes.replace(1, 3, "Ann");
  bytes.replace(4, 6, "xyz123");
  bytes.replace(41, 4, "\x04\x03\x02\x01");
  bytes.replace(45, 6, std::string("\x03\x00\x07\x00\xCA\x07", 6));
  // Entry 2 at offset 51: amount 1 in its lowest byte only.
  bytes[51 + 41] = 1;
  // Entry 24 at offset 1173: a full 40-character name and amount -2 on 12/31/2025.
  bytes[1173] = 40;
  bytes.replace(1174, 40, std::string(40, 'Q'));
  bytes.replace(1214, 4, "\xFE\xFF\xFF\xFF");
  bytes.replace(1218, 6, std::string("\x0C\x00\x1F\x00\xE9\x07", 6));

  HallOfFameRecord record;
  ASSERT_TRUE(DecodeHallOfFame(bytes, record));
  EXPECT_EQ(EntryName(record.At(1)), "Ann");
  EXPECT_EQ(record.At(1).Amount, 0x01020304);
  EXPECT_EQ(record.At(1).DateMonth, 3);
  EXPECT_EQ(record.At(1).DateDay, 7);
  EXPECT_EQ(record.At(1).DateYear, 1994);
  EXPECT_EQ(record.At(2).Amount, 1);
  EXPECT_EQ(EntryName(record.At(24)), std::string(40, 'Q'));
  EXPECT_EQ(record.At(24).Amount, -2);
  EXPECT_EQ(record.At(24).DateMonth, 12);
  EXPECT_EQ(record.At(24).DateDay, 31);
  EXPECT_EQ(record.At(24).DateYear, 2025);

  EXPECT_EQ(EncodeHallOfFame(record), bytes);

  // A shorter name stored over "Ann": only its own bytes change.
  SetEntryName(record.At(1), "Al");
  std::string expected = bytes;
  expected[0] = 2;
  expected[1] = 'A';
  expected[2] = 'l';
  EXPECT_EQ(EncodeHallOfFame(record), expected);
  // Cleared: length and amount 0, the new date; the name's bytes stay.
  ClearEntry(record.At(1), HofDate{4, 2, 2026});
  expected[0] = 0;
  expected.replace(41, 10, std::string("\x00\x00\x00\x00\x04\x00\x02\x00\xEA\x07", 10));
  EXPECT_EQ(EncodeHallOfFame(record), expected);
}

TEST(HallOfFameLayout, OnlyExactly1224BytesAreARecord) {
  HallOfFameRecord record = ListOf({500});
  const std::string before = EncodeHallOfFame(record);
  EXPECT_FALSE(DecodeHallOfFame(std::string(1223, '\0'), record));
  EXPECT_FALSE(DecodeHallOfFame(std::string(1225, '\0'), record));
  EXPECT_FALSE(DecodeHallOfFame("", record));
  EXPECT_EQ(EncodeHallOfFame(record), before);  // untouched
}

TEST(HallOfFameLayout, ANameLengthBeyond40IsReadAs40) {
  std::string bytes(HofRecordSize, '\0');
  bytes[1020] = char(200);  // entry 21
  bytes.replace(1021, 40, std::string(40, 'n'));
  HallOfFameRecord record;
  ASSERT_TRUE(DecodeHallOfFame(bytes, record));
  EXPECT_EQ(EntryName(record.At(21)), std::string(40, 'n'));
  EXPECT_EQ(uint8_t(EncodeHallOfFame(record)[1020]), 40);
}

TEST(HallOfFameLayout, ControlBytesOfNamesNeverReachTheFileOrTheBulletin) {
  // A damaged record of the right size with an escape sequence in a name:
  // the bulletin shows it harmless, and so does the new entry's name, which
  // is also stored so.
  HallOfFameRecord record = ListOf({900});
  SetEntryName(record.At(1), std::string("EVIL\x1b[2J\x1b" "c\x07\0\x7f\x94", 14));
  const std::string bulletin = BulletinText(record, "Investors", "", "Tarvoline");
  EXPECT_NE(bulletin.find("EVIL?[2J?c???\x94        900"), std::string::npos) << bulletin;
  const int place = InsertHallOfFameEntry(record, std::string("NEW\x1b]0;x\x07", 9), 1000, true,
                                          NoLimitPlace, Jan15);
  EXPECT_EQ(EntryName(record.At(place)), "NEW?]0;x?");
  for (char c : BulletinText(record, "Investors", "", "Tarvoline")) {
    if (c != '\r' && c != '\n') {
      EXPECT_FALSE(uint8_t(c) < 0x20 || uint8_t(c) == 0x7F);
    }
  }
  // The old entry still counts as its caller's against the limit.
  int limitPlace = 0;
  EXPECT_FALSE(WithinPlayerLimit(record, 850, true, true,
                                 std::string("EVIL?[2J?c???\x94"), 1, limitPlace));
  EXPECT_EQ(limitPlace, 2);
}

TEST(HallOfFameLayout, NamesAreCutTo40) {
  HallOfFameEntry entry;
  SetEntryName(entry, std::string(45, 'x') + "tail");
  EXPECT_EQ(EntryName(entry), std::string(40, 'x'));
}

// --- ranking -----------------------------------------------------------------------

struct RankCase {
  const char* What;
  std::vector<int32_t> List;
  bool Higher;
  int32_t Result;
  bool Beats;
  int Place;  // expected place when it beats entry 20
};

TEST(HallOfFameRanking, BeatsLastPlaceAndInsertionPlaceWithStrictComparisons) {
  const std::vector<int32_t> full = Descending(2000, 100, 20);  // 2000 ... 100
  std::vector<int32_t> ascending(full.rbegin(), full.rend());  // 100 ... 2000
  const RankCase cases[] = {
      {"equal to entry 20 does not enter", full, true, 100, false, 0},
      {"one above entry 20 takes place 20", full, true, 101, true, 20},
      {"equal to entry 6 goes below it", full, true, 1500, true, 7},
      {"just above entry 6 takes its place", full, true, 1501, true, 6},
      {"above all takes place 1", full, true, 5000, true, 1},
      {"among several equals goes below all of them", {300, 200, 200, 100}, true, 200, true, 4},
      {"anything positive fills a short list", {300, 200, 200, 100}, true, 1, true, 5},
      {"0 never enters", {300}, true, 0, false, 0},
      {"a loss never enters", {}, true, -1, false, 0},
      {"lower is better: equal to entry 20 does not enter", ascending, false, 2000, false, 0},
      {"lower is better: just below entry 20", ascending, false, 1999, true, 20},
      {"lower is better: equal to entry 1 goes below it", ascending, false, 100, true, 2},
      {"lower is better: below all", ascending, false, 99, true, 1},
      {"lower is better: empty places are beaten by anything", {100, 200, 300}, false, 5000, true,
       4},
      {"lower is better: placed among the filled ones", {100, 200, 300}, false, 250, true, 3},
  };
  for (const RankCase& c : cases) {
    SCOPED_TRACE(c.What);
    HallOfFameRecord record = ListOf(c.List);
    ASSERT_EQ(BeatsLastPlace(record, c.Result, c.Higher), c.Beats);
    if (!c.Beats) continue;
    const int place = InsertHallOfFameEntry(record, "New", c.Result, c.Higher, NoLimitPlace,
                                            HofDate{2, 3, 2026});
    ASSERT_EQ(place, c.Place);
    // Everything from the place on moved down one, the old entry 20 dropped.
    std::vector<int32_t> expected = c.List;
    expected.resize(20, 0);
    expected.insert(expected.begin() + (place - 1), c.Result);
    expected.resize(20);
    EXPECT_EQ(Amounts(record), expected);
    EXPECT_EQ(EntryName(record.At(place)), "New");
    EXPECT_EQ(record.At(place).DateMonth, 2);
    EXPECT_EQ(record.At(place).DateDay, 3);
    EXPECT_EQ(record.At(place).DateYear, 2026);
    if (place < 20 && place <= int(c.List.size())) {
      EXPECT_EQ(EntryName(record.At(place + 1)), "P" + std::to_string(place));
    }
  }
}

struct LimitCase {
  const char* What;
  bool NameKnown;
  const char* UserName;
  uint8_t Max;
  int32_t Result;
  bool Within;
  int LimitPlace;
  int Place;                // place taken (when within and beating entry 20)
  std::vector<int32_t> After;  // this month's amounts afterwards
};

TEST(HallOfFameRanking, PerCallerLimitCountsExactNamesAndReplacesTheCallersOwnEntry) {
  // 2000 ... 100; "Bob" holds places 2 (1900) and 5 (1600); "bob" and
  // "Bob " are other callers.
  HallOfFameRecord base = ListOf(Descending(2000, 100, 20));
  SetEntryName(base.At(2), "Bob");
  SetEntryName(base.At(5), "Bob");
  SetEntryName(base.At(9), "bob");
  SetEntryName(base.At(12), "Bob ");
  const std::vector<int32_t> unchanged = Descending(2000, 100, 20);
  std::vector<int32_t> bobAt3 = unchanged;  // 1850 at 3, 1800 and 1700 down, 1600 gone
  bobAt3.erase(bobAt3.begin() + 4);
  bobAt3.insert(bobAt3.begin() + 2, 1850);
  std::vector<int32_t> at19 = unchanged;  // 250 at 19, 100 dropped
  at19.insert(at19.begin() + 18, 250);
  at19.resize(20);

  const LimitCase cases[] = {
      {"at the limit: beating entry 20 is not enough", true, "Bob", 2, 1550, false, 5, 0,
       unchanged},
      {"at the limit: equal to the own entry is not enough", true, "Bob", 2, 1600, false, 5, 0,
       unchanged},
      {"at the limit: beating the own entry replaces it", true, "Bob", 2, 1850, true, 5, 3, bobAt3},
      {"below the limit: the old entry 20 goes", true, "Bob", 3, 250, true, NoLimitPlace, 19,
       at19},
      {"limit 1: the best own entry is the one to beat", true, "Bob", 1, 1850, false, 2, 0,
       unchanged},
      {"case and spaces count: bob", true, "bob", 2, 250, true, NoLimitPlace, 19, at19},
      {"case and spaces count: Bob with a space", true, "Bob ", 1, 850, false, 12, 0, unchanged},
      {"a typed name is never counted", false, "Bob", 1, 250, true, NoLimitPlace, 19, at19},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.What);
    HallOfFameRecord record = base;
    int limitPlace = 0;
    ASSERT_EQ(WithinPlayerLimit(record, c.Result, true, c.NameKnown, c.UserName, c.Max,
                                limitPlace),
              c.Within);
    EXPECT_EQ(limitPlace, c.LimitPlace);
    if (c.Within && BeatsLastPlace(record, c.Result, true)) {
      EXPECT_EQ(InsertHallOfFameEntry(record, c.UserName, c.Result, true, limitPlace, Jan15),
                c.Place);
    }
    EXPECT_EQ(Amounts(record), c.After);
  }
}

TEST(HallOfFameRanking, LimitHolderIsReplacedWhenLowerIsBetter) {
  std::vector<int32_t> ascending = Descending(2000, 100, 20);
  std::reverse(ascending.begin(), ascending.end());
  HallOfFameRecord record = ListOf(ascending);
  SetEntryName(record.At(3), "Ann");  // 300
  int limitPlace = 0;
  EXPECT_FALSE(WithinPlayerLimit(record, 300, false, true, "Ann", 1, limitPlace));
  EXPECT_EQ(limitPlace, 3);
  EXPECT_FALSE(WithinPlayerLimit(record, 350, false, true, "Ann", 1, limitPlace));
  ASSERT_TRUE(WithinPlayerLimit(record, 250, false, true, "Ann", 1, limitPlace));
  ASSERT_EQ(InsertHallOfFameEntry(record, "Ann", 250, false, limitPlace, Jan15), 3);
  EXPECT_EQ(record.At(3).Amount, 250);
  EXPECT_EQ(record.At(4).Amount, 400);  // nothing below moved
  EXPECT_EQ(record.At(20).Amount, 2000);
}

TEST(HallOfFameRanking, EmptyEntriesAreNoOnesPlaces) {
  // A caller whose drop file gave an empty name, before a list of empty
  // (cleared) entries: none of them counts against the limit.
  HallOfFameRecord record = ListOf({500});
  int limitPlace = 0;
  EXPECT_TRUE(WithinPlayerLimit(record, 10, true, true, "", 1, limitPlace));
  EXPECT_EQ(limitPlace, NoLimitPlace);
}

TEST(HallOfFameRanking, AllTimeBest) {
  struct Case {
    int32_t Best, Result;
    int Place;
    bool Higher, Expected;
  };
  const Case cases[] = {
      {5000, 5001, 1, true, true},  {5000, 5000, 1, true, false}, {5000, 6000, 2, true, false},
      {0, 1, 1, true, true},        {100, 50, 3, false, true},    {100, 100, 1, false, false},
      {0, 900, 5, false, true},
  };
  for (const Case& c : cases) {
    HallOfFameRecord record = ListOf({});
    record.At(24).Amount = c.Best;
    EXPECT_EQ(IsNewAllTimeBest(record, c.Result, c.Place, c.Higher), c.Expected)
        << c.Best << " " << c.Result << " place " << c.Place;
  }
}

// --- rollover ----------------------------------------------------------------------

TEST(HallOfFameRollover, DueOnlyWhenEntryOneHoldsAResultOfAnotherMonth) {
  struct Case {
    int32_t Amount;
    uint16_t EntryMonth, EntryYear, Month;
    bool Due;
  };
  const Case cases[] = {
      {500, 3, 2026, 4, true},   // a new month
      {500, 4, 2026, 4, false},  // the same month
      {500, 4, 2025, 4, false},  // the same month a year later: the month alone counts
      {0, 3, 2026, 4, false},    // nobody entered last month
      {-7, 3, 2026, 4, false},   // an empty entry
  };
  for (const Case& c : cases) {
    HallOfFameRecord record = ListOf({});
    record.At(1) = MakeEntry("Ann", c.Amount, HofDate{c.EntryMonth, 1, c.EntryYear});
    EXPECT_EQ(RolloverDue(record, c.Month), c.Due)
        << c.Amount << " " << c.EntryMonth << "/" << c.EntryYear << " in " << c.Month;
  }
}

class HallOfFameFiles : public HofDirTest {};

TEST_F(HallOfFameFiles, FirstGameOfAMonthMovesTheTopThreeAndSavesAtOnce) {
  HallOfFameRecord march = ListOf(Descending(2000, 100, 20));
  for (int place = 1; place <= 20; ++place) {
    march.At(place).DateMonth = 3;
    march.At(place).DateDay = uint16_t(place);
  }
  march.At(24) = MakeEntry("Zoe", 30000, HofDate{12, 31, 2025});
  WriteRecord(march);
  const std::string before = ReadBytes(HofPath());

  Start(HofDate{4, 2, 2026});
  HallOfFameLoad load;
  ASSERT_TRUE(test::Run([&] { load = LoadHallOfFame(); }).Returned);
  EXPECT_TRUE(load.BulletinDue);
  EXPECT_FALSE(fs::exists(BulletinPath()));  // written later, at the end of game's moment

  const std::string after = ReadBytes(HofPath());
  ASSERT_EQ(after.size(), 1224u);
  // Entries 21-23 are entries 1-3 byte for byte; entry 24 as it was.
  EXPECT_EQ(after.substr(1020, 153), before.substr(0, 153));
  EXPECT_EQ(after.substr(1173), before.substr(1173));
  for (int place = 1; place <= 20; ++place) {
    const size_t at = size_t(place - 1) * 51;
    SCOPED_TRACE(place);
    EXPECT_EQ(after[at], 0);                                   // name length 0
    EXPECT_EQ(after.substr(at + 1, 40), before.substr(at + 1, 40));  // name bytes kept
    EXPECT_EQ(after.substr(at + 41, 10),
              std::string("\x00\x00\x00\x00\x04\x00\x02\x00\xEA\x07", 10));
  }
  EXPECT_EQ(EncodeHallOfFame(load.Record), after);
}

TEST_F(HallOfFameFiles, AMonthInWhichNobodyEnteredRollsNothing) {
  HallOfFameRecord record = ListOf({});
  for (int place = 1; place <= 20; ++place) record.At(place).DateMonth = 2;
  record.At(21) = MakeEntry("Old", 900, HofDate{1, 5, 2026});
  WriteRecord(record);
  const std::string before = ReadBytes(HofPath());

  Start(HofDate{4, 2, 2026});
  HallOfFameLoad load;
  ASSERT_TRUE(test::Run([&] { load = LoadHallOfFame(); }).Returned);
  EXPECT_FALSE(load.BulletinDue);
  EXPECT_EQ(ReadBytes(HofPath()), before);
  EXPECT_EQ(EntryName(load.Record.At(21)), "Old");
}

TEST_F(HallOfFameFiles, ALimitHolderOfLastMonthStartsTheNewMonthFree) {
  HallOfFameRecord march = ListOf({900, 800});
  SetEntryName(march.At(1), "Bob");
  SetEntryName(march.At(2), "Bob");
  march.At(1).DateMonth = march.At(2).DateMonth = 3;
  WriteRecord(march);

  Start(HofDate{4, 2, 2026});
  HallOfFameLoad load;
  ASSERT_TRUE(test::Run([&] { load = LoadHallOfFame(); }).Returned);
  int limitPlace = 0;
  EXPECT_TRUE(BeatsLastPlace(load.Record, 10, true));
  EXPECT_TRUE(WithinPlayerLimit(load.Record, 10, true, true, "Bob", 1, limitPlace));
  EXPECT_EQ(limitPlace, NoLimitPlace);
  EXPECT_EQ(EntryName(load.Record.At(21)), "Bob");
  EXPECT_EQ(EntryName(load.Record.At(22)), "Bob");
}

// --- the bulletin ------------------------------------------------------------------

TEST_F(HallOfFameFiles, FirstResultCreatesTheFileAndTheBulletin) {
  Start(Jan15);
  HallOfFameLoad load;
  ASSERT_TRUE(test::Run([&] { load = LoadHallOfFame(); }).Returned);
  EXPECT_TRUE(fs::is_empty(Dir));  // nothing is created by reading

  NewHallOfFameEntry entry{"Ann Example", 12345, Jan15, false, "", 20};
  HallOfFameSaved saved;
  ASSERT_TRUE(test::Run([&] { saved = SaveHallOfFameEntry(&entry, true, false, "Investors"); }).Returned);
  EXPECT_EQ(saved.Place, 1);
  EXPECT_TRUE(saved.NewBest);
  EXPECT_TRUE(saved.BulletinWritten);
  EXPECT_EQ(fs::file_size(HofPath()), 1224u);
  EXPECT_EQ(ReadBytes(BulletinPath()), ReadBytes(GoldenDir() / "hof_first_result.txt"));
  EXPECT_EQ(EncodeHallOfFame(saved.Record), ReadBytes(HofPath()));
  // The record, the bulletin and the lock file beside them, nothing else:
  // the score files are there only when the sysop turns them on.
  std::set<std::string> names;
  for (const auto& file : fs::directory_iterator(Dir)) names.insert(file.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"TARV.HOF", "TARVHOF.TXT", HofLockFileName}));
}

TEST_F(HallOfFameFiles, NewMonthWithAnEmptyListEndsWithItsHeading) {
  HallOfFameRecord december = ListOf({2000, 1500});
  december.At(1) = MakeEntry("Bob", 2000, HofDate{12, 3, 2025});
  december.At(2) = MakeEntry("Cy", 1500, HofDate{12, 9, 2025});
  december.At(24) = MakeEntry("Zoe", 30000, HofDate{12, 31, 2025});
  WriteRecord(december);

  Start(HofDate{1, 4, 2026});
  DoorSession.BoardName = "Night Owl BBS";
  ASSERT_TRUE(test::Run([&] {
                HallOfFameLoad load = LoadHallOfFame();
                ASSERT_TRUE(load.BulletinDue);
                SaveHallOfFameEntry(nullptr, true, load.BulletinDue, "Investors");
              }).Returned);
  EXPECT_EQ(ReadBytes(BulletinPath()), ReadBytes(GoldenDir() / "hof_new_month_empty.txt"));
}

TEST(HallOfFameBulletin, TenPlacesOnlyAndNoEmptyOrNegativeEntries) {
  HallOfFameRecord record = EmptyHallOfFame(Jan15);
  record.At(1) = MakeEntry("Abcdefghijklmnopqrstuvwxyz0123456789ABCD", 2147483647,
                           HofDate{2, 1, 2026});
  for (int place = 2; place <= 9; ++place)
    record.At(place) = MakeEntry("Player " + std::to_string(place), (10 - place) * 1000,
                                 HofDate{2, uint16_t(place), 2026});
  record.At(10) = MakeEntry("Minus", -5, Jan15);
  record.At(11) = MakeEntry("Eleven", 500, Jan15);
  record.At(12) = MakeEntry("Twelve", 400, Jan15);
  record.At(22) = MakeEntry("Stray", 700, Jan15);  // entry 21 empty: no last-month block
  SetEntryName(record.At(24), "Ghost");            // a name, but no amount
  EXPECT_EQ(BulletinText(record, "Traders", "", "Tarvoline"),
            ReadBytes(GoldenDir() / "hof_traders_ten.txt"));
}

TEST(HallOfFameBulletin, TitleLongerThanItsCentringWidthIsWrittenWhole) {
  const std::string board(70, 'B');
  const std::string text = BulletinText(EmptyHallOfFame(Jan15), "Investors", board, "Tarvoline");
  EXPECT_EQ(text.substr(0, text.find("\r\n")), board + " - Tarvoline - Hall Of Fame");
  EXPECT_EQ(RightAligned("abc", 5), "  abc");
  EXPECT_EQ(RightAligned("abcdef", 5), "abcdef");
}

TEST_F(HallOfFameFiles, BulletinIsRewrittenOnlyForTheTopTenOrABestOrARollover) {
  HallOfFameRecord record = ListOf(Descending(2000, 100, 20));
  record.At(24) = MakeEntry("Zoe", 30000, Jan15);
  WriteRecord(record);
  WriteBytes(BulletinPath(), "OLD");
  Start(Jan15);

  NewHallOfFameEntry eleventh{"Eve", 1050, Jan15, false, "", 20};
  HallOfFameSaved saved;
  ASSERT_TRUE(
      test::Run([&] { saved = SaveHallOfFameEntry(&eleventh, true, false, "Investors"); }).Returned);
  EXPECT_EQ(saved.Place, 11);
  EXPECT_FALSE(saved.BulletinWritten);
  EXPECT_EQ(ReadBytes(BulletinPath()), "OLD");
  EXPECT_EQ(ReadRecord().At(11).Amount, 1050);

  NewHallOfFameEntry tenth{"Tim", 1150, Jan15, false, "", 20};
  ASSERT_TRUE(test::Run([&] { saved = SaveHallOfFameEntry(&tenth, true, false, "Investors"); }).Returned);
  EXPECT_EQ(saved.Place, 10);
  EXPECT_FALSE(saved.NewBest);
  EXPECT_TRUE(saved.BulletinWritten);
  EXPECT_NE(ReadBytes(BulletinPath()).find("Tim       1150 1/15/2026\r\n"), std::string::npos);
}

TEST_F(HallOfFameFiles, BulletinGoesWhereTheSessionSays) {
  fs::create_directory(Dir / "bbs");
  Start(Jan15);
  DoorSession.BulletinPath = Dir.string() + "\\bbs\\HOF.TXT";  // DOS separators
  NewHallOfFameEntry entry{"Ann", 5, Jan15, false, "", 20};
  ASSERT_TRUE(test::Run([&] { SaveHallOfFameEntry(&entry, true, false, "Investors"); }).Returned);
  EXPECT_TRUE(fs::exists(Dir / "bbs" / "HOF.TXT"));
  EXPECT_FALSE(fs::exists(BulletinPath()));
}

TEST_F(HallOfFameFiles, AFailedSaveNamesTheFileThatFailed) {
  // The record saved, the bulletin cannot be: the sysop is told the
  // bulletin's path, not the record's.
  Start(Jan15);
  const std::string bulletin = (Dir / "gone" / "HOF.TXT").string();
  DoorSession.BulletinPath = bulletin;
  TakeFakeErrorOutput();
  NewHallOfFameEntry entry{"Ann", 5, Jan15, false, "", 20};
  const test::RunResult result =
      test::Run([&] { SaveHallOfFameEntry(&entry, true, false, "Investors"); });
  ASSERT_TRUE(result.Ended);
  EXPECT_EQ(result.ExitCode, 3);  // path not found
  EXPECT_EQ(TakeFakeErrorOutput(),
            "Runtime I/O error 3 on " + bulletin + " (No such file or directory)\n");
  EXPECT_EQ(ReadRecord().At(1).Amount, 5);
}

// --- files shared by nodes -----------------------------------------------------------

TEST_F(HallOfFameFiles, AnEntryAnotherNodeSavedMeanwhileIsKept) {
  Start(Jan15);
  ASSERT_TRUE(test::Run([&] {
                const HallOfFameLoad ours = LoadHallOfFame();  // empty: nobody yet
                // Another node saves its entry while our caller looks at the result.
                NewHallOfFameEntry other{"Other", 500, Jan15, false, "", 20};
                SaveHallOfFameEntry(&other, true, ours.BulletinDue, "Investors");
                NewHallOfFameEntry mine{"Me", 700, Jan15, false, "", 20};
                const HallOfFameSaved saved =
                    SaveHallOfFameEntry(&mine, true, ours.BulletinDue, "Investors");
                EXPECT_EQ(saved.Place, 1);
              }).Returned);
  const HallOfFameRecord record = ReadRecord();
  EXPECT_EQ(EntryName(record.At(1)), "Me");
  EXPECT_EQ(EntryName(record.At(2)), "Other");
  EXPECT_EQ(EntryName(record.At(24)), "Me");
}

TEST_F(HallOfFameFiles, AResultPushedOutMeanwhileDoesNotEnter) {
  Start(Jan15);
  WriteRecord(ListOf(Descending(2000, 100, 20)));
  HallOfFameLoad ours;
  ASSERT_TRUE(test::Run([&] { ours = LoadHallOfFame(); }).Returned);
  ASSERT_TRUE(BeatsLastPlace(ours.Record, 150, true));
  // Others filled the bottom with better results meanwhile.
  WriteRecord(ListOf(Descending(2100, 100, 20)));
  const std::string before = ReadBytes(HofPath());
  NewHallOfFameEntry mine{"Me", 150, Jan15, false, "", 20};
  HallOfFameSaved saved;
  ASSERT_TRUE(test::Run([&] { saved = SaveHallOfFameEntry(&mine, true, false, "Investors"); }).Returned);
  EXPECT_EQ(saved.Place, 0);
  EXPECT_EQ(ReadBytes(HofPath()), before);
  EXPECT_EQ(Amounts(saved.Record), Descending(2100, 100, 20));
}

TEST_F(HallOfFameFiles, AFileOfTheWrongSizeIsKeptBesideTheNewOneAtTheNextSave) {
  for (size_t size : {size_t(0), size_t(100), size_t(1223), size_t(1225), size_t(100000)}) {
    SCOPED_TRACE(size);
    fs::remove_all(Dir);
    fs::create_directory(Dir);
    const std::string damaged = std::string(size / 2, '\x7F') + std::string(size - size / 2, 'x');
    WriteBytes(HofPath(), damaged);
    Start(Jan15);
    HallOfFameLoad load;
    ASSERT_TRUE(test::Run([&] { load = LoadHallOfFame(); }).Returned);
    EXPECT_FALSE(load.BulletinDue);
    EXPECT_EQ(Amounts(load.Record), std::vector<int32_t>(20, 0));
    EXPECT_EQ(fs::file_size(HofPath()), size);  // reading changes nothing

    NewHallOfFameEntry entry{"Ann", 42, Jan15, false, "", 20};
    ASSERT_TRUE(test::Run([&] { SaveHallOfFameEntry(&entry, true, false, "Investors"); }).Returned);
    const HallOfFameRecord record = ReadRecord();
    EXPECT_EQ(EntryName(record.At(1)), "Ann");
    EXPECT_EQ(record.At(2).Amount, 0);
    // The old file, byte for byte, beside it; one entry in the log names both.
    EXPECT_EQ(ReadBytes(Dir / "TARV.HOF.BAD"), damaged);
    EXPECT_EQ(ReadBytes(Dir / "DVK.LOG"),
              "Tarvoline\r\nDamaged Hall of Fame record set aside at 12:0:0  1/15/2026.\r\n" +
                  HofPath().string() + " was " + std::to_string(size) +
                  " bytes long, not 1224; kept as " + HofPath().string() + ".BAD.\r\n\r\n");
  }
}

TEST_F(HallOfFameFiles, ANameTakenAlreadyGivesTheKeptRecordADate) {
  WriteBytes(Dir / "TARV.HOF.BAD", "kept before");
  WriteBytes(Dir / "TARV.HOF.20260115.BAD", "kept this morning");
  for (const char* expected : {"TARV.HOF.20260115-2.BAD", "TARV.HOF.20260115-3.BAD"}) {
    WriteBytes(HofPath(), std::string(7, 'd'));
    Start(Jan15);
    NewHallOfFameEntry entry{"Ann", 42, Jan15, false, "", 20};
    ASSERT_TRUE(test::Run([&] { SaveHallOfFameEntry(&entry, true, false, "Investors"); }).Returned);
    EXPECT_EQ(ReadBytes(Dir / expected), std::string(7, 'd'));
  }
  EXPECT_EQ(ReadBytes(Dir / "TARV.HOF.BAD"), "kept before");
  EXPECT_EQ(ReadBytes(Dir / "TARV.HOF.20260115.BAD"), "kept this morning");
}

TEST_F(HallOfFameFiles, ASaveRemovesWhatSavesKilledHalfWayLeftBehind) {
  fs::create_directory(Dir / "bbs");
  WriteBytes(Dir / "bbs" / "HOF.TXT", "old");
  fs::create_symlink("bbs/HOF.TXT", BulletinPath());
  // The companions' leftovers too, whether or not companions are written now.
  const std::set<std::string> leftovers = {"TARV.HOF.tmpa1B2c3", "bbs/HOF.TXT.tmpZZ9zz9",
                                           "TARVHOF.ANS.tmpQ1w2E3", "TARVHOF.JSON.tmpR4t5Y6"};
  const std::set<std::string> others = {"TARV.HOF.tmpshort", "TARV.HOF.tmp-x-y-z", "TARV.HOF.keep",
                                        "TARVHOF.TXT.tmpabcdef", "bbs/OTHER.TXT.tmpabcdef"};
  for (const std::string& name : leftovers) WriteBytes(Dir / name, "half");
  for (const std::string& name : others) WriteBytes(Dir / name, "not ours");
  Start(Jan15);
  NewHallOfFameEntry entry{"Ann", 42, Jan15, false, "", 20};
  ASSERT_TRUE(test::Run([&] { SaveHallOfFameEntry(&entry, true, false, "Investors"); }).Returned);
  for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(Dir / name)) << name;
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(Dir / name)) << name;
  EXPECT_EQ(ReadRecord().At(1).Amount, 42);
}

TEST_F(HallOfFameFiles, TheFileIsFoundWhateverTheCaseOfItsName) {
  WriteBytes(Dir / "tarv.hof", EncodeHallOfFame(ListOf({900})));
  Start(Jan15);
  NewHallOfFameEntry entry{"Ann", 950, Jan15, false, "", 20};
  HallOfFameSaved saved;
  ASSERT_TRUE(test::Run([&] { saved = SaveHallOfFameEntry(&entry, true, false, "Investors"); }).Returned);
  EXPECT_EQ(saved.Place, 1);
  EXPECT_FALSE(fs::exists(HofPath()));  // no second file
  HallOfFameRecord record;
  ASSERT_TRUE(DecodeHallOfFame(ReadBytes(Dir / "tarv.hof"), record));
  EXPECT_EQ(Amounts(record)[1], 900);
}

// Another node's lock, held by an open of our own (open-file locks of two
// opens conflict like two processes).
struct HeldLock {
  FileHandle Handle;
  HeldLock(const fs::path& path, LockKind kind) {
    EXPECT_EQ(OpenFile(path.string(), OpenHow::Create, kind, Handle), 0);
  }
  ~HeldLock() { CloseFile(Handle); }
};

// The other node's lock, let go from inside our wait once `ReleaseAfterMs` of
// fake time have passed (-1: never).
HeldLock* OtherNode = nullptr;
int64_t ReleaseAfterMs = -1;
void ReleaseOtherNode(int64_t waitedMs) {
  if (OtherNode != nullptr && ReleaseAfterMs >= 0 && waitedMs >= ReleaseAfterMs)
    CloseFile(OtherNode->Handle);
}

class HallOfFameLock : public HallOfFameFiles {
 protected:
  void SetUp() override {
    HallOfFameFiles::SetUp();
    SetLockWaitHook(ReleaseOtherNode);
  }
  void TearDown() override {
    SetLockWaitHook(nullptr);
    OtherNode = nullptr;
    ReleaseAfterMs = -1;
    HallOfFameFiles::TearDown();
  }
};

TEST_F(HallOfFameLock, ASaveWaitsForTheOtherNodeAsLongAsItTakes) {
  // Held for three seconds, longer than ten tries at fixed pauses lasted:
  // the entry is saved as soon as the other node lets go.
  WriteRecord(ListOf({900}));
  Start(Jan15);
  HeldLock writer(LockPath(), LockKind::Exclusive);
  OtherNode = &writer;
  ReleaseAfterMs = 3000;
  const int64_t before = NowMs();
  NewHallOfFameEntry entry{"Ann", 950, Jan15, false, "", 20};
  HallOfFameSaved saved;
  ASSERT_TRUE(test::Run([&] { saved = SaveHallOfFameEntry(&entry, true, false, "Investors"); })
                  .Returned);
  EXPECT_EQ(saved.Place, 1);
  EXPECT_EQ(ReadRecord().At(1).Amount, 950);
  EXPECT_GE(NowMs() - before, 3000);
  EXPECT_LT(NowMs() - before, 3200);
}

TEST_F(HallOfFameLock, ALockHeldThroughTheWholeWaitEndsTheSaveWithAccessDenied) {
  WriteRecord(ListOf({900}));
  const std::string before = ReadBytes(HofPath());
  Start(Jan15);
  TakeFakeErrorOutput();
  HeldLock writer(LockPath(), LockKind::Exclusive);
  const int64_t start = NowMs();
  NewHallOfFameEntry entry{"Ann", 950, Jan15, false, "", 20};
  const test::RunResult result =
      test::Run([&] { SaveHallOfFameEntry(&entry, true, false, "Investors"); });
  EXPECT_TRUE(result.Ended);
  EXPECT_EQ(result.ExitCode, 5);
  EXPECT_EQ(NowMs() - start, 30000);
  EXPECT_EQ(TakeFakeErrorOutput(), "Runtime I/O error 5 on " + LockPath().string() +
                                       " (still locked by another process after 30 s)\n");
  EXPECT_EQ(ReadBytes(HofPath()), before);
}

TEST_F(HallOfFameLock, ReadersShareAndAreNeverStoppedByTheLock) {
  WriteRecord(ListOf({900}));
  Start(Jan15);
  {
    HeldLock reader(LockPath(), LockKind::Shared);
    const int64_t start = NowMs();
    HallOfFameLoad load;
    ASSERT_TRUE(test::Run([&] { load = LoadHallOfFame(); }).Returned);
    EXPECT_EQ(NowMs(), start);  // readers share at once
    EXPECT_EQ(load.Record.At(1).Amount, 900);
  }
  {
    // A writer that never lets go: after a moment's wait (not a saving
    // caller's thirty seconds) the record is read without the lock (a save
    // replaces it by rename, so it is whole either way).
    HeldLock writer(LockPath(), LockKind::Exclusive);
    const int64_t start = NowMs();
    HallOfFameLoad load;
    ASSERT_TRUE(test::Run([&] { load = LoadHallOfFame(); }).Returned);
    EXPECT_EQ(NowMs() - start, 1000);
    EXPECT_EQ(load.Record.At(1).Amount, 900);
  }
}

TEST_F(HallOfFameLock, ARolloverThatCannotBeSavedStopsNoOne) {
  // First game of a new month, the lock held by a stuck node: the caller
  // whose result does not qualify sees the new month's list and goes on;
  // the file keeps last month's until a save can make the rollover.
  HallOfFameRecord march = ListOf(Descending(2000, 100, 20));
  for (int place = 1; place <= 20; ++place) march.At(place).DateMonth = 3;
  WriteRecord(march);
  const std::string before = ReadBytes(HofPath());
  Start(HofDate{4, 2, 2026});
  HeldLock writer(LockPath(), LockKind::Exclusive);
  const int64_t start = NowMs();
  ASSERT_TRUE(test::Run([&] {
                const HallOfFameLoad load = LoadHallOfFame();
                EXPECT_TRUE(load.BulletinDue);
                EXPECT_EQ(load.Record.At(1).Amount, 0);
                EXPECT_EQ(load.Record.At(21).Amount, 2000);
                const HallOfFameSaved saved =
                    SaveHallOfFameEntry(nullptr, true, load.BulletinDue, "Investors");
                EXPECT_FALSE(saved.BulletinWritten);
                EXPECT_EQ(saved.Record.At(21).Amount, 2000);
              }).Returned);
  // A moment each for the read, the rollover's save and the end of game's
  // save without an entry, no more.
  EXPECT_EQ(NowMs() - start, 3000);
  EXPECT_EQ(ReadBytes(HofPath()), before);
  EXPECT_FALSE(fs::exists(BulletinPath()));
}

TEST_F(HallOfFameLock, FailuresNoWaitCuresAreReportedAtOnceWithTheirReason) {
  struct Case {
    const char* What;
    const char* Directory;  // made a directory where a file should be
    std::string FailedPath;
    const char* Reason;
  };
  const Case cases[] = {
      {"the lock file a directory", HofLockFileName, LockPath().string(), "(Is a directory)"},
      {"the record a directory", "TARV.HOF", HofPath().string(), "(Is a directory)"},
      {"the bulletin a directory", "TARVHOF.TXT", BulletinPath().string(), "(Is a directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(Dir);
    fs::create_directory(Dir);
    fs::create_directory(Dir / c.Directory);
    Start(Jan15);
    TakeFakeErrorOutput();
    const int64_t start = NowMs();
    // A result that does not enter goes on as if nothing were wrong.
    HallOfFameLoad load;
    ASSERT_TRUE(test::Run([&] { load = LoadHallOfFame(); }).Returned);
    NewHallOfFameEntry entry{"Ann", 950, Jan15, false, "", 20};
    const test::RunResult result =
        test::Run([&] { SaveHallOfFameEntry(&entry, true, false, "Investors"); });
    EXPECT_TRUE(result.Ended);
    EXPECT_EQ(result.ExitCode, 5);
    EXPECT_EQ(NowMs(), start);
    const std::string error = TakeFakeErrorOutput();
    EXPECT_NE(error.find("Runtime I/O error 5 on " + c.FailedPath + " "), std::string::npos)
        << error;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(Dir / c.Directory));
  }
}

// --- several processes ------------------------------------------------------------

// What a node does at the end of a game, without the screens: read (and roll
// the month over), test the result, save it.
void NodeEndsGame(const NewHallOfFameEntry& entry) {
  const HallOfFameLoad load = LoadHallOfFame();
  int limitPlace = NoLimitPlace;
  const bool qualified = BeatsLastPlace(load.Record, entry.Amount, true) &&
                         WithinPlayerLimit(load.Record, entry.Amount, true, entry.NameKnown,
                                           entry.UserName, entry.MaxEntries, limitPlace);
  if (qualified || load.BulletinDue)
    SaveHallOfFameEntry(qualified ? &entry : nullptr, true, load.BulletinDue, "Investors");
}

// A forked node runs on the real clock: the pauses between lock attempts
// really wait for the other nodes.
void BecomeNode() {
  SetEndHook(test::ChildEnd);
  UseFakeClock(false);
}

TEST_F(HallOfFameFiles, NodesSavingAtOnceLoseNoEntry) {
  constexpr int Nodes = 4;
  constexpr int Rounds = 12;
  constexpr uint8_t Limit = 3;
  // Last month's full list: the first node to end a game rolls it over.
  HallOfFameRecord february = ListOf(Descending(2000, 10, 20));
  for (int place = 1; place <= 20; ++place) february.At(place).DateMonth = 2;
  february.At(24) = MakeEntry("Best", 20, HofDate{1, 1, 2020});
  WriteRecord(february);
  const HofDate march{3, 1, 2026};
  Start(march);

  // Distinct amounts 1..Nodes*Rounds, shuffled; even rounds are played under
  // the node's known name (limit 3), odd rounds under a typed one.
  std::vector<int32_t> amounts(Nodes * Rounds);
  for (size_t i = 0; i < amounts.size(); ++i) amounts[i] = int32_t(i + 1);
  std::shuffle(amounts.begin(), amounts.end(), std::mt19937(7));
  auto entryOf = [&](int node, int round) {
    NewHallOfFameEntry entry;
    entry.Amount = amounts[size_t(node * Rounds + round)];
    entry.Date = march;
    entry.MaxEntries = Limit;
    entry.NameKnown = round % 2 == 0;
    entry.UserName = "Node " + std::to_string(node);
    entry.Name = entry.NameKnown ? entry.UserName
                                 : "Guest " + std::to_string(node) + "-" + std::to_string(round);
    return entry;
  };

  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int node = 0; node < Nodes; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      BecomeNode();
      close(go[1]);
      char byte;
      (void)!read(go[0], &byte, 1);  // all start at once, when the pipe closes
      std::mt19937 gaps{unsigned(node)};
      for (int round = 0; round < Rounds; ++round) {
        NodeEndsGame(entryOf(node, round));
        // The next caller of this node takes a moment before the next game
        // ends: nodes that did nothing but save, back to back, would keep the
        // lock busy all the time.
        PauseMs(30 + int64_t(gaps() % 60));
      }
      std::_Exit(0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a node ended with " << status;
  }

  // What belongs in the list: every typed-name result, and each node's three
  // best results under its own name; of those the best twenty.
  std::vector<std::pair<int32_t, std::string>> belong;
  for (int node = 0; node < Nodes; ++node) {
    std::vector<int32_t> own;
    for (int round = 0; round < Rounds; ++round) {
      const NewHallOfFameEntry entry = entryOf(node, round);
      if (entry.NameKnown) {
        own.push_back(entry.Amount);
      } else {
        belong.emplace_back(entry.Amount, entry.Name);
      }
    }
    std::sort(own.rbegin(), own.rend());
    for (size_t i = 0; i < own.size() && i < Limit; ++i)
      belong.emplace_back(own[i], "Node " + std::to_string(node));
  }
  std::sort(belong.rbegin(), belong.rend());
  belong.resize(20);

  ASSERT_EQ(fs::file_size(HofPath()), 1224u);
  const HallOfFameRecord record = ReadRecord();
  std::vector<std::pair<int32_t, std::string>> found;
  for (int place = 1; place <= 20; ++place)
    found.emplace_back(record.At(place).Amount, EntryName(record.At(place)));
  EXPECT_EQ(found, belong);
  // Rolled over once: last month's top three, not this month's.
  EXPECT_EQ(record.At(21).Amount, 2000);
  EXPECT_EQ(record.At(22).Amount, 1990);
  EXPECT_EQ(record.At(23).Amount, 1980);
  EXPECT_EQ(record.At(24).Amount, Nodes * Rounds);
  EXPECT_EQ(ReadBytes(BulletinPath()),
            BulletinText(record, "Investors", DoorSession.BoardName, ProductName()));
}

// The record after `saves` saves of the crash test's node: each save a new
// best, amounts 1, 2, 3 ...
HallOfFameRecord AfterSaves(int32_t saves) {
  HallOfFameRecord record = EmptyHallOfFame(Jan15);
  for (int32_t amount = 1; amount <= saves; ++amount) {
    InsertHallOfFameEntry(record, "Crash", amount, true, NoLimitPlace, Jan15);
    record.At(24) = record.At(1);
  }
  return record;
}

TEST_F(HallOfFameFiles, ANodeKilledWhileSavingNeverLeavesAShortOrMixedFile) {
  Start(Jan15);
  std::mt19937 random(11);
  int32_t lastSaves = 0;
  for (int round = 0; round < 25; ++round) {
    const test::ChildNode node = test::ForkNode([](int ready) {
      for (;;) {
        // One byte before each save: the parent kills somewhere in it.
        if (write(ready, "s", 1) != 1) std::_Exit(1);
        const HallOfFameLoad load = LoadHallOfFame();
        NewHallOfFameEntry entry{"Crash", load.Record.At(1).Amount + 1, Jan15, false, "", 20};
        SaveHallOfFameEntry(&entry, true, false, "Investors");
      }
    });
    ASSERT_GE(node.Pid, 0);
    const pid_t pid = node.Pid;
    const int saves = 1 + int(random() % 4);
    char byte;
    for (int i = 0; i < saves; ++i) ASSERT_EQ(read(node.Ready, &byte, 1), 1);
    // A short, random spin so that the kill lands anywhere in the save.
    volatile uint32_t spin = random() % 400000;
    while (spin > 0) spin = spin - 1;
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(node.Ready);

    SCOPED_TRACE(round);
    if (!fs::exists(HofPath())) continue;  // killed before the first save was done
    const std::string bytes = ReadBytes(HofPath());
    ASSERT_EQ(bytes.size(), 1224u);
    HallOfFameRecord record;
    ASSERT_TRUE(DecodeHallOfFame(bytes, record));
    const int32_t done = record.At(1).Amount;
    ASSERT_GE(done, lastSaves);
    lastSaves = done;
    // Exactly the record of some number of whole saves; the bulletin that of
    // the same one or (killed between the two) of the one before.
    EXPECT_EQ(bytes, EncodeHallOfFame(AfterSaves(done)));
    if (done == 1 && !fs::exists(BulletinPath())) continue;
    const std::string bulletin = ReadBytes(BulletinPath());
    EXPECT_TRUE(bulletin == BulletinText(AfterSaves(done), "Investors", "", "Tarvoline") ||
                bulletin == BulletinText(AfterSaves(done - 1), "Investors", "", "Tarvoline"))
        << bulletin;
  }
  EXPECT_GT(lastSaves, 0);
}

}  // namespace
}  // namespace tarv
