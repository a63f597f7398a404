// The caller on a socket the BBS handed over by number (a telnet connection
// it accepted). The descriptor is the BBS's: its flags stay as they are
// (recv and send with MSG_DONTWAIT, send with MSG_NOSIGNAL so a closed peer is
// EPIPE and never a signal), and at exit it stays open and connected so that
// the BBS carries on with the caller.
#include <sys/socket.h>
#include <sys/stat.h>

#include <string>

#include "platform/Internal.h"
#include "platform/Line.h"
#include "platform/LineIo.h"

namespace tarv {

namespace {

struct SocketState {
  bool Open = false;
  int Fd = -1;
  bool Ended = false;   // end of input, ECONNRESET, EPIPE or a hang-up was seen
  bool HungUp = false;
  uint64_t QuietIn = 0; // the moment a look found nothing more (Internal.h)
  std::string Name;     // " Socket line " and the number
};
SocketState Socket;

bool Gone() { return !Socket.Open || Socket.Ended || Socket.HungUp; }

platform_detail::LineFd Fd() { return platform_detail::LineFd{Socket.Fd, true, false}; }

// The peer is there until its end shows, and its last bytes are read first.
bool PeerPresent() { return !platform_detail::ReportsHangUp(Socket.Fd, true); }

LineRead SocketRead(char* buffer, int size, int& count) {
  count = 0;
  if (Gone()) return LineRead::Lost;
  const LineRead result = platform_detail::ReadInMoment(Fd(), Socket.QuietIn, buffer, size, count);
  if (result == LineRead::Lost) Socket.Ended = true;
  return result;
}

int SocketWrite(std::string_view bytes, int waitMs) {
  // An input that ended does not stop a write: the kernel tells whether
  // the far side still takes bytes.
  if (!Socket.Open || Socket.HungUp) return -1;
  using platform_detail::LineSend;
  size_t taken = 0;
  const LineSend result =
      platform_detail::SendWithin(Fd(), bytes, waitMs, nullptr, PeerPresent, taken);
  if (result == LineSend::Lost) Socket.Ended = true;
  return platform_detail::WriteResult(result, taken);
}

// The peer's end (end of input, POLLHUP) wakes a wait: nothing to look at.
bool SocketCarrierNeedsLooking() { return false; }

bool SocketCarrier() {
  if (Gone()) return false;
  if (platform_detail::SeenThisMoment(Socket.QuietIn) || PeerPresent()) return true;
  Socket.Ended = true;
  return false;
}

void SocketHangUp() {
  if (!Socket.Open || Socket.HungUp) return;
  Socket.HungUp = true;
  shutdown(Socket.Fd, SHUT_RDWR);
}

// Whoever waits on the descriptor looks again after the wait.
int SocketPollFd() {
  Socket.QuietIn = 0;
  return Gone() ? -1 : Socket.Fd;
}

bool SocketDrain(int waitMs) { return !Gone() && platform_detail::DrainWithin(Fd(), waitMs); }

// Nothing to give back: the connection stays as it is for the BBS.
void SocketClose() { Socket = SocketState{}; }

LineOps SocketOps = {SocketRead,   SocketWrite,  SocketCarrier, SocketCarrierNeedsLooking,
                     SocketHangUp, SocketPollFd, SocketClose,   SocketDrain,
                     " Socket line"};

}  // namespace

const LineOps* OpenSocketLine(int fd) {
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
  // A listening socket (the BBS's own, left open by mistake) is no caller.
  int listening = 0;
  socklen_t size = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0)
    return nullptr;
  if (Socket.Open && Socket.Fd != fd) SocketClose();
  Socket.Open = true;
  Socket.Fd = fd;
  Socket.Ended = false;
  Socket.HungUp = false;
  Socket.QuietIn = 0;
  Socket.Name = " Socket line " + std::to_string(fd);
  SocketOps.Name = Socket.Name.c_str();
  platform_detail::ForgetHungUpLineFd();
  return &SocketOps;
}

}  // namespace tarv
