// Real kernel objects for the line tests: a pseudo-terminal pair, a socket
// pair, a pipe, each closed when the test is done with it; terminal settings
// compared field by field; reading what arrived on a descriptor with short,
// bounded polls (never a sleep).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tarv::test {

inline void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

struct Pty {
  int Master = -1;
  int Slave = -1;
  std::string Path;  // the slave's device
  Pty() {
    if (openpty(&Master, &Slave, nullptr, nullptr, nullptr) == 0) {
      char name[128] = {};
      if (ptsname_r(Master, name, sizeof name) == 0) Path = name;
    }
  }
  ~Pty() {
    CloseFd(Master);
    CloseFd(Slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
};

struct SocketPair {
  int Ours = -1;
  int Peer = -1;
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      Ours = fds[0];
      Peer = fds[1];
    }
  }
  ~SocketPair() {
    CloseFd(Ours);
    CloseFd(Peer);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
};

struct Pipe {
  int Read = -1;
  int Write = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      Read = fds[0];
      Write = fds[1];
    }
  }
  ~Pipe() {
    CloseFd(Read);
    CloseFd(Write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

inline termios SettingsOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

// Every setting a program can change, side by side.
inline bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Reads from `fd` until `want` bytes came, the descriptor has nothing more
// within a short wait, or it ended.
inline std::string ReadSome(int fd, size_t want, int quietMs = 200) {
  std::string got;
  char buffer[4096];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

// Everything written to `fd` until its last writer closed it (a child's
// report through a pipe); `fd` is closed then.
inline std::string ReadToEnd(int fd) {
  std::string got;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, size_t(n));
  close(fd);
  return got;
}

inline bool WriteAllTo(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

inline bool IsDevNullFd(int fd) {
  struct stat a {}, b {};
  return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

// A descriptor number that is surely closed.
inline int ClosedFd() {
  const int fd = open("/dev/null", O_RDONLY);
  close(fd);
  return fd;
}

}  // namespace tarv::test
