// The caller on standard input and output: the way Linux BBSes start native
// doors (a pseudo-terminal, often in cooked mode; sometimes a pipe pair or a
// socket). The BBS's descriptors are used but never changed: their file status
// flags belong to the BBS's open file descriptions, so a terminal or pipe is
// read and written through a non-blocking description of our own, and a
// socket with MSG_DONTWAIT.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Console.h"
#include "platform/Internal.h"
#include "platform/Line.h"
#include "platform/LineIo.h"

namespace tarv {

namespace {

using platform_detail::LineFd;

struct StdioState {
  bool Open = false;
  int In = 0;                 // the BBS's descriptors
  int Out = 1;
  LineFd Reader;              // what we read through
  LineFd Writer;              // what we write through
  int OwnIn = -1;             // our own descriptions (closed when the line is given back)
  int OwnOut = -1;
  bool InTty = false;         // InSaved holds the input terminal's settings as found
  termios InSaved{};
  bool OutTty = false;        // OutSaved: an output terminal other than the input one
  termios OutSaved{};
  bool InIsTerminal = false;  // standard input is a terminal
  bool Ended = false;         // end of input, EIO, EPIPE or a hang-up was seen
  bool HungUp = false;
  uint64_t QuietIn = 0;       // the moment a look found nothing more (Internal.h)
};
StdioState Stdio;

// The descriptors standard I/O means (a test seam).
int StandardIn = 0;
int StandardOut = 1;

bool SameTerminal(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// Standard input can give nothing but its end: a regular file read to its
// end, a socket or pipe whose far side closed with nothing left, a terminal
// that was hung up, a listening or unconnected socket.
bool AtEndAlready(int fd, const struct stat& st) {
  if (S_ISREG(st.st_mode)) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at >= 0 && at >= st.st_size;
  }
  if (S_ISSOCK(st.st_mode)) {
    char byte = 0;
    ssize_t n = 0;
    do {
      n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0) return true;
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
  }
  // A hung-up terminal reads as ready (and is no longer a terminal to
  // isatty); only a pipe may still hold bytes when its far side has gone.
  return platform_detail::ReportsHangUp(fd, !S_ISCHR(st.st_mode));
}

// How a descriptor of standard I/O is used: sockets as they are, terminals
// and pipes through our own non-blocking description when one can be had,
// anything else (a regular file) as it is.
LineFd UseFd(int fd, int accessMode, int& own) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) return LineFd{fd, true, false};
  if (fstat(fd, &st) == 0 && (isatty(fd) || S_ISFIFO(st.st_mode))) {
    own = platform_detail::ReopenNonBlocking(fd, accessMode);
    if (own >= 0) return LineFd{own, false, true};
  }
  return LineFd{fd, false, false};
}

void RestoreTerminals() {
  if (Stdio.InTty) platform_detail::SetTerminal(Stdio.In, Stdio.InSaved);
  if (Stdio.OutTty) platform_detail::SetTerminal(Stdio.Out, Stdio.OutSaved);
  Stdio.InTty = false;
  Stdio.OutTty = false;
}

void CloseOwn() {
  platform_detail::EndReaderWatch(Stdio.Writer.Reads);
  if (Stdio.OwnOut >= 0 && Stdio.OwnOut != Stdio.OwnIn) close(Stdio.OwnOut);
  if (Stdio.OwnIn >= 0) close(Stdio.OwnIn);
  Stdio.OwnIn = -1;
  Stdio.OwnOut = -1;
}

bool Gone() { return !Stdio.Open || Stdio.Ended || Stdio.HungUp; }

// The caller is still there as far as the input side tells. A terminal's
// hang-up throws its input away, so it counts at once; a pipe or socket is
// read to its last byte before its end counts.
bool InputPresent() {
  return !platform_detail::ReportsHangUp(Stdio.Reader.Fd, !Stdio.InIsTerminal);
}

LineRead StdioRead(char* buffer, int size, int& count) {
  count = 0;
  if (Gone()) return LineRead::Lost;
  const LineRead result =
      platform_detail::ReadInMoment(Stdio.Reader, Stdio.QuietIn, buffer, size, count);
  if (result == LineRead::Lost) Stdio.Ended = true;
  return result;
}

int StdioWrite(std::string_view bytes, int waitMs) {
  // An input that ended does not stop a write: the kernel tells whether
  // the far side still takes bytes.
  if (!Stdio.Open || Stdio.HungUp) return -1;
  using platform_detail::LineSend;
  size_t taken = 0;
  const LineSend result =
      platform_detail::SendWithin(Stdio.Writer, bytes, waitMs, nullptr, InputPresent, taken);
  if (result == LineSend::Lost) Stdio.Ended = true;
  return platform_detail::WriteResult(result, taken);
}

// An end of input, POLLHUP or SIGHUP wakes a wait: nothing to look at.
bool StdioCarrierNeedsLooking() { return false; }

bool StdioCarrier() {
  if (Gone()) return false;
  if (platform_detail::SeenThisMoment(Stdio.QuietIn) || InputPresent()) return true;
  Stdio.Ended = true;
  return false;
}

// Hanging up standard I/O: a socket is shut down; a terminal gets its
// settings back and is let go of (our descriptors of it closed, standard
// input and output led to /dev/null), so the BBS sees the caller's line free.
void StdioHangUp() {
  if (!Stdio.Open || Stdio.HungUp) return;
  Stdio.HungUp = true;
  if (Stdio.Reader.Socket) shutdown(Stdio.Reader.Fd, SHUT_RDWR);
  if (Stdio.Writer.Socket && Stdio.Writer.Fd != Stdio.Reader.Fd)
    shutdown(Stdio.Writer.Fd, SHUT_RDWR);
  RestoreTerminals();
  CloseOwn();
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, Stdio.In);
    if (Stdio.Out != Stdio.In) dup2(null, Stdio.Out);
    if (null != Stdio.In && null != Stdio.Out) close(null);
  }
}

// Whoever waits on the descriptor looks again after the wait.
int StdioPollFd() {
  Stdio.QuietIn = 0;
  return Gone() ? -1 : Stdio.Reader.Fd;
}

bool StdioDrain(int waitMs) {
  return !Gone() && platform_detail::DrainWithin(Stdio.Writer, waitMs);
}

// At exit: the terminal's settings as found, our own descriptions closed; the
// BBS's descriptors (and a socket's connection) stay as they are.
void StdioClose() {
  if (!Stdio.Open) return;
  RestoreTerminals();
  CloseOwn();
  Stdio = StdioState{};
}

const LineOps StdioOps = {StdioRead,   StdioWrite, StdioCarrier, StdioCarrierNeedsLooking,
                          StdioHangUp, StdioPollFd, StdioClose,   StdioDrain,
                          " Standard I/O line"};

}  // namespace

namespace platform_detail {
bool StandardInputIsLine() { return Stdio.Open && Stdio.In == 0; }
}  // namespace platform_detail

const LineOps* OpenStdioLine() {
  if (Stdio.Open) return &StdioOps;
  const int in = StandardIn;
  const int out = StandardOut;
  struct stat st {};
  if (fstat(in, &st) != 0) return nullptr;  // closed
  if (in == 0 && StandardInputWasClosed()) return nullptr;  // closed at start-up
  if (platform_detail::IsDevNull(in)) return nullptr;
  if (AtEndAlready(in, st)) return nullptr;

  Stdio = StdioState{};
  Stdio.In = in;
  Stdio.Out = out;
  Stdio.InIsTerminal = isatty(in) == 1;
  const bool oneTerminal = isatty(in) && isatty(out) && SameTerminal(in, out);
  Stdio.Reader = UseFd(in, oneTerminal ? O_RDWR : O_RDONLY, Stdio.OwnIn);
  if (oneTerminal && Stdio.OwnIn >= 0) {
    Stdio.Writer = Stdio.Reader;
    Stdio.OwnOut = Stdio.OwnIn;
  } else {
    Stdio.Writer = UseFd(out, O_WRONLY, Stdio.OwnOut);
  }

  // Raw mode for the session: the caller's keys arrive one by one, unechoed,
  // and the program's bytes go out untranslated.
  if (isatty(in) && tcgetattr(in, &Stdio.InSaved) == 0) {
    Stdio.InTty = true;
    platform_detail::SetTerminal(in, platform_detail::RawFrom(Stdio.InSaved, false));
  }
  if (!oneTerminal && isatty(out) && tcgetattr(out, &Stdio.OutSaved) == 0) {
    Stdio.OutTty = true;
    platform_detail::SetTerminal(out, platform_detail::RawFrom(Stdio.OutSaved, false));
  }
  // A pseudo-terminal's reader is watched from now on (the settings changed
  // first, which wakes its writers too): the wait for the last bytes at the
  // end sees a read however early it came.
  if (!Stdio.Writer.Socket) Stdio.Writer.Reads = platform_detail::WatchReader(Stdio.Writer.Fd);
  Stdio.Open = true;
  platform_detail::ForgetHungUpLineFd();
  return &StdioOps;
}

// A terminal is made for this program when it is the program's controlling
// terminal (tcgetsid answers only for that one) and its session's leader is
// the program or its parent: a launcher makes a new session on a new
// pseudo-terminal and execs the door there, or a shell that starts it.
namespace {

StandardInputKind KindOfDescriptor(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return StandardInputKind::Other;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return StandardInputKind::MadeForProgram;
  if (isatty(fd) != 1) return StandardInputKind::Other;
  const pid_t session = tcgetsid(fd);
  if (session > 0 && session == getsid(0) && (session == getpid() || session == getppid()))
    return StandardInputKind::MadeForProgram;
  return StandardInputKind::InheritedTerminal;
}

}  // namespace

StandardInputKind KindOfStandardInput() { return KindOfDescriptor(StandardIn); }

StandardInputKind KindOfStandardOutput() { return KindOfDescriptor(StandardOut); }

void SetStandardLineFds(int in, int out) {
  StandardIn = in;
  StandardOut = out;
}

}  // namespace tarv
