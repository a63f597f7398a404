#include "platform/Console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/Internal.h"
#include "platform/Wait.h"

namespace tarv {

namespace {

constexpr std::string_view AlternateScreenOn = "\x1b[?1049h";
// Plain colours, the cursor shown, the sysop's own screen back.
constexpr std::string_view ScreenOff = "\x1b[0m\x1b[?25h\x1b[?1049l";

struct ConsoleState {
  bool Opened = false;
  bool SettingsSaved = false;  // Saved holds the settings found at the first open
  termios Saved{};
  bool InputEnded = false;     // standard input gave EOF or EIO
  uint64_t QuietIn = 0;        // the moment a read took all keys there were (Internal.h)
  bool KeyboardOff = false;    // no keyboard: standard input is not watched
  int ScreenTerminal = -1;     // standard output is a terminal: 1, 0, or -1 not yet asked
  int KeyboardTerminal = -1;   // the same for standard input
  int Utf8WhenOpened = -1;     // the terminal's encoding while it is open: 1, 0, or -1
  bool Fake = false;
  std::string FakeOutput;
  std::string FakeErrorOutput;
  bool FakeUtf8 = true;
  bool FakeScreenTerminal = true;
  bool FakeKeyboardTerminal = true;
  bool FakeKeyboardEnded = false;
};
ConsoleState Console;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor that is full: wait until it takes more.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool MentionsUtf8(const char* value) {
  std::string lower;
  for (const char* c = value; *c != '\0'; ++c) {
    lower += char(std::tolower(static_cast<unsigned char>(*c)));
  }
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

namespace platform_detail {
int ConsoleKeyboardPollFd() {
  return Console.Fake || Console.InputEnded || Console.KeyboardOff ? -1 : 0;
}
bool FakeConsoleInUse() { return Console.Fake; }
}  // namespace platform_detail

namespace {
bool InputWasClosed = false;
}  // namespace

void KeepStandardDescriptors() {
  // One look at all three: a closed descriptor is reported invalid.
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  while (poll(standard, 3, 0) < 0 && errno == EINTR) {
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if ((standard[fd].revents & POLLNVAL) == 0) continue;
    if (fd == 0) InputWasClosed = true;
    // The lowest free number is this one, the lower ones being open by now.
    int null = -1;
    do {
      null = open("/dev/null", O_RDWR);
    } while (null < 0 && errno == EINTR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool StandardInputWasClosed() { return InputWasClosed; }

bool ConsoleIsTerminal() {
  if (Console.Fake) return true;
  return isatty(0) == 1 && isatty(1) == 1;
}

namespace {
bool FoundTerminal(int& known, int fd) {
  if (Console.Fake) return fd == 0 ? Console.FakeKeyboardTerminal : Console.FakeScreenTerminal;
  if (known < 0) known = isatty(fd) == 1 ? 1 : 0;
  return known == 1;
}
}  // namespace

void ConsoleStartup() {
  FoundTerminal(Console.ScreenTerminal, 1);
  FoundTerminal(Console.KeyboardTerminal, 0);
}

bool ConsoleScreenIsTerminal() { return FoundTerminal(Console.ScreenTerminal, 1); }
bool ConsoleKeyboardIsTerminal() { return FoundTerminal(Console.KeyboardTerminal, 0); }

void ConsoleWatchKeyboard(bool on) { Console.KeyboardOff = !on; }

void ConsoleOpen() {
  if (Console.Opened) return;
  if (!Console.Fake && isatty(0) == 1) {
    if (!Console.SettingsSaved) {
      if (tcgetattr(0, &Console.Saved) == 0) Console.SettingsSaved = true;
    }
    if (Console.SettingsSaved) {
      termios raw = Console.Saved;
      raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
      raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR);
      raw.c_oflag &= ~tcflag_t(OPOST);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(0, TCSADRAIN, &raw);
    }
  }
  Console.Opened = true;
  ConsoleWrite(AlternateScreenOn);
}

void ConsoleRestore() {
  if (!Console.Opened) return;
  Console.Opened = false;
  Console.Utf8WhenOpened = -1;
  ConsoleWrite(ScreenOff);
  if (!Console.Fake && Console.SettingsSaved) tcsetattr(0, TCSADRAIN, &Console.Saved);
}

bool ConsoleWrite(std::string_view bytes) {
  if (Console.Fake) {
    Console.FakeOutput.append(bytes);
    return true;
  }
  return WriteAll(1, bytes);
}

bool ErrorWrite(std::string_view bytes) {
  if (Console.Fake) {
    Console.FakeErrorOutput.append(bytes);
    return true;
  }
  return WriteAll(2, bytes);
}

int ConsoleRead(char* buffer, int size) {
  if (Console.Fake) {
    const int count = FakeInputRead(FakeSource::Keyboard, buffer, size);
    return count == 0 && Console.FakeKeyboardEnded && size > 0 ? -1 : count;
  }
  if (Console.InputEnded) return -1;
  if (size <= 0) return 0;
  // A read in this moment took all the keys there were.
  if (Console.QuietIn == platform_detail::CurrentMoment()) return 0;
  for (;;) {
    pollfd p{0, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    if ((p.revents & POLLNVAL) != 0) break;  // no standard input at all
    ssize_t n = read(0, buffer, size_t(size));
    if (n > 0) {
      if (n < size) Console.QuietIn = platform_detail::CurrentMoment();
      return int(n);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    break;  // end of input, EIO of a hung-up terminal, or a dead descriptor
  }
  Console.InputEnded = true;
  return -1;
}

namespace {
bool Utf8FromEnvironment() {
  // The first of these that is set decides, as the C library decides.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return MentionsUtf8(value);
  }
  return false;
}
}  // namespace

bool ConsoleUtf8() {
  if (Console.Fake) return Console.FakeUtf8;
  // While the terminal is the program's, its encoding is the one it had when
  // it was opened (asked once, not at every screen drawn).
  if (!Console.Opened) return Utf8FromEnvironment();
  if (Console.Utf8WhenOpened < 0) Console.Utf8WhenOpened = Utf8FromEnvironment() ? 1 : 0;
  return Console.Utf8WhenOpened == 1;
}

void ConsoleSize(int& rows, int& columns) {
  rows = 24;
  columns = 80;
  if (Console.Fake) {
    rows = 25;
    return;
  }
  for (int fd : {1, 0}) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows = size.ws_row;
      columns = size.ws_col;
      return;
    }
  }
}

void UseFakeConsole(bool on) {
  // Switching starts afresh: no collected output, the keyboard not ended.
  // A real terminal in raw mode gets its settings back first.
  if (!Console.Fake) ConsoleRestore();
  Console.Fake = on;
  Console.FakeOutput.clear();
  Console.FakeErrorOutput.clear();
  Console.FakeUtf8 = true;
  Console.FakeScreenTerminal = true;
  Console.FakeKeyboardTerminal = true;
  Console.FakeKeyboardEnded = false;
  Console.InputEnded = false;
  Console.QuietIn = 0;
  Console.KeyboardOff = false;
  Console.Opened = false;
  Console.ScreenTerminal = -1;
  Console.KeyboardTerminal = -1;
}

std::string TakeFakeConsoleOutput() {
  std::string out;
  out.swap(Console.FakeOutput);
  return out;
}

void SetFakeConsoleUtf8(bool utf8) { Console.FakeUtf8 = utf8; }

void EndFakeKeyboard() { Console.FakeKeyboardEnded = true; }

void SetFakeConsoleTerminals(bool screen, bool keyboard) {
  Console.FakeScreenTerminal = screen;
  Console.FakeKeyboardTerminal = keyboard;
}

std::string TakeFakeErrorOutput() {
  std::string out;
  out.swap(Console.FakeErrorOutput);
  return out;
}

}  // namespace tarv
