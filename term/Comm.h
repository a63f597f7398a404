// The caller's line as the rest of the program sees it: send a byte, look for
// and read received bytes, test the carrier, hang up. Bytes gather and go to
// the line in large writes (when the program waits for a key, pauses, or a
// few kilobytes have gathered).
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

inline constexpr uint8_t CommNone = 0;
inline constexpr uint8_t CommInternal = 2;
inline constexpr uint8_t CommFossil = 3;

// Which line a driver serves (CommKind says which driver).
inline constexpr uint8_t CommLineNone = 0;
inline constexpr uint8_t CommLineStdio = 1;    // standard input and output
inline constexpr uint8_t CommLineSocket = 2;   // the socket named in the session
inline constexpr uint8_t CommLineSerial = 3;   // a serial tty device
inline constexpr uint8_t CommLinePlugged = 4;  // a line plugged in with SetLine (tests)

// OpenCommPort's result when the serial device cannot be opened (or is not a
// terminal). It is no number of the fatal-error table, so the fatal-error
// screen shows "ERROR 32" with its closing lines; CommFailure says why.
inline constexpr uint8_t CommDeviceError = 32;

struct CommStateRecord {
  bool CommOpened = false;
  uint8_t CommKind = CommNone;
  std::string CommStateText = " No Comm";
  uint8_t CommLine = CommLineNone;
  std::string CommFailure;  // e.g. "Cannot open /dev/ttyS0: No such file or directory"
};
extern CommStateRecord Comm;

inline constexpr int RxSize = 1024;

// Picks and opens the caller's line for a remote session (nothing in local
// mode). Result: 0 ready; 31 the handed-over line is required (F+) and there
// is none; 32 (CommDeviceError) the serial device cannot be opened; 255
// called before.
//
// With real lines in use (the program): unless CommInternalOnly is set, the
// line the BBS handed over answers first: standard I/O when standard input
// is open, not /dev/null and not at its end (the program then has no local
// console), even when a socket is named too (a BBS that relays the caller
// through standard I/O may name, and leave open, the caller's socket, which
// it still reads itself); otherwise the socket DoorSession.SocketHandle names
// when it is an open, connected socket (telnet commands are then stripped
// from its input and a 0xFF byte goes out as a space, unless
// DoorSession.SocketTelnet is off). With no such line, or with
// CommInternalOnly, the built-in driver runs on the port's serial device
// (SerialDevicePath). Without real lines (tests, as at program load) the line
// plugged in with SetLine stands for the handed-over line, or for the
// built-in driver's when CommInternalOnly is set, and nothing real is touched.
uint8_t OpenCommPort();
// Whether OpenCommPort looks for the real lines (the program turns this on at
// start-up) or takes the line plugged in with SetLine (tests).
void UseRealCommLines(bool on);
// The serial device of the built-in driver: the environment variable
// DVKCOM1 ... DVKCOM8 of the port (ComPortIndex + 1) when set; else ports 5
// to 8 are /dev/ttyS4 to /dev/ttyS7; else the standard PC assignment of the
// UART base address (03F8h /dev/ttyS0, 02F8h ttyS1, 03E8h ttyS2, 02E8h
// ttyS3); any other base gives /dev/ttyS and the port number counted from 0.
std::string SerialDevicePath(uint16_t comPortIndex, uint16_t uartBase);
void SendByte(uint8_t b);
bool ByteWaiting();
uint8_t ReadByte();
void PurgeInput();
bool CarrierPresent();
// While the program waits, the carrier must be looked at now and then: it
// is watched, and the line can lose it without waking the wait (a serial
// device's DCD). Everywhere else the kernel wakes a wait when the caller goes.
bool CarrierNeedsLooking();
void HangUp();
// Hands the gathered output to the line now.
void FlushLine();
// A hang-up signal was taken: the caller is gone, whatever the line says.
void NoteCallerHungUp();
// The program was told to end (a termination request, the sysop's terminal
// gone): at exit it sends what was gathered but does not wait for the line
// to take it.
void NoteEndRequested();
// Whether a hang-up signal tells of the caller's end: it does when the
// caller's line is what sends it (standard I/O, a handed-over socket, whose
// BBS sends it, or a serial device that is the program's controlling
// terminal). With the built-in driver on any other device it comes from the
// sysop's own terminal, and the caller is still on the line.
bool HangUpSignalIsCallers();

void ResetCommState();

}  // namespace tarv
