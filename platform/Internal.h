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

}  // namespace tarv::platform_detail
