// The caller's line: the connection to a remote caller. The program reaches
// whatever line it was handed (a serial device, a socket, standard I/O)
// through one record of operations; tests plug in a fake.
#pragma once
#include <string>
#include <string_view>

namespace tarv {

enum class LineRead { Data, Empty, Lost };

struct LineOps {
  // Reads waiting bytes without blocking into buffer; sets count. On a real
  // line, once a read took all there was (fewer than `size`), the next reads
  // find nothing until the program waits (or asks for PollFd), and the
  // carrier counts as present meanwhile: the program looks for input several
  // times between two waits, and the kernel is asked once.
  LineRead (*Read)(char* buffer, int size, int& count);
  // Sends bytes as the transmitter takes them and tells how many it took:
  // all of them; or, once it took some, those it took before it would have
  // had to wait; or none when it took nothing for `waitMs`. -1 when the peer
  // is gone (or the write failed), and when a caught signal cut a wait short
  // before anything was taken.
  int (*Write)(std::string_view bytes, int waitMs);
  // The peer is still connected (true when the line has no way to tell).
  bool (*Carrier)();
  // The carrier can go without waking a wait (DCD on a serial device with
  // modem lines): a waiting program must look at it now and then. Where the
  // kernel tells of the caller's end (an end of input, POLLHUP, SIGHUP) a
  // wait sleeps until then.
  bool (*CarrierNeedsLooking)();
  // Ends the call (drops DTR, shuts the socket down).
  void (*HangUp)();
  // The descriptor to wait on for input, or -1 (whoever waits on it looks
  // again afterwards).
  int (*PollFd)();
  // Gives the line back at exit (restores settings, keeps the call up).
  void (*Close)();
  // Waits until the far side has taken what was written (the terminal's or
  // socket's output queue empty; on a pseudo-terminal, until the reader has
  // read), at most `waitMs`; a hang-up or a caught signal ends the wait at
  // once. True when all was taken.
  bool (*Drain)(int waitMs);
  // A short name, e.g. " Standard I/O line".
  const char* Name;
};

// The line in use, or nullptr when there is none.
void SetLine(const LineOps* line);
const LineOps* CurrentLine();

// --- the real lines --------------------------------------------------------
// Three drivers, each serving one line at a time through a LineOps record of
// its own. An open function touches nothing and returns nullptr when its line
// is not there; Close gives the line back with the call still up.

// Standard input and output as the caller's line (a pseudo-terminal, a pipe
// or a socket the BBS started the program on). It answers when standard input
// is open, is not /dev/null and is not at its end already. A terminal is put
// into raw mode until Close or HangUp, which put its settings back exactly.
// HangUp shuts a socket down and lets go of the terminal (standard input and
// output then lead to /dev/null). Name: " Standard I/O line".
const LineOps* OpenStdioLine();

// What standard input is, for choosing between it and a socket the BBS names:
//   MadeForProgram     a pipe, a socket, or a terminal made for this program:
//                      the controlling terminal of a session that the program
//                      itself or its parent leads. Every standard I/O launcher
//                      gives its door such a terminal (the door, or the shell
//                      that starts it, leads a session on a pseudo-terminal of
//                      its own).
//   InheritedTerminal  any other terminal: one handed down from further up the
//                      processes, such as the console of a BBS started in the
//                      sysop's terminal window, which the BBS passes on to the
//                      native doors it starts beside the caller's socket.
//   Other              anything else: a file, /dev/null, another device, a
//                      descriptor that is closed.
enum class StandardInputKind { MadeForProgram, InheritedTerminal, Other };
StandardInputKind KindOfStandardInput();
// The same of standard output, where the local screen is drawn.
StandardInputKind KindOfStandardOutput();

// The connected socket `fd` the BBS handed over (named in the drop file);
// nullptr when `fd` is not an open, connected socket. The descriptor's flags
// are left as the BBS set them. HangUp shuts it down; Close leaves it open and
// connected for the BBS. Name: " Socket line " and the descriptor's number.
const LineOps* OpenSocketLine(int fd);

// A serial tty device: opened without becoming the controlling terminal, put
// into raw mode with its speed, parity, word length and flow control as the
// BBS set them, and HUPCL cleared so that closing it never drops the call.
// DCD is the carrier and CTS low holds the transmitter, when the device has
// modem lines (a pseudo-terminal has none: ENOTTY); with `watchCarrier` a DCD
// drop also ends a write that waits. HangUp clears DTR (and RTS) and waits
// about two seconds (PauseMs). Close puts the settings found back, except that
// HUPCL stays cleared. nullptr when the device cannot be opened or is not a
// terminal; `error` is then the errno. Name: " Internal Comm Active".
const LineOps* OpenSerialLine(const std::string& device, bool watchCarrier, int& error);
// The serial device open is the program's controlling terminal (the BBS
// started the program on it): only then does the caller's hang-up on it come
// as a SIGHUP. Any other SIGHUP is from the sysop's own terminal.
bool SerialLineIsControllingTerminal();

// The system's text for an errno value.
std::string SystemErrorText(int error);

// --- test seams for the real lines ----------------------------------------
// The descriptors standard I/O means for OpenStdioLine and KindOfStandardInput
// (0 and 1 unless a test points them at a pty or pipe of its own).
void SetStandardLineFds(int in, int out);
// Modem lines for the serial driver instead of the device's ioctls, so that
// carrier, CTS and DTR can be tested on a pseudo-terminal.
struct FakeModemLines {
  bool Dcd = true;
  bool Cts = true;
  bool Dtr = true;
  int DtrDrops = 0;  // how often DTR was cleared
};
void UseFakeModemLines(bool on);
FakeModemLines& FakeModem();
// Runs `hook` right after each write to a real line that took bytes, and
// after the end message's write (Exit.h), before the program's next step:
// there a test reads the far side, as a reader woken by the write that took
// the processor from the program at once would. nullptr: none.
void SetLineWrittenHook(void (*hook)());

// --- test double ---------------------------------------------------------
// A fake line: bytes the program sends are collected; the caller's bytes are
// scripted through the fake input queue (Wait.h). The carrier can be dropped.
const LineOps* FakeLine();
std::string TakeFakeLineOutput();
void SetFakeCarrier(bool present);
// How many Write calls the fake line has seen (for "few large writes").
int FakeLineWriteCount();
// How many times the fake line was drained (it drains at once).
int FakeLineDrainCount();
// When set, the fake line's transmitter accepts nothing (Write takes nothing
// after advancing the fake clock by waitMs, as a held transmitter would).
void SetFakeLineBlocked(bool blocked);
// A slow transmitter: it takes one byte each `msPerByte` of fake time (0: all
// at once).
void SetFakeLineByteTime(int64_t msPerByte);
// The fake line as new: nothing collected, carrier up, not blocked, no writes.
void ResetFakeLine();

}  // namespace tarv
