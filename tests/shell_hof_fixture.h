// What the Hall of Fame and end-of-game tests share: a session started by the
// harness in a directory of its own, on a date of the test's choosing, and
// small helpers for files and records.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "session/Session.h"
#include "platform/Clock.h"
#include "shell/HallOfFame.h"
#include "term/Tasker.h"
#include "tests/support/Harness.h"
#include "tests/support/TestFiles.h"

namespace tarv::test {

inline HallOfFameEntry MakeEntry(const std::string& name, int32_t amount, HofDate date) {
  HallOfFameEntry entry;
  SetEntryName(entry, name);
  entry.Amount = amount;
  entry.DateMonth = date.Month;
  entry.DateDay = date.Day;
  entry.DateYear = date.Year;
  return entry;
}

// A test in a fresh directory: the program's directory, the bulletin and the
// error log are there, the start-up date and the clock's date are `date`.
class HofDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeTempDir("tarv_hof_");
    ASSERT_FALSE(Dir.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }

  // Starts a harness session in Dir on `date`.
  void Start(HofDate date, SessionOptions options = {}) {
    options.ProgramDir = Dir.string() + "/";
    StartSession(options);
    SetDate(date);
    DoorSession.BulletinPath = (Dir / "TARVHOF.TXT").string();
    SetNameString(4, (Dir / "DVK.LOG").string());
  }

  static void SetDate(HofDate date) {
    Tasker.StartYear = date.Year;
    Tasker.StartMonth = date.Month;
    Tasker.StartDay = date.Day;
    LocalDateTime when;
    when.Year = date.Year;
    when.Month = date.Month;
    when.Day = date.Day;
    when.Hour = 12;
    SetFakeDateTime(when);
  }

  std::filesystem::path HofPath() const { return Dir / "TARV.HOF"; }
  std::filesystem::path BulletinPath() const { return Dir / "TARVHOF.TXT"; }
  std::filesystem::path LockPath() const { return Dir / HofLockFileName; }

  HallOfFameRecord ReadRecord() const {
    HallOfFameRecord record;
    EXPECT_TRUE(DecodeHallOfFame(ReadBytes(HofPath()), record));
    return record;
  }
  void WriteRecord(const HallOfFameRecord& record) const {
    WriteBytes(HofPath(), EncodeHallOfFame(record));
  }

  std::filesystem::path Dir;
};

}  // namespace tarv::test
