// Door setup at start-up: after the terminal is up, the error log's place,
// the hang-up write-back in the exit chain, and then the command line, the
// drop file and the serial port. By the time the game starts, DoorSession is
// complete.
#pragma once

namespace tarv {

// Runs once in the fixed start-up order, after TaskerStartup and
// TerminalStartup: the error-log path from DVKLOG, HangupWriteBack chained
// into the exit routines, then ParseCommandLine (with the arguments
// SetProgramArguments handed over). Any problem ends the program through
// FatalError.
void DoorSetupInit();

// Exit routine: when the caller's line was lost or hung up in a remote
// session whose drop file was PCBoard.Sys read with /P, that file keeps its
// length and its first nine bytes and every later byte becomes a blank, so
// the BBS sees the caller gone. The file is replaced whole (a new file
// renamed over it): the BBS finds the old file or the new one, never a short
// one. Does nothing otherwise.
void HangupWriteBack();

}  // namespace tarv
