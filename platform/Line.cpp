#include "platform/Line.h"

#include "platform/Clock.h"
#include "platform/Wait.h"

namespace tarv {

namespace {

const LineOps* Current = nullptr;

struct FakeLineState {
  std::string Output;
  bool Carrier = true;
  bool Blocked = false;
  int64_t MsPerByte = 0;
  int Writes = 0;
  int Drains = 0;
};
FakeLineState Fake;

// The caller's bytes that have arrived are read first; only then does a
// dropped carrier show, as a socket delivers its data before its end.
LineRead FakeRead(char* buffer, int size, int& count) {
  count = 0;
  if (FakeInputWaiting(FakeSource::Line)) {
    count = FakeInputRead(FakeSource::Line, buffer, size);
    if (count > 0) return LineRead::Data;
  }
  return Fake.Carrier ? LineRead::Empty : LineRead::Lost;
}

int FakeWrite(std::string_view bytes, int waitMs) {
  ++Fake.Writes;
  if (!Fake.Carrier) return -1;
  if (Fake.Blocked || Fake.MsPerByte > waitMs) {
    // A held transmitter: the whole wait goes by and nothing is taken.
    AdvanceFakeClock(waitMs);
    return 0;
  }
  if (Fake.MsPerByte > 0 && !bytes.empty()) {
    // A slow one takes a byte, and would then have to wait for the next.
    AdvanceFakeClock(Fake.MsPerByte);
    Fake.Output.push_back(bytes.front());
    return 1;
  }
  Fake.Output.append(bytes);
  return static_cast<int>(bytes.size());
}

bool FakeCarrier() { return Fake.Carrier; }
// A dropped fake carrier wakes no fake wait: the program looks at it.
bool FakeCarrierNeedsLooking() { return true; }
void FakeHangUp() { Fake.Carrier = false; }
int FakePollFd() { return -1; }
void FakeClose() {}
bool FakeDrain(int) {
  ++Fake.Drains;
  return Fake.Carrier;
}

const LineOps FakeOps = {FakeRead,   FakeWrite, FakeCarrier, FakeCarrierNeedsLooking,
                         FakeHangUp, FakePollFd, FakeClose, FakeDrain, " Fake line"};

}  // namespace

void SetLine(const LineOps* line) { Current = line; }
const LineOps* CurrentLine() { return Current; }

const LineOps* FakeLine() { return &FakeOps; }

std::string TakeFakeLineOutput() {
  std::string out;
  out.swap(Fake.Output);
  return out;
}

void SetFakeCarrier(bool present) { Fake.Carrier = present; }
int FakeLineWriteCount() { return Fake.Writes; }
int FakeLineDrainCount() { return Fake.Drains; }
void SetFakeLineBlocked(bool blocked) { Fake.Blocked = blocked; }
void SetFakeLineByteTime(int64_t msPerByte) { Fake.MsPerByte = msPerByte; }

void ResetFakeLine() { Fake = FakeLineState{}; }

}  // namespace tarv
