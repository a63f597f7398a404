// What the shell's screens (pager, entry screens, end of game) share: the
// last key one of them read. Kept apart from the game's own LastKey.
#pragma once
#include <cstdint>

namespace tarv {

// The last key read by a shell screen (0 before any).
extern uint8_t ShellLastKey;

// Back to the state at program load (tests).
void ResetShellState();

}  // namespace tarv
