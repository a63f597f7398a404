// The program's entry: start-up in its fixed order, the games, the end.
#include <algorithm>
#include <string>
#include <vector>

#include "door/CommandLine.h"
#include "door/DoorSetup.h"
#include "door/Usage.h"
#include "game/Driver.h"
#include "league/League.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "term/Comm.h"
#include "term/Output.h"
#include "term/Tasker.h"

int main(int argc, char** argv) {
  // Standard input, output and error closed by the BBS are filled before
  // anything else makes a descriptor that would take their numbers.
  tarv::KeepStandardDescriptors();
  // A sysop at a shell asking for the usage text or the version gets it on
  // the standard output before any start-up step (a BBS never passes these
  // words alone).
  const tarv::ShellRequest request =
      tarv::ShellRequestOf(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  if (request != tarv::ShellRequest::None) return tarv::AnswerShellRequest(request);
  // The league's key commands, likewise before anything of a session is set up.
  if (argc >= 2 && tarv::IsLeagueCommand(argv[1])) return tarv::RunLeagueCommand(argc, argv);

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
  if (tarv::ParseFlags.DailyEvent) tarv::EndProgram(tarv::PerformDailyEvent());
  tarv::RunGame();
  tarv::EndProgram(0);
}
