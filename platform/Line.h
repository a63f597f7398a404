// The caller's line: the connection to a remote caller. The program reaches
// whatever line it was handed (a serial device, a socket, standard I/O)
// through one record of operations; tests plug in a fake.
#pragma once
#include <string>
#include <string_view>

namespace tarv {

enum class LineRead { Data, Empty, Lost };

struct LineOps {
  // Reads waiting bytes without blocking into buffer; sets count.
  LineRead (*Read)(char* buffer, int size, int& count);
  // Writes all bytes; false when the peer is gone (or the write failed).
  // `waitMs` is how long it may wait for a busy transmitter.
  bool (*Write)(std::string_view bytes, int waitMs);
  // The peer is still connected (true when the line has no way to tell).
  bool (*Carrier)();
  // Ends the call (drops DTR, shuts the socket down).
  void (*HangUp)();
  // The descriptor to wait on for input, or -1.
  int (*PollFd)();
  // Gives the line back at exit (restores settings, keeps the call up).
  void (*Close)();
  // A short name, e.g. " Standard I/O line".
  const char* Name;
};

// The line in use, or nullptr when there is none.
void SetLine(const LineOps* line);
const LineOps* CurrentLine();

// --- test double ---------------------------------------------------------
// A fake line: bytes the program sends are collected; the caller's bytes are
// scripted through the fake input queue (Wait.h). The carrier can be dropped.
const LineOps* FakeLine();
std::string TakeFakeLineOutput();
void SetFakeCarrier(bool present);
// How many Write calls the fake line has seen (for "few large writes").
int FakeLineWriteCount();
// When set, the fake line's transmitter accepts nothing (Write fails after
// advancing the fake clock by waitMs, as a held transmitter would).
void SetFakeLineBlocked(bool blocked);
// The fake line as new: nothing collected, carrier up, not blocked, no writes.
void ResetFakeLine();

}  // namespace tarv
