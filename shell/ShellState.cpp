#include "shell/ShellState.h"

#include "shell/EndGame.h"

namespace tarv {

uint8_t ShellLastKey = 0;

void ResetShellState() {
  ShellLastKey = 0;
  AfterHallOfFame = nullptr;
}

}  // namespace tarv
