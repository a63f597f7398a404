// The program's side of the caller's line: opening, the receive ring, the
// gathered output and the carrier.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/term_input_fixture.h"

namespace tarv::test {
namespace {

class CommTest : public TermTest {};

// Every byte the ring holds, in order.
std::string Drain() {
  std::string bytes;
  while (ByteWaiting()) bytes.push_back(static_cast<char>(ReadByte()));
  return bytes;
}

TEST_F(CommTest, LocalSessionOpensNoDriver) {
  SetLine(FakeLine());
  EXPECT_EQ(OpenCommPort(), 0);
  EXPECT_EQ(Comm.CommKind, CommNone);
  EXPECT_EQ(Comm.CommStateText, " No Comm");
  HangUp();
  EXPECT_FALSE(DoorSession.LineDropped);
  EXPECT_TRUE(FakeLine()->Carrier());
  SetFakeCarrier(false);
  EXPECT_TRUE(CarrierPresent());
}

TEST_F(CommTest, RemoteSessionTakesTheHandedOverLine) {
  StartRemote();
  EXPECT_EQ(Comm.CommKind, CommFossil);
  EXPECT_EQ(Comm.CommStateText, " Fake line");
  // A second call changes nothing.
  SetLine(nullptr);
  EXPECT_EQ(OpenCommPort(), 255);
  EXPECT_EQ(Comm.CommKind, CommFossil);
  EXPECT_EQ(Comm.CommStateText, " Fake line");
}

TEST_F(CommTest, NoLineIsFatalOnlyWhenTheDriverIsRequired) {
  DoorSession.LocalMode = false;
  DoorSession.CommFlags = CommFossilRequired;
  EXPECT_EQ(OpenCommPort(), 31);
  ResetCommState();
  DoorSession.CommFlags = 0;
  EXPECT_EQ(OpenCommPort(), 0);
  EXPECT_EQ(Comm.CommKind, CommNone);
}

TEST_F(CommTest, ReadByteWithNothingWaitingIsZero) {
  StartRemote();
  EXPECT_FALSE(ByteWaiting());
  EXPECT_EQ(ReadByte(), 0);
}

TEST_F(CommTest, RingKeepsTheFirst1024Bytes) {
  StartRemote();
  std::string sent;
  for (int i = 0; i < RxSize + 1; ++i) sent.push_back(static_cast<char>('A' + i % 26));
  FakeInput(FakeSource::Line, sent);
  EXPECT_EQ(Drain(), sent.substr(0, RxSize));
}

TEST_F(CommTest, RingWrapsAround) {
  StartRemote();
  std::string all;
  for (int round = 0; round < 5; ++round) {
    const std::string chunk(700, static_cast<char>('a' + round));
    FakeInput(FakeSource::Line, chunk);
    all += Drain();
  }
  EXPECT_EQ(all.size(), 3500u);
  EXPECT_EQ(all.substr(2100, 700), std::string(700, 'd'));
}

TEST_F(CommTest, CrLfAndCrNulArriveAsOneCr) {
  struct Row {
    std::string Sent;
    std::string Second;  // a later read
    std::string Received;
  };
  const Row rows[] = {
      {"a\r\nb", "", "a\rb"},
      {std::string("a\r\0b", 4), "", "a\rb"},
      {"\r\r\n", "", "\r\r"},
      {"\n\r", "", "\n\r"},
      {"a\r\n\n", "", "a\r\n"},
      {"x\r", "\ny", "x\ry"},                       // split across reads
      {"x\r", std::string("\0y", 2), "x\ry"},
      {"x\r", "\r\n", "x\r\r"},
  };
  for (const Row& row : rows) {
    ResetCommState();
    ClearFakeInput();
    StartRemote();
    FakeInput(FakeSource::Line, row.Sent);
    std::string got = Drain();
    if (!row.Second.empty()) {
      FakeInput(FakeSource::Line, row.Second);
      got += Drain();
    }
    EXPECT_EQ(got, row.Received);
  }
}

TEST_F(CommTest, PurgeInputDropsWhatWaits) {
  StartRemote();
  FakeInput(FakeSource::Line, "abc");
  EXPECT_TRUE(ByteWaiting());
  FakeInput(FakeSource::Line, "def");
  PurgeInput();
  EXPECT_FALSE(ByteWaiting());
  FakeInput(FakeSource::Line, "g");
  EXPECT_EQ(Drain(), "g");
}

TEST_F(CommTest, OutputGoesInFewLargeWrites) {
  StartRemote();
  std::string sent;
  for (int i = 0; i < 10000; ++i) {
    const char c = static_cast<char>(' ' + i % 90);
    sent.push_back(c);
    SendByte(static_cast<uint8_t>(c));
  }
  EXPECT_EQ(FakeLineWriteCount(), 2);
  FlushLine();
  EXPECT_EQ(FakeLineWriteCount(), 3);
  FlushLine();  // nothing gathered: no write
  EXPECT_EQ(FakeLineWriteCount(), 3);
  EXPECT_EQ(TakeFakeLineOutput(), sent);
}

TEST_F(CommTest, HeldTransmitterEndsTheSessionAfterOneMinute) {
  StartRemote();
  SetFakeLineBlocked(true);
  SendByte('x');
  TimerTick();
  EXPECT_EQ(EndCodeOf([] { FlushLine(); }), 0);
  TimerTick();
  EXPECT_EQ(Timer.TickCount, 1092);
  EXPECT_FALSE(DoorSession.LineDropped);
  EXPECT_NE(LocalText().find("Program timeout.  No input for 2 minutes."), std::string::npos);
}

TEST_F(CommTest, OnlyAMinuteWithoutAByteEndsTheSending) {
  // A gathered block over a slow line: however long it takes, the session
  // goes on while bytes keep moving; a minute in which not one goes ends it.
  struct Row {
    const char* What;
    int64_t MsPerByte;
    size_t Bytes;
    bool Ends;
    int64_t Took;  // fake time
  };
  const Row rows[] = {
      {"300 bps, a 4 KB block", 33, 4096, false, 4096 * 33},
      {"a byte every 59 seconds", 59000, 3, false, 3 * 59000},
      {"a byte every 61 seconds", 61000, 3, true, 60000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    ResetCommState();
    ResetInputState();
    ResetFakeLine();
    ResetVideo();
    UseFakeClock(true);
    DoorSession.LineDropped = false;
    StartRemote();
    SetFakeLineByteTime(row.MsPerByte);
    const std::string block(row.Bytes, 'x');
    auto send = [&block] {
      for (const char c : block) SendByte(static_cast<uint8_t>(c));
      FlushLine();
    };
    if (row.Ends) {
      EXPECT_EQ(EndCodeOf(send), 0);
      EXPECT_NE(LocalText().find("Program timeout.  No input for 2 minutes."), std::string::npos);
    } else {
      send();
      EXPECT_EQ(TakeFakeLineOutput(), block);
    }
    EXPECT_EQ(NowMs(), row.Took);
    EXPECT_FALSE(DoorSession.LineDropped);
  }
}

TEST_F(CommTest, CallerGoneWhileSendingIsCarrierDropped) {
  StartRemote();
  SetFakeCarrier(false);
  SendByte('x');
  EXPECT_EQ(EndCodeOf([] { FlushLine(); }), 0);
  EXPECT_TRUE(DoorSession.LineDropped);
  EXPECT_NE(LocalText().find("Program timeout.  Carrier Dropped."), std::string::npos);
}

TEST_F(CommTest, CarrierPresent) {
  StartRemote();
  EXPECT_TRUE(CarrierPresent());
  SetFakeCarrier(false);
  DoorSession.CarrierWatch = false;
  EXPECT_TRUE(CarrierPresent());
  EXPECT_FALSE(DoorSession.LineDropped);
  DoorSession.CarrierWatch = true;
  EXPECT_FALSE(CarrierPresent());
  EXPECT_TRUE(DoorSession.LineDropped);
}

TEST_F(CommTest, LostReadMeansTheCarrierIsGone) {
  StartRemote();
  FakeInput(FakeSource::Line, "ab");
  SetFakeCarrier(false);
  // The bytes that came before the end are still read.
  EXPECT_EQ(Drain(), "ab");
  SetFakeCarrier(true);  // a line that lost its caller does not get it back
  EXPECT_FALSE(CarrierPresent());
}

TEST_F(CommTest, HangUpSendsWhatWasGatheredThenDropsTheLine) {
  StartRemote();
  SendByte('z');
  HangUp();
  EXPECT_TRUE(DoorSession.LineDropped);
  EXPECT_EQ(TakeFakeLineOutput(), "z");
  EXPECT_FALSE(FakeLine()->Carrier());
}

TEST_F(CommTest, ExitRoutineSendsWhatIsLeft) {
  StartRemote();
  SendByte('b');
  SendByte('y');
  SendByte('e');
  EXPECT_EQ(EndCodeOf([] { EndProgram(0); }), 0);
  EXPECT_EQ(TakeFakeLineOutput(), "bye");
}

TEST_F(CommTest, OnlyANormalEndWaitsForTheLineToTakeTheLastBytes) {
  enum class End { Normal, HangUp, CallerGone, Terminated, SendFailed };
  struct Row {
    const char* What;
    End How;
    const char* Sent;  // what went to the caller
    int Drains;
  };
  const Row rows[] = {{"normal end", End::Normal, ".", 1},
                      {"the sysop's hang-up", End::HangUp, ".", 0},
                      {"the caller gone", End::CallerGone, "", 0},
                      {"told to end", End::Terminated, ".", 0},
                      {"a send that failed", End::SendFailed, "", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    ResetCommState();
    ResetInputState();
    ResetFakeLine();
    ResetExitChain();
    StartRemote();
    SendByte('.');
    if (row.How == End::HangUp) HangUp();
    if (row.How == End::CallerGone) SetFakeCarrier(false);
    if (row.How == End::Terminated) RaiseSignalForTests(SIGTERM);
    if (row.How == End::SendFailed) {
      SetFakeLineBlocked(true);
      EXPECT_EQ(EndCodeOf([] { FlushLine(); }), 0);
      EXPECT_EQ(FakeLineDrainCount(), 0);
      continue;  // the end came from the send itself
    }
    EXPECT_EQ(EndCodeOf([] {
                KeyWaiting();  // where a caught signal is acted on
                EndProgram(0);
              }),
              0);
    EXPECT_EQ(FakeLineDrainCount(), row.Drains);
    EXPECT_EQ(TakeFakeLineOutput(), row.Sent);
  }
}

TEST_F(CommTest, NothingIsSentWithoutADriver) {
  DoorSession.LocalMode = false;
  SetLine(nullptr);
  ASSERT_EQ(OpenCommPort(), 0);
  SetLine(FakeLine());  // a line that appeared later is not the driver's
  SendByte('x');
  FlushLine();
  EXPECT_EQ(FakeLineWriteCount(), 0);
}

}  // namespace
}  // namespace tarv::test
