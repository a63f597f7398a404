// The in-process session harness: plays the program's screens with a fake
// clock, a fake console, a fake line, scripted keys and a seeded generator,
// and shows what the caller and the sysop see.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "term/PcScreen.h"
#include "tests/support/VtermScreen.h"

namespace tarv::test {

struct SessionOptions {
  bool Remote = true;         // a caller on the (fake) line, mirrored locally
  bool Color = true;          // ANSI colour for the caller, colour locally
  uint8_t ScreenLines = 24;
  int TimeLimitMinutes = -1;  // -1: no time limit in force
  uint64_t Seed = 1;          // the market's random numbers
  std::string ProgramDir;     // where the documents are looked for ("" = the built ones)
};

// Resets every module to its state at program load, installs the fakes and
// the end hook, and sets up the session as asked.
void StartSession(const SessionOptions& options = {});

// Keys: from the caller (the line) in a remote session, else from the local
// keyboard; each arrives `afterMs` after the previous one.
void Type(const std::string& bytes, int64_t afterMs = 0);
void TypeLocal(const std::string& bytes, int64_t afterMs = 0);

struct RunResult {
  bool Returned = false;     // fn returned
  bool Ended = false;        // the program ended (EndProgram)
  int ExitCode = -1;         // with this code
  bool ScriptRanOut = false; // the program waited for a key nobody will type
};
// Runs fn until it returns, the program ends, or it waits for ever.
RunResult Run(const std::function<void()>& fn);

// What the caller's terminal shows (every byte sent so far, rendered).
VtermScreen& CallerScreen();
// What the local console shows.
const PcScreen& LocalScreen();
// "" when rows 1..rows of the caller's screen and the local screen match in
// character and colour; otherwise a description of the differences.
std::string CompareCallerWithLocal(int rows = 24);
// All bytes sent to the caller so far.
const std::string& CallerBytes();

}  // namespace tarv::test
