// Test set-up for the terminal layer: every terminal module back to its state
// at program load, the platform fakes in place, and helpers that take what
// the caller's line and the local console were sent.
#pragma once
#include <string>

#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Line.h"
#include "platform/Wait.h"
#include "term/Comm.h"
#include "term/Input.h"
#include "term/LocalVideo.h"
#include "term/Output.h"
#include "term/StatusLine.h"
#include "term/Tasker.h"

namespace tarv::test {

// A local session (no caller), nothing written anywhere yet: every module up
// to the terminal layer at its state at program load, the fakes in place.
inline void ResetTerminalForTest() {
  SetEndHook(nullptr);
  SetScriptEndHook(nullptr);
  ResetExitChain();
  ResetDoorSession();
  ResetNameTable();
  ResetTaskerState();
  ResetDisplayState();
  ResetVideo();
  ResetCommState();
  ResetStatusState();
  ResetInputState();
  UseFakeClock(true);
  UseFakeConsole(true);
  SetFakeConsoleUtf8(true);
  ResetWaitState();
  ClearFakeInput();
  ResetFakeLine();
  SetLine(FakeLine());
  SetFakeCarrier(true);
  SetFakeLineBlocked(false);
  TakeFakeLineOutput();
  TakeFakeConsoleOutput();
}

// A caller on the fake line; `echo` mirrors the session on the local console.
inline void StartRemoteForTest(bool echo = true) {
  ResetTerminalForTest();
  DoorSession.LocalMode = false;
  DoorSession.LocalEcho = echo;
  OpenCommPort();
}

// Everything sent to the caller since the last call.
inline std::string TakeLine() {
  FlushOutput();
  return TakeFakeLineOutput();
}

// Everything written to the local console since the last call.
inline std::string TakeConsole() {
  FlushOutput();
  return TakeFakeConsoleOutput();
}

// Thrown by the end hook instead of ending the process.
struct ProgramEnded {
  int Code;
};
inline void ThrowOnEnd(int code) { throw ProgramEnded{code}; }

}  // namespace tarv::test
