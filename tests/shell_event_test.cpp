// The daily event's Hall of Fame part: what it does on a directory with no
// record, a record from last month, a damaged record, leftovers of killed
// saves, a lock held by a playing node; that a second run finds nothing to
// do; and the line that says what it did.
#include <gtest/gtest.h>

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
                                            "DVK.LOG", "TARVHOF.TXT", "TARVHOF.ANS",
                                            "TARVHOF.JSON"}));
  EXPECT_EQ(DailyEventSummary(report),
            "Hall of Fame: damaged record kept as " + HofPath().string() +
                ".BAD; removed 2 leftover files of a killed save; wrote " + Path("TARVHOF.TXT") +
                ", " + Path("TARVHOF.ANS") + ", " + Path("TARVHOF.JSON"));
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

}  // namespace
}  // namespace tarv
