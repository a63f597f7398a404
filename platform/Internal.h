// What the platform files tell each other and no one else: the descriptors
// the real wait polls and which fakes are in use.
#pragma once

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

}  // namespace tarv::platform_detail
