// The program's entry: start-up in its fixed order, the games, the end.
#include "door/CommandLine.h"
#include "door/DoorSetup.h"
#include "game/Driver.h"
#include "platform/Exit.h"
#include "term/Comm.h"
#include "term/Output.h"
#include "term/Tasker.h"

int main(int argc, char** argv) {
  tarv::SetProgramArguments(argc, argv);
  tarv::TaskerStartup();
  // The serial driver's start-up: the program serves real lines (the socket
  // or standard I/O the BBS hands over, or a serial device), where the tests
  // of the layers plug in a line of their own.
  tarv::UseRealCommLines(true);
  tarv::TerminalStartup();
  // Door setup: the error-log path, the hang-up write-back, the command line
  // and the drop file, the caller's line.
  tarv::DoorSetupInit();
  tarv::ReadBoardName();
  // The BBS's nightly event (/E) runs instead of a session.
  if (tarv::ParseFlags.DailyEvent) {
    tarv::PerformDailyEvent();
    tarv::EndProgram(0);
  }
  tarv::RunGame();
  tarv::EndProgram(0);
}
