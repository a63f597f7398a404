// What the platform files tell each other and no one else: the descriptors
// the real wait polls and which fakes are in use.
#pragma once
#include <cstdint>
#include <string>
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

// Moments: a moment is a stretch of the program's own work in which it gives
// the processor away nowhere (no wait, pause or yield). A look at the caller's
// line or the keyboard that took bytes and fewer than it had room for took
// all there was: it stands for the rest of the moment, and the looks repeated
// in it (between a key and the next wait the program looks for input several
// times) find nothing more without asking the kernel again; nor is the line's
// carrier asked for, since such a read would have shown the line's end.
// Bytes that arrive meanwhile are read at the next moment, as if they had
// come a few microseconds later. Every wait, pause and yield ends the moment;
// so does asking a line for the descriptor to wait on.
uint64_t CurrentMoment();
void EndMoment();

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

// Syncs the directory `dir` to disk, so that a rename or a new name in it
// outlasts a crash (a file system that cannot sync a directory counts as
// synced). False with errno set when it fails.
bool SyncDirectory(const std::string& dir);

// What copying into a new file came to: done, or the step that failed with
// the system's error number.
enum class CopyStep { Done, Open, Read, Write };
struct CopyOutcome {
  CopyStep Failed = CopyStep::Done;
  int Error = 0;
};
// Copies what is left to read of the open file `in` into a new file `to`
// (never replacing one: the open fails with EEXIST), made with `mode` less
// the umask, and syncs it. A copy that fails after it was made is removed.
CopyOutcome CopyIntoNewFile(int in, const std::string& to, unsigned mode);

}  // namespace tarv::platform_detail
