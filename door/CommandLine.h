// The command line the BBS starts the program with: the drop file to read and
// the sysop's settings, acted on from left to right, then checked as a whole;
// the serial-port settings and the caller's time follow from it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarv {

// The state of the parse. The flags start false when the program loads and
// are never reset by the parse itself; the drop-file readers read them.
struct ParseFlagsState {
  bool SeenZ = false;
  bool SeenDropFile = false;  // a drop-file option or option 9 was met
  bool SeenY = false;
  bool SeenC = false;
  bool SeenI = false;
  bool SeenL = false;
  bool SeenN = false;
  bool SeenB = false;
  bool DropFileLocal = false;  // the drop file says the caller is at the console
  // /E is among the arguments: the daily event runs instead of a session
  // (no drop file, no line, no screen); only /X and /Y are acted on.
  bool DailyEvent = false;
  uint8_t ZMinutes = 0;        // the Z option's value, its low eight bits
  char NodeDigit = 0;          // the node digit of options 2 and R, or 0
  // The argument being parsed (up to 255 characters); option handlers and the
  // drop-file readers edit this copy.
  std::string CurrentArgument;
};
extern ParseFlagsState ParseFlags;

// The port tables: a COM port's base address, and for each IRQ its interrupt
// vector and the masks that enable it on the two interrupt controllers.
extern const std::array<uint16_t, 4> ComBaseTable;
extern const std::array<uint16_t, 16> IrqVectorTable;
extern const std::array<uint8_t, 16> IrqPicMaskTable;
extern const std::array<uint8_t, 16> IrqPic2MaskTable;

// The program's arguments, without the program's own name. Main hands them
// over before start-up; ParseCommandLine takes none.
void SetProgramArguments(int argc, char** argv);
void SetProgramArguments(const std::vector<std::string>& arguments);

// Reads every argument, the drop file it names, derives the session and opens
// the serial port; every problem ends the program through FatalError.
void ParseCommandLine();

// UartBase, UartVector and UartPicMask from the tables for ComPortIndex and
// UartIrq.
void ApplyPortTables();

// Removes the "/" and the option letter from `argument`, and then one ":" if
// one follows, so that /Z:30 and /Z30 mean the same.
void RemoveOptionLetter(std::string& argument);

// Flags and arguments back to their state at program load (tests).
void ResetCommandLine();

}  // namespace tarv
