// What the three line drivers (standard I/O, socket, serial device) share:
// reading without blocking, sending within a time limit, the hang-up tests of
// a descriptor, raw mode. Only the platform's line files use it.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string_view>

#include "platform/Line.h"

namespace tarv::platform_detail {

// How a descriptor is read and written.
struct LineFd {
  int Fd = -1;
  bool Socket = false;       // recv/send with MSG_DONTWAIT (flags of the BBS's file untouched)
  bool NonBlocking = false;  // our own file description opened with O_NONBLOCK
  int Reads = -1;            // the watch on a pseudo-terminal's reader (WatchReader), or -1
};

// A pseudo-terminal keeps no count of what its reader has not read yet
// (TIOCOUTQ on this side answers 0 whatever waits, and tcdrain returns at
// once); what shows is the read itself, which wakes the writers and so gives
// an edge-triggered epoll watch an event. WatchReader starts such a watch on
// `fd` when it is a pseudo-terminal (-1 otherwise, or when none can be had).
// Kept from the line's opening to its end, with what it saw forgotten right
// after each write (SendWithin does it), it remembers whether the reader read
// after the last write, however long before the drain at the end.
//
// Why after the write: every write to a terminal wakes its writers as it
// ends (the terminal's write lock is let go), so the write gives the watch an
// event of its own, which must go; forgotten before the write instead, it
// would pass for a read, and the drain would end before the reader took
// anything.
//
// What this cannot see: a read that comes between the write and the
// forgetting. The reader is woken by the write and may run before the
// program's next system call (it takes the processor on a busy machine, or
// the program runs slowly under an emulator), and it may even read before
// the write's own wake-up, inside the write. Its wake-up is the same as the
// write's (POLLOUT on the same queue) and epoll keeps one "ready" per
// descriptor, not a count, so nothing tells the two apart, before or after:
// such a read is forgotten with the write's event. The drain then waits its
// whole limit for a read that already happened; it costs time, never bytes,
// since nothing ever passes for a read that did not happen. (So a run-time
// error's line that follows on the same terminal is not waited for after the
// line's drain, which such a read can use up, but in one wait that covers
// both: DeliverEndMessageWithin, Exit.h.)
//
// EndReaderWatch closes the watch (and sets -1).
int WatchReader(int fd);
void EndReaderWatch(int& watch);
// Forgets what the watch has seen so far.
void ForgetReads(int watch);
// Runs the test's hook (SetLineWrittenHook, Line.h), if any: called right
// after each write to a line that took bytes, and after the end message's
// write, before the reader watch forgets.
void LineWritten();

// Reads what waits without blocking. Data: `count` bytes; Empty: nothing
// now; Lost: end of input (0 from read), or EIO, ECONNRESET and the like.
LineRead ReadNow(const LineFd& line, char* buffer, int size, int& count);

// ReadNow within moments (platform/Internal.h): once a read in this moment
// took all there was, Empty without asking the kernel. `quietIn` is the
// driver's record of the moment of such a read (0: none).
LineRead ReadInMoment(const LineFd& line, uint64_t& quietIn, char* buffer, int size, int& count);
// A read in this moment took all there was, and so found the line there (a
// read shows the line's end: end of input, EIO, a reset).
bool SeenThisMoment(uint64_t quietIn);

enum class LineSend {
  Sent,         // every byte went out
  Paused,       // some went out, then the transmitter took no more at once
  Held,         // the transmitter took nothing for the whole wait
  Lost,         // the peer is gone (EIO, EPIPE, ECONNRESET, POLLHUP, or Present said so)
  Interrupted,  // a caught signal waits to be acted on; the rest was not sent
};

// Sends `bytes` as the transmitter takes them; `taken` tells how many went.
// After each write `line.Reads` forgets what it saw (the write's own event
// among it, and a read that came at once: see WatchReader).
// Once some went it returns at the first moment it would have to wait
// (Paused); while none has gone it waits at most `waitMs` (counted on the
// program's clock) for the transmitter to take something. The wait is taken
// in steps of at most WriteStepMs; before each step `present` (when given)
// tells whether the peer is still there, and `ready` (when given) whether the
// transmitter may be fed (CTS); a caught signal ends the wait. With the fake
// clock the descriptor is polled without blocking and each step moves the
// fake clock on, so a real line that is held ends after the limit without
// real time going by.
inline constexpr int WriteStepMs = 100;
LineSend SendWithin(const LineFd& line, std::string_view bytes, int waitMs, bool (*ready)(),
                    bool (*present)(), size_t& taken);

// What a driver's Write tells of a send: the count taken, or -1 when the
// peer is gone or a signal cut the wait short with nothing taken.
int WriteResult(LineSend result, size_t taken);

// Waits until what was written to `line` has left, at most `waitMs`
// (counted on the program's clock, in short steps; with the fake clock each
// step moves it on). A terminal's output queue (TIOCOUTQ), a socket's send
// queue (SIOCOUTQ: for TCP, sent and acknowledged) and a pipe's unread bytes
// are counted down to none. A pseudo-terminal keeps no such count on this
// side: there the wait lasts until the reader has read since the last write
// (as `line.Reads` saw it, or, without a watch, while the wait lasts) and
// then read nothing more for a moment. A hang-up or a caught signal ends the
// wait at once. True when it all left.
bool DrainWithin(const LineFd& line, int waitMs);

// The descriptor reports a hang-up (POLLHUP, POLLERR, POLLNVAL). When
// `dataFirst`, a hang-up with bytes still to read does not count yet: the
// caller's last bytes are read before the end shows.
bool ReportsHangUp(int fd, bool dataFirst);

// The character device /dev/null (a BBS that hands over a socket often puts
// standard input and output there).
bool IsDevNull(int fd);

// Raw mode: no echo, no line editing, no signals from keys, no input or
// output translation; speed, parity and word length as found. Software flow
// control (IXON) is kept when `keepFlowControl` (a serial line as the BBS set
// it up), else cleared (a caller's ^S and ^Q are keys like any other).
termios RawFrom(const termios& found, bool keepFlowControl);

// Opens our own non-blocking file description of what descriptor `fd` refers
// to (a terminal or a pipe), so that the BBS's description keeps its flags.
// -1 when it cannot.
int ReopenNonBlocking(int fd, int accessMode);

// Applies settings at once (no waiting for output to drain, which a held
// transmitter would make endless); retries EINTR.
bool SetTerminal(int fd, const termios& settings);

}  // namespace tarv::platform_detail
