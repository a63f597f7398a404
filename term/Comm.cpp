#include "term/Comm.h"

#include <array>

#include "door/Session.h"
#include "platform/Exit.h"
#include "platform/Line.h"
#include "term/Input.h"

namespace tarv {

CommStateRecord Comm;

namespace {

// Output gathers here and goes to the line in one write once this much has
// come (or when the program waits, see FlushLine's callers).
constexpr size_t OutputGatherBytes = 4096;
// A transmitter that takes nothing for this long ends the session.
constexpr int SendLimitMs = 60000;
// Reads per look at the line: a flooding peer cannot keep the program in here.
constexpr int MaxReadsPerLook = 64;
constexpr uint8_t Cr = 0x0D;

struct LineState {
  std::string Out;                    // bytes gathered for the caller
  std::array<uint8_t, RxSize> Rx{};   // receive ring
  int RxHead = 0;                     // next slot to fill
  int RxTail = 0;                     // next slot ReadByte takes
  int RxCount = 0;                    // bytes waiting in the ring
  bool AfterCr = false;               // the last byte received was a CR
  bool ReadLost = false;              // a read found the caller gone
  bool HangUpSignal = false;          // a SIGHUP was taken
  bool HungUp = false;                // HangUp ran
  bool SendFailed = false;            // a write to the line failed
  bool Exiting = false;               // the exit routine is running
};
LineState State;

// The line the program talks through, when a driver runs.
const LineOps* ActiveLine() {
  if (Comm.CommKind != CommFossil) return nullptr;
  return CurrentLine();
}

// The caller is gone as far as anything can tell, CarrierWatch aside.
bool CallerGone() {
  if (State.HangUpSignal || State.ReadLost) return true;
  const LineOps* line = ActiveLine();
  return line != nullptr && line->Carrier != nullptr && !line->Carrier();
}

// One received byte into the ring. CR LF and CR NUL are one CR (the line
// feed or NUL right after a CR is dropped, also when it came in a later
// read). A byte that finds the ring full is dropped.
void Receive(uint8_t b) {
  const bool afterCr = State.AfterCr;
  State.AfterCr = (b == Cr);
  if (afterCr && (b == '\n' || b == 0)) return;
  if (State.RxCount >= RxSize) return;
  State.Rx[static_cast<size_t>(State.RxHead)] = b;
  State.RxHead = (State.RxHead + 1) % RxSize;
  ++State.RxCount;
}

// Takes whatever the line holds into the ring.
void PullFromLine() {
  const LineOps* line = ActiveLine();
  if (line == nullptr || line->Read == nullptr || State.ReadLost) return;
  char buffer[512];
  for (int i = 0; i < MaxReadsPerLook; ++i) {
    int count = 0;
    const LineRead result = line->Read(buffer, static_cast<int>(sizeof buffer), count);
    if (result == LineRead::Lost) {
      State.ReadLost = true;
      return;
    }
    if (result == LineRead::Empty || count <= 0) return;
    for (int k = 0; k < count && k < static_cast<int>(sizeof buffer); ++k)
      Receive(static_cast<uint8_t>(buffer[k]));
  }
}

// Exit routine of the line: what was gathered goes out, then the line is
// given back with the call still up, so the caller returns to the BBS.
void CommExit() {
  State.Exiting = true;
  const LineOps* line = ActiveLine();
  if (line == nullptr) return;
  if (!State.HungUp && !CallerGone()) {
    FlushLine();
  } else {
    State.Out.clear();
  }
  if (line->Close != nullptr) line->Close();
}

}  // namespace

uint8_t OpenCommPort() {
  if (Comm.CommOpened) return 255;
  Comm.CommOpened = true;
  if (DoorSession.LocalMode) return 0;

  const LineOps* line = CurrentLine();
  if (line == nullptr) {
    if ((DoorSession.CommFlags & CommFossilRequired) != 0) return 31;
    return 0;  // no driver: nothing is sent, nothing arrives
  }
  // The line the BBS handed over takes the place of the resident driver.
  Comm.CommKind = CommFossil;
  Comm.CommStateText = CutText(line->Name != nullptr ? line->Name : " Line", 79);
  ChainExitRoutine(CommExit);
  PurgeInput();
  return 0;
}

void SendByte(uint8_t b) {
  if (ActiveLine() == nullptr) return;
  State.Out.push_back(static_cast<char>(b));
  if (State.Out.size() >= OutputGatherBytes) FlushLine();
}

void FlushLine() {
  if (State.Out.empty()) return;
  const LineOps* line = ActiveLine();
  if (line == nullptr || line->Write == nullptr || State.SendFailed) {
    State.Out.clear();
    return;
  }
  std::string bytes;
  bytes.swap(State.Out);
  if (line->Write(bytes, SendLimitMs)) return;

  // The line took nothing for a minute, or the caller is gone: the session
  // is over (EndForInactivity tells which on the local screen, and marks the
  // line dropped when the carrier is gone). At exit there is nobody left to
  // tell, so the bytes are simply lost.
  State.SendFailed = true;
  if (State.Exiting) return;
  EndForInactivity(false);
}

bool ByteWaiting() {
  PullFromLine();
  return State.RxCount > 0;
}

uint8_t ReadByte() {
  if (!ByteWaiting()) return 0;
  const uint8_t b = State.Rx[static_cast<size_t>(State.RxTail)];
  State.RxTail = (State.RxTail + 1) % RxSize;
  --State.RxCount;
  return b;
}

void PurgeInput() {
  PullFromLine();
  State.RxHead = State.RxTail;
  State.RxCount = 0;
}

bool CarrierPresent() {
  if (DoorSession.LocalMode) return true;
  // Without carrier watch the caller always counts as present; a hang-up
  // signal, though, is the kernel telling us the caller has gone.
  if (!DoorSession.CarrierWatch && !State.HangUpSignal) return true;
  if (!CallerGone()) return true;
  DoorSession.LineDropped = true;
  return false;
}

void HangUp() {
  if (DoorSession.LocalMode) return;
  DoorSession.LineDropped = true;
  const LineOps* line = ActiveLine();
  if (line == nullptr) return;
  // What was sent before the hang-up (the sysop's line noise) goes out first.
  if (!CallerGone()) FlushLine();
  State.HungUp = true;
  if (line->HangUp != nullptr) line->HangUp();
}

void NoteCallerHungUp() { State.HangUpSignal = true; }

void ResetCommState() {
  Comm = CommStateRecord{};
  State = LineState{};
}

}  // namespace tarv
