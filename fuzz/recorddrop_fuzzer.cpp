// The record drop-file readers with any file: no crash, no hang, no
// sanitizer report, whatever the record holds or however short it is. The
// first byte picks the reader (PCBoard.Sys and LastUser layouts, the Sys
// record, or a layout made of the next 16 bytes, so that any offset is
// tried), the second the options met before it (C, I, L, N, Z), the third
// the Z minutes; the rest is the file. Every end of the program (the fatal
// errors) comes back here as an exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/DoorFuzz.h"

namespace {

using namespace tarv::fuzz;

constexpr size_t LayoutBytes = 16;

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (PrepareDropDir("recorddrop"), true);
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
  const std::string onDisk = WriteDropFile(fileName, data + start, size - start);
  ResetDoorSetup();
  SetOptionsSeen(data[1], data[2], "/P:" + DropDir.string());

  try {
    if (reader == 2)
      tarv::ReadSysRecord(fileName);
    else
      tarv::ReadRecordDropFile(fileName, layout);
    if (!SessionHolds()) std::abort();
  } catch (const ProgramEnded&) {
  }

  tarv::TakeFakeConsoleOutput();
  tarv::TakeFakeErrorOutput();
  fs::remove(DropDir / onDisk);
  fs::remove(LogPath);
  return 0;
}
