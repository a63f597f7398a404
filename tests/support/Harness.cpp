#include "tests/support/Harness.h"
#include "tests/support/VtermSetup.h"

#include <stdlib.h>  // mkdtemp

#include <filesystem>
#include <memory>
#include <system_error>

#include "session/Session.h"
#include "game/GameState.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Line.h"
#include "platform/Random.h"
#include "platform/Wait.h"
#include "shell/ShellState.h"
#include "term/Comm.h"
#include "term/Input.h"
#include "term/LocalVideo.h"
#include "term/Output.h"
#include "term/StatusLine.h"
#include "term/Tasker.h"

namespace tarv::test {

namespace {

struct Ended {
  int Code;
};
struct ScriptEnded {};

void ThrowEnded(int code) { throw Ended{code}; }
void ThrowScriptEnded() { throw ScriptEnded{}; }

std::unique_ptr<VtermScreen> Caller;

// Each session gets a program directory of its own, holding copies of the
// documents: the Hall of Fame and its bulletin written by one test never
// meet another (tests run in parallel processes too).
struct SessionDirectory {
  std::filesystem::path Path;
  ~SessionDirectory() { Remove(); }
  void Remove() {
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
    Path.clear();
  }
  std::string Fresh() {
    namespace fs = std::filesystem;
    Remove();
    std::string pattern = (fs::temp_directory_path() / "tarv-session-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return std::string(TARV_PROGRAM_DIR) + "/";
    Path = pattern;
    for (const char* doc : {"TARVOL.INS", "TARVOL.PRO"}) {
      std::error_code ignored;
      fs::copy_file(fs::path(TARV_PROGRAM_DIR) / doc, Path / doc, ignored);
    }
    return Path.string() + "/";
  }
};
SessionDirectory Directory;
std::string Sent;
bool RemoteSession = true;

// Moves everything sent to the caller so far into the caller's screen.
void CatchUp() {
  FlushOutput();
  std::string bytes = TakeFakeLineOutput();
  if (!Caller) return;
  Sent += bytes;
  Caller->Feed(bytes);
}

}  // namespace

void StartSession(const SessionOptions& options) {
  tarv::test::ResetTerminalForTest();
  SetEndHook(ThrowEnded);
  SetScriptEndHook(ThrowScriptEnded);
  ResetShellState();
  ResetGameState();

  ResetRandom();
  SeedRandom(options.Seed);
  PinRandomSeed(true);

  Tasker.ProgramDir = options.ProgramDir.empty() ? Directory.Fresh() : options.ProgramDir;
  DoorSession.BulletinPath = Tasker.ProgramDir + HofBulletinName();
  RemoteSession = options.Remote;
  DoorSession.ScreenLines = options.ScreenLines;
  if (options.TimeLimitMinutes >= 0) {
    DoorSession.TimeLimitActive = true;
    DoorSession.TimeLimitMinutes = int16_t(options.TimeLimitMinutes);
    DoorSession.TicksLeft = options.TimeLimitMinutes * TicksPerMinute;
  }
  if (options.Remote) {
    DoorSession.LocalMode = false;
    DoorSession.LocalEcho = true;
    OpenCommPort();
  }
  Display.RemoteDisplay = DisplayAnsi;
  Display.LocalDisplay = DisplayDirect;
  Display.RemoteColor = options.Color;
  Display.LocalColor = options.Color;

  Sent.clear();
  Caller = std::make_unique<VtermScreen>(options.ScreenLines, 80);
  TakeFakeLineOutput();
  TakeFakeConsoleOutput();
}

void Type(const std::string& bytes, int64_t afterMs) {
  FakeInput(RemoteSession ? FakeSource::Line : FakeSource::Keyboard, bytes, afterMs);
}

void TypeLocal(const std::string& bytes, int64_t afterMs) {
  FakeInput(FakeSource::Keyboard, bytes, afterMs);
}

RunResult Run(const std::function<void()>& fn) {
  RunResult result;
  try {
    fn();
    result.Returned = true;
  } catch (const Ended& e) {
    result.Ended = true;
    result.ExitCode = e.Code;
  } catch (const ScriptEnded&) {
    result.ScriptRanOut = true;
  }
  CatchUp();
  return result;
}

VtermScreen& CallerScreen() {
  CatchUp();
  return *Caller;
}

const PcScreen& LocalScreen() {
  FlushOutput();
  return VideoScreen();
}

std::string CompareCallerWithLocal(int rows) {
  CatchUp();
  return CompareScreens(*Caller, VideoScreen(), rows);
}

const std::string& CallerBytes() {
  CatchUp();
  return Sent;
}

}  // namespace tarv::test
