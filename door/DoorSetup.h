// Door setup at start-up: after the terminal is up, the error log's place and
// then the command line, the drop file and the serial port. By the time the
// game starts, DoorSession is complete.
#pragma once

namespace tarv {

// Runs once in the fixed start-up order, after TaskerStartup and
// TerminalStartup: the error-log path from DVKLOG, then ParseCommandLine
// (with the arguments SetProgramArguments handed over). Any problem ends the
// program through FatalError.
void DoorSetupInit();

}  // namespace tarv
