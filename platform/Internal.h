// What the platform files tell each other and no one else: the descriptors
// the real wait polls and which fakes are in use.
#pragma once
#include <string_view>

namespace tarv::platform_detail {

// The read end of the signal wake-up pipe, or -1 before InstallSignalHandlers.
int SignalWakeFd();

// The keyboard descriptor the real wait should poll: -1 when the fake console
// is in use or standard input reached its end.
int ConsoleKeyboardPollFd();
bool FakeConsoleInUse();

// Standard input is the caller's line (the standard I/O line is open on
// descriptor 0): the wait leaves it to the line and does not poll it as the
// keyboard.
bool StandardInputIsLine();

// A line driver opened a line: the wait polls its descriptor afresh, even one
// with the number of a descriptor it found hung up before.
void ForgetHungUpLineFd();

// The DOS-style results of the file functions (Files.h, Folders.h).
namespace DosResult {
inline constexpr int Ok = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int AccessDenied = 5;
inline constexpr int NoMoreFiles = 18;
inline constexpr int FileExists = 80;
inline constexpr int ReadError = 100;
inline constexpr int WriteError = 101;
}  // namespace DosResult

// Writes all of `bytes` to `fd`, retrying on EINTR and short writes. False
// on a write error.
bool WriteAllBytes(int fd, std::string_view bytes);

}  // namespace tarv::platform_detail
