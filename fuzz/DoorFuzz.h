// What the door-setup fuzz targets share: a drop-file directory of their
// own, program ends that come back as an exception, and door setup put back
// to its state at load before each input.
#pragma once
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "door/CommandLine.h"
#include "door/DropFiles.h"
#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"

namespace tarv::fuzz {

namespace fs = std::filesystem;

struct ProgramEnded {};
inline void ThrowOnEnd(int) { throw ProgramEnded{}; }

inline fs::path DropDir;
inline std::string LogPath;

// A fresh directory (removed at exit) for the drop files and the error log;
// the fake clock and console, so fatal errors neither wait nor draw.
inline void PrepareDropDir(const char* target) {
  char name[64];
  std::snprintf(name, sizeof name, "tarv_fuzz_%s_%08x", target, std::random_device{}());
  DropDir = fs::temp_directory_path() / name;
  fs::create_directories(DropDir);
  LogPath = (DropDir / "DVK.LOG").string();
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(DropDir, ignored);
  });
  UseFakeClock(true);
  UseFakeConsole(true);
}

// Door setup as at load, its error log in the directory, every end thrown.
inline void ResetDoorSetup() {
  ResetExitChain();
  SetEndHook(ThrowOnEnd);
  ResetDoorSession();
  ResetNameTable();
  SetNameString(4, LogPath);
  ResetCommandLine();
  ResetDropFileState();
}

// The options met before the drop-file option `argument`: C, I, L, N and Z
// from the bits of `seen`, and the Z minutes.
inline void SetOptionsSeen(uint8_t seen, uint8_t zMinutes, const std::string& argument) {
  ParseFlags.SeenC = (seen & 1) != 0;
  ParseFlags.SeenI = (seen & 2) != 0;
  ParseFlags.SeenL = (seen & 4) != 0;
  ParseFlags.SeenN = (seen & 8) != 0;
  ParseFlags.SeenZ = (seen & 16) != 0;
  ParseFlags.ZMinutes = zMinutes;
  ParseFlags.CurrentArgument = argument;
}

// Writes a drop file under its name in upper case, as a BBS does (it is
// looked for as the command line names it); gives the name on disk.
inline std::string WriteDropFile(const char* fileName, const uint8_t* data, size_t size) {
  std::string onDisk = fileName;
  for (char& c : onDisk) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::ofstream(DropDir / onDisk, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return onDisk;
}

// What the rest of the program relies on after a drop file was read.
inline bool SessionHolds() {
  return DoorSession.UserName.size() <= 39 && DoorSession.CallerInfo.size() <= 39 &&
         (!DoorSession.TimeLimitActive ||
          (DoorSession.TimeLimitMinutes >= 0 && DoorSession.TimeLimitMinutes <= 90));
}

}  // namespace tarv::fuzz
