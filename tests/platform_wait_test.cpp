// The fakes the other layers' tests run on: the fake clock and its local
// time, scripted input and fake waits, the fake line, scripted random numbers.
#include <time.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Files.h"
#include "platform/Line.h"
#include "platform/Random.h"
#include "platform/Wait.h"
#include "tests/support/TestFiles.h"

namespace tarv {
namespace {

struct ScriptEnded {};
int ScriptEnds = 0;
void ThrowScriptEnded() {
  ++ScriptEnds;
  throw ScriptEnded{};
}

class FakeWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFakeClock(true);
    UseFakeConsole(true);
    ResetWaitState();
    ResetFakeLine();
    SetLine(FakeLine());
    SetScriptEndHook(ThrowScriptEnded);
    ScriptEnds = 0;
    TakePendingSignal();
  }
  void TearDown() override {
    ResetWaitState();
    SetLine(nullptr);
    UseFakeConsole(false);
    UseFakeClock(false);
    TakePendingSignal();
  }
  static std::string ReadAll(FakeSource source) {
    char buffer[64];
    int n = FakeInputRead(source, buffer, sizeof buffer);
    return std::string(buffer, size_t(n));
  }
};

TEST_F(FakeWaitTest, WaitsReturnAtArrivalsOrTimeoutsWithoutBlocking) {
  FakeInput(FakeSource::Keyboard, "a", 300);
  FakeInput(FakeSource::Line, "b", 500);  // 500 after "a": at 800
  struct Step {
    int64_t Timeout;
    int64_t NowAfter;
    bool KeyWaiting;
    bool LineWaiting;
  };
  const Step steps[] = {
      {100, 100, false, false},   // nothing due: the whole timeout
      {1000, 300, true, false},   // "a" arrives first
      {1000, 300, true, false},   // "a" unread: no time passes
  };
  for (const Step& s : steps) {
    WaitForInput(s.Timeout);
    EXPECT_EQ(NowMs(), s.NowAfter);
    EXPECT_EQ(FakeInputWaiting(FakeSource::Keyboard), s.KeyWaiting);
    EXPECT_EQ(FakeInputWaiting(FakeSource::Line), s.LineWaiting);
  }
  EXPECT_EQ(ConsoleRead(nullptr, 0), 0);
  char key;
  EXPECT_EQ(ConsoleRead(&key, 1), 1);
  EXPECT_EQ(key, 'a');
  WaitForInput(-1);  // no limit: up to the next arrival
  EXPECT_EQ(NowMs(), 800);
  EXPECT_TRUE(FakeInputWaiting(FakeSource::Line));
  EXPECT_EQ(ReadAll(FakeSource::Line), "b");
  EXPECT_FALSE(FakeInputPending());
  EXPECT_EQ(FakeWaitCount(), 4);

  // Nothing left to come: a wait with a limit moves time on by it...
  WaitForInput(2000);
  EXPECT_EQ(NowMs(), 2800);
  // ...and one without a limit would wait for ever.
  EXPECT_THROW(WaitForInput(-1), ScriptEnded);
  EXPECT_EQ(ScriptEnds, 1);
  EXPECT_EQ(NowMs(), 2800);
}

TEST_F(FakeWaitTest, ArrivalsChainFromThePreviousItemOrFromNowWhenEmpty) {
  AdvanceFakeClock(1000);
  FakeInput(FakeSource::Keyboard, "x", 100);  // 1100
  FakeInput(FakeSource::Keyboard, "y", 100);  // 1200
  FakeInput(FakeSource::Line, "z");           // 1200 too
  AdvanceFakeClock(150);
  EXPECT_EQ(ReadAll(FakeSource::Keyboard), "x");  // only what has arrived
  EXPECT_EQ(ReadAll(FakeSource::Line), "");
  AdvanceFakeClock(50);
  EXPECT_EQ(ReadAll(FakeSource::Line), "z");
  EXPECT_EQ(ReadAll(FakeSource::Keyboard), "y");
  EXPECT_FALSE(FakeInputPending());
  AdvanceFakeClock(5000);
  FakeInput(FakeSource::Keyboard, "w", 100);  // the queue was empty: from now
  WaitForInput(-1);
  EXPECT_EQ(NowMs(), 6300);
}

TEST_F(FakeWaitTest, ReadsTakeArrivedBytesInOrderAcrossItems) {
  FakeInput(FakeSource::Keyboard, "ab");
  FakeInput(FakeSource::Line, "LINE");
  FakeInput(FakeSource::Keyboard, "cd");
  FakeInput(FakeSource::Keyboard, "ef", 10);
  char buffer[3];
  EXPECT_EQ(FakeInputRead(FakeSource::Keyboard, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(ReadAll(FakeSource::Keyboard), "d");
  AdvanceFakeClock(10);
  EXPECT_EQ(ReadAll(FakeSource::Keyboard), "ef");
  EXPECT_EQ(ReadAll(FakeSource::Line), "LINE");
}

TEST_F(FakeWaitTest, SignalEndsAWaitAndPauseMovesTheClock) {
  FakeInput(FakeSource::Keyboard, "k", 500);
  RaiseSignalForTests(SIGHUP);
  WaitForInput(-1);
  EXPECT_EQ(NowMs(), 0);
  TakePendingSignal();
  PauseMs(250);
  EXPECT_EQ(NowMs(), 250);
  EXPECT_FALSE(FakeInputWaiting(FakeSource::Keyboard));  // a pause reads nothing
  EXPECT_EQ(FakeWaitCount(), 2);
}

TEST_F(FakeWaitTest, InputNobodyReadsDoesNotWakeAWait) {
  // With no line in use, the caller's bytes cannot be read: waiting on them
  // would wake for ever without time moving.
  SetLine(nullptr);
  FakeInput(FakeSource::Line, "lost");
  WaitForInput(700);
  EXPECT_EQ(NowMs(), 700);
  EXPECT_THROW(WaitForInput(-1), ScriptEnded);
  // An empty item only marks a time: it ends one wait, then is gone.
  SetLine(FakeLine());
  ClearFakeInput();
  FakeInput(FakeSource::Keyboard, "", 300);
  WaitForInput(-1);
  EXPECT_EQ(NowMs(), 1000);
  EXPECT_FALSE(FakeInputPending());
  EXPECT_THROW(WaitForInput(-1), ScriptEnded);
}

// --- fake line -----------------------------------------------------------

TEST_F(FakeWaitTest, FakeLineCollectsWritesAndLosesItsCarrier) {
  const LineOps* line = CurrentLine();
  ASSERT_EQ(line, FakeLine());
  EXPECT_EQ(line->PollFd(), -1);
  EXPECT_STREQ(line->Name, " Fake line");
  EXPECT_EQ(line->Write("Hello", 1000), 5);
  EXPECT_EQ(line->Write(", caller", 1000), 8);
  EXPECT_EQ(TakeFakeLineOutput(), "Hello, caller");
  EXPECT_EQ(FakeLineWriteCount(), 2);

  char buffer[16];
  int count = -1;
  EXPECT_EQ(line->Read(buffer, sizeof buffer, count), LineRead::Empty);
  EXPECT_EQ(count, 0);
  FakeInput(FakeSource::Line, "bye");
  line->HangUp();
  EXPECT_FALSE(line->Carrier());
  // What the caller sent before the line dropped is still read first.
  EXPECT_EQ(line->Read(buffer, sizeof buffer, count), LineRead::Data);
  EXPECT_EQ(std::string(buffer, size_t(count)), "bye");
  EXPECT_EQ(line->Read(buffer, sizeof buffer, count), LineRead::Lost);
  EXPECT_EQ(line->Write("gone", 1000), -1);
  EXPECT_EQ(TakeFakeLineOutput(), "");
}

TEST_F(FakeWaitTest, BlockedFakeLineTakesItsWaitAndNothingElse) {
  SetFakeLineBlocked(true);
  EXPECT_EQ(CurrentLine()->Write("stuck", 3000), 0);
  EXPECT_EQ(NowMs(), 3000);
  EXPECT_EQ(TakeFakeLineOutput(), "");
  SetFakeLineBlocked(false);
  EXPECT_EQ(CurrentLine()->Write("free", 3000), 4);
  EXPECT_EQ(NowMs(), 3000);
  EXPECT_EQ(TakeFakeLineOutput(), "free");
  EXPECT_EQ(FakeLineWriteCount(), 2);
}

// --- fake clock and local time -------------------------------------------

TEST(PlatformClock, FakeLocalTimeRunsOnWithTheFakeClock) {
  struct Case {
    LocalDateTime Set;
    int64_t AdvanceMs;
    LocalDateTime Expected;
  };
  const Case cases[] = {
      {{2026, 3, 14, 9, 26, 53, 58}, 0, {2026, 3, 14, 9, 26, 53, 58}},
      {{2026, 12, 31, 23, 59, 59, 50}, 600, {2027, 1, 1, 0, 0, 0, 10}},
      {{2028, 2, 28, 23, 59, 59, 0}, 1000, {2028, 2, 29, 0, 0, 0, 0}},
      {{2026, 1, 31, 12, 0, 0, 0}, 86400000, {2026, 2, 1, 12, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    UseFakeClock(true);
    AdvanceFakeClock(12345);  // the date is set at some fake time, not only at 0
    SetFakeDateTime(c.Set);
    AdvanceFakeClock(c.AdvanceMs);
    LocalDateTime now = LocalNow();
    const LocalDateTime& e = c.Expected;
    EXPECT_EQ(std::vector<int>({now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second,
                                now.Hundredths}),
              std::vector<int>({e.Year, e.Month, e.Day, e.Hour, e.Minute, e.Second,
                                e.Hundredths}));
  }
  // The system time in milliseconds since 1970 runs on with it too, to the
  // hundredth.
  UseFakeClock(true);
  SetFakeDateTime({2026, 3, 10, 12, 0, 0, 5});
  EXPECT_EQ(SystemTimeMs(), 1773144000050);
  AdvanceFakeClock(86400123);
  EXPECT_EQ(SystemTimeMs(), 1773230400170);
  UseFakeClock(true);
  EXPECT_EQ(NowMs(), 0);  // each use starts afresh
  AdvanceFakeClock(-5);   // never backwards
  EXPECT_EQ(NowMs(), 0);
  UseFakeClock(false);
  EXPECT_FALSE(FakeClockInUse());
}

TEST(PlatformClock, RealLocalTimeIsAPlausibleDate) {
  UseFakeClock(false);
  LocalDateTime now = LocalNow();
  EXPECT_GE(now.Year, 2024);
  EXPECT_TRUE(now.Month >= 1 && now.Month <= 12);
  EXPECT_TRUE(now.Day >= 1 && now.Day <= 31);
  EXPECT_TRUE(now.Hundredths >= 0 && now.Hundredths <= 99);
  EXPECT_GE(SystemTimeMs(), 1704067200000);  // 2024 or later
}

TEST(PlatformClock, WallClockSecondsCountAsFileTimesDo) {
  // Real: a file written now was written at the wall clock's present (within
  // the few seconds a busy machine may take between the two looks).
  UseFakeClock(false);
  const std::filesystem::path dir = test::MakeTempDir("tarv_wall_");
  ASSERT_FALSE(dir.empty());
  const std::string path = (dir / "DOOR.SYS").string();
  test::WriteBytes(path, "x");
  int64_t written = 0;
  ASSERT_EQ(FileWrittenAt(path, written), 0);
  EXPECT_LE(std::llabs(WallClockSeconds() - written), 5);
  EXPECT_EQ(FileWrittenAt((dir / "NONE.SYS").string(), written), 2);
  EXPECT_EQ(FileWrittenAt((dir / "none" / "DOOR.SYS").string(), written), 3);
  std::filesystem::remove_all(dir);

  // Fake: the fake local date and time, running on with the fake clock.
  UseFakeClock(true);
  SetFakeDateTime(LocalDateTime{2026, 3, 7, 9, 5, 3, 0});
  const int64_t start = WallClockSeconds();
  const time_t seconds = time_t(start);
  tm local{};
  localtime_r(&seconds, &local);
  EXPECT_EQ(std::vector<int>({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                              local.tm_hour, local.tm_min, local.tm_sec}),
            std::vector<int>({2026, 3, 7, 9, 5, 3}));
  AdvanceFakeClock(90000);
  EXPECT_EQ(WallClockSeconds() - start, 90);
  UseFakeClock(false);
}

// --- random numbers ------------------------------------------------------

TEST(PlatformRandom, ScriptedRealsComeFirstAndFeedRandomBelow) {
  ResetRandom();
  ScriptRandom({0.25, 0.0, 0.5, 0.9999999999999999, 0.3});
  EXPECT_EQ(RandomReal(), 0.25);
  EXPECT_EQ(RandomBelow(0), 0u);  // draws nothing
  EXPECT_EQ(RandomBelow(10), 0u);
  EXPECT_EQ(RandomBelow(51), 25u);
  EXPECT_EQ(RandomBelow(3), 2u);  // a real just below 1 gives n - 1, never n
  EXPECT_EQ(RandomBelow(222), 66u);
  // Then the generator's own.
  ResetRandom();
  double first = RandomReal();
  ResetRandom();
  ScriptRandom({0.5});
  RandomReal();
  EXPECT_EQ(RandomReal(), first);
}

TEST(PlatformRandom, SeedsRepeatAndPinningKeepsTheTestsSeed) {
  ResetRandom();
  SeedRandom(99);
  std::vector<uint32_t> a;
  for (int i = 0; i < 8; ++i) a.push_back(RandomBelow(1000));
  SeedRandom(99);
  std::vector<uint32_t> b;
  for (int i = 0; i < 8; ++i) b.push_back(RandomBelow(1000));
  EXPECT_EQ(a, b);

  SeedRandom(99);
  PinRandomSeed(true);
  SeedRandom(TimeOfDaySeed());  // the game reseeds at each new game
  std::vector<uint32_t> c;
  for (int i = 0; i < 8; ++i) c.push_back(RandomBelow(1000));
  EXPECT_EQ(c, a);
  ResetRandom();
}

TEST(PlatformRandom, RandomBelowCoversItsRangeEvenly) {
  ResetRandom();
  SeedRandom(7);
  int counts[6] = {};
  for (int i = 0; i < 60000; ++i) {
    uint32_t r = RandomBelow(6);
    ASSERT_LT(r, 6u);
    ++counts[r];
  }
  for (int count : counts) {
    EXPECT_GT(count, 9000);
    EXPECT_LT(count, 11000);
  }
  ResetRandom();
}

}  // namespace
}  // namespace tarv
