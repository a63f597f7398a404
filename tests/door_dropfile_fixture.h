// A clean slate for the drop-file tests: the session, the parse flags and the
// readers back at their state at program load, the fake clock and console, a
// scratch directory that also holds the error log, an end of program that
// throws, and the session read back as one line of text so a failure shows
// every field at once.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "door/CommandLine.h"
#include "door/DropFiles.h"
#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Wait.h"
#include "term/Tasker.h"

namespace tarv::droptest {

namespace fs = std::filesystem;

// Thrown by the end hook instead of ending the test run.
struct Ended {
  int Code;
};
inline void ThrowEnded(int code) { throw Ended{code}; }

// The hand-written drop files, one folder per format.
inline fs::path FixtureDir(const std::string& folder) {
  return fs::path(__FILE__).parent_path() / "fixtures" / "dropfiles" / folder;
}

// What a fatal error left: its number and message, as the log's entry says.
struct Fatal {
  int ExitCode = 0;
  std::string Entry;  // "ERROR n: message", or "" when nothing was logged
};

class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFakeClock(true);
    UseFakeConsole(true);
    ResetWaitState();
    ResetExitChain();
    SetEndHook(ThrowEnded);
    ResetDoorSession();
    ResetNameTable();
    ResetTaskerState();
    ResetCommandLine();
    ResetDropFileState();
    // A short scratch name: the error log's path must fit the name table.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ostringstream dir;
    dir << "tarvdrop_" << std::hex << std::hash<std::string>{}(name);
    Dir = fs::temp_directory_path() / dir.str();
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    SetNameString(4, (Dir / "DVK.LOG").string());
  }

  void TearDown() override {
    SetEndHook(nullptr);
    ResetNameTable();
    fs::remove_all(Dir);
    TakeFakeConsoleOutput();
    TakeFakeErrorOutput();
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Dir / name, std::ios::binary) << bytes;
  }

  // The argument of a drop-file option naming `dir`.
  static std::string Option(char letter, const fs::path& dir) {
    return std::string("/") + letter + ":" + dir.string();
  }

  // Runs `read`, which must end the program through a fatal error.
  Fatal FatalOf(const std::function<void()>& read) const {
    Fatal fatal;
    try {
      read();
      ADD_FAILURE() << "the reader returned";
      return fatal;
    } catch (const Ended& ended) {
      fatal.ExitCode = ended.Code;
    }
    std::ifstream in(Dir / "DVK.LOG", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t error = log.rfind("ERROR ");
    if (error == std::string::npos) return fatal;
    const size_t numberEnd = log.find("\r\n", error);
    const size_t messageEnd = log.find("\r\n", numberEnd + 2);
    fatal.Entry = log.substr(error, numberEnd - error) + ": " +
                  log.substr(numberEnd + 2, messageEnd - numberEnd - 2);
    return fatal;
  }

  fs::path Dir;
};

// The session fields the drop files set, as one line.
inline std::string SessionText() {
  const DoorSessionState& s = DoorSession;
  std::ostringstream out;
  out << "name=" << s.UserName << (s.UserNameKnown ? "" : "(unknown)")
      << " info=" << s.CallerInfo << (s.CallerInfoKnown ? "" : "(unknown)")
      << " minutes=";
  if (s.TimeLimitActive)
    out << s.TimeLimitMinutes;
  else
    out << "none";
  out << " lines=" << int{s.ScreenLines}
      << " remote=" << (s.LocalMode ? 0 : 1)
      << " droplocal=" << (ParseFlags.DropFileLocal ? 1 : 0)
      << " port=" << s.ComPortIndex << " irq=" << int{s.UartIrq};
  return out.str();
}

}  // namespace tarv::droptest
