// The built-in serial driver: the caller on a serial tty device (a PC serial
// port, a USB adapter, a pseudo-terminal in tests) with a modem the BBS has
// already connected. The kernel's tty layer does what the UART's interrupt
// handler did; what is left is the line's settings, the modem lines and the
// rule that the call outlives the program.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Internal.h"
#include "platform/Line.h"
#include "platform/LineIo.h"
#include "platform/Wait.h"

namespace tarv {

namespace {

// How long DTR stays low when the sysop hangs up (the 36 ticks of the PC).
constexpr int64_t DtrDropMs = 2000;

struct SerialState {
  bool Open = false;
  int Fd = -1;
  termios Saved{};          // the settings found at open
  bool ModemLines = false;  // TIOCMGET works (not ENOTTY): DCD and CTS can be read
  bool WatchCarrier = true; // a DCD drop ends a waiting write
  bool Ended = false;       // end of input, EIO or a hang-up was seen
  bool HungUp = false;
  bool Stuck = false;       // the last write gave up on a held transmitter
  bool Controlling = false; // the device is the program's controlling terminal
  int Reads = -1;           // the watch on the reader of a pseudo-terminal (tests)
  uint64_t QuietIn = 0;     // the moment a look found nothing more (Internal.h)
};
SerialState Serial;

struct FakeModemState {
  bool InUse = false;
  FakeModemLines Lines;
};
FakeModemState Fake;

// The modem status bits (TIOCM_CAR, TIOCM_CTS, TIOCM_DTR ...); false when the
// device has no modem lines.
bool ModemStatus(int& bits) {
  if (Fake.InUse) {
    bits = (Fake.Lines.Dcd ? TIOCM_CAR : 0) | (Fake.Lines.Cts ? TIOCM_CTS : 0) |
           (Fake.Lines.Dtr ? TIOCM_DTR : 0);
    return true;
  }
  bits = 0;
  return ioctl(Serial.Fd, TIOCMGET, &bits) == 0;
}

void DropDtr() {
  if (Fake.InUse) {
    Fake.Lines.Dtr = false;
    ++Fake.Lines.DtrDrops;
    return;
  }
  int bits = TIOCM_DTR | TIOCM_RTS;
  ioctl(Serial.Fd, TIOCMBIC, &bits);
}

bool Gone() { return !Serial.Open || Serial.Ended || Serial.HungUp; }

platform_detail::LineFd Fd() {
  return platform_detail::LineFd{Serial.Fd, false, true, Serial.Reads};
}

bool DcdHigh() {
  int bits = 0;
  return !Serial.ModemLines || !ModemStatus(bits) || (bits & TIOCM_CAR) != 0;
}

// The transmitter may be fed: CTS is high (or there is no CTS to look at).
bool CtsHigh() {
  int bits = 0;
  return !Serial.ModemLines || !ModemStatus(bits) || (bits & TIOCM_CTS) != 0;
}

// While a write waits: the device was not hung up, and DCD is still there
// when the carrier is watched.
bool PresentWhileWaiting() {
  if (platform_detail::ReportsHangUp(Serial.Fd, false)) return false;
  return !Serial.WatchCarrier || DcdHigh();
}

LineRead SerialRead(char* buffer, int size, int& count) {
  count = 0;
  if (Gone()) return LineRead::Lost;
  const LineRead result = platform_detail::ReadInMoment(Fd(), Serial.QuietIn, buffer, size, count);
  if (result == LineRead::Lost) Serial.Ended = true;
  return result;
}

int SerialWrite(std::string_view bytes, int waitMs) {
  // An input that ended does not stop a write: the kernel tells whether
  // the far side still takes bytes.
  if (!Serial.Open || Serial.HungUp) return -1;
  using platform_detail::LineSend;
  size_t taken = 0;
  const LineSend result =
      platform_detail::SendWithin(Fd(), bytes, waitMs, CtsHigh, PresentWhileWaiting, taken);
  if (result == LineSend::Lost) Serial.Ended = true;
  Serial.Stuck = result == LineSend::Held;
  return platform_detail::WriteResult(result, taken);
}

// DCD can drop without the device becoming readable: when it is watched,
// a waiting program looks at it. Without modem lines the end of the device
// wakes a wait itself.
bool SerialCarrierNeedsLooking() { return Serial.ModemLines && Serial.WatchCarrier; }

// The carrier: DCD when the device has modem lines; otherwise (and also) no
// hang-up of the device and no end of its input.
bool SerialCarrier() {
  if (Gone()) return false;
  if (!platform_detail::SeenThisMoment(Serial.QuietIn) &&
      platform_detail::ReportsHangUp(Serial.Fd, false)) {
    Serial.Ended = true;
    return false;
  }
  return DcdHigh();
}

// DTR (and RTS) low for about two seconds drops the call; DTR is not raised
// again, since the program ends right after. A device without modem lines
// cannot be hung up: it is only no longer used.
void SerialHangUp() {
  if (!Serial.Open || Serial.HungUp) return;
  Serial.HungUp = true;
  if (!Serial.ModemLines) return;
  DropDtr();
  PauseMs(DtrDropMs);
}

// Whoever waits on the descriptor looks again after the wait.
int SerialPollFd() {
  Serial.QuietIn = 0;
  return Gone() ? -1 : Serial.Fd;
}

bool SerialDrain(int waitMs) { return !Gone() && platform_detail::DrainWithin(Fd(), waitMs); }

// The settings as found, but with HUPCL cleared: the close that follows (or
// the end of the process) must not drop DTR and with it the caller, who goes
// back to the BBS. Bytes a held transmitter or a dropped line will never take
// are thrown away, or the close would wait for them.
void SerialClose() {
  if (!Serial.Open) return;
  if (Serial.Stuck || Serial.Ended || Serial.HungUp) tcflush(Serial.Fd, TCOFLUSH);
  termios back = Serial.Saved;
  back.c_cflag &= ~tcflag_t(HUPCL);
  platform_detail::SetTerminal(Serial.Fd, back);
  platform_detail::EndReaderWatch(Serial.Reads);
  close(Serial.Fd);
  Serial = SerialState{};
}

const LineOps SerialOps = {SerialRead,   SerialWrite,  SerialCarrier, SerialCarrierNeedsLooking,
                           SerialHangUp, SerialPollFd, SerialClose,   SerialDrain,
                           " Internal Comm Active"};

}  // namespace

const LineOps* OpenSerialLine(const std::string& device, bool watchCarrier, int& error) {
  error = 0;
  SerialClose();
  int fd = -1;
  do {
    fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    error = errno;  // ENOTTY: a file or other device, not a serial line
    close(fd);
    return nullptr;
  }
  termios raw = platform_detail::RawFrom(found, true);
  raw.c_cflag &= ~tcflag_t(HUPCL);
  if (!platform_detail::SetTerminal(fd, raw)) {
    error = errno;
    close(fd);
    return nullptr;
  }
  Serial.Open = true;
  Serial.Fd = fd;
  Serial.Saved = found;
  Serial.WatchCarrier = watchCarrier;
  int bits = 0;
  // ENOTTY (or EINVAL) here means no modem lines: a pseudo-terminal, some
  // adapters. The carrier is then judged by the end of input and hang-ups.
  Serial.ModemLines = ModemStatus(bits);
  // A pseudo-terminal standing for the device keeps no count of its reader's
  // bytes: its reads are watched instead (a real device counts them).
  Serial.Reads = platform_detail::WatchReader(fd);
  // Opened without becoming the controlling terminal; but the BBS may have
  // started the program on this very device.
  const pid_t owner = tcgetsid(fd);
  Serial.Controlling = owner >= 0 && owner == getsid(0);
  platform_detail::ForgetHungUpLineFd();
  return &SerialOps;
}

bool SerialLineIsControllingTerminal() { return Serial.Open && Serial.Controlling; }

std::string SystemErrorText(int error) { return std::strerror(error); }

void UseFakeModemLines(bool on) {
  Fake.InUse = on;
  Fake.Lines = FakeModemLines{};
}

FakeModemLines& FakeModem() { return Fake.Lines; }

}  // namespace tarv
