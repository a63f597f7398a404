// The document pager with any file: no crash, no hang, no sanitizer report,
// and the local screen's window and cursor on the screen afterwards. A local
// session on the fake console and the fake clock. The first byte picks the
// local display and colour, the second the screen lines (any, as a record
// drop file may give), the third how many keys follow (up to 15), the fourth
// which of them wait a second before they come; the rest is the document.
// Every end of the program (inactivity, a read error) and a wait for a key
// nobody will type come back here as exceptions.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Line.h"
#include "platform/Wait.h"
#include "shell/Pager.h"
#include "shell/ShellState.h"
#include "term/Comm.h"
#include "term/Input.h"
#include "term/LocalVideo.h"
#include "term/Output.h"
#include "term/StatusLine.h"
#include "term/Tasker.h"

namespace {

namespace fs = std::filesystem;

struct ProgramEnded {};
void ThrowOnEnd(int) { throw ProgramEnded{}; }
void ThrowOnScriptEnd() { throw ProgramEnded{}; }

constexpr size_t HeadBytes = 4;
constexpr int64_t KeyGapMs = 1000;

fs::path DocPath;

void Prepare() {
  char name[40];
  std::snprintf(name, sizeof name, "tarv_fuzz_pager_%08x", std::random_device{}());
  const fs::path dir = fs::temp_directory_path() / name;
  fs::create_directories(dir);
  DocPath = dir / "DOC.TXT";
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(DocPath.parent_path(), ignored);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Prepare(), true);
  (void)ready;
  if (size < HeadBytes) return 0;
  const size_t keyCount = std::min<size_t>(data[2] % 16, size - HeadBytes);
  const size_t start = HeadBytes + keyCount;
  std::ofstream(DocPath, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + start),
             static_cast<std::streamsize>(size - start));

  tarv::ResetExitChain();
  tarv::SetEndHook(ThrowOnEnd);
  tarv::UseFakeClock(true);
  tarv::UseFakeConsole(true);
  tarv::ResetWaitState();
  tarv::ClearFakeInput();
  tarv::SetScriptEndHook(ThrowOnScriptEnd);
  tarv::SetLine(nullptr);
  tarv::ResetDoorSession();
  tarv::ResetNameTable();
  tarv::ResetDisplayState();
  tarv::ResetVideo();
  tarv::ResetInputState();
  tarv::ResetCommState();
  tarv::ResetStatusState();
  tarv::ResetTaskerState();
  tarv::ResetShellState();
  tarv::DoorSession.ScreenLines = data[1];
  tarv::SetLocalDisplay(static_cast<uint8_t>(1 + data[0] % 4));
  tarv::Display.LocalColor = (data[0] & 4) != 0;
  for (size_t i = 0; i < keyCount; ++i)
    tarv::FakeInput(tarv::FakeSource::Keyboard,
                    std::string(1, static_cast<char>(data[HeadBytes + i])),
                    ((data[3] >> (i % 8)) & 1) ? KeyGapMs : 0);

  try {
    tarv::ShowTextFile(DocPath.string());
    tarv::FlushOutput();
  } catch (const ProgramEnded&) {
  }

  const tarv::PcScreen& screen = tarv::VideoScreen();
  if (screen.Left < 1 || screen.Left > screen.Right || screen.Right > tarv::PcColumns ||
      screen.Top < 1 || screen.Top > screen.Bottom || screen.Bottom > tarv::PcRows ||
      screen.CursorColumn < screen.Left || screen.CursorColumn > screen.Right ||
      screen.CursorRow < screen.Top || screen.CursorRow > screen.Bottom)
    std::abort();
  tarv::TakeFakeConsoleOutput();
  tarv::TakeFakeErrorOutput();
  return 0;
}
