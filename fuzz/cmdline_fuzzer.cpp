// The command line with any arguments: no crash, no hang, no sanitizer
// report, whatever the BBS (or a careless sysop) passes. Arguments are the
// input split at NUL, blank and line-feed bytes; "%" in an argument stands
// for a directory that holds a few drop files, so that the drop-file options
// find something to read. Every end of the program (the fatal errors) comes
// back here as an exception.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/DoorFuzz.h"
#include "platform/Line.h"
#include "term/Comm.h"
#include "term/Output.h"

namespace {

using namespace tarv::fuzz;

constexpr size_t MaxArguments = 64;

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A directory of drop files as BBSes write them, and the error log.
void Prepare() {
  PrepareDropDir("cmdline");

  // DOOR.SYS: the port on line 1, the name on line 10, the minutes on 19,
  // the screen length on 21.
  std::string doorSys;
  for (int line = 1; line <= 31; ++line) {
    std::string text = "x";
    if (line == 1) text = "COM0:";
    if (line == 10) text = "JOHN SMITH";
    if (line == 19) text = "60";
    if (line == 21) text = "25";
    doorSys += text + "\r\n";
  }
  WriteFile(DropDir / "DOOR.SYS", doorSys);
  WriteFile(DropDir / "DORINFO1.DEF",
            "BOARD\nSYS\nOP\nCOM1\n2400 BAUD,N,8,1\n0\nJOHN\nSMITH\nCITY\n1\n30\n45\n");
  std::string record(128, ' ');
  record.replace(84, 10, "JOHN SMITH");
  record[109] = 45;
  record[110] = 0;
  record[125] = '2';
  WriteFile(DropDir / "PCBOARD.SYS", record);
  WriteFile(DropDir / "GTUSER.BBS", "12 JOHN ; X 2400 A B 45\r\n");
  WriteFile(DropDir / "CHAIN.TXT", std::string("1\r\nJOHN\r\nJohn Smith\r\n") +
                                       "x\r\nx\r\nx\r\nx\r\nx\r\nx\r\n25\r\nx\r\nx\r\nx\r\nx\r\n"
                                       "0\r\n3600\r\nx\r\nx\r\nx\r\nx\r\n1\r\n");
  tarv::SetLine(tarv::FakeLine());
}

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size && arguments.size() <= MaxArguments; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == ' ' || c == '\n') {
      if (!arguments.back().empty()) arguments.emplace_back();
    } else if (c == '%') {
      arguments.back() += DropDir.string();
    } else {
      arguments.back() += c;
    }
  }
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Prepare(), true);
  (void)ready;

  ResetDoorSetup();
  tarv::ResetCommState();
  tarv::SetLocalConsolePresent(true);

  tarv::SetProgramArguments(Arguments(data, size));
  try {
    tarv::ParseCommandLine();
  } catch (const ProgramEnded&) {
  }

  tarv::TakeFakeConsoleOutput();
  tarv::TakeFakeErrorOutput();
  tarv::TakeFakeLineOutput();
  // The log grows by an entry per fatal error; it is emptied now and then.
  std::error_code ignored;
  if (fs::file_size(LogPath, ignored) > (1u << 20)) fs::remove(LogPath, ignored);
  return 0;
}
