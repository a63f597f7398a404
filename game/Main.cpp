// The program's entry: start-up in its fixed order, the games, the end.
#include "game/Driver.h"
#include "platform/Exit.h"
#include "term/Output.h"
#include "term/Tasker.h"

int main() {
  tarv::TaskerStartup();
  tarv::TerminalStartup();
  // Door setup goes here: the error-log path, the hang-up write-back, the
  // command line and the drop file, the caller's line. Until then the
  // session stays the local one it is at program load.
  tarv::ReadBoardName();
  tarv::RunGame();
  tarv::EndProgram(0);
}
