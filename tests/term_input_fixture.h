// A clean slate for the input, line and file tests: the fake clock, console,
// keyboard and line, every module back at its state at program load, and an
// end of program that throws instead of ending the test run.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Line.h"
#include "platform/Random.h"
#include "platform/Wait.h"
#include "term/Comm.h"
#include "term/Input.h"
#include "term/LocalVideo.h"
#include "term/Output.h"
#include "term/StatusLine.h"
#include "term/Tasker.h"

namespace tarv::test {

// Thrown by the end hook: the program ended with `Code`.
struct ProgramEnded {
  int Code = -1;
};
// Thrown when the program waits with no limit and no input is left to come.
struct WaitsForEver {};

inline void ThrowProgramEnded(int code) { throw ProgramEnded{code}; }
inline void ThrowWaitsForEver() { throw WaitsForEver{}; }

class TermTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFakeClock(true);
    UseFakeConsole(true);
    ResetWaitState();
    ResetFakeLine();
    SetLine(nullptr);
    ResetExitChain();
    SetEndHook(ThrowProgramEnded);
    SetScriptEndHook(ThrowWaitsForEver);
    while (TakePendingSignal() != 0) {
    }
    ResetDoorSession();
    ResetInputState();
    ResetCommState();
    ResetTaskerState();
    ResetDisplayState();
    ResetStatusState();
    ResetVideo();
    ResetRandom();
  }

  void TearDown() override {
    SetEndHook(nullptr);
    SetLine(nullptr);
    ResetExitChain();
    ResetWaitState();
  }

  // A remote caller on the fake line, mirrored on the local console.
  void StartRemote() {
    DoorSession.LocalMode = false;
    DoorSession.LocalEcho = true;
    SetLine(FakeLine());
    ASSERT_EQ(OpenCommPort(), 0);
  }

  // Runs `fn`, which must end the program; returns the exit code.
  template <typename Fn>
  int EndCodeOf(Fn fn) {
    try {
      fn();
    } catch (const ProgramEnded& end) {
      return end.Code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  // Everything on the local screen, row by row.
  static std::string LocalText() {
    std::string text;
    for (int row = 1; row <= PcRows; ++row) text += ScreenRowText(VideoScreen(), row) + "\n";
    return text;
  }

  // What reached the caller, with gathered output sent first.
  static std::string LineOutput() {
    FlushLine();
    return TakeFakeLineOutput();
  }
};

}  // namespace tarv::test
