#include "term/Comm.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>

#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Line.h"
#include "term/Input.h"
#include "term/Output.h"
#include "term/Telnet.h"

namespace tarv {

CommStateRecord Comm;

namespace {

// Output gathers here and goes to the line in one write once this much has
// come (or when the program waits, see FlushLine's callers).
constexpr size_t OutputGatherBytes = 4096;
// A transmitter that takes not a byte for this long ends the session.
constexpr int SendLimitMs = 60000;
// The longest the program waits at its end for the line to take its last
// bytes.
constexpr int DrainLimitMs = 2000;
// Reads per look at the line: a flooding peer cannot keep the program in here.
constexpr int MaxReadsPerLook = 64;
constexpr uint8_t Cr = 0x0D;
constexpr uint8_t Space = 0x20;
constexpr uint16_t PortCount = 8;

// The serial devices of the standard PC port assignment, by UART base address.
struct PortDevice {
  uint16_t Base;
  const char* Device;
};
constexpr std::array<PortDevice, 4> PcPorts = {{{0x3F8, "/dev/ttyS0"},
                                                {0x2F8, "/dev/ttyS1"},
                                                {0x3E8, "/dev/ttyS2"},
                                                {0x2E8, "/dev/ttyS3"}}};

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
  bool EndRequested = false;          // told to end: no wait for the last bytes
  bool Telnet = false;                // a socket line: telnet commands out, no 0xFF sent
  TelnetFilter TelnetIn;              // where the telnet filter stands between reads
  bool RealLines = false;             // OpenCommPort looks for the real lines
};
LineState State;

// The line the program talks through, when a driver runs.
const LineOps* ActiveLine() {
  if (Comm.CommKind == CommNone) return nullptr;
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
    const std::string_view got(buffer, static_cast<size_t>(count < 512 ? count : 512));
    if (State.Telnet) {
      std::string data;
      FilterTelnet(State.TelnetIn, got, data);
      for (const char c : data) Receive(static_cast<uint8_t>(c));
    } else {
      for (const char c : got) Receive(static_cast<uint8_t>(c));
    }
  }
}

// Sends every byte, however slowly the line takes them: only a minute in
// which it took not a single byte ends the sending (a caller at 300 bps takes
// more than two minutes over a gathered block, with bytes moving all the
// while). False when that minute went by, the caller is gone, or a caught
// signal cut the wait short.
bool SendAll(const LineOps& line, std::string_view bytes) {
  int64_t lastTaken = NowMs();
  while (!bytes.empty()) {
    const int64_t left = SendLimitMs - (NowMs() - lastTaken);
    if (left <= 0) return false;
    const int taken = line.Write(bytes, static_cast<int>(left));
    if (taken < 0) return false;
    if (taken > 0) {
      bytes.remove_prefix(std::min(bytes.size(), static_cast<size_t>(taken)));
      lastTaken = NowMs();
    }
  }
  return true;
}

// Exit routine of the line: what was gathered goes out, then the line is
// given back with the call still up, so the caller returns to the BBS.
// Without carrier watch an ended input does not keep the last bytes back
// (the caller may still read); a line that is really gone refuses them at
// once.
//
// On a normal end the program also waits, a moment at most, until the line
// has taken those bytes: a BBS that relays the caller through a
// pseudo-terminal stops reading it as soon as the door is gone, and the
// goodbye would be lost. Never after a hang-up or a failed send, and not when
// the program was told to end. On standard I/O the standard error may lead to
// the caller as well: a run-time error's line is then written last of all,
// once the line is given back, and the one wait, within the same limit, is
// for that line, which the reader takes after the line's last bytes. (A wait
// for the line first could use up the limit: a pseudo-terminal's reader that
// read at once after the last write can pass unseen, platform/LineIo.h, and
// the error line would then go out without a wait.)
void CommExit() {
  State.Exiting = true;
  const LineOps* line = ActiveLine();
  if (line == nullptr) return;
  const bool watched = DoorSession.CarrierWatch || State.HangUpSignal;
  if (!State.HungUp && !(watched && CallerGone())) {
    FlushLine();
    if (!State.SendFailed && !State.EndRequested && !CallerGone() && line->Drain != nullptr) {
      if (Comm.CommLine == CommLineStdio && EndMessageFollowsOutput())
        DeliverEndMessageWithin(DrainLimitMs);
      else
        line->Drain(DrainLimitMs);
    }
  } else {
    State.Out.clear();
  }
  if (line->Close != nullptr) line->Close();
}

// A driver starts on `line`: it becomes the line in use, its exit routine
// is chained (to give the line back at every end), the ring starts empty.
void StartDriver(const LineOps* line, uint8_t kind, uint8_t lineKind) {
  SetLine(line);
  Comm.CommKind = kind;
  Comm.CommLine = lineKind;
  Comm.CommStateText = CutText(line->Name != nullptr ? line->Name : " Line", 79);
  ChainExitRoutine(CommExit);
  PurgeInput();
}

// Standard I/O as the caller's line: there is no local display or keyboard
// then, and nothing reads the line's bytes as the sysop's keys.
const LineOps* TakeStandardIo(uint8_t& lineKind) {
  const LineOps* line = OpenStdioLine();
  if (line == nullptr) return nullptr;
  SetLocalConsolePresent(false);
  lineKind = CommLineStdio;
  return line;
}

// The socket the session names, when it is an open, connected socket. A
// socket may carry raw telnet: its commands never reach the program, and no
// byte the program sends can be read as one. A BBS known to hand over plain
// data gets every byte as it is, 0xFF included.
const LineOps* TakeNamedSocket(uint8_t& lineKind) {
  if (DoorSession.SocketHandle < 0) return nullptr;
  const LineOps* line = OpenSocketLine(DoorSession.SocketHandle);
  if (line == nullptr) return nullptr;
  State.Telnet = DoorSession.SocketTelnet;
  lineKind = CommLineSocket;
  return line;
}

// The line the BBS handed over, in the place of the resident driver; nullptr
// when none answers. Standard I/O made for the door (a pipe, a socket, a
// terminal of a session the door or its parent leads) comes first: a BBS
// that relays the caller through it may still name its own live socket, and
// a door reading that socket would take the caller's keys from the BBS. Then
// the socket named, and only then any other standard input: a BBS that hands
// a door its socket puts /dev/null on standard input (or closes it), or,
// started in the sysop's terminal window, hands its own console down. That
// console is never the caller's while the socket is live, and gets no local
// screen in the caller's session.
const LineOps* HandedOverLine(uint8_t& lineKind) {
  if (!State.RealLines) {
    lineKind = CommLinePlugged;
    return CurrentLine();
  }
  const StandardInputKind in = KindOfStandardInput();
  const bool madeForDoor = in == StandardInputKind::MadeForProgram;
  if (madeForDoor) {
    if (const LineOps* line = TakeStandardIo(lineKind)) return line;
  }
  if (const LineOps* line = TakeNamedSocket(lineKind)) {
    // Standard output may be that console even with standard input on
    // /dev/null (a BBS started in a window with its input redirected).
    if (in == StandardInputKind::InheritedTerminal ||
        KindOfStandardOutput() == StandardInputKind::InheritedTerminal)
      SetLocalConsolePresent(false);
    return line;
  }
  return madeForDoor ? nullptr : TakeStandardIo(lineKind);
}

// The built-in driver, in the place of the UART driver: the port's serial
// device. Without real lines, the plugged-in line stands for it (none: no
// driver runs).
uint8_t StartInternalDriver() {
  if (!State.RealLines) {
    const LineOps* line = CurrentLine();
    if (line == nullptr) return 0;
    StartDriver(line, CommInternal, CommLinePlugged);
    Comm.CommStateText = " Internal Comm Active";
    return 0;
  }
  const std::string device = SerialDevicePath(DoorSession.ComPortIndex, DoorSession.UartBase);
  int error = 0;
  const LineOps* line = OpenSerialLine(device, DoorSession.CarrierWatch, error);
  if (line == nullptr) {
    Comm.CommFailure = "Cannot open " + device + ": " + SystemErrorText(error);
    return CommDeviceError;
  }
  StartDriver(line, CommInternal, CommLineSerial);
  return 0;
}

uint8_t StartCommDriver() {
  // The sysop's local screen exists only where there is a terminal to show
  // it: a BBS that hands a door its caller's socket often makes standard
  // output a log file, which must not fill with screens.
  if (State.RealLines && !ConsoleScreenIsTerminal()) SetLocalConsolePresent(false);
  if ((DoorSession.CommFlags & CommInternalOnly) != 0) return StartInternalDriver();
  uint8_t lineKind = CommLineNone;
  if (const LineOps* line = HandedOverLine(lineKind)) {
    StartDriver(line, CommFossil, lineKind);
    return 0;
  }
  if ((DoorSession.CommFlags & CommFossilRequired) != 0) return 31;
  return StartInternalDriver();
}

}  // namespace

uint8_t OpenCommPort() {
  if (Comm.CommOpened) return 255;
  Comm.CommOpened = true;
  if (DoorSession.LocalMode) return 0;
  return StartCommDriver();
}

void UseRealCommLines(bool on) { State.RealLines = on; }

std::string SerialDevicePath(uint16_t comPortIndex, uint16_t uartBase) {
  if (comPortIndex < PortCount) {
    const std::string name = "DVKCOM" + std::to_string(comPortIndex + 1);
    const char* named = std::getenv(name.c_str());
    if (named != nullptr && *named != '\0') return named;
  }
  // Ports 5 to 8 have no standard base address; their devices follow on.
  if (comPortIndex >= 4 && comPortIndex < PortCount)
    return "/dev/ttyS" + std::to_string(comPortIndex);
  for (const PortDevice& port : PcPorts)
    if (port.Base == uartBase) return port.Device;
  return "/dev/ttyS" + std::to_string(comPortIndex);
}

void SendByte(uint8_t b) {
  if (ActiveLine() == nullptr) return;
  // A peer speaking telnet would take a lone 0xFF for the start of a command.
  if (State.Telnet && b == TelnetIac) b = Space;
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
  if (SendAll(*line, bytes)) return;

  // The line took nothing for a minute, or the caller is gone: the session
  // is over (EndForInactivity tells which on the local screen, and marks the
  // line dropped when the carrier is gone). At exit there is nobody left to
  // tell, so the bytes are simply lost. A write that a caught signal cut
  // short ends the way that signal ends the program: the caller's hang-up as
  // a lost carrier; a termination request, or the sysop's terminal gone, at
  // once.
  State.SendFailed = true;
  if (State.Exiting) return;
  const int signo = PendingSignal();
  if (signo == SIGHUP && HangUpSignalIsCallers()) {
    NoteCallerHungUp();
  } else if (signo != 0) {
    TakePendingSignal();
    NoteEndRequested();
    EndProgram(0);
  }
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

bool CarrierNeedsLooking() {
  const LineOps* line = ActiveLine();
  return !DoorSession.LocalMode && DoorSession.CarrierWatch && line != nullptr &&
         line->CarrierNeedsLooking != nullptr && line->CarrierNeedsLooking();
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

void NoteEndRequested() { State.EndRequested = true; }

bool HangUpSignalIsCallers() {
  if (Comm.CommKind != CommInternal) return true;
  return Comm.CommLine == CommLineSerial && SerialLineIsControllingTerminal();
}

void ResetCommState() {
  Comm = CommStateRecord{};
  State = LineState{};
}

}  // namespace tarv
