// What the program tells a sysop who runs it at a shell: the usage text and
// the version line. A BBS never starts the door with these words alone, so
// they are answered before any start-up step: no terminal is touched, no
// log written, no drop file read.
#pragma once
#include <string>
#include <vector>

namespace tarv {

enum class ShellRequest { None, Help, Version };

// Help for the single argument --help, -h or /?; Version for --version
// alone; None for anything else (every other command line, and these words
// among other arguments, go to door setup as before).
ShellRequest ShellRequestOf(const std::vector<std::string>& arguments);

// The usage text: one line per sysop's command, drop-file option and
// option, the environment variables, and where the sysop's guide is
// (`programDir` ends in "/").
std::string UsageText(const std::string& programDir);

// "Tarvoline version 1.07 (Drovik version 2.06)"
std::string VersionLine();

// The answer to `request` on the standard output. The exit code: 0, or the
// write error number (101) when the standard output did not take it.
int AnswerShellRequest(ShellRequest request);

}  // namespace tarv
