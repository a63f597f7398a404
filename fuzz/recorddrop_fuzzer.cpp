// The record drop-file readers with any file: no crash, no hang, no
// sanitizer report, whatever the record holds or however short it is. The
// first byte picks the reader (PCBoard.Sys and LastUser layouts, the Sys
// record, or a layout made of the next 16 bytes, so that any offset is
// tried), the second the options met before it (C, I, L, N, Z), the third
// the Z minutes; the rest is the file. Every end of the program (the fatal
// errors) comes back here as an exception.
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
#include "door/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"

namespace {

namespace fs = std::filesystem;

struct ProgramEnded {};
void ThrowOnEnd(int) { throw ProgramEnded{}; }

constexpr size_t LayoutBytes = 16;

fs::path DropDir;
std::string LogPath;

void Prepare() {
  char name[40];
  std::snprintf(name, sizeof name, "tarv_fuzz_recorddrop_%08x", std::random_device{}());
  DropDir = fs::temp_directory_path() / name;
  fs::create_directories(DropDir);
  LogPath = (DropDir / "DVK.LOG").string();
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(DropDir, ignored);
  });
  tarv::UseFakeClock(true);
  tarv::UseFakeConsole(true);
}

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Prepare(), true);
  (void)ready;
  if (size < 3) return 0;

  const int reader = data[0] % 4;
  size_t start = 3;
  tarv::RecordLayout layout = reader == 1 ? tarv::LastUserLayout : tarv::PcBoardLayout;
  if (reader == 3) {
    if (size < start + LayoutBytes) return 0;
    const uint8_t* l = data + start;
    layout = tarv::RecordLayout{l[0],     l[1],     l[2],     l[3],      Word(l + 4), l[6],
                                Word(l + 7), Word(l + 9), Word(l + 11), Word(l + 13), l[15]};
    start += LayoutBytes;
  }
  const char* fileName = reader == 1 ? "LastUser.Dat" : reader == 2 ? "Auntie.Sys" : "PCBoard.Sys";
  std::string onDisk = fileName;
  for (char& c : onDisk) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::ofstream(DropDir / onDisk, std::ios::binary)
      .write(reinterpret_cast<const char*>(data + start), static_cast<std::streamsize>(size - start));

  tarv::ResetExitChain();
  tarv::SetEndHook(ThrowOnEnd);
  tarv::ResetDoorSession();
  tarv::ResetNameTable();
  tarv::SetNameString(4, LogPath);
  tarv::ResetCommandLine();
  tarv::ResetDropFileState();
  tarv::ParseFlags.SeenC = (data[1] & 1) != 0;
  tarv::ParseFlags.SeenI = (data[1] & 2) != 0;
  tarv::ParseFlags.SeenL = (data[1] & 4) != 0;
  tarv::ParseFlags.SeenN = (data[1] & 8) != 0;
  tarv::ParseFlags.SeenZ = (data[1] & 16) != 0;
  tarv::ParseFlags.ZMinutes = data[2];
  tarv::ParseFlags.CurrentArgument = "/P:" + DropDir.string();

  try {
    if (reader == 2)
      tarv::ReadSysRecord(fileName);
    else
      tarv::ReadRecordDropFile(fileName, layout);
    if (tarv::DoorSession.UserName.size() > 39 || tarv::DoorSession.CallerInfo.size() > 39 ||
        (tarv::DoorSession.TimeLimitActive &&
         (tarv::DoorSession.TimeLimitMinutes < 0 || tarv::DoorSession.TimeLimitMinutes > 90)))
      std::abort();
  } catch (const ProgramEnded&) {
  }

  tarv::TakeFakeConsoleOutput();
  tarv::TakeFakeErrorOutput();
  fs::remove(DropDir / onDisk);
  fs::remove(LogPath);
  return 0;
}
