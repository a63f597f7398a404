// Keys from the caller and the local keyboard, the watchdog, the sysop's keys
// and the tick counters.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "tests/term_input_fixture.h"

namespace tarv::test {
namespace {

// Sequences the local terminal sends for the sysop's keys.
const std::string F1 = "\x1bOP";
const std::string F2 = "\x1b[[B";
const std::string F7 = "\x1b[18~";
const std::string F8 = "\x1b[19~";
const std::string F9 = "\x1b[20~";
const std::string F10 = "\x1b[21~";
const std::string Up = "\x1b[A";

// Watches every idle wait: what the caller had received by then, at which
// idle count, and lets a test act at a given moment of the wait.
struct IdleWatch {
  IdleRoutine Original = nullptr;
  std::vector<std::pair<int32_t, std::string>> Sent;  // idle ticks, bytes
  std::function<void()> Before;
  int Calls = 0;
};
IdleWatch Watch;

void WatchingIdle() {
  ++Watch.Calls;
  FlushLine();
  std::string out = TakeFakeLineOutput();
  if (!out.empty()) Watch.Sent.emplace_back(Timer.IdleTicks, out);
  if (Watch.Before) Watch.Before();
  Watch.Original();
}

class InputTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    Watch = IdleWatch{};
    Watch.Original = IdleHook;
    IdleHook = WatchingIdle;
  }
  void TearDown() override {
    Watch = IdleWatch{};
    TermTest::TearDown();
  }
  void StartTimedRemote(int32_t ticksLeft) {
    StartRemote();
    DoorSession.TimeLimitActive = true;
    DoorSession.TicksLeft = ticksLeft;
  }
};

// --- the tick counters --------------------------------------------------------

// The milliseconds after which the tick count since the start reaches `ticks`.
int64_t MsForTicks(int64_t ticks) { return (ticks * 60000 + 1091) / 1092; }

TEST_F(InputTest, TimerTickSetsTimeExpiredExactlyWhenATickFindsZero) {
  struct Row {
    int32_t Left;    // TicksLeft before
    int64_t Ticks;   // ticks that pass in one step
    bool Expired;    // a tick found TicksLeft at 0
    int32_t After;
  };
  const Row rows[] = {
      {5, 5, false, 0},   {5, 6, true, -1},      {0, 1, true, -1},       {1, 1, false, 0},
      {-1, 3, false, -4}, {1092, 1092, false, 0}, {1092, 1093, true, -1}, {3, 1000, true, -997},
  };
  for (const Row& row : rows) {
    ResetInputState();
    UseFakeClock(true);
    DoorSession.TicksLeft = row.Left;
    TimerTick();  // the counting starts here
    AdvanceFakeClock(MsForTicks(row.Ticks));
    TimerTick();
    EXPECT_EQ(Timer.TimeExpired, row.Expired) << row.Left << " - " << row.Ticks;
    EXPECT_EQ(DoorSession.TicksLeft, row.After) << row.Left << " - " << row.Ticks;
    EXPECT_EQ(Timer.TickCount, row.Ticks);
    EXPECT_EQ(Timer.IdleTicks, row.Ticks);
  }
}

TEST_F(InputTest, TicksFollowTheClockWithoutDrift) {
  // However the clock is sampled, a minute is 1092 ticks and an hour 65520.
  for (int64_t step : {1, 7, 55, 1000, 3600000}) {
    ResetInputState();
    UseFakeClock(true);
    TimerTick();
    for (int64_t t = 0; t < 3600000; t += step) {
      AdvanceFakeClock(step);
      TimerTick();
      if (t + step == 60000) {
        EXPECT_EQ(Timer.TickCount, 1092) << "step " << step;
      }
    }
    EXPECT_EQ(Timer.TickCount, 65520) << "step " << step;
  }
}

TEST_F(InputTest, MinutesLeft) {
  struct Row {
    int32_t Left;
    int16_t Minutes;
    bool Expired;
  };
  const Row rows[] = {{1, 0, false},     {1091, 0, false}, {1092, 1, false}, {2183, 1, false},
                      {98280, 90, false}, {0, -1, true},   {-1, -1, true},   {-5000, -1, true}};
  for (const Row& row : rows) {
    ResetInputState();
    DoorSession.TicksLeft = row.Left;
    EXPECT_EQ(MinutesLeft(), row.Minutes) << row.Left;
    EXPECT_EQ(Timer.TimeExpired, row.Expired) << row.Left;
  }
}

TEST_F(InputTest, TaskerStartupRecordsTheStart) {
  SetFakeDateTime(LocalDateTime{2026, 3, 7, 21, 45, 9, 0});
  AdvanceFakeClock(5000);
  TaskerStartup();
  EXPECT_EQ(Tasker.StartYear, 2026);
  EXPECT_EQ(Tasker.StartMonth, 3);
  EXPECT_EQ(Tasker.StartDay, 7);
  EXPECT_EQ(Tasker.StartHour, 21);
  EXPECT_EQ(Tasker.StartMinute, 45);
  EXPECT_EQ(Tasker.StartSecond, 14);
  EXPECT_EQ(Tasker.StartSeconds, WallClockSeconds());
  ASSERT_FALSE(Tasker.ProgramDir.empty());
  EXPECT_EQ(Tasker.ProgramDir.back(), '/');
  EXPECT_EQ(*InDosFlag, 0);
  // The ticks count from the start-up on.
  AdvanceFakeClock(60000);
  TimerTick();
  EXPECT_EQ(Timer.TickCount, 1092);
}

// --- the watchdog ---------------------------------------------------------------

TEST_F(InputTest, SilentCallerGetsTheBellAfterAMinuteAndIsEndedAfterTwo) {
  StartRemote();
  const int code = EndCodeOf([] { GetKey(); });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(Watch.Sent.size(), 1u);
  EXPECT_EQ(Watch.Sent[0].first, 1092);  // the bell, exactly at one minute
  EXPECT_EQ(Watch.Sent[0].second, "\a");
  EXPECT_EQ(Timer.IdleTicks, 2184);     // the end, exactly at two
  EXPECT_EQ(TakeFakeLineOutput(), "\a\r\n");
  const std::string local = LocalText();
  EXPECT_NE(local.find("Program timeout.  No input for 2 minutes."), std::string::npos) << local;
  EXPECT_NE(local.find("Returning control to BBS."), std::string::npos) << local;
  EXPECT_FALSE(DoorSession.LineDropped);
  // An idle wait blocks; it does not spin.
  EXPECT_LE(Watch.Calls, 125);
}

TEST_F(InputTest, KeyAfterTheBellIsReturnedAndTheCountStartsAgain) {
  StartRemote();
  FakeInput(FakeSource::Line, "x", 90000);
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(Timer.IdleTicks, 0);
  EXPECT_EQ(LineOutput(), "");  // the bell went out during the wait
  ASSERT_EQ(Watch.Sent.size(), 1u);
  EXPECT_EQ(Watch.Sent[0].second, "\a");

  // 110 seconds more: past two minutes since the first wait began, yet the
  // second wait only rings its own bell.
  Watch.Sent.clear();
  FakeInput(FakeSource::Line, "y", 110000);
  EXPECT_EQ(GetKey(), 'y');
  ASSERT_EQ(Watch.Sent.size(), 1u);
  EXPECT_EQ(Watch.Sent[0].first, 1092);
}

TEST_F(InputTest, LostCarrierEndsTheWait) {
  StartRemote();
  Watch.Before = [] {
    if (NowMs() >= 30000) SetFakeCarrier(false);
  };
  EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
  EXPECT_TRUE(DoorSession.LineDropped);
  EXPECT_LT(Timer.IdleTicks, 1092);
  EXPECT_NE(LocalText().find("Program timeout.  Carrier Dropped."), std::string::npos);
}

TEST_F(InputTest, WithoutCarrierWatchTheCarrierIsNotWatched) {
  StartRemote();
  DoorSession.CarrierWatch = false;
  SetFakeCarrier(false);
  EXPECT_TRUE(CarrierPresent());
  // The wait runs on to the bell; only the bell that cannot be sent ends it,
  // as a send refused for good does.
  EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
  EXPECT_EQ(Timer.IdleTicks, 1092);
  EXPECT_FALSE(DoorSession.LineDropped);
  EXPECT_NE(LocalText().find("No input for 2 minutes."), std::string::npos);
}

TEST_F(InputTest, HangUpSignalIsALostCaller) {
  StartRemote();
  DoorSession.CarrierWatch = false;  // the signal is believed all the same
  Watch.Before = [] {
    if (NowMs() >= 5000) RaiseSignalForTests(SIGHUP);
  };
  EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
  EXPECT_TRUE(DoorSession.LineDropped);
  EXPECT_FALSE(CarrierPresent());
  EXPECT_NE(LocalText().find("Carrier Dropped."), std::string::npos);
}

TEST_F(InputTest, SysopTerminalGoneLeavesTheCallerOnTheBuiltInLine) {
  // The built-in driver serves the caller on a device of its own: a hang-up
  // signal, or the end of the keyboard, is the sysop's terminal going. The
  // program ends in order; nothing says the caller was lost.
  enum class How { Signal, KeyboardEnds };
  struct Row {
    const char* What;
    How Gone;
    bool KeyboardTerminal;
    bool Ends;
  };
  const Row rows[] = {{"hang-up signal", How::Signal, true, true},
                      {"the sysop's terminal ends", How::KeyboardEnds, true, true},
                      {"a keyboard that was no terminal ends", How::KeyboardEnds, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    ResetInputState();
    ResetCommState();
    ResetVideo();
    UseFakeConsole(true);
    SetFakeConsoleTerminals(true, row.KeyboardTerminal);
    DoorSession.LocalMode = false;
    DoorSession.LocalEcho = true;
    DoorSession.LineDropped = false;
    DoorSession.CommFlags = CommInternalOnly;
    SetLine(FakeLine());
    ASSERT_EQ(OpenCommPort(), 0);
    ASSERT_EQ(Comm.CommKind, CommInternal);
    if (row.Gone == How::Signal) RaiseSignalForTests(SIGHUP);
    if (row.Gone == How::KeyboardEnds) EndFakeKeyboard();
    FakeInput(FakeSource::Line, "k", 5000);
    if (row.Ends) {
      EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
      EXPECT_LT(NowMs(), 5000);
    } else {
      EXPECT_EQ(GetKey(), 'k');
    }
    EXPECT_FALSE(DoorSession.LineDropped);
    EXPECT_TRUE(CarrierPresent());
    EXPECT_EQ(LocalText().find("Program timeout."), std::string::npos);
    ClearFakeInput();
    TakePendingSignal();
  }
}

TEST_F(InputTest, SignalsEndALocalSession) {
  for (int signo : {SIGHUP, SIGTERM, SIGINT}) {
    ResetInputState();
    ResetVideo();
    Watch.Before = [signo] { RaiseSignalForTests(signo); };
    FakeInput(FakeSource::Keyboard, "k", 60000);
    EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0) << signo;
    EXPECT_EQ(LocalText().find("Program timeout."), std::string::npos) << signo;
    EXPECT_EQ(TakePendingSignal(), 0);
    ClearFakeInput();
  }
}

TEST_F(InputTest, TerminationRequestEndsARemoteSession) {
  StartRemote();
  Watch.Before = [] { RaiseSignalForTests(SIGTERM); };
  EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
  EXPECT_FALSE(DoorSession.LineDropped);
}

// --- local play -------------------------------------------------------------------

TEST_F(InputTest, LocalPlayerHasNoTimeOut) {
  FakeInput(FakeSource::Keyboard, "k", 10 * 60000);
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(VideoScreen().Bells, 0);
  EXPECT_GE(NowMs(), 10 * 60000);
  // With nothing left to type, the wait has no limit at all.
  EXPECT_THROW(GetKey(), WaitsForEver);
}

TEST_F(InputTest, ExtendedKeysArriveAsZeroThenScanCode) {
  FakeInput(FakeSource::Keyboard, F1 + Up + "a");
  const std::vector<uint8_t> expected = {0, 0x3B, 0, 0x48, 'a'};
  for (uint8_t key : expected) EXPECT_EQ(GetKey(), key);
}

TEST_F(InputTest, LoneEscIsTheEscKey) {
  FakeInput(FakeSource::Keyboard, "\x1b");
  FakeInput(FakeSource::Keyboard, "q", 5000);
  EXPECT_EQ(GetKey(), 0x1B);
  EXPECT_LT(NowMs(), 1000);  // the wait woke for the escape deadline
  EXPECT_EQ(GetKey(), 'q');
}

TEST_F(InputTest, CallersByteWinsOverLocalKey) {
  StartRemote();
  FakeInput(FakeSource::Keyboard, "l");
  FakeInput(FakeSource::Line, "r");
  EXPECT_EQ(GetKey(), 'r');
  EXPECT_EQ(GetKey(), 'l');
}

TEST_F(InputTest, NoLocalKeyboardWithoutALocalConsole) {
  StartRemote();
  SetLocalConsolePresent(false);
  FakeInput(FakeSource::Keyboard, "l");
  EXPECT_FALSE(KeyWaiting());
  FakeInput(FakeSource::Line, "r");
  EXPECT_EQ(GetKey(), 'r');
}

// --- the sysop's keys ---------------------------------------------------------------

TEST_F(InputTest, SysopKeysNeverReachTheGame) {
  StartTimedRemote(10 * 1092);
  FakeInput(FakeSource::Keyboard, F7 + F8 + F2 + "a");
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(Status.StatusMode, 0);
}

TEST_F(InputTest, F7AndF8ChangeTheCallersTime) {
  struct Row {
    bool Limit;
    int32_t Left;
    bool ExpiredBefore;
    std::string Keys;
    int32_t After;
    bool ExpiredAfter;
  };
  const Row rows[] = {
      {true, 5000, false, F7, 5000 - 1092, false},
      {true, 5000, false, F8, 5000 + 1092, false},
      {true, 1000, false, F7, 1000 - 1092, true},       // below a minute: time is up
      {true, 1000, false, F7 + F8, 1000, true},         // F8 gives it back, still expired
      {true, 5000, true, F7, 5000 - 1092, false},       // F7 with time left clears it
      {false, 5000, false, F7 + F8 + F7, 5000, false},  // no time limit: no effect
  };
  for (const Row& row : rows) {
    ResetInputState();
    ClearFakeInput();
    DoorSession.TimeLimitActive = row.Limit;
    DoorSession.TicksLeft = row.Left;
    Timer.TimeExpired = row.ExpiredBefore;
    FakeInput(FakeSource::Keyboard, row.Keys + "z");
    EXPECT_EQ(GetKey(), 'z');
    EXPECT_EQ(DoorSession.TicksLeft, row.After) << row.Left;
    EXPECT_EQ(Timer.TimeExpired, row.ExpiredAfter) << row.Left;
  }
}

TEST_F(InputTest, F2CyclesTheStatusLineInARemoteSession) {
  StartRemote();
  const uint8_t modes[] = {0, 2, 3, 4, 1};
  for (uint8_t mode : modes) {
    HandleSysopKey(0x3C);
    EXPECT_EQ(Status.StatusMode, mode);
  }
}

TEST_F(InputTest, F2DoesNothingLocally) {
  FakeInput(FakeSource::Keyboard, F2 + "a");
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(Status.StatusMode, 1);
}

TEST_F(InputTest, F9LocallyEndsAtOnce) {
  FakeInput(FakeSource::Keyboard, F9 + "a");
  EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
  EXPECT_FALSE(DoorSession.LineDropped);
}

TEST_F(InputTest, F9InARemoteSessionSendsNoiseAndHangsUp) {
  StartRemote();
  // 8 + 2 characters of noise: '!' + 0 and '!' + 221 (the last code, FEh).
  ScriptRandom({2.0 / 15, 0.0, 221.5 / 222});
  FakeInput(FakeSource::Keyboard, F9);
  EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
  const std::string sent = TakeFakeLineOutput();
  ASSERT_EQ(sent.size(), 11u);
  EXPECT_EQ(sent[0], '!');
  EXPECT_EQ(static_cast<uint8_t>(sent[1]), 0xFE);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_GE(static_cast<uint8_t>(sent[i]), 33);
    EXPECT_LE(static_cast<uint8_t>(sent[i]), 254);
  }
  EXPECT_EQ(sent.back(), '\a');
  EXPECT_TRUE(DoorSession.LineDropped);
  EXPECT_FALSE(FakeLine()->Carrier());  // the line was hung up
}

TEST_F(InputTest, F10TellsTheCallerAndEnds) {
  StartRemote();
  FakeInput(FakeSource::Keyboard, F10);
  EXPECT_EQ(EndCodeOf([] { GetKey(); }), 0);
  const std::string sent = TakeFakeLineOutput();
  EXPECT_NE(sent.find("The SysOp has terminated this program.\r\n"
                      "Please standby as control returns to the BBS."),
            std::string::npos);
  const std::string local = LocalText();
  EXPECT_NE(local.find("The SysOp has terminated this program."), std::string::npos);
  EXPECT_NE(local.find("Please standby as control returns to the BBS."), std::string::npos);
}

// --- reading keys and lines -----------------------------------------------------

TEST_F(InputTest, ReadLine) {
  struct Row {
    const char* Name;
    std::string Keys;
    std::string Text;
    std::string Echo;
  };
  const Row rows[] = {
      {"printable", "Hi there\r", "Hi there", "Hi there\r\n"},
      {"backspace", "ab\bc\r", "ac", "ab\b \bc\r\n"},
      {"backspace on empty sends nothing", "\b\bx\r", "x", "x\r\n"},
      {"DEL, high and control keys ignored", std::string("a\x7f\x80\xff\x01\x1b\tb\n\r"), "ab",
       "ab\r\n"},
      {"CR not stored, the rest waits", "ok\rmore", "ok", "ok\r\n"},
  };
  for (const Row& row : rows) {
    ResetCommState();
    ResetFakeLine();
    ClearFakeInput();
    StartRemote();
    FakeInput(FakeSource::Line, row.Keys);
    std::string text;
    ReadLine(text);
    EXPECT_EQ(text, row.Text) << row.Name;
    EXPECT_EQ(LineOutput(), row.Echo) << row.Name;
  }
}

TEST_F(InputTest, ReadLineKeepsAtMost255Characters) {
  StartRemote();
  FakeInput(FakeSource::Line, std::string(300, 'a') + "\r");
  std::string text;
  ReadLine(text);
  EXPECT_EQ(text, std::string(255, 'a'));
}

TEST_F(InputTest, FlushInputDiscardsBothSourcesButCarriesOutSysopKeys) {
  StartTimedRemote(5000);
  FakeInput(FakeSource::Keyboard, "abc" + F8 + F1 + "d");
  FakeInput(FakeSource::Line, "xyz");
  EXPECT_TRUE(KeyWaiting());
  FlushInput();
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(DoorSession.TicksLeft, 5000 + 1092);
  FakeInput(FakeSource::Line, "n");
  EXPECT_EQ(GetKey(), 'n');
}

TEST_F(InputTest, KeyWaitingLooksAtBothSources) {
  StartRemote();
  EXPECT_FALSE(KeyWaiting());
  FakeInput(FakeSource::Line, "r");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadByte(), 'r');
  FakeInput(FakeSource::Keyboard, F7);  // a sysop key alone is no key
  EXPECT_FALSE(KeyWaiting());
  FakeInput(FakeSource::Keyboard, "l");
  EXPECT_TRUE(KeyWaiting());
}

}  // namespace
}  // namespace tarv::test
