// The Hall of Fame with any file of any size in the program's directory: the
// load (with the month's rollover), a save of a new result, the ranking
// operations and the bulletin. No crash, no sanitizer report; the file left
// behind is one whole record, the new entry stands at its place, and a list
// that was in order stays in order, loses at most the one entry pushed out,
// and holds no more of the caller's entries than allowed.
// Head bytes: flags (bit 0 higher is better, 1 name known, 2 the caller is
// the name at the place byte 7 picks, 3 the entry bears the caller's name,
// 4 the file's name in lower case), the per-caller limit, the start-up month,
// the result (4 bytes), the place; the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Wait.h"
#include "shell/HallOfFame.h"
#include "term/Tasker.h"

namespace {

namespace fs = std::filesystem;

struct ProgramEnded {};
void ThrowOnEnd(int) { throw ProgramEnded{}; }

constexpr size_t HeadBytes = 8;
fs::path Dir;

void Check(bool ok) {
  if (!ok) std::abort();
}

void Prepare() {
  char name[40];
  std::snprintf(name, sizeof name, "tarv_fuzz_hof_%08x", std::random_device{}());
  Dir = fs::temp_directory_path() / name;
  fs::create_directories(Dir);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  });
}

bool Empty(const tarv::HallOfFameEntry& e) { return e.Amount <= 0; }

// As our saves leave a list: results first, best first (equal ones in any
// order), then empty entries of amount 0.
bool InOrder(const tarv::HallOfFameRecord& r, bool higher) {
  for (int p = 1; p <= tarv::HofListPlaces; ++p) {
    if (r.At(p).Amount < 0) return false;
    if (p == 1 || Empty(r.At(p))) continue;
    const auto &a = r.At(p - 1), &b = r.At(p);
    if (Empty(a) || tarv::RanksAbove(b.Amount, a.Amount, higher)) return false;
  }
  return true;
}

// The bytes of entry `place`.
std::string Slice(const tarv::HallOfFameRecord& r, int place) {
  return tarv::EncodeHallOfFame(r).substr(size_t(place - 1) * tarv::HofEntrySize,
                                          tarv::HofEntrySize);
}

std::vector<std::string> Entries(const tarv::HallOfFameRecord& r) {
  std::vector<std::string> out;
  for (int p = 1; p <= tarv::HofListPlaces; ++p)
    if (!Empty(r.At(p))) out.push_back(Slice(r, p));
  return out;
}

int CountOf(const tarv::HallOfFameRecord& r, const std::string& name) {
  int n = 0;
  for (int p = 1; p <= tarv::HofListPlaces; ++p)
    n += !Empty(r.At(p)) && tarv::EntryName(r.At(p)) == name;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Prepare(), true);
  (void)ready;
  if (size < HeadBytes) return 0;
  for (const auto& f : fs::directory_iterator(Dir)) fs::remove(f.path());
  const std::string bytes(reinterpret_cast<const char*>(data + HeadBytes), size - HeadBytes);
  const fs::path file = Dir / ((data[0] & 16) ? "tarv.hof" : "TARV.HOF");
  std::ofstream(file, std::ios::binary) << bytes;

  tarv::ResetExitChain();
  tarv::SetEndHook(ThrowOnEnd);
  tarv::UseFakeClock(true);
  tarv::UseFakeConsole(true);
  tarv::ResetWaitState();
  tarv::ResetDoorSession();
  tarv::ResetNameTable();
  tarv::ResetTaskerState();
  tarv::Tasker.ProgramDir = Dir.string() + "/";
  tarv::DoorSession.BulletinPath = (Dir / "TARVHOF.TXT").string();
  tarv::SetNameString(4, (Dir / "DVK.LOG").string());
  tarv::DoorSession.BoardName = "Fuzz Board";
  const tarv::HofDate date{uint16_t(1 + data[2] % 12), 15, 2026};
  tarv::Tasker.StartYear = date.Year;
  tarv::Tasker.StartMonth = date.Month;
  tarv::Tasker.StartDay = date.Day;
  tarv::SetFakeDateTime(tarv::LocalDateTime{date.Year, date.Month, date.Day, 12, 0, 0, 0});

  const bool higher = (data[0] & 1) != 0;
  int32_t result;
  std::memcpy(&result, data + 3, sizeof result);
  tarv::HallOfFameRecord raw = tarv::EmptyHallOfFame(date);
  const bool decoded = tarv::DecodeHallOfFame(bytes, raw);
  Check(decoded == (bytes.size() == tarv::HofRecordSize));
  (void)tarv::BulletinText(raw, "Investors", "Fuzz Board", "Tarvoline");
  tarv::NewHallOfFameEntry entry;
  entry.UserName = (data[0] & 4) ? tarv::EntryName(raw.At(1 + data[7] % 20)) : "JOHN SMITH";
  entry.Name = (data[0] & 8) ? entry.UserName : "Someone Else";
  entry.Amount = result;
  entry.Date = date;
  entry.NameKnown = (data[0] & 2) != 0;
  entry.MaxEntries = uint8_t(1 + data[1] % 20);

  try {
    const tarv::HallOfFameLoad load = tarv::LoadHallOfFame();
    const tarv::HallOfFameSaved saved =
        tarv::SaveHallOfFameEntry(&entry, higher, load.BulletinDue, "Investors");
    const tarv::HallOfFameRecord& before = load.Record;
    const tarv::HallOfFameRecord& after = saved.Record;
    Check(saved.Place >= 0 && saved.Place <= tarv::HofListPlaces);
    if (saved.Place > 0) {
      Check(tarv::EntryName(after.At(saved.Place)) ==
                tarv::VisibleText(entry.Name.substr(0, tarv::HofNameLimit)) &&
            after.At(saved.Place).Amount == result);
    } else {
      Check(Entries(after) == Entries(before));
    }
    if (saved.NewBest) Check(Slice(after, tarv::HofAllTimeBest) == Slice(after, saved.Place));
    if (saved.Place > 0 || load.BulletinDue) {  // saved: one whole record
      std::ifstream in(file, std::ios::binary);
      Check(std::string(std::istreambuf_iterator<char>(in), {}) == tarv::EncodeHallOfFame(after));
    }
    Check(tarv::WriteBulletin(after, "Investors") == 0);
    if (result > 0 && InOrder(before, higher)) {
      Check(InOrder(after, higher));
      std::vector<std::string> lost = Entries(before);
      for (const std::string& e : Entries(after)) {
        const auto at = std::find(lost.begin(), lost.end(), e);
        if (at != lost.end()) lost.erase(at);
      }
      Check(lost.size() <= 1);
      if (entry.NameKnown)
        Check(CountOf(after, entry.UserName) <=
              std::max<int>(CountOf(before, entry.UserName), entry.MaxEntries));
    }
  } catch (const ProgramEnded&) {
  }
  // No temporary file left; a damaged file set aside at most once.
  int setAside = 0;
  for (const auto& f : fs::directory_iterator(Dir)) {
    const std::string name = f.path().filename().string();
    Check(name.find(".tmp") == std::string::npos);
    setAside += name.find(".BAD") != std::string::npos;
  }
  Check(setAside <= 1);
  tarv::TakeFakeConsoleOutput();
  tarv::TakeFakeErrorOutput();
  return 0;
}
