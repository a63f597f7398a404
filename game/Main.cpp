// The program's entry: start-up in its fixed order, the game, the end.
#include "game/Driver.h"
#include "platform/Exit.h"
#include "term/Output.h"
#include "term/Tasker.h"

int main() {
  tarv::TaskerStartup();
  tarv::TerminalStartup();
  // The session stays the local one it is at program load.
  tarv::RunGame();
  tarv::EndProgram(0);
}
