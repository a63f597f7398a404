#include "platform/LineIo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/Clock.h"
#include "platform/Exit.h"
#include "platform/Internal.h"
#include "platform/Wait.h"

namespace tarv::platform_detail {

namespace {

// A descriptor we may not make non-blocking (the BBS's own file description)
// is written in pieces no larger than this, each only after poll() said it
// has room, so that a transmitter held in the middle of a write can block us
// for no more than one piece.
constexpr size_t BlockingPieceBytes = 256;

constexpr short HangUpEvents = POLLHUP | POLLERR | POLLNVAL;

// poll() of one descriptor without waiting; 0 when nothing is reported.
short PollNow(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int ready = poll(&p, 1, 0);
    if (ready > 0) return p.revents;
    if (ready == 0) return 0;
    if (errno != EINTR) return POLLNVAL;
  }
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

void (*WrittenHook)() = nullptr;  // the test's (SetLineWrittenHook)

}  // namespace

LineRead ReadNow(const LineFd& line, char* buffer, int size, int& count) {
  count = 0;
  if (size <= 0 || line.Fd < 0) return LineRead::Empty;
  for (;;) {
    ssize_t n = 0;
    if (line.Socket) {
      n = recv(line.Fd, buffer, size_t(size), MSG_DONTWAIT);
    } else {
      if (!line.NonBlocking) {
        // The BBS's blocking description: read only when poll() says a read
        // returns at once (bytes, or the end).
        const short events = PollNow(line.Fd, POLLIN);
        if ((events & POLLNVAL) != 0) return LineRead::Lost;
        if ((events & (POLLIN | POLLHUP | POLLERR)) == 0) return LineRead::Empty;
      }
      n = read(line.Fd, buffer, size_t(size));
    }
    if (n > 0) {
      count = int(n);
      return LineRead::Data;
    }
    if (n == 0) return LineRead::Lost;  // the far side closed
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) return LineRead::Empty;
    return LineRead::Lost;  // EIO of a hung-up terminal, ECONNRESET, ...
  }
}

LineRead ReadInMoment(const LineFd& line, uint64_t& quietIn, char* buffer, int size,
                      int& count) {
  count = 0;
  if (SeenThisMoment(quietIn)) return LineRead::Empty;
  const LineRead result = ReadNow(line, buffer, size, count);
  // Less than there was room for: nothing more waits now.
  if (result == LineRead::Data && count < size) quietIn = CurrentMoment();
  return result;
}

bool SeenThisMoment(uint64_t quietIn) { return quietIn == CurrentMoment(); }

LineSend SendWithin(const LineFd& line, std::string_view bytes, int waitMs, bool (*ready)(),
                    bool (*present)(), size_t& taken) {
  taken = 0;
  const bool blocking = !line.Socket && !line.NonBlocking;
  const int64_t deadline = NowMs() + std::max(waitMs, 0);
  while (!bytes.empty()) {
    const bool mayFeed = ready == nullptr || ready();
    bool writable = mayFeed;
    if (mayFeed && blocking) {
      const short events = PollNow(line.Fd, POLLOUT);
      if ((events & POLLOUT) == 0 && (events & HangUpEvents) != 0) return LineSend::Lost;
      writable = (events & POLLOUT) != 0;
    }
    if (writable) {
      const size_t piece = blocking ? std::min(bytes.size(), BlockingPieceBytes) : bytes.size();
      const ssize_t n = line.Socket
                            ? send(line.Fd, bytes.data(), piece, MSG_DONTWAIT | MSG_NOSIGNAL)
                            : write(line.Fd, bytes.data(), piece);
      if (n > 0) LineWritten();
      if (line.Reads >= 0) {
        const int error = errno;
        ForgetReads(line.Reads);
        errno = error;
      }
      if (n > 0) {
        bytes.remove_prefix(size_t(n));
        taken += size_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) {
        if (PendingSignal() != 0) return LineSend::Interrupted;
        continue;
      }
      if (n < 0 && !WouldBlock(errno)) return LineSend::Lost;
    }

    // The transmitter takes nothing now. Bytes that went are reported at
    // once (the caller counts its own minute from them); otherwise wait a
    // step, unless the caller is gone, a signal wants the program's
    // attention, or the time is up.
    if (taken > 0) return LineSend::Paused;
    if (PendingSignal() != 0) return LineSend::Interrupted;
    if (present != nullptr && !present()) return LineSend::Lost;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return LineSend::Held;
    const int step = int(std::min<int64_t>(left, WriteStepMs));
    if (!mayFeed || FakeClockInUse()) {
      // CTS low shows on no descriptor, so it is looked at again after the
      // step; with the fake clock the step is fake time.
      PauseMs(step);
      continue;
    }
    EndMoment();
    pollfd p{line.Fd, POLLOUT, 0};
    const int got = poll(&p, 1, step);
    if (got > 0 && (p.revents & POLLOUT) == 0 && (p.revents & HangUpEvents) != 0)
      return LineSend::Lost;
  }
  return LineSend::Sent;
}

int WriteResult(LineSend result, size_t taken) {
  if (result == LineSend::Lost) return -1;
  if (result == LineSend::Interrupted && taken == 0) return -1;
  return int(taken);
}

namespace {

// How often a drain looks at a queue that keeps a count.
constexpr int DrainStepMs = 10;
// A reader of a pseudo-terminal that has read may take the rest in more
// pieces: it is done once it read nothing more for this long.
constexpr int ReaderQuietMs = 50;
// The slave side of Unix 98 pseudo-terminals: majors 136 to 143.
constexpr unsigned PtySlaveMajorFirst = 136;
constexpr unsigned PtySlaveMajorLast = 143;

bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned kind = major(st.st_rdev);
  return kind >= PtySlaveMajorFirst && kind <= PtySlaveMajorLast;
}

// Bytes written to `line` that the far side has not taken yet; -1 when the
// descriptor keeps no count (a regular file: what is written is taken).
int Unsent(const LineFd& line) {
  int count = 0;
  unsigned long request = 0;
  struct stat st {};
  if (line.Socket) {
    request = SIOCOUTQ;
  } else if (fstat(line.Fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    request = FIONREAD;  // what the reader has not read, seen from either end
  } else if (isatty(line.Fd) == 1) {
    request = TIOCOUTQ;
  } else {
    return -1;
  }
  return ioctl(line.Fd, request, &count) == 0 ? count : -1;
}

bool DrainCounted(const LineFd& line, int64_t deadline) {
  for (;;) {
    // A far side that went took nothing, whatever the count says then.
    if (PendingSignal() != 0 || ReportsHangUp(line.Fd, false)) return false;
    if (Unsent(line) <= 0) return true;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    const int step = int(std::min<int64_t>(left, DrainStepMs));
    if (FakeClockInUse()) {
      PauseMs(step);
    } else {
      pollfd p{line.Fd, 0, 0};  // wakes early only for a hang-up (or a signal)
      poll(&p, 1, step);
    }
  }
}

// Waits for the reader's read after the last write (already seen by the
// line's watch, or seen now), then for a moment in which it reads no more.
bool DrainPseudoTerminal(const LineFd& line, int64_t deadline) {
  // Without a watch of the line's own, one made now sees only the reads
  // from now on.
  int watch = line.Reads;
  const bool madeHere = watch < 0;
  if (madeHere) watch = WatchReader(line.Fd);
  if (watch < 0) return false;
  bool drained = false;
  bool gone = ReportsHangUp(line.Fd, false);
  bool readerRead = false;
  bool first = true;
  while (!gone && PendingSignal() == 0) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    // The first look takes what the watch saw before the wait began.
    const int wait = first ? 0 : int(readerRead ? std::min<int64_t>(left, ReaderQuietMs) : left);
    epoll_event event{};
    int got = 0;
    if (FakeClockInUse()) {
      PauseMs(wait);
      got = epoll_wait(watch, &event, 1, 0);
    } else {
      got = epoll_wait(watch, &event, 1, wait);
      if (got < 0 && errno == EINTR) continue;  // the top of the loop sees a signal
    }
    if (got < 0) break;
    if (got == 0) {
      if (!first && readerRead) {
        drained = true;  // read, then quiet: done
        break;
      }
      first = false;
      continue;
    }
    first = false;
    gone = (event.events & (EPOLLHUP | EPOLLERR)) != 0;
    readerRead = true;
  }
  if (madeHere) EndReaderWatch(watch);
  return drained;
}

}  // namespace

int WatchReader(int fd) {
  if (fd < 0 || !IsPseudoTerminal(fd)) return -1;
  const int watch = epoll_create1(EPOLL_CLOEXEC);
  if (watch < 0) return -1;
  epoll_event event{};
  event.events = EPOLLOUT | EPOLLET;
  event.data.fd = fd;
  if (epoll_ctl(watch, EPOLL_CTL_ADD, fd, &event) != 0) {
    close(watch);
    return -1;
  }
  // The registration reports the terminal writable once: no read, forgotten.
  ForgetReads(watch);
  return watch;
}

void EndReaderWatch(int& watch) {
  if (watch >= 0) close(watch);
  watch = -1;
}

void ForgetReads(int watch) {
  if (watch < 0) return;
  // Edge-triggered with one descriptor: a single look takes every event.
  epoll_event event{};
  while (epoll_wait(watch, &event, 1, 0) < 0 && errno == EINTR) {
  }
}

void LineWritten() {
  if (WrittenHook != nullptr) WrittenHook();
}

bool DrainWithin(const LineFd& line, int waitMs) {
  if (line.Fd < 0) return false;
  const int64_t deadline = NowMs() + std::max(waitMs, 0);
  if (!line.Socket && (line.Reads >= 0 || IsPseudoTerminal(line.Fd)))
    return DrainPseudoTerminal(line, deadline);
  return DrainCounted(line, deadline);
}

bool ReportsHangUp(int fd, bool dataFirst) {
  const short events = PollNow(fd, POLLIN);
  if ((events & POLLNVAL) != 0) return true;
  if ((events & (POLLHUP | POLLERR)) == 0) return false;
  return !(dataFirst && (events & POLLIN) != 0);
}

bool IsDevNull(int fd) {
  struct stat of {};
  if (fstat(fd, &of) != 0 || !S_ISCHR(of.st_mode)) return false;
  struct stat null {};
  if (stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode)) return of.st_rdev == null.st_rdev;
  // No /dev/null to compare with (a bare chroot): Linux numbers it 1, 3.
  return major(of.st_rdev) == 1 && minor(of.st_rdev) == 3;
}

termios RawFrom(const termios& found, bool keepFlowControl) {
  termios raw = found;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IMAXBEL);
  if (!keepFlowControl) raw.c_iflag &= ~tcflag_t(IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

int ReopenNonBlocking(int fd, int accessMode) {
  struct stat was {};
  if (fstat(fd, &was) != 0) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  int own = -1;
  do {
    own = open(path.c_str(), accessMode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (own < 0 && errno == EINTR);
  if (own < 0) return -1;
  // It must be the same thing (a terminal device, or the same pipe).
  struct stat now {};
  if (fstat(own, &now) != 0 || now.st_dev != was.st_dev || now.st_ino != was.st_ino ||
      now.st_rdev != was.st_rdev) {
    close(own);
    return -1;
  }
  return own;
}

bool SetTerminal(int fd, const termios& settings) {
  // A program outside the terminal's foreground group would be stopped by
  // SIGTTOU for changing its settings; held back, the change just happens.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  int result = 0;
  do {
    result = tcsetattr(fd, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return result == 0;
}

}  // namespace tarv::platform_detail

namespace tarv {

void SetLineWrittenHook(void (*hook)()) { platform_detail::WrittenHook = hook; }

}  // namespace tarv
