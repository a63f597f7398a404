#include "shell/ShellState.h"

namespace tarv {

uint8_t ShellLastKey = 0;

void ResetShellState() { ShellLastKey = 0; }

}  // namespace tarv
