// Test set-up for door setup: a clean session, parse state and name table,
// the platform fakes, the end of the program turned into an exception, the
// error log in a temporary directory of the test's own, and a known start-up
// date and time.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "door/CommandLine.h"
#include "door/DropFiles.h"
#include "door/FatalError.h"
#include "session/Session.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "term/Tasker.h"
#include "tests/support/VtermSetup.h"

namespace tarv::test {

class DoorSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTerminalForTest();
    ResetCommandLine();
    ResetDropFileState();
    SetLocalConsolePresent(true);
    SetEndHook(ThrowOnEnd);
    TakeFakeErrorOutput();

    // A short name of its own (paths in the name table hold 79 characters),
    // different for every run so that runs side by side do not meet.
    char name[32];
    std::snprintf(name, sizeof name, "tarv_door_%08x", std::random_device{}());
    Dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    LogPath = (Dir / "DVK.LOG").string();
    SetNameString(4, LogPath);

    // Started on 7 March 2026 at 9:05:03 in the morning.
    Tasker.StartYear = 2026;
    Tasker.StartMonth = 3;
    Tasker.StartDay = 7;
    Tasker.StartHour = 9;
    Tasker.StartMinute = 5;
    Tasker.StartSecond = 3;
    Tasker.ProgramDir = "/opt/doors/tarv/";
  }

  // A new start of the program within one test (a row of a table): every
  // module as at load, but the fixture's start-up date, program directory
  // and error log stay.
  void Restart() {
    const TaskerState started = Tasker;
    ResetTerminalForTest();
    Tasker = started;
    SetNameString(4, LogPath);
    SetLocalConsolePresent(true);
    SetEndHook(ThrowOnEnd);
    ResetCommandLine();
    ResetDropFileState();
  }

  void TearDown() override {
    SetEndHook(nullptr);
    SetLocalConsolePresent(true);
    ResetNameTable();
    std::filesystem::remove_all(Dir);
  }

  // The exit code the program ended with, or -1 when it did not end.
  template <typename Action>
  int EndCode(Action action) {
    try {
      action();
    } catch (const ProgramEnded& ended) {
      return ended.Code;
    }
    return -1;
  }

  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(Dir / name, std::ios::binary) << content;
  }

  std::string LogText() const { return Read(LogPath); }

  // The lines of a plain-text screen (CR LF or LF line ends), after the clear
  // that starts it on a terminal.
  static std::vector<std::string> ScreenLines(std::string text) {
    const std::string clear = "\x1b[0m\x1b[H\x1b[2J";
    if (text.rfind(clear, 0) == 0) text.erase(0, clear.size());
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
      if (c == '\r') continue;
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

  // Parses `arguments`; the fatal error number shown, or 0 when parsing
  // finished.
  int Parse(const std::vector<std::string>& arguments) {
    SetProgramArguments(arguments);
    TakeFakeConsoleOutput();
    const int code = EndCode([] { ParseCommandLine(); });
    if (code < 0) return 0;
    EXPECT_EQ(code, 255);
    return ShownErrorNumber(TakeFakeConsoleOutput());
  }

  // The number on the ERROR line of the fatal screen just shown, or -1.
  static int ShownErrorNumber(const std::string& screen) {
    for (const std::string& line : ScreenLines(screen)) {
      if (line.rfind("ERROR ", 0) == 0) return std::stoi(line.substr(6));
    }
    return -1;
  }

  std::filesystem::path Dir;
  std::string LogPath;
};

}  // namespace tarv::test
