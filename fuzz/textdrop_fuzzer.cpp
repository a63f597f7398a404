// The text drop-file readers with any file: no crash, no hang, no sanitizer
// report, whatever a BBS (or a broken disk) leaves in the file. The first
// byte picks the format (the twelve layouts and GTUSER.BBS), the second the
// options met before it (C, I, L, N, Z), the third the Z minutes; the rest is
// the file. Every end of the program (the fatal errors) comes back here as
// an exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/DoorFuzz.h"

namespace {

using namespace tarv::fuzz;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (PrepareDropDir("textdrop"), true);
  (void)ready;
  if (size < 3) return 0;

  const Format& format = Formats[data[0] % FormatCount];
  const std::string onDisk = WriteDropFile(format.FileName, data + 3, size - 3);
  ResetDoorSetup();
  SetOptionsSeen(data[1], data[2], "/S:" + DropDir.string());

  try {
    if (format.Layout != nullptr)
      tarv::ReadTextDropFile(format.FileName, *format.Layout);
    else
      tarv::ReadGtUser();
    if (!SessionHolds() || tarv::DoorSession.ComPortIndex > 3) std::abort();
  } catch (const ProgramEnded&) {
  }

  tarv::TakeFakeConsoleOutput();
  tarv::TakeFakeErrorOutput();
  fs::remove(DropDir / onDisk);
  fs::remove(LogPath);
  return 0;
}
