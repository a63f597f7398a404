// The text drop-file readers with any file: no crash, no hang, no sanitizer
// report, whatever a BBS (or a broken disk) leaves in the file. The first
// byte picks the format (the twelve layouts and GTUSER.BBS), the second the
// options met before it (C, I, L, N, Z), the third the Z minutes; the rest is
// the file. Every end of the program (the fatal errors) comes back here as
// an exception.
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

struct Format {
  const char* FileName;
  const tarv::TextLayout* Layout;  // nullptr: GTUSER.BBS
};
const Format Formats[] = {
    {"Jumper.Dat", &tarv::JumperLayout},         {"Chain.Txt", &tarv::ChainLayout},
    {"CurrUser.BBS", &tarv::CurrUserLayout},     {"SFDoors.Dat", &tarv::SfDoorsLayout},
    {"Door.Sys", &tarv::DoorSysShortLayout},     {"UserInfo.Txt", &tarv::UserInfoLayout},
    {"CallInfo.BBS", &tarv::CallInfoFirstLayout}, {"Info.Txt", &tarv::InfoTxtLayout},
    {"Number.Txt", &tarv::NumberLayout},         {"DorInfo1.Def", &tarv::DorInfoLayout},
    {"Door.Sys", &tarv::DoorSysFullLayout},      {"CallInfo.BBS", &tarv::CallInfoSecondLayout},
    {"GTUSER.BBS", nullptr},
};
constexpr size_t FormatCount = sizeof Formats / sizeof Formats[0];

fs::path DropDir;
std::string LogPath;

void Prepare() {
  char name[40];
  std::snprintf(name, sizeof name, "tarv_fuzz_textdrop_%08x", std::random_device{}());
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Prepare(), true);
  (void)ready;
  if (size < 3) return 0;

  const Format& format = Formats[data[0] % FormatCount];
  // The file is written in upper case and looked for as the command line
  // names it, as on a BBS.
  std::string onDisk = format.FileName;
  for (char& c : onDisk) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::ofstream(DropDir / onDisk, std::ios::binary)
      .write(reinterpret_cast<const char*>(data + 3), static_cast<std::streamsize>(size - 3));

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
  tarv::ParseFlags.CurrentArgument = "/S:" + DropDir.string();

  try {
    if (format.Layout != nullptr)
      tarv::ReadTextDropFile(format.FileName, *format.Layout);
    else
      tarv::ReadGtUser();
    // What the rest of the program relies on.
    if (tarv::DoorSession.UserName.size() > 39 || tarv::DoorSession.CallerInfo.size() > 39 ||
        (tarv::DoorSession.TimeLimitActive &&
         (tarv::DoorSession.TimeLimitMinutes < 0 || tarv::DoorSession.TimeLimitMinutes > 90)) ||
        tarv::DoorSession.ComPortIndex > 3)
      std::abort();
  } catch (const ProgramEnded&) {
  }

  tarv::TakeFakeConsoleOutput();
  tarv::TakeFakeErrorOutput();
  fs::remove(DropDir / onDisk);
  fs::remove(LogPath);
  return 0;
}
