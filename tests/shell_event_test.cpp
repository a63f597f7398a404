// The daily event's Hall of Fame part: what it does on a directory with no
// record, a record from last month, a damaged record, leftovers of killed
// saves, a lock held by a playing node; that a second run finds nothing to
// do; and the line that says what it did.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "shell/DailyEvent.h"
#include "tests/shell_hof_fixture.h"

namespace tarv {
namespace {

using test::HofDirTest;
using test::MakeEntry;
using test::ReadBytes;
using test::WriteBytes;
namespace fs = std::filesystem;

const HofDate Dec1{12, 1, 2026};

class DailyEventTest : public HofDirTest {
 protected:
  void TearDown() override {
    unsetenv("DVKSCOREFILES");
    HofDirTest::TearDown();
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& file : fs::directory_iterator(Dir)) names.insert(file.path().filename());
    return names;
  }
  DailyEventReport Event() {
    DailyEventReport report;
    EXPECT_TRUE(test::Run([&] { report = RunDailyEvent("Investors"); }).Returned);
    return report;
  }
  std::string Path(const char* name) const { return (Dir / name).string(); }
};

// November's list, the month's first event after it.
HallOfFameRecord November() {
  HallOfFameRecord record = EmptyHallOfFame(HofDate{11, 1, 2026});
  for (int place = 1; place <= 5; ++place)
    record.At(place) = MakeEntry("Player " + std::to_string(place), 6000 - place * 1000,
                                 HofDate{11, uint16_t(place), 2026});
  record.At(24) = record.At(1);
  return record;
}

TEST_F(DailyEventTest, WithoutARecordNothingIsDoneAndNothingMade) {
  Start(Dec1);
  const DailyEventReport report = Event();
  EXPECT_FALSE(report.HallOfFame.RecordFound);
  EXPECT_EQ(DailyEventSummary(report), "no Hall of Fame yet");
  EXPECT_TRUE(fs::is_empty(Dir));
}

TEST_F(DailyEventTest, TheMonthRollsOverOnTimeAndASecondRunFindsNothingToDo) {
  setenv("DVKSCOREFILES", "ANS,JSON", 1);
  WriteRecord(November());
  WriteBytes(BulletinPath(), "November's bulletin");
  Start(Dec1);
  const DailyEventReport first = Event();
  const HallOfFameRecord record = ReadRecord();
  EXPECT_EQ(record.At(1).Amount, 0);
  EXPECT_EQ(EntryName(record.At(21)), "Player 1");
  EXPECT_EQ(ReadBytes(BulletinPath()),
            BulletinText(record, "Investors", DoorSession.BoardName, ProductName()));
  EXPECT_TRUE(first.HallOfFame.RolledOver);
  EXPECT_EQ(DailyEventSummary(first),
            "Hall of Fame: rolled over to 12/2026; wrote " + Path("TARVHOF.TXT") + ", " +
                Path("TARVHOF.ANS") + ", " + Path("TARVHOF.JSON"));

  const std::string before = ReadBytes(HofPath());
  const DailyEventReport second = Event();
  EXPECT_EQ(DailyEventSummary(second), "Hall of Fame up to date");
  EXPECT_EQ(ReadBytes(HofPath()), before);

  // A companion the sysop deleted is the only file written again.
  fs::remove(Dir / "TARVHOF.JSON");
  EXPECT_EQ(Event().HallOfFame.Written, std::vector<std::string>{Path("TARVHOF.JSON")});
}

TEST_F(DailyEventTest, ADamagedRecordIsSetAsideAndLeftoversRemoved) {
  WriteBytes(HofPath(), std::string(1225, 'x'));
  WriteBytes(Dir / "TARV.HOF.tmpab12CD", "half");
  WriteBytes(Dir / "TARVHOF.TXT.tmpXY34zw", "half");
  Start(Dec1);
  const DailyEventReport report = Event();
  EXPECT_EQ(ReadBytes(Dir / "TARV.HOF.BAD"), std::string(1225, 'x'));
  EXPECT_EQ(ReadRecord().At(1).Amount, 0);
  EXPECT_NE(ReadBytes(Dir / "DVK.LOG").find("kept as " + HofPath().string() + ".BAD."),
            std::string::npos);
  EXPECT_EQ(Names(), (std::set<std::string>{"TARV.HOF", "TARV.HOF.BAD", HofLockFileName,
                                            "DVK.LOG", "TARVHOF.TXT"}));
  EXPECT_EQ(DailyEventSummary(report),
            "Hall of Fame: damaged record kept as " + HofPath().string() +
                ".BAD; removed 2 leftover files of a killed save; wrote " + Path("TARVHOF.TXT"));
  EXPECT_EQ(DailyEventSummary(Event()), "Hall of Fame up to date");
}

// A playing node's lock, let go from the wait's test seam after two seconds.
FileHandle* PlayingNode = nullptr;
void LetGoAfterTwoSeconds(int64_t waitedMs) {
  if (PlayingNode != nullptr && waitedMs >= 2000) CloseFile(*PlayingNode);
}

TEST_F(DailyEventTest, ALockHeldByAPlayingNodeIsWaitedFor) {
  WriteRecord(November());
  Start(Dec1);
  FileHandle node;
  ASSERT_EQ(OpenFile(LockPath().string(), OpenHow::Create, LockKind::Exclusive, node), 0);
  PlayingNode = &node;
  SetLockWaitHook(LetGoAfterTwoSeconds);
  const int64_t start = NowMs();
  const DailyEventReport report = Event();
  SetLockWaitHook(nullptr);
  PlayingNode = nullptr;
  EXPECT_GE(NowMs() - start, 2000);
  EXPECT_TRUE(report.HallOfFame.RolledOver);

  // Held throughout: one line with the file and the reason, error 5.
  WriteRecord(November());
  ASSERT_EQ(OpenFile(LockPath().string(), OpenHow::Create, LockKind::Exclusive, node), 0);
  TakeFakeErrorOutput();
  const test::RunResult result = test::Run([] { RunDailyEvent("Investors"); });
  CloseFile(node);
  EXPECT_TRUE(result.Ended);
  EXPECT_EQ(result.ExitCode, 5);
  EXPECT_EQ(TakeFakeErrorOutput(), "Runtime I/O error 5 on " + LockPath().string() +
                                       " (still locked by another process after 30 s)\n");
}

TEST_F(DailyEventTest, ABulletinSentToADeviceIsLeftAlone) {
  WriteRecord(November());
  Start(Dec1);
  DoorSession.BulletinPath = "/dev/null";
  const DailyEventReport report = Event();
  EXPECT_TRUE(report.HallOfFame.Written.empty());
  EXPECT_EQ(DailyEventSummary(report), "Hall of Fame: rolled over to 12/2026");
}

TEST_F(DailyEventTest, WhatASaveWouldRefuseIsAFailureWithThePathAndTheReason) {
  // Each case with no record yet (the event has nothing else to do) and
  // with one (but where the record itself is in the way): either way the
  // next save would fail, and cron must hear of it.
  const struct {
    const char* What;
    const char* InTheWay;   // made a directory below Dir; "" none
    const char* Bulletin;   // below Dir; nullptr: the default
    int Code;
    const char* Path;       // below Dir
    const char* Reason;
  } cases[] = {
      {"the record a directory", "TARV.HOF", nullptr, 5, "TARV.HOF", "Is a directory"},
      {"the lock file a directory", "TARV.HOF.LCK", nullptr, 5, "TARV.HOF.LCK", "Is a directory"},
      {"the bulletin a directory", "TARVHOF.TXT", nullptr, 5, "TARVHOF.TXT", "Is a directory"},
      {"a score file a directory", "TARVHOF.JSON", nullptr, 5, "TARVHOF.JSON", "Is a directory"},
      {"the bulletin's directory missing", "", "bull/HOF.TXT", 3, "bull/HOF.TXT",
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    for (const bool withRecord : {false, true}) {
      if (withRecord && std::string(c.InTheWay) == "TARV.HOF") continue;
      SCOPED_TRACE(std::string(c.What) + (withRecord ? ", with a record" : ", no record"));
      fs::remove_all(Dir);
      fs::create_directory(Dir);
      if (withRecord) WriteRecord(November());
      if (*c.InTheWay != '\0') fs::create_directory(Dir / c.InTheWay);
      setenv("DVKSCOREFILES", "JSON", 1);
      Start(Dec1);
      if (c.Bulletin != nullptr) DoorSession.BulletinPath = Path(c.Bulletin);
      TakeFakeErrorOutput();
      const test::RunResult result = test::Run([] { RunDailyEvent("Investors"); });
      EXPECT_TRUE(result.Ended);
      EXPECT_EQ(result.ExitCode, c.Code);
      EXPECT_EQ(TakeFakeErrorOutput(), "Runtime I/O error " + std::to_string(c.Code) + " on " +
                                           Path(c.Path) + " (" + c.Reason + ")\n");
    }
  }
  // A FIFO where the record goes is refused the same way.
  fs::remove_all(Dir);
  fs::create_directory(Dir);
  ASSERT_EQ(mkfifo(HofPath().c_str(), 0644), 0);
  Start(Dec1);
  TakeFakeErrorOutput();
  EXPECT_EQ(test::Run([] { RunDailyEvent("Investors"); }).ExitCode, 5);
  EXPECT_EQ(TakeFakeErrorOutput(),
            "Runtime I/O error 5 on " + HofPath().string() + " (a FIFO, not a file)\n");
}

TEST_F(DailyEventTest, AScoreFileTheDoorDidNotWriteIsNamedInTheLine) {
  setenv("DVKSCOREFILES", "ANS", 1);
  WriteRecord(November());
  WriteBytes(Dir / "TARVHOF.ANS", "the sysop's art");
  Start(Dec1);
  EXPECT_EQ(DailyEventSummary(Event()),
            "Hall of Fame: rolled over to 12/2026; wrote " + Path("TARVHOF.TXT") + "; left " +
                Path("TARVHOF.ANS") + " alone (not the door's own file)");
  EXPECT_EQ(ReadBytes(Dir / "TARVHOF.ANS"), "the sysop's art");
}

}  // namespace
}  // namespace tarv
